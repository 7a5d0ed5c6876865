/*
 * Adds dishes and set meals to the fast-food bill in hand as xsmx lines, with each add in its own
 * transaction. An add first reads the typed quantity, negated in return mode, and then looks up
 * and checks the item. A plain sale of a dish is folded into a matching existing line when
 * mergeInto finds one; otherwise SaleOrdering appends new lines, using a context built from the
 * bill. A MoneyRangeError anywhere in an add becomes the out-of-range refusal instead of escaping.
 * openLines gives the selection for the screen's line query.
 */
#include "fastfoodordering.h"

#include "fastfoodbills.h"

#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/saleflags.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

namespace FastFoodOrderingText {
const QString returnMode = SaleFlags::kReturned;
} // namespace FastFoodOrderingText

namespace {

const QString dishFlag = QStringLiteral("菜品");
const QString onlineOrder = QStringLiteral("网络订单");

// Edsl: empty is one; in return mode the line goes back.
QString quantityOf(const FastFoodAddRequest &request, double *quantity)
{
    const QString typed = request.quantityText.trimmed();
    // The default is one, so an empty entry in return mode gives -1.
    double q = 1.0;
    // A non-empty entry that does not parse refuses the add before any database work.
    if (!typed.isEmpty() && !ParseLineQuantity(typed, &q))
        return SaleLineText::quantityRefused;
    *quantity = request.returnMode() ? -q : q;
    return QString();
}

// The screen's own lines: every line of a bill carries the bill's start; servicer and guests
// are none, whatever another screen left in the bill globals.
OrderLineContext contextOf(Database db, const FastFoodAddRequest &request)
{
    OrderLineContext c;
    c.oddNumbers = request.bill.oddNumbers;
    c.waterNo = request.bill.waterNo;
    // Added lines reuse the start time already on the bill's open lines. The first line of a new
    // bill takes now instead.
    c.startTime
        = db.scalar(QStringLiteral("select max(StartTime) from xsmx where ") + BillLines::openSql(),
                    {request.bill.oddNumbers})
              .toString();
    if (c.startTime.isEmpty())
        c.startTime = request.now.toString(TimeText::format);
    c.deskNo = request.bill.deskNo;
    c.deskName = request.bill.deskName;
    c.serviceMark = BillScreenText::normalMark;
    c.flag = request.flag;
    c.remarks = FastFoodText::remark;
    c.orderTimes = 1;
    c.orderTime = request.now.toString(TimeText::format);
    c.now = request.now;
    return c;
}

QString billSerial(Database db, const QString &oddNumbers)
{
    // This is the same query serialToShow uses. After a merge it hands the screen the serial the
    // bill already carries.
    return db.scalar(QStringLiteral("select max(bz9) from xsmx where OddNumbers=?"), {oddNumbers})
        .toString();
}

// A plain sale line of the dish at this price, with nothing taken off and no flavour: a touch
// of the same dish adds to it. Gifts, returns, surcharges and set-meal lines never take one.
qint64 mergeInto(Database db, const FastFoodAddRequest &request, const Query &sp, Money price,
                 double quantity)
{
    Query line(db);
    line.setSql(QStringLiteral("select * from xsmx where ") + BillLines::openSql()
                    + QStringLiteral(" and ProductNo=? order by zj"),
                {request.bill.oddNumbers, sp.asString(QStringLiteral("ProductNo"))});
    line.open();
    const QString name = sp.asString(QStringLiteral("ProductName"));
    // The product's open lines are walked in zj order, and the first line that passes every test
    // takes the quantity.
    for (line.first(); !line.eof(); line.next()) {
        const QString flag = line.asString(QStringLiteral("Flag"));
        const LineMoney m = LineMoney::fromQuery(line);
        if (line.asString(QStringLiteral("ProductName")) != name || m.Price != price
            || !line.asString(QStringLiteral("Flavor")).isEmpty() || m.DiscountRate != 100.0
            || !m.DiscountYHMoney.isZero() || !m.bf2.isZero() || m.Number <= 0.0
            || line.asString(QStringLiteral("PriceMode")) != SaleLineText::listPrice
            || !line.asString(QStringLiteral("bs1")).isEmpty()
            || !line.asString(QStringLiteral("bs3")).isEmpty() || flag == SaleLineText::gift
            || flag == SaleLineText::returned || flag == SaleLineText::surcharge)
            continue;
        // Example: a line of 2 touched once becomes a line of 3.
        const LineMoney merged = m.withQuantity(m.Number + quantity);
        merged.writeTo(line);
        line.post();
        // The bill is checked with the line's money before and after the merge.
        RequireBillWithinRangeAfter(db, request.bill.oddNumbers, m, merged);
        return line.asInteger(QStringLiteral("zj"));
    }
    // A result of 0 tells addDish that nothing was merged and a new line must be appended.
    return 0;
}

FastFoodAddOutcome fastFoodOutcome(const OrderOutcome &outcome)
{
    FastFoodAddOutcome out;
    // The shared outcome is copied into the base part, and the fast-food-only fields keep their
    // defaults.
    static_cast<OrderOutcome &>(out) = outcome;
    return out;
}

} // namespace

