#include "surcharges.h"

#include "checkoutmoney.h"

#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

namespace SurchargeText {
const QString confirm = QStringLiteral("确定要添加加收项目吗?");
const QString chooseItem = QStringLiteral("请先选择项目！");
const QString enterAmount = QStringLiteral("请输入金额！");
const QString enterRate = QStringLiteral("请输入正确比例！");
const QString unknownItem = QStringLiteral("加收项目不存在！");
const QString pastRange = QStringLiteral("金额超出范围，不能加收！");
} // namespace SurchargeText

namespace {

const QString fastFoodSale = QStringLiteral("快餐外卖");
const QString normalService = QStringLiteral("正常");
const QString no = QStringLiteral("否");
const QString frontDesk = QStringLiteral("前台");
// The item number is "999" + jsxm.SerialNumber in the line's ProductNo.
const QString productPrefix = QStringLiteral("999");
constexpr int itemNoLength = 2;

} // namespace

namespace Surcharges {

QStringList items(Database db)
{
    QStringList list;
    db.select(QStringLiteral("select SerialNumber, ProjectName from jsxm order by SerialNumber"),
              {}, [&list](QSqlQuery &q) {
                  while (q.next())
                      list << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
              });
    return list;
}

SurchargeCheck check(Database db, const SurchargeBill &bill, const QString &itemText,
                     SurchargeBasis basis, const QString &typed)
try {
    SurchargeCheck c;
    const QString item = itemText.trimmed();
    if (item.isEmpty()) {
        c.refusal = SurchargeText::chooseItem;
        return c;
    }
    const bool byAmount = basis == SurchargeBasis::Amount;
    const QString notPositive = byAmount ? SurchargeText::enterAmount : SurchargeText::enterRate;
    const std::optional<Money> number = ReadPlainAmount(typed);
    if (!number || !number->isPositive()) {
        c.refusal = notPositive;
        return c;
    }
    if (byAmount) {
        c.amount = *number;
    } else {
        const Money toCollect = ReadCheckoutTotals(db, bill.oddNumbers).toCollect;
        c.amount = toCollect.percent(number->toDouble());
        if (!c.amount.isPositive()) {
            c.refusal = notPositive;
            return c;
        }
    }
    bool found = false;
    db.select(QStringLiteral("select SerialNumber, ProjectName from jsxm where SerialNumber=?"),
              {item.left(itemNoLength)}, [&](QSqlQuery &q) {
                  if (!q.next())
                      return;
                  found = true;
                  c.itemNo = q.value(0).toString();
                  c.productName = q.value(1).toString();
              });
    if (!found) {
        c.refusal = SurchargeText::unknownItem;
        return c;
    }
    if (!byAmount)
        c.productName += QStringLiteral("  (") + typed.trimmed() + QStringLiteral("%)");
    return c;
} catch (const MoneyRangeError &) {
    SurchargeCheck c;
    c.refusal = SurchargeText::pastRange;
    return c;
}

qint64 add(Database db, const SurchargeBill &bill, const SurchargeCheck &check,
           const QDateTime &now)
try {
    GstrLineOddNumbers = bill.oddNumbers;
    GintLineWaterNo = bill.waterNo;
    GstrLineStartTime = QString();
    GstrLineCheckoutTime = QString();
    GstrLineSerialNumber = bill.deskNo;
    GstrLineDeskName = bill.deskName;
    GstrLineProductNo = productPrefix + check.itemNo;
    GstrLineBarCode = QString();
    GstrLineProductName = check.productName;
    GstrLineEname = QString();
    GstrLineUnit = QString();
    LineMoney::newLine(check.amount, 1).putInBuffer();
    GstrLineFlavor = QString();
    GstrLineServiceMark = normalService;
    GstrLinePriceMode = SaleLineText::listPrice;
    // Not discountable: a whole-bill discount leaves the surcharge as it is.
    GstrLineIsDiscount = no;
    GstrLineLargeClass = SaleLineText::surcharge;
    GstrLineInClass = SaleLineText::surcharge;
    GstrLineSmallClass = fastFoodSale;
    GstrLineMemberNo = QString();
    GstrLineMemberCardCode = QString();
    GstrLineCashierNo = GstrCashierNo;
    GstrLineCashierName = GstrCashierName;
    GstrLineServicerNo = QString();
    GstrLineServicerName = QString();
    GdouLineCostPrice = Money();
    GstrLineMachineNo = GstrMachineNo;
    GstrLineFlag = SaleLineText::surcharge;
    GstrLineRetreatReason = QString();
    GdouLineGuestNumber = 1;
    GstrLineGuestInfo = QString();
    GstrLineMethodPayment = QString();
    GstrLineIsCommission = no;
    GdouLineCommissionMoney = Money();
    GdouLineIntegralMulti = 1;
    GintLineCheckout = 0;
    GstrLineKitchenPrinting = QString();
    GintLineKitchenPrintingTimes = 0;
    GstrLineOrderMachine = GstrMachineNo + frontDesk;
    GstrLineOrderName = GstrCashierNo + QLatin1Char('|') + GstrCashierName;
    GstrLineRemarks = fastFoodSale;
    GstrLineOrderRemarks = QString();
    GintLineOrderTimes = 1;
    GstrLineOrderTime = now.toString(TimeText::format);
    SaleLineTail tail;
    tail.IsOrder = 1;
    DbTransaction tx(db);
    const qint64 key = AppendSaleLine(db, SaleLineWidth::Short, tail);
    RequireBillWithinRange(db, bill.oddNumbers);
    tx.commit();
    return key;
} catch (const MoneyRangeError &) {
    return 0;
}

} // namespace Surcharges
