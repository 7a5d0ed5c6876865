/*
 * Turns dishes and set meals into sale lines of a bill. The find functions open a query on the
 * dishes, and findDishAtDesk and findDishesOnBill also read the bill's serial and open sums in the
 * same statement, which billSoFar then picks up. checkDish vets the price and the sold-out flag,
 * dishLine builds the line, and the appendDish overloads write it. The BillSoFar overload and
 * appendDishes check the range on totals in memory before writing and reuse a known serial; the
 * others write first and then call RequireBillWithinRange. A set meal is written header first
 * under a key from newSetKey, then each selected content under a mark that ends with that key.
 */
#include "saleordering.h"

#include "billnumbers.h"
#include "billscreen.h"
#include "salelines.h"
#include "soldout.h"

#include <common/billlines.h>
#include <common/tillidentity.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <cmath>
#include <optional>

namespace SaleOrderingText {
const QString badNumber = QStringLiteral("的价格或数量有误，不能销售！");
const QString pastRange = QStringLiteral("金额超出范围，不能点菜！");
} // namespace SaleOrderingText

namespace {

// The columns of a dish that its sale line takes.
#define TILL_DISH_COLUMNS                                                                          \
    "select ProductNo, BarCode, ProductName, Ename, Unit, Price, IsDiscount, LargeClass, "         \
    "InClass, SmallClass, CostPrice, IsCommission, CommissionMoney, IntegralMulti, "               \
    "KitchenPrinting, Stock, SaleMode, "

// A number of the downloaded configuration: NULL, text or infinite is none.
std::optional<double> numberOf(const QVariant &v)
{
    // isNull is tested apart from ok, so a NULL column is refused rather than read as a number;
    // isfinite also refuses infinity and NaN.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString badNumberRefusal(const QString &number, const QString &name)
{
    // For number "A01" and name "Tea", this gives "[A01] Tea" followed by badNumber.
    return QLatin1Char('[') + number + QStringLiteral("] ") + name + SaleOrderingText::badNumber;
}

} // namespace

void SaleOrdering::findDish(Query &sp, const QString &where, const QVariantList &values,
                            const QDate &today)
{
    // The column list ends with ", ", so the sold-out column completes the select. Its values come
    // before the caller's values because its placeholders come before the where clause in the
    // text.
    sp.setSql(QStringLiteral(TILL_DISH_COLUMNS) + SoldOut::soldOutColumn()
                  + QStringLiteral(" as SoldOutToday from sp ") + where,
              SoldOut::soldOutValues(today) + values);
    sp.open();
}

namespace {

// One round trip: the bill's figures from its own index, what `join` adds (a row that must
// exist), and the first dish beside them or NULLs, so that a missing dish still shows the rest.
void findDishBesideBill(Query &sp, const QString &columns, const QString &join,
                        const QVariantList &joinValues, const QString &bill, const QString &where,
                        const QVariantList &values, const QDate &today)
{
    // The aggregate b always yields one row, and the left join on 1=1 with limit 1 keeps that row
    // even when no dish matches, with DishFound NULL. The values follow the placeholders' order in
    // the text: the two subqueries, the open-lines condition, the join, the sold-out column, then
    // the caller's where.
    sp.setSql(
        QStringLiteral("select ") + columns
            + QStringLiteral("(select max(bz9) from xsmx where OddNumbers=?) as BillSerial, "
                             "(select max(zj) from xsmx where OddNumbers=?) as BillLastKey, "
                             "b.BillMoney, b.BillPaidIn, d.*")
            + QStringLiteral(" from (select sum(Money) as BillMoney, sum(PaidIn) as BillPaidIn "
                             "from xsmx where ")
            + BillLines::openSql() + QStringLiteral(") b ") + join
            + QStringLiteral(" left join (" TILL_DISH_COLUMNS) + SoldOut::soldOutColumn()
            + QStringLiteral(" as SoldOutToday, 1 as DishFound from sp ") + where
            + QStringLiteral(" limit 1) d on 1=1"),
        QVariantList {bill, bill, bill} + joinValues + SoldOut::soldOutValues(today) + values);
    sp.open();
}

} // namespace

void SaleOrdering::findDishAtDesk(Query &sp, const QString &desk, const QString &bill,
                                  const QString &where, const QVariantList &values,
                                  const QDate &today)
{
    // The desk is joined with a plain join, so a desk number with no zzgl row gives no row at all.
    findDishBesideBill(sp,
                       QStringLiteral("z.Conflict as DeskConflict, z.Flag as DeskFlag, "
                                      "z.OddNumbers as DeskBill, z.WaterNo as DeskWaterNo, "
                                      "z.StartTime as DeskStartTime, z.DeskName as DeskName, "),
                       QStringLiteral("join zzgl z on z.SerialNumber=?"), {desk}, bill, where,
                       values, today);
}

void SaleOrdering::findDishesOnBill(Query &sp, const QString &bill, const QStringList &productNos,
                                    const QDate &today, const QString &beside,
                                    const QVariantList &besideValues)
{
    // The round is read here, after the caller held the desk: a statement begun before the hold
    // waited for another till's commit may miss that till's new lines.
    const QString numbers = productNos.isEmpty() ? QStringLiteral("1=0")
                                                 : QStringLiteral("ProductNo in (")
            + QStringLiteral("?,").repeated(productNos.size()).chopped(1) + QLatin1Char(')');
    // The three bills serve the two subqueries and the open-lines condition. The sold-out values
    // follow them, then the numbers, then besideValues, matching the order of placeholders in the
    // statement.
    QVariantList values {bill, bill, bill};
    values += SoldOut::soldOutValues(today);
    for (const QString &number : productNos)
        values << number;
    sp.setSql(
        QStringLiteral("select (select max(bz9) from xsmx where OddNumbers=?) as BillSerial, "
                       "(select max(OrderTimes) from xsmx where OddNumbers=?) as BillRound, "
                       "b.BillMoney, b.BillPaidIn, d.*")
            + (beside.isEmpty() ? QString() : QStringLiteral(", x.*"))
            + QStringLiteral(" from (select sum(Money) as BillMoney, sum(PaidIn) as BillPaidIn "
                             "from xsmx where ")
            + BillLines::openSql() + QStringLiteral(") b left join (" TILL_DISH_COLUMNS)
            + SoldOut::soldOutColumn()
            + QStringLiteral(" as SoldOutToday, 1 as DishFound from sp where ") + numbers
            + QStringLiteral(") d on 1=1")
            + (beside.isEmpty() ? QString()
                                : QStringLiteral(" left join (") + beside
                       + QStringLiteral(") x on x.BesideProductNo=d.ProductNo")),
        values + besideValues);
    sp.open();
}

// Only the serial and the open sums are taken; BillLastKey and BillRound stay for the caller to
// read from the query.
BillSoFar SaleOrdering::billSoFar(const Query &sp)
{
    BillSoFar soFar;
    soFar.serial = sp.asString(QStringLiteral("BillSerial"));
    soFar.open.Money = sp.asMoney(QStringLiteral("BillMoney"));
    soFar.open.PaidIn = sp.asMoney(QStringLiteral("BillPaidIn"));
    return soFar;
}

QString SaleOrdering::checkDish(const Query &sp, bool soldOutCheck, Money *price)
{
    const QString productNo = sp.asString(QStringLiteral("ProductNo"));
    const QVariant listed = sp.value(QStringLiteral("Price"));
    // The refusal returns before *price is written, so a refused dish leaves the caller's price
    // untouched.
    if (!numberOf(listed))
        return badNumberRefusal(productNo, sp.asString(QStringLiteral("ProductName")));
    *price = Money::fromVariant(listed);
    // The sold-out flag is asked only when soldOutCheck is set, and only after the price passed.
    return soldOutCheck && sp.value(QStringLiteral("SoldOutToday")).toInt() != 0 ? SoldOut::refusal
                                                                                 : QString();
}

OrderOutcome SaleOrdering::appendDish(Database db, const OrderLineContext &context, const Query &sp,
                                      Money price, double quantity)
{
    // Builds the line's money from the price and quantity, with an empty detail, so no flavour,
    // remark, surcharge or set mark is added.
    return appendDish(db, context, sp, LineMoney::newLine(price, quantity), DishLineDetail());
}

SaleLine SaleOrdering::dishLine(const OrderLineContext &context, const Query &sp,
                                const LineMoney &money, const DishLineDetail &detail)
{
    SaleLine line = SaleLine::ordered(context);
    line.setDish(sp);
    line.Flavor = detail.flavor;
    line.OrderRemarks = detail.orderRemarks;
    // Only a non-empty setMark turns the line into a set content.
    if (!detail.setMark.isEmpty()) {
        line.PriceMode = SaleLineText::setMeal;
        line.ProductName += SaleLineText::setContentMark;
        line.bs1 = detail.setMark;
    }
    line.setMoney(money);
    line.bf2 = detail.surcharge;
    return line;
}

namespace {

OrderOutcome outcomeOf(const OrderedLine &ordered)
{
    OrderOutcome outcome;
    outcome.lines << ordered.zj;
    outcome.serial = ordered.serial;
    return outcome;
}

} // namespace

OrderOutcome SaleOrdering::appendDish(Database db, const OrderLineContext &context, const Query &sp,
                                      const LineMoney &money, const DishLineDetail &detail)
{
    // The line is written before the range is checked. If RequireBillWithinRange throws, the line
    // is already in xsmx and the caller's transaction must roll back.
    const OrderedLine ordered
        = OrderSaleLine(db, dishLine(context, sp, money, detail), context.now.date());
    RequireBillWithinRange(db, context.oddNumbers);
    return outcomeOf(ordered);
}

OrderOutcome SaleOrdering::appendDish(Database db, const OrderLineContext &context, const Query &sp,
                                      const LineMoney &money, const DishLineDetail &detail,
                                      const BillSoFar &soFar)
{
    const SaleLine line = dishLine(context, sp, money, detail);
    // The check runs on totals in memory. For example, open Money 100.00 and a line of 20.00
    // checks 120.00 before anything is written.
    BillTotals after = soFar.open;
    after.Money += line.Money;
    after.PaidIn += line.PaidIn;
    FormatBillTotals(after); // past the range: MoneyRangeError, nothing written
    // A bill with no serial yet gets one through OrderFirstSaleLine; otherwise the serial read
    // with the bill is reused.
    if (soFar.serial.isEmpty())
        return outcomeOf(OrderFirstSaleLine(db, line, context.now.date()));
    return outcomeOf({AppendSaleLineWithSerial(db, line, soFar.serial), soFar.serial});
}

OrderOutcome SaleOrdering::appendDishes(Database db, const QVector<SaleLine> &lines,
                                        BillSoFar &soFar, const QDate &today)
{
    OrderOutcome outcome;
    // An empty list writes nothing, opens no transaction and returns the serial unchanged.
    if (lines.isEmpty()) {
        outcome.serial = soFar.serial;
        return outcome;
    }
    BillTotals after = soFar.open;
    // Every running total is checked, not just the last. With open 90, then +20 and -15, 110 is
    // checked before 95, so a bill that passes the range midway throws.
    for (const SaleLine &line : lines) {
        after.Money += line.Money;
        after.PaidIn += line.PaidIn;
        FormatBillTotals(after); // past the range: MoneyRangeError, nothing written
    }
    DbTransaction tx(db);
    // The new serial is taken for the first line's OddNumbers, so the lines are expected to belong
    // to one bill.
    const QString serial = soFar.serial.isEmpty()
        ? TakeNewDailySerial(db, lines.first().OddNumbers, today)
        : soFar.serial;
    AppendSaleLinesWithSerial(db, lines, serial);
    tx.commit();
    // soFar is updated only after the commit, so when something throws it keeps what was read.
    soFar.serial = outcome.serial = serial;
    soFar.open = after;
    return outcome;
}

void SaleOrdering::findSetMeal(Query &tc, const QString &packageNo)
{
    tc.setSql(QStringLiteral("select * from tc where PackageNo=?"), {packageNo});
    tc.open();
}

// A key the bill has already takes the next millisecond, so two sets ordered at once never
// share their lines.
QString SaleOrdering::newSetKey(Database db, const QString &oddNumbers, QDateTime at)
{
    // Each key already present moves the time on by one millisecond. For example, if the key
    // ending 123 is taken, the next try ends 124.
    for (;;) {
        const QString key = QStringLiteral("套") + at.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        // A header carries the key, its contents end with it (a terminal's set may have no
        // header).
        if (db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and bs1 like ?"),
                      {oddNumbers, QStringLiteral("%") + key})
                .toInt()
            == 0)
            return key;
        at = at.addMSecs(1);
    }
}

