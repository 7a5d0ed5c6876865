/*
 * Offers surcharge items from jsxm and adds a chosen one to a fast-food bill as a sale line of its
 * own. check() validates the chosen item and the typed value and works out the amount, reading
 * only; add() then writes the line that a passed check describes. A Money value leaving its range,
 * whether while reading, taking a percentage or totalling the bill, becomes the pastRange refusal
 * or a key of 0 instead of an exception.
 */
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
    // Each entry joins number and name with '|'; check() later reads the number back from the
    // first two characters of the chosen entry.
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
    // The refusal for a missing or non-positive value follows the basis, so an empty box by
    // percentage asks for a correct rate.
    const QString notPositive = byAmount ? SurchargeText::enterAmount : SurchargeText::enterRate;
    const std::optional<Money> number = ReadPlainAmount(typed);
    if (!number || !number->isPositive()) {
        c.refusal = notPositive;
        return c;
    }
    if (byAmount) {
        c.amount = *number;
    } else {
        // By percentage the rate applies to what is still to collect on the bill. For example, 10
        // typed on a bill with 85.00 to collect gives an unrounded 8.50.
        const Money toCollect = ReadCheckoutTotals(db, bill.oddNumbers).toCollect;
        c.amount = toCollect.percent(number->toDouble());
        // A positive rate still yields zero when nothing is left to collect, and that case gets
        // the same refusal.
        if (!c.amount.isPositive()) {
            c.refusal = notPositive;
            return c;
        }
    }
    bool found = false;
    // Only the first two characters are looked up, so an entry whose number has a different length
    // is not found.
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
    // The rate is shown in the line's name as it was typed, for example "  (10%)".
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
    SaleLine l;
    l.OddNumbers = bill.oddNumbers;
    l.WaterNo = bill.waterNo;
    l.SerialNumber = bill.deskNo;
    l.DeskName = bill.deskName;
    l.ProductNo = productPrefix + check.itemNo;
    l.ProductName = check.productName;
    l.setMoney(LineMoney::newLine(check.amount, 1));
    l.ServiceMark = normalService;
    l.PriceMode = SaleLineText::listPrice;
    // Not discountable: a whole-bill discount leaves the surcharge as it is.
    l.IsDiscount = no;
    l.LargeClass = SaleLineText::surcharge;
    l.InClass = SaleLineText::surcharge;
    l.SmallClass = fastFoodSale;
    l.CashierNo = GstrCashierNo;
    l.CashierName = GstrCashierName;
    l.MachineNo = GstrMachineNo;
    l.Flag = SaleLineText::surcharge;
    l.GuestNumber = 1;
    l.IsCommission = no;
    l.IntegralMulti = 1;
    l.OrderMachine = GstrMachineNo + frontDesk;
    l.OrderName = GstrCashierNo + QLatin1Char('|') + GstrCashierName;
    l.IsOrder = 1;
    l.Remarks = fastFoodSale;
    l.OrderTimes = 1;
    l.OrderTime = now.toString(TimeText::format);
    // The line is appended and the bill's total is checked in a single transaction. If the check
    // throws, the function returns before commit, so the line does not stay.
    DbTransaction tx(db);
    // The short line width is used here, matching the 53 values the header gives for this line.
    const qint64 key = AppendSaleLine(db, l, SaleLineWidth::Short);
    RequireBillWithinRange(db, bill.oddNumbers);
    tx.commit();
    return key;
} catch (const MoneyRangeError &) {
    return 0;
}

} // namespace Surcharges
