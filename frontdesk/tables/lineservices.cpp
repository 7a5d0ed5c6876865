/*
 * Changes to one sale line (quantity, half portion, service mark, flavours) and the kitchen and
 * slip requests of a bill. plusOne, minusOne and setQuantity each open a transaction, read the
 * line again through OpenLine, run their checks and then call changeQuantity. changeQuantity
 * rewrites the line's money, scales a set header's contents and checks the bill's range. A
 * MoneyRangeError thrown there leaves the body, destroying the uncommitted transaction, and the
 * function-try-block turns it into the range refusal. Outcomes come from refuse and changed; a
 * default outcome means nothing was done and nothing refused, so ok() is true with changed false.
 */
#include "lineservices.h"

#include "billscreen.h"
#include "salelines.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <cmath>
#include <optional>

namespace LineServiceText {
const QString returnLineQuantity = QStringLiteral("退菜明细不能改变数量!");
const QString sentNoMore = QStringLiteral("此菜品已经下单，不能再增加数量！");
const QString setContentQuantity = QStringLiteral("套餐内菜品不能单独改变数量！");
const QString sentAskReturn = QStringLiteral("此菜品已经下单，不能再减少数量，要做退菜处理吗！");
const QString noReturnRight = QStringLiteral("当前收款员不允许退菜！");
const QString notBelowZero = QStringLiteral("数量不能减到小于零！");
const QString sentNoQuantity = QStringLiteral("此菜品已经下单，不能再改变数量！");
const QString sentNoServiceMark = QStringLiteral("此菜品已经下单，不能再改变上菜标志！");
const QString sentNoFlavourClear = QStringLiteral("此菜品已经下单，无法清除口味信息！");
const QString unsentFirst = QStringLiteral("此单有未下单菜品，请先下单！");
const QString lineNotSent = QStringLiteral("此单品还未下单！");
const QString lineNotHeld = QStringLiteral("此单品非等叫菜品！");
const QString lineSettled = QStringLiteral("此单已经结账！");
const QString returnNotZero = QStringLiteral("退菜数量不能减到等于零！");
const QString enterQuantity = QStringLiteral("请输入新数量!");
const QString quantityNotZero = QStringLiteral("数量不能为零！");
const QString quantityReturned = QStringLiteral("已退菜，不能更改数量！");
const QString quantityPastRange = QStringLiteral("金额超出范围，不能改变数量！");
const QString flavourClearPastRange = QStringLiteral("金额超出范围，无法清除口味信息！");
} // namespace LineServiceText

namespace {

// More of one dish than any line of a till holds: a typing slip.
constexpr double maxTypedQuantity = 99999;

// A sale line read by key into its own query; the accessors read the current row of q, so they are
// meaningful only when exists() is true.
struct OpenLine
{
    // With a bill: only while the line is still open in it.
    OpenLine(Database db, qint64 zj, const QString &bill = QString())
        : q(db)
    {
        // Only a null QString, the default, skips the open-in-bill filter; an empty but non-null
        // bill still applies it and binds that bill as the filter's second value.
        if (bill.isNull())
            q.setSql(QStringLiteral("select * from xsmx where zj=?"), {zj});
        else
            q.setSql(QStringLiteral("select * from xsmx where zj=? and ") + BillLines::openSql(),
                     {zj, bill});
        q.open();
    }
    bool exists() const { return !q.isEmpty(); }
    bool sent() const { return q.asInteger(QStringLiteral("IsOrder")) == 1; }
    bool flaggedReturn() const
    {
        return q.asString(QStringLiteral("Flag")).trimmed() == SaleLineText::returned;
    }
    // A return is recognised either by its flag or by a negative quantity, so an unflagged
    // negative line counts too.
    bool isReturn() const { return flaggedReturn() || q.asFloat(QStringLiteral("Number")) < 0; }
    bool isSetHeader() const { return IsSetHeaderLine(q); }
    bool isSetContent() const { return IsSetContentLine(q); }
    QString setMark() const { return q.asString(QStringLiteral("bs1")).trimmed(); }
    double number() const { return q.asFloat(QStringLiteral("Number")); }