QString SaleOrdering::contentMark(const QString &packageNo, const QString &foodGroupNo,
                                  const QString &key)
{
    // The key goes last so that newSetKey's suffix match finds the contents too.
    return packageNo + QLatin1Char('|') + foodGroupNo + QLatin1Char('|') + key;
}

OrderOutcome SaleOrdering::appendSetHeader(Database db, const OrderLineContext &context,
                                           const Query &tc, double sets, const QString &key)
{
    OrderOutcome outcome;
    const QVariant packagePrice = tc.value(QStringLiteral("PackagePrice"));
    // A price that is not a number is refused before anything is written.
    if (!numberOf(packagePrice)) {
        outcome.refusal = badNumberRefusal(tc.asString(QStringLiteral("PackageNo")),
                                           tc.asString(QStringLiteral("PackageName")));
        return outcome;
    }
    // The number of sets is the header's quantity.
    const LineMoney money = LineMoney::newLine(Money::fromVariant(packagePrice), sets);
    SaleLine line = SaleLine::ordered(context);
    BillOrdering::setSetMealHeader(line, tc, key);
    line.setMoney(money);
    const OrderedLine header = OrderSaleLine(db, line, context.now.date());
    // The contents of a set carry no money of their own: the header decides.
    RequireBillWithinRange(db, context.oddNumbers);
    outcome.lines << header.zj;
    outcome.serial = header.serial;
    return outcome;
}