bool FastFoodAddRequest::returnMode() const
{
    return flag == FastFoodOrderingText::returnMode;
}

FastFoodAddOutcome FastFoodOrdering::addDish(Database db, const FastFoodAddRequest &request,
                                             const QString &productNo)
try {
    FastFoodAddOutcome out;
    double quantity = 0;
    out.refusal = quantityOf(request, &quantity);
    if (!out.ok())
        return out;

    DbTransaction tx(db);
    Query sp(db);
    // Only products flagged as dishes are found, looked up for the request's date.
    SaleOrdering::findDish(sp, QStringLiteral("where ProductNo=? and Flag=?"),
                           {productNo, dishFlag}, request.now.date());
    if (sp.isEmpty()) {
        out.refusal = BillScreenText::noSuchDish;
        return out;
    }
    // A return takes back what was sold, sold out or not, and stands on a line of its own.
    Money price;
    // price is set here and used by both the merge and the append.
    out.refusal = SaleOrdering::checkDish(sp, !request.returnMode(), &price);
    if (!out.ok())
        return out;
    if (!request.returnMode()) {
        // A merge commits at once and returns the bill's serial; no append happens then.
        out.merged = mergeInto(db, request, sp, price, quantity);
        if (out.merged) {
            out.serial = billSerial(db, request.bill.oddNumbers);
            tx.commit();
            return out;
        }
    }
    // The append's outcome replaces out completely, refusal included.
    out = fastFoodOutcome(
        SaleOrdering::appendDish(db, contextOf(db, request), sp, price, quantity));
    tx.commit();
    return out;
} catch (const MoneyRangeError &) {
    FastFoodAddOutcome out;
    out.refusal = SaleOrderingText::pastRange;
    return out;
}

FastFoodAddOutcome FastFoodOrdering::addSetMeal(Database db, const FastFoodAddRequest &request,
                                                const QString &packageNo)
try {
    FastFoodAddOutcome out;
    double sets = 0;
    out.refusal = quantityOf(request, &sets);
    if (!out.ok())
        return out;

    DbTransaction tx(db);
    Query tc(db);
    SaleOrdering::findSetMeal(tc, packageNo);
    if (tc.isEmpty()) {
        out.refusal = BillScreenText::noSuchSetMeal;
        return out;
    }
    out = fastFoodOutcome(SaleOrdering::appendSetMeal(db, contextOf(db, request), tc, sets));
    // Unlike addDish, commit happens only when appendSetMeal reports no refusal.
    if (out.ok())
        tx.commit();
    return out;
} catch (const MoneyRangeError &) {
    FastFoodAddOutcome out;
    out.refusal = SaleOrderingText::pastRange;
    return out;
}

PanelSelection FastFoodOrdering::openLines(const QString &oddNumbers)
{
    // Lines whose PriceMode is the online-order text are left out. A NULL PriceMode stays in
    // through coalesce, and lines are ordered by zj.
    return {QStringLiteral("select * from xsmx where ") + BillLines::openSql()
                + QStringLiteral(" and coalesce(PriceMode,'')<>? order by zj"),
            {oddNumbers, onlineOrder}};
}
