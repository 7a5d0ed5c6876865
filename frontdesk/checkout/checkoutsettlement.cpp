#include "checkoutsettlement.h"

#include <frontdesk/main/systemparameters.h>
#include <frontdesk/printing/billslips.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

#include <cmath>

namespace SettlementText {
const QString payFlag = QStringLiteral("付款");
const QString changeFlag = QStringLiteral("找零");
const QString singleLineFlag = QStringLiteral("单品结账");
const QString chooseMethod = QStringLiteral("请选择付款方式！");
const QString enterAmount = QStringLiteral("请先输入付款金额！");
const QString shortfall = QStringLiteral("付款金额不足!");
const QString amountTooLarge = QStringLiteral("付款金额过大，无法完成！");
const QString memberNotYet = QStringLiteral("会员卡付款暂不能结账，请选择其他付款方式！");
const QString nothingOpen = QStringLiteral("此单没有未结账的菜品！");
const QString unknownWarehouse = QStringLiteral("出库仓库编号无效，无法扣减库存！");
const QString unknownDesk = QStringLiteral("找不到该桌台！");
} // namespace SettlementText

namespace {

// Paid and due this close are equal: neither change nor shortfall.
constexpr double moneyTolerance = 0.009;
constexpr double largestPayment = 9999999.0;

const QString empty = QStringLiteral("");

struct DeskRow
{
    QString startTime;
    QString guestInfo;
    QString memberNo;
};

SettlementResult refused(const QString &why)
{
    SettlementResult r;
    r.refusal = why;
    return r;
}

// The provisional rows that count as paid (a "单品结账" row never does).
const QString countedRows = QStringLiteral(
    "OddNumbers=? and Checkout=0 and coalesce(Flag,'')<>'单品结账'");

} // namespace

SettlementSettings SettlementSettings::fromGlobals()
{
    SettlementSettings s;
    s.mustPayInFull = GrecSystemInfo.int_g_jzsrje == 1;
    s.clearDesk = GrecSystemInfo.int_g_sfzjqt == 1;
    s.warehouses = GrecSystemInfo.int_g_dkf == 1;
    s.warehouse = GrecSystemInfo.str_g_chkf;
    s.slipFormat = GintJzdgs;
    s.slipCopies = GintXtcsReceiptNumber;
    s.cashierNo = GrecSystemInfo.strCashierNo;
    s.cashierName = GrecSystemInfo.strCashierName;
    s.machineNo = GrecSystemInfo.strgcode;
    return s;
}

CheckoutSettlement::CheckoutSettlement(SettlementSettings settings)
    : m_settings(std::move(settings))
{
}

bool CheckoutSettlement::isMemberPayment(const QString &method, const QString &memberCardNo)
{
    const QString m = method.trimmed();
    return m.startsWith(QStringLiteral("会员卡")) || m == QStringLiteral("会员积分抵现")
           || !memberCardNo.trimmed().isEmpty();
}

QString CheckoutSettlement::warehouseColumn(const QString &code)
{
    static const QStringList rooms{QStringLiteral("01"), QStringLiteral("02"),
                                   QStringLiteral("03"), QStringLiteral("04")};
    // The code becomes part of a column name, so only the rooms sp has get through.
    return rooms.contains(code) ? QStringLiteral("kc") + code : QString();
}