OrderOutcome SaleOrdering::appendSetMeal(Database db, const OrderLineContext &context,
                                         const Query &tc, double sets)
{
    const QString packageNo = tc.asString(QStringLiteral("PackageNo"));
    // The key search starts at context.now and runs before the header is written.
    const QString key = newSetKey(db, context.oddNumbers, context.now);
    OrderOutcome outcome = appendSetHeader(db, context, tc, sets, key);
    // A refused header returns at once, and nothing has been written then.
    if (!outcome.ok())
        return outcome;
    const QString isDiscount = tc.asString(QStringLiteral("IsDiscount"));
    const QDate today = context.now.date();

    Query tcnr(db);
    // Only rows with SelectedFlag "1" are taken. Ordering by zj writes the contents in the tcnr
    // order.
    tcnr.setSql(QStringLiteral("select * from tcnr where PackageNo=? and SelectedFlag=? "
                               "order by zj"),
                {packageNo, QStringLiteral("1")});
    tcnr.open();
    Query sp(db);
    for (tcnr.first(); !tcnr.eof(); tcnr.next()) {
        const QString productNo = tcnr.asString(QStringLiteral("ProductNo"));
        // The default today is the current date. The sold-out column is read here but never
        // consulted for a content.
        findDish(sp, QStringLiteral("where ProductNo=?"), {productNo});
        const std::optional<double> perSet = numberOf(tcnr.value(QStringLiteral("Number")));
        // A content whose dish was deleted since still comes with the set, at no list price.
        const QVariant listPrice = sp.isEmpty() ? QVariant(0) : sp.value(QStringLiteral("Price"));
        // A refusal here comes after the header and earlier contents are written. The returned
        // outcome drops their keys, and the caller's transaction must roll back.
        if (!perSet || *perSet <= 0.0 || !numberOf(listPrice)) {
            return {
                badNumberRefusal(productNo, tcnr.asString(QStringLiteral("ProductName"))), {}, {}};
        }
        SaleLine line = SaleLine::ordered(context);
        BillOrdering::setSetContent(line, tcnr, sp, isDiscount, key);
        // The content's money comes from its list price, the quantity per set and the number of
        // sets, for example 2 per set times 3 sets.
        line.setMoney(LineMoney::setContent(Money::fromVariant(listPrice), *perSet, sets));
        outcome.lines << OrderSaleLine(db, line, today).zj;
    }
    return outcome;
}
