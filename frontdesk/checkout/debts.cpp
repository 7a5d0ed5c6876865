/*
 * Lists, shows and settles debts, which are fkd rows whose PaymentMethod is the debt method and
 * whose Checkout is 1. Every settling update repeats, in its where clause, the zj, method and
 * amount the cashier saw. When it changes no rows, another till got there first and the call
 * refuses with nothing written. A whole settlement writes the new method and a dated remark to the
 * row and appends the method to each sale line of the bill. A part settlement lowers PaymentMoney
 * and adds a payment row for the amount paid. Each row changed gets ReturnPut set to notUploaded.
 */
#include "debts.h"

#include "checkoutmoney.h"
#include "checkoutsettlement.h"
#include "paymententry.h"

#include <frontdesk/main/billupload.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/soldout.h>

#include <platform/db/dbtransaction.h>

namespace DebtText {
const QString rangeWrong = QStringLiteral("日期范围有误");
const QString enterSearch = QStringLiteral("请输入查询内容");
const QString noneFound = QStringLiteral("没有找到此范围的欠款单！");
const QString queryFirst = QStringLiteral("请先查询");
const QString noneLeft = QStringLiteral("已经没有欠款单！");
const QString noneLeftPart = QStringLiteral("已经没有欠款销售单!");
const QString chooseMethod = QStringLiteral("请选择付款方式");
const QString chooseMethodPart = QStringLiteral("请选择付款方式！");
const QString enterPart = QStringLiteral("请输入部分付款金额！！");
const QString settledAlready = QStringLiteral("此单已经结算完成！");
const QString partSettledAlready = QStringLiteral("此欠款单已经结帐！");
const QString confirmFull = QStringLiteral("确定要结算此欠款单吗?");
const QString confirmPart = QStringLiteral("确定要部分结算此欠款单吗?");
const QString fullDone = QStringLiteral("结帐完成");
const QString partDone = QStringLiteral("部分结帐完成");
const QString exportDone = QStringLiteral("导出完成!");
const QString exportQueryFirst = QStringLiteral("请先查询!");
} // namespace DebtText

namespace {

// What the cloud has not got yet; the next upload sends the bill again, however old it is.
const QString &notUploaded = BillUpload::sendAgain;

// A fixed label followed by today in yyyy-MM-dd form; it goes into Remarks.
QString settledOn(const QDate &today)
{
    return QStringLiteral("结款日期:") + today.toString(QStringLiteral("yyyy-MM-dd"));
}

// The whole debt in the method: the row stops being a debt, the lines name the method.
bool settleWhole(Database db, const Debt &seen, const QString &method, const QDate &today)
{
    // Remarks gets a space and the dated label appended, and coalesce keeps a null Remarks from
    // making the whole value null. When zero rows match, the debt was already changed, and the
    // sale lines are left alone.
    if (db.exec(QStringLiteral("update fkd set PaymentMethod=?, "
                               "Remarks=coalesce(Remarks,'')||?, ReturnPut=? where zj=? and "
                               "PaymentMethod=? and PaymentMoney=? and Checkout=1"),
                {method, QStringLiteral(" ") + settledOn(today), notUploaded, seen.zj,
                 SettlementText::debtMethod, seen.amount.toVariant()})
        == 0)
        return false;
    // Appends "M;" for method M to whatever MethodPayment held, so one bill's lines can collect
    // several methods.
    db.exec(QStringLiteral("update xsmx set MethodPayment=coalesce(MethodPayment,'')||?, "
                           "ReturnPut=? where OddNumbers=?"),
            {method + QStringLiteral(";"), notUploaded, seen.oddNumbers});
    return true;
}

} // namespace

QString Debts::checkSearch(const QDate &from, const QDate &to, DebtSearch by, const QString &text)
{
    // The range is checked first, so a reversed range is reported even when the text is blank.
    if (from > to)
        return DebtText::rangeWrong;
    // The All search ignores the text.
    if (by != DebtSearch::All && text.trimmed().isEmpty())
        return DebtText::enterSearch;
    return {};
}

QVector<Debt> Debts::list(Database db, const QDate &from, const QDate &to, DebtSearch by,
                          const QString &text)
{
    QString sql = QStringLiteral("select zj, Customer, PaymentMoney, OddNumbers, StartTime, "
                                 "PaymentTime, DeskNo, Flag from fkd where PaymentMethod=? and "
                                 "Checkout=1 and PaymentTime>=? and PaymentTime<=?");
    // Covers whole days: the start date from 00:00:00 through the end date at 23:59:59. The bounds
    // are built as text and compared with PaymentTime.
    QVariantList values {SettlementText::debtMethod,
                         from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"),
                         to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")};
    // Listing all orders by signing time; a bill or customer search orders by start time instead,
    // with zj breaking ties.
    if (by == DebtSearch::All) {
        sql += QStringLiteral(" order by PaymentTime, zj");
    } else {
        sql += by == DebtSearch::Bill ? QStringLiteral(" and OddNumbers like ? escape '!'")
                                      : QStringLiteral(" and Customer like ? escape '!'");
        sql += QStringLiteral(" order by StartTime, zj");
        // The pattern is appended after the three range values, matching the order of the
        // placeholders.
        values << DishPicker::containsPattern(text.trimmed());
    }
    QVector<Debt> found;
    DbRows q = db.rows(sql, values);
    while (q.next()) {
        Debt d;
        d.zj = q.value(0).toLongLong();
        d.customer = q.value(1).toString();
        d.amount = Money::fromVariant(q.value(2));
        d.oddNumbers = q.value(3).toString();
        d.startTime = q.value(4).toString();
        d.paymentTime = q.value(5).toString();
        d.deskNo = q.value(6).toString();
        d.flag = q.value(7).toString();
        found.append(d);
    }
    return found;
}

QVector<QStringList> Debts::detail(Database db, const QString &oddNumbers)
{
    QVector<QStringList> rows;
    DbRows q = db.rows(QStringLiteral("select OddNumbers, SerialNumber, ProductNo, ProductName, "
                                      "Number, Unit, Price, Money, PaidIn from xsmx where "
                                      "OddNumbers=? order by zj"),
                       {oddNumbers});
    while (q.next()) {
        // The cells keep the select's column order; the quantity and the three money columns are
        // formatted for display.
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                     q.value(3).toString(), QuantityText(q.value(4).toDouble()),
                     q.value(5).toString(), MoneyText(Money::fromVariant(q.value(6))),
                     MoneyText(Money::fromVariant(q.value(7))),
                     MoneyText(Money::fromVariant(q.value(8)))});
    }
    return rows;
}