SettlementResult CheckoutSettlement::settleDineIn(const QString &oddNumbers,
                                                  const QString &serialNumber,
                                                  const QVector<CheckoutPayment> &payments,
                                                  const QString &method, const QDateTime &now)
{
    using namespace SettlementText;
    QString chosen = method.trimmed();
    for (const CheckoutPayment &p : payments) {
        if (p.amount == 0.0)
            continue;
        if (p.method.trimmed().isEmpty())
            return refused(chooseMethod);
        if (isMemberPayment(p.method))
            return refused(memberNotYet);
        if (!std::isfinite(p.amount) || std::fabs(p.amount) > largestPayment)
            return refused(amountTooLarge);
        if (method.trimmed().isEmpty())
            chosen = p.method.trimmed();
    }
    if (isMemberPayment(chosen))
        return refused(memberNotYet);
    QString stockColumn;
    if (m_settings.warehouses) {
        const QString code = m_settings.warehouse.trimmed().isEmpty()
                                 ? QStringLiteral("01")
                                 : m_settings.warehouse.trimmed();
        stockColumn = warehouseColumn(code);
        if (stockColumn.isEmpty())
            return refused(unknownWarehouse);
    }

    Database db = Database::main();
    DbTransaction tx(db);
    const QString time = SystemParameters::storedTime(now);

    // Touching the desk row first makes a second till settling the same desk wait here.
    if (db.exec(QStringLiteral("update zzgl set Conflict=Conflict where SerialNumber=?"),
                {serialNumber})
        == 0)
        return refused(unknownDesk);
    DeskRow desk;
    {
        QSqlQuery q(db.sql());
        db.run(q,
               QStringLiteral("select StartTime, GuestInfo, MemberNo from zzgl "
                              "where SerialNumber=?"),
               {serialNumber});
        q.next();
        desk.startTime = q.value(0).toString();
        desk.guestInfo = q.value(1).toString();
        desk.memberNo = q.value(2).toString();
    }
    const int openLines = db.scalar(QStringLiteral("select count(*) from xsmx where Checkout=0 "
                                                   "and OddNumbers=? and SerialNumber=?"),
                                    {oddNumbers, serialNumber})
                              .toInt();
    if (openLines == 0)
        return refused(nothingOpen);

    SettlementResult result;
    result.rounding = BookRounding(db, oddNumbers, serialNumber);
    result.due = ReadCheckoutTotals(db, oddNumbers, serialNumber).toCollect;

    for (const CheckoutPayment &p : payments) {
        if (p.amount == 0.0)
            continue;
        const QVariant merged = db.scalar(QStringLiteral("select min(zj) from fkd where "
                                                         "OddNumbers=? and PaymentMethod=? "
                                                         "and Checkout=0"),
                                          {oddNumbers, p.method.trimmed()});
        if (!merged.isNull()) {
            db.exec(QStringLiteral("update fkd set PaymentMoney=PaymentMoney+? where zj=?"),
                    {p.amount, merged});
            continue;
        }
        db.insertByPosition(QStringLiteral("fkd"),
                            {QVariant(), serialNumber, oddNumbers, p.method.trimmed(), p.amount,
                             empty, payFlag, 0, desk.guestInfo + empty, desk.memberNo + empty,
                             empty, 1.0, 0.0, desk.startTime + empty,
                             m_settings.cashierNo + empty, m_settings.cashierName + empty,
                             m_settings.machineNo + empty, empty, empty, empty, empty});
    }
    {
        QSqlQuery q(db.sql());
        db.run(q,
               QStringLiteral("select PaymentMethod, MemberCardNo from fkd "
                              "where OddNumbers=? and Checkout=0"),
               {oddNumbers});
        while (q.next()) {
            if (isMemberPayment(q.value(0).toString(), q.value(1).toString()))
                return refused(memberNotYet);
        }
    }

    const auto appendClosingRow = [&](double amount, const QString &flag) {
        db.insertByPosition(QStringLiteral("fkd"),
                            {QVariant(), serialNumber, oddNumbers, chosen, amount, time, flag, 0,
                             empty, empty, empty, 1.0, 0.0, desk.startTime + empty,
                             m_settings.cashierNo + empty, m_settings.cashierName + empty,
                             m_settings.machineNo + empty, empty});
    };
    const int provisional
        = db.scalar(QStringLiteral("select count(*) from fkd where ") + countedRows, {oddNumbers})
              .toInt();
    if (provisional == 0) {
        if (m_settings.mustPayInFull && result.due > 0)
            return refused(enterAmount);
        if (result.due != 0.0) {
            if (chosen.isEmpty())
                return refused(chooseMethod);
            appendClosingRow(result.due, payFlag);
        }
    } else {
        const double paid = RoundCents(
            db.scalar(QStringLiteral("select sum(PaymentMoney) from fkd where ") + countedRows,
                      {oddNumbers})
                .toDouble());
        const bool over = paid - result.due > moneyTolerance;
        const bool short_ = result.due - paid > moneyTolerance;
        if (short_ && m_settings.mustPayInFull && result.due > 0)
            return refused(shortfall);
        if ((over || short_) && chosen.isEmpty())
            return refused(chooseMethod);
        if (over)
            appendClosingRow(-RoundCents(paid - result.due), changeFlag);
        else if (short_)
            appendClosingRow(RoundCents(result.due - paid), payFlag);
    }

    // The texts the lines keep, from the rows this settlement confirms, in row order.
    QString memberNos = empty;
    QString cardNos = empty;
    QString customers = empty;
    result.methodList = empty;
    {
        QSqlQuery q(db.sql());
        db.run(q,
               QStringLiteral("select PaymentMethod, PaymentMoney, Flag, MemberNo, "
                              "MemberCardNo, Customer from fkd where OddNumbers=? and "
                              "Checkout=0 order by zj"),
               {oddNumbers});
        while (q.next()) {
            result.methodList += q.value(0).toString() + QStringLiteral(";");
            memberNos += q.value(3).toString();
            cardNos += q.value(4).toString();
            customers += q.value(5).toString();
            if (q.value(2).toString() == singleLineFlag)
                continue;
            const double amount = q.value(1).toDouble();
            if (amount > 0)
                result.paid += amount;
            else
                result.change -= amount;
        }
    }
    db.exec(QStringLiteral("update fkd set Checkout=1, PaymentTime=?, StartTime=? "
                           "where OddNumbers=? and Checkout=0"),
            {time, desk.startTime + empty, oddNumbers});

    {
        QSqlQuery q(db.sql());
        db.run(q,
               QStringLiteral("select ProductNo, sum(Number) from xsmx where Checkout=0 and "
                              "OddNumbers=? and SerialNumber=? group by ProductNo"),
               {oddNumbers, serialNumber});
        QVector<QPair<QString, double>> sold;
        while (q.next())
            sold.append({q.value(0).toString(), q.value(1).toDouble()});
        q.finish();
        // A return line's negative quantity puts stock back.
        const QString lower
            = stockColumn.isEmpty()
                  ? QStringLiteral("update sp set Stock=coalesce(Stock,0)-? where ProductNo=?")
                  : QStringLiteral("update sp set Stock=coalesce(Stock,0)-?, %1=coalesce(%1,0)-? "
                                   "where ProductNo=?")
                        .arg(stockColumn);
        for (const auto &[product, number] : sold) {
            if (number == 0.0)
                continue;
            if (stockColumn.isEmpty())
                db.exec(lower, {number, product});
            else
                db.exec(lower, {number, number, product});
        }
    }

    result.linesClosed = db.exec(
        QStringLiteral("update xsmx set Checkout=1, CheckoutTime=?, MethodPayment=?, "
                       "MemberNo=?, MemberCardCode=?, GuestInfo=coalesce(GuestInfo,'')||?, "
                       "bz5=? where Checkout=0 and OddNumbers=? and SerialNumber=?"),
        {time, result.methodList, memberNos, cardNos, customers, empty, oddNumbers,
         serialNumber});

    result.deskFlag = m_settings.clearDesk ? DeskState::Free : DeskState::Paid;
    result.deskStatus = DeskState::statusText(result.deskFlag);
    db.exec(QStringLiteral("update zzgl set Flag=?, Status=?, CheckoutTime=?, Conflict=0, "
                           "CurDiscounted=1, CurDiscountYHed=0 where SerialNumber=?"),
            {result.deskFlag, result.deskStatus, time, serialNumber});

    if (m_settings.printSlip)
        result.slip = BillSlips::paymentSlip(oddNumbers, serialNumber, m_settings.slipFormat,
                                             m_settings.slipCopies);
    tx.commit();

    result.pnlBeforeBill = QStringLiteral("上笔[") + serialNumber + QStringLiteral("号桌] 付款:")
                           + MoneyText(RoundCents(result.paid)) + QStringLiteral(" 找零:")
                           + MoneyText(RoundCents(result.change));
    return result;
}