    Query q;
};

// A set's contents follow their header's quantity: each keeps its share per set.
void scaleSetContents(Database db, const QString &bill, const QString &mark, double oldNumber,
                      double newNumber)
{
    // A header without a mark has no set to scale, and an old quantity of zero would divide by
    // zero in the update below.
    if (mark.isEmpty() || oldNumber == 0)
        return;
    const PanelSelection set = BillOrdering::setLines(bill, mark);
    // Only Number changes here, for every set line except the header itself (SmallClass setMeal):
    // header 2 → 3 turns a content line of 4 into 4 / 2 × 3 = 6.
    db.exec(QStringLiteral("update xsmx set Number=Number/?*? where SmallClass<>? and ") + set.sql,
            QVariantList {oldNumber, newNumber, SaleLineText::setMeal} + set.values);
}

// In the caller's transaction, on the line it read there. MoneyRangeError when the line or the
// bill would pass the range; the callers' function-try-blocks refuse it once their transaction
// has rolled back.
void changeQuantity(Database db, const QString &bill, OpenLine &line, double newNumber)
{
    // The old money is kept so that the range check can compare the bill before and after the
    // change.
    const LineMoney money = LineMoney::fromQuery(line.q);
    const LineMoney changed = money.withQuantity(newNumber);
    changed.writeTo(line.q);
    line.q.post();
    // The contents are scaled after the header is posted, in the same transaction, so a range
    // refusal rolls both back.
    if (line.isSetHeader())
        scaleSetContents(db, bill, line.setMark(), money.Number, newNumber);
    RequireBillWithinRangeAfter(db, bill, money, changed);
}

LineServiceOutcome refuse(const QString &why)
{
    LineServiceOutcome outcome;
    outcome.refusal = why;
    return outcome;
}

LineServiceOutcome changed()
{
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

} // namespace

LineServiceOutcome LineServices::plusOne(Database db, const QString &bill, qint64 zj,
                                         LineScreen screen)
try {
    DbTransaction tx(db);
    OpenLine line(db, zj, bill);
    if (!line.exists())
        return refuse(LineAdjustText::lineGone);
    // Only the bill screen refuses a return line here; the fast-food screen lets it grow.
    if (screen == LineScreen::Bill && line.flaggedReturn())
        return refuse(LineServiceText::returnLineQuantity);
    if (line.sent())
        return refuse(LineServiceText::sentNoMore);
    if (line.isSetContent())
        return refuse(LineServiceText::setContentQuantity);
    const double old = line.number();
    // The step moves away from zero on either sign: 2 becomes 3 and −2 becomes −3.
    changeQuantity(db, bill, line, old < 0 ? old - 1 : old + 1);
    tx.commit();
    return changed();
} catch (const MoneyRangeError &) {
    return refuse(LineServiceText::quantityPastRange);
}

LineServiceOutcome LineServices::minusOne(Database db, const QString &bill, qint64 zj,
                                          bool mayReturn, LineScreen screen)
try {
    DbTransaction tx(db);
    OpenLine line(db, zj, bill);
    if (!line.exists())
        return refuse(LineAdjustText::lineGone);
    // A sent line is never changed here: the fast-food screen refuses, and the bill screen either
    // refuses for want of the right or returns the question with no refusal and changed false,
    // leaving the caller to start a return.
    if (line.sent()) {
        if (screen == LineScreen::FastFood)
            return refuse(LineServiceText::sentNoQuantity);
        if (!mayReturn)
            return refuse(LineServiceText::noReturnRight);
        LineServiceOutcome outcome;
        outcome.question = LineServiceText::sentAskReturn;
        return outcome;
    }
    if (line.isSetContent())
        return refuse(LineServiceText::setContentQuantity);
    const double old = line.number();
    // Only a flagged return on the fast-food screen may move towards zero, and −1 is its floor: −3
    // becomes −2, but −1 would reach 0. On the bill screen, or for any other line, every quantity
    // of 1 or less is refused, negatives included.
    if (screen == LineScreen::FastFood && line.flaggedReturn()) {
        if (old >= -1)
            return refuse(LineServiceText::returnNotZero);
    } else if (old <= 1) {
        return refuse(LineServiceText::notBelowZero);
    }
    // For example, 1.5 passes the check and becomes 0.5.
    changeQuantity(db, bill, line, old < 0 ? old + 1 : old - 1);
    tx.commit();
    return changed();
} catch (const MoneyRangeError &) {
    return refuse(LineServiceText::quantityPastRange);
}

LineServiceOutcome LineServices::setQuantity(Database db, const QString &bill, qint64 zj,
                                             const QString &typed)
try {
    const QString t = typed.trimmed();
    bool ok = false;
    const double number = t.toDouble(&ok);
    // Input is checked before any transaction or read: non-numbers, NaN, infinities, negatives and
    // anything over maxTypedQuantity get the same refusal, and zero has its own.
    if (!ok || !std::isfinite(number) || number < 0 || number > maxTypedQuantity)
        return refuse(LineServiceText::enterQuantity);
    if (number == 0)
        return refuse(LineServiceText::quantityNotZero);
    DbTransaction tx(db);
    OpenLine line(db, zj, bill);
    if (!line.exists())
        return refuse(LineAdjustText::lineGone);
    if (line.sent())
        return refuse(LineServiceText::sentNoQuantity);
    if (line.isSetContent())
        return refuse(LineServiceText::setContentQuantity);
    // A flagged return line keeps its negative sign: typing 2 on it stores −2.
    changeQuantity(db, bill, line, line.flaggedReturn() ? -number : number);
    tx.commit();
    return changed();
} catch (const MoneyRangeError &) {
    return refuse(LineServiceText::quantityPastRange);
}

QString LineServices::quantityDialogRefusal(Database db, const QString &bill, qint64 zj)
{
    OpenLine line(db, zj, bill);
    if (!line.exists())
        return LineAdjustText::lineGone;
    const double number = line.number();
    // A fully returned line is refused by exact comparison: Number 3 with bf1 3 gives 0.
    if (number < 0 || number - line.q.asFloat(QStringLiteral("bf1")) == 0)
        return LineServiceText::quantityReturned;
    return {};
}

LineServiceOutcome LineServices::halfPortion(Database db, const QString &bill, qint64 zj)
try {
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent())
        return refuse(LineServiceText::sentNoQuantity);
    // Half of a return would turn its negative quantity positive.
    if (line.isReturn())
        return refuse(LineServiceText::returnLineQuantity);
    LineServiceOutcome outcome;
    DbTransaction tx(db);
    const double old = line.q.asFloat(QStringLiteral("Number"));
    bool larger = false;
    // A line already at 0.5 is left as it is and outcome.changed stays false.
    if (old != 0.5) {
        // The price is taken as a whole number, halves to the even neighbour (25.8 gives 13).
        const Money half = line.q.asMoney(QStringLiteral("Price")).roundedHalfEven(0).times(0.5);
        // The range check is needed only when the new half amount exceeds the old Money or PaidIn
        // in size; a smaller amount cannot push the bill past the range.
        larger = half.abs() > line.q.asMoney(QStringLiteral("Money")).abs()
            || half.abs() > line.q.asMoney(QStringLiteral("PaidIn")).abs();
        line.q.edit();
        line.q.setValue(QStringLiteral("Number"), 0.5);
        line.q.setValue(QStringLiteral("Money"), half.toVariant());
        line.q.setValue(QStringLiteral("PaidIn"), half.toVariant());
        line.q.post();
        outcome.changed = true;
    }
    // With old at 0.5 this scales the contents by 0.5 / 0.5, leaving them unchanged.
    if (line.isSetHeader())
        scaleSetContents(db, bill, line.setMark(), old, 0.5);
    if (larger)
        RequireBillWithinRange(db, line.q.asString(QStringLiteral("OddNumbers")));
    tx.commit();
    return outcome;
} catch (const MoneyRangeError &) {
    return refuse(LineServiceText::quantityPastRange);
}