DebtSettlement Debts::settleFull(Database db, const Debt &seen, const QString &method,
                                 const QDate &today)
{
    DebtSettlement r;
    // Both method checks run before the transaction, so a refusal writes nothing.
    if (method.trimmed().isEmpty()) {
        r.refusal = DebtText::chooseMethod;
        return r;
    }
    // No card is read here: a card's method would settle the debt with money no card paid.
    if (PaymentEntry::isCardMethod(method)) {
        r.refusal = PaymentText::cardOnMemberPage;
        return r;
    }
    DbTransaction tx(db);
    // The trimmed method is what gets stored.
    if (!settleWhole(db, seen, method.trimmed(), today)) {
        r.refusal = DebtText::settledAlready;
        return r;
    }
    tx.commit();
    r.whole = true;
    return r;
}

DebtSettlement Debts::settlePart(Database db, const Debt &seen, const QString &method,
                                 const QString &amountText, const QDate &today)
{
    DebtSettlement r;
    if (method.trimmed().isEmpty()) {
        r.refusal = DebtText::chooseMethodPart;
        return r;
    }
    if (PaymentEntry::isCardMethod(method)) {
        r.refusal = PaymentText::cardOnMemberPage;
        return r;
    }
    // Refuses text that is not a number, amounts of zero or less, and amounts that round to zero
    // cents, such as "0.004".
    const std::optional<Money> typed = Money::fromText(amountText.trimmed());
    if (!typed || !typed->isPositive() || RoundCents(*typed).isZero()) {
        r.refusal = DebtText::enterPart;
        return r;
    }
    const Money paid = RoundCents(*typed);
    DbTransaction tx(db);
    // Paying at least what is owed settles the whole debt. For example, owing 50 and typing 60
    // settles it whole, and no change is recorded.
    if (!(paid < seen.amount)) {
        if (!settleWhole(db, seen, method.trimmed(), today)) {
            r.refusal = DebtText::partSettledAlready;
            return r;
        }
        tx.commit();
        r.whole = true;
        return r;
    }
    // Leaves the rest owing: owing 50 and paying 20 leaves 30. This is refused if the row no
    // longer shows 50 in the debt method.
    if (db.exec(QStringLiteral("update fkd set PaymentMoney=?, ReturnPut=? where zj=? and "
                               "PaymentMethod=? and PaymentMoney=? and Checkout=1"),
                {(seen.amount - paid).toVariant(), notUploaded, seen.zj, SettlementText::debtMethod,
                 seen.amount.toVariant()})
        == 0) {
        r.refusal = DebtText::partSettledAlready;
        return r;
    }
    QString startTime, paymentTime, cashierNo, cashierName, machineNo;
    {
        // Copies the bill's times, cashier and machine from the debt row so the payment row
        // carries them; if no row is found they stay empty.
        DbRows q = db.rows(QStringLiteral("select StartTime, PaymentTime, CashierNo, CashierName, "
                                          "MachineNo from fkd where zj=?"),
                           {seen.zj});
        if (q.next()) {
            startTime = q.value(0).toString();
            paymentTime = q.value(1).toString();
            cashierNo = q.value(2).toString();
            cashierName = q.value(3).toString();
            machineNo = q.value(4).toString();
        }
    }
    NewPaymentRow row;
    row.deskNo = seen.deskNo;
    row.oddNumbers = seen.oddNumbers;
    row.method = method.trimmed();
    row.amount = paid;
    row.paymentTime = paymentTime;
    row.flag = PaymentText::payFlag;
    row.checkout = 1;
    row.customer = seen.customer;
    row.startTime = startTime;
    row.cashierNo = cashierNo;
    row.cashierName = cashierName;
    row.machineNo = machineNo;
    row.remarks = settledOn(today);
    // The zj returned for the new payment row is used to mark that row not uploaded as well.
    const qint64 zj = row.append(db);
    db.exec(QStringLiteral("update fkd set ReturnPut=? where zj=?"), {notUploaded, zj});
    tx.commit();
    // A part settlement returns with whole false and no refusal.
    return r;
}