LineServiceOutcome LineServices::setServiceMark(Database db, qint64 zj, const QString &mark)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent())
        return refuse(LineServiceText::sentNoServiceMark);
    LineServiceOutcome outcome;
    // Marks are compared trimmed, so writing the same mark again posts nothing and reports no
    // change.
    if (line.q.asString(QStringLiteral("ServiceMark")).trimmed() != mark.trimmed()) {
        line.q.edit();
        line.q.setValue(QStringLiteral("ServiceMark"), mark.trimmed());
        line.q.post();
        outcome.changed = true;
    }
    return outcome;
}

LineServiceOutcome LineServices::clearFlavours(Database db, qint64 zj)
try {
    DbTransaction tx(db);
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent())
        return refuse(LineServiceText::sentNoFlavourClear);
    LineServiceOutcome outcome;
    // A line without a flavour is left unwritten and the outcome reports no change.
    if (!line.q.asString(QStringLiteral("Flavor")).trimmed().isEmpty()) {
        const QString bill = line.q.asString(QStringLiteral("OddNumbers"));
        // A flavour may have lowered the price: without it the bill grows.
        const LineMoney before = LineMoney::fromQuery(line.q);
        // The surcharge is set to zero Money, and LineMoney recomputes the line's amounts from it
        // before they are written back.
        const LineMoney after = before.withFlavourSurcharge(Money());
        after.writeTo(line.q);
        line.q.setValue(QStringLiteral("Flavor"), QString());
        line.q.post();
        RequireBillWithinRangeAfter(db, bill, before, after);
        outcome.changed = true;
    }
    tx.commit();
    return outcome;
} catch (const MoneyRangeError &) {
    return refuse(LineServiceText::flavourClearPastRange);
}

LineServiceOutcome LineServices::rushBill(Database db, const QString &bill)
{
    // A bill with no open lines gets the default outcome: nothing refused, nothing sent to the
    // kitchen.
    if (BillOrdering::openLineCount(db, bill) == 0)
        return {};
    if (BillOrdering::unsentLineCount(db, bill) > 0)
        return refuse(LineServiceText::unsentFirst);
    KitchenTickets::rush(bill);
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome LineServices::releaseBill(Database db, const QString &bill)
{
    // Same order of checks as rushBill, ending in a hold-release request for the whole bill.
    if (BillOrdering::openLineCount(db, bill) == 0)
        return {};
    if (BillOrdering::unsentLineCount(db, bill) > 0)
        return refuse(LineServiceText::unsentFirst);
    KitchenTickets::holdRelease(bill);
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome LineServices::releaseLine(Database db, const QString &bill, qint64 zj)
{
    // The line is found by key alone; bill is used only to address the kitchen request for the
    // line's ProductNo.
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (!line.sent())
        return refuse(LineServiceText::lineNotSent);
    if (line.q.asString(QStringLiteral("ServiceMark")).trimmed() != BillScreenText::holdMark)
        return refuse(LineServiceText::lineNotHeld);
    // Checks run in order: the line must be sent, must carry the hold mark, and must not be
    // settled (Checkout 1).
    if (line.q.asInteger(QStringLiteral("Checkout")) == 1)
        return refuse(LineServiceText::lineSettled);
    KitchenTickets::holdReleaseDish(bill, line.q.asString(QStringLiteral("ProductNo")));
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome LineServices::servingList(Database db, const QString &bill, const QString &desk)
{
    // Unlike rushBill and releaseBill, a bill without lines is not filtered out here; it passes
    // straight to the check-off list.
    if (BillOrdering::unsentLineCount(db, bill) > 0)
        return refuse(LineServiceText::unsentFirst);
    BillSlips::checkOffList(bill, desk);
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

void LineServices::preBill(const QString &bill, const QString &desk, qint64 lineKey)
{
    // A key of 0 or less prints the whole bill; a positive key prints only that line.
    BillSlips::preBill(bill, desk, lineKey > 0 ? std::optional<qint64>(lineKey) : std::nullopt,
                       GintXtcsAccurate, GintXtcsCalculationMethod);
}

QString LineServices::amountsByOrdering(Database db, const QString &bill)
{
    Query q(db);
    // Lines are grouped by OrderTimes over every line of the bill, not only open ones;
    // max(OrderTimes) is just the group's own round, and b is that round's PaidIn total.
    q.setSql(QStringLiteral("select max(OrderTimes) as a, sum(PaidIn) as b from xsmx where "
                            "OddNumbers=? group by OrderTimes order by OrderTimes"),
             {bill});
    q.open();
    // With no lines there are no groups, so the result is an empty string rather than a heading
    // alone.
    if (q.isEmpty())
        return QString();
    QString text = QStringLiteral("点菜金额分次汇总:\r");
    // Each round adds one '\r'-terminated line to the heading, in rising order of OrderTimes.
    for (q.first(); !q.eof(); q.next())
        text += QStringLiteral("第") + q.asString(QStringLiteral("a")) + QStringLiteral("点菜金额:")
            + MoneyText(q.asMoney(QStringLiteral("b"))) + QLatin1Char('\r');
    return text;
}
