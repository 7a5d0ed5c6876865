/*
 * Changes the price, discount rate, amount taken off or gift state of one open sale line, with the
 * refusals that the menu and the entry dialog show. checkMenu and checkEntry read the line and run
 * menuCheck and entryRefusal. apply runs both again on a fresh read inside one transaction before
 * writing the LineMoney the mode computes, so a line changed since the dialog opened is refused
 * rather than overwritten. cancelGift undoes a gift, billAtListPrice resets a whole bill and
 * singleTicked finds the one ticked line for the per-line dialog. Money leaving its range becomes
 * a refusal text instead of an exception.
 */
#include "linepricing.h"

#include "salelines.h"

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <cmath>
#include <optional>

namespace LinePricingText {
const QString noPriceRight = QStringLiteral("当前收款员没有变价权限！");
const QString noDiscountAllowed = QStringLiteral("此单品不允许折扣！");
const QString noReductionAllowed = QStringLiteral("此单品不允许优惠！");
const QString returnedPrice = QStringLiteral("此单品已经退菜,不能改变单价！");
const QString returnedDiscount = QStringLiteral("此单品已经退菜,不能折扣！");
const QString returnedReduction = QStringLiteral("此单品已经退菜,不能优惠！");
const QString returnedGift = QStringLiteral("此单品已经退菜,不能赠送！");
const QString giftPrice = QStringLiteral("此菜品已经赠送，不能变价！");
const QString giftDiscount = QStringLiteral("此菜品已经赠送，不能折扣！");
const QString giftReduction = QStringLiteral("此菜品已经赠送，不能优惠！");
const QString cancelGift = QStringLiteral("此菜品已经赠送，要取消赠送吗？");
const QString priceZero = QStringLiteral("新单价不能为零！");
const QString confirmPrice = QStringLiteral("确定改变单价吗?");
const QString pickOne = QStringLiteral("请选择单个菜品!");
const QString pastRange = QStringLiteral("金额超出范围，不能改价！");
const QString listPricePastRange = QStringLiteral("金额超出范围，不能执行原价！");
} // namespace LinePricingText

namespace {

// What refuses each mode, in the order of the menu's checks; null where a mode has no such check.
struct ModeTexts
{
    // notAllowed and gift are pointers because Price has no IsDiscount check and Gift has neither;
    // a null gift text makes menuCheck offer the gift's cancellation instead of a refusal.
    const QString &noRight;
    const QString *notAllowed;
    const QString &returned;
    const QString *gift;
};

ModeTexts textsOf(LinePriceMode mode)
{
    using namespace LinePricingText;
    // Gift falls out of the switch to the last return, which any value outside the four modes also
    // gets.
    switch (mode) {
    case LinePriceMode::Price:
        return {noPriceRight, nullptr, returnedPrice, &giftPrice};
    case LinePriceMode::Discount:
        return {LineAdjustText::noDiscountRight, &noDiscountAllowed, returnedDiscount,
                &giftDiscount};
    case LinePriceMode::Reduction:
        return {LineAdjustText::noReductionRight, &noReductionAllowed, returnedReduction,
                &giftReduction};
    case LinePriceMode::Gift:
        break;
    }
    return {LineAdjustText::noGiftRight, nullptr, returnedGift, nullptr};
}

std::optional<Money> typedAmount(const QString &typed)
{
    // An empty entry counts as zero; otherwise fromText decides, and an entry it cannot read
    // leaves the optional empty, which entryRefusal refuses.
    return typed.trimmed().isEmpty() ? Money() : Money::fromText(typed);
}

double typedRate(const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // NaN rather than 0, so an unreadable rate is not mistaken for an empty entry.
    return ok ? v : std::nan("");
}

} // namespace

LinePricing::Rights LinePricing::Rights::fromGlobals()
{
    // A nonzero global grants the right, in the order of Rights' members.
    return {GintSkyChangePrice != 0, GintSkyDiscount != 0, GintSkyDiscountYH != 0,
            GintSkyGive != 0};
}

LinePricing::LinePricing(Database db, const QString &bill, qint64 zj, Rights rights)
    : m_db(std::move(db))
    , m_bill(bill)
    , m_zj(zj)
    , m_rights(rights)
{ }

void LinePricing::readLine(Query &line) const
{
    // Binds zj and the bill; a line no longer open in that bill reads as empty.
    line.setSql(QStringLiteral("select * from xsmx where zj=? and ") + BillLines::openSql(),
                {m_zj, m_bill});
    line.open();
}

LinePricingCheck LinePricing::menuCheck(LinePriceMode mode, const Query &line) const
{
    LinePricingCheck check;
    const ModeTexts texts = textsOf(mode);
    // Any mode but Price, Discount and Reduction uses the gift right.
    const bool right = mode == LinePriceMode::Price ? m_rights.price
        : mode == LinePriceMode::Discount           ? m_rights.discount
        : mode == LinePriceMode::Reduction          ? m_rights.reduction
                                                    : m_rights.gift;
    // The first failing check wins: the right, the line still there, the IsDiscount marker (only
    // Discount and Reduction carry a notAllowed text), a non-empty RetreatReason as a returned
    // line, then a gift line.
    if (!right)
        check.refusal = texts.noRight;
    else if (line.isEmpty())
        check.refusal = LineAdjustText::lineGone;
    else if (texts.notAllowed
             && line.asString(QStringLiteral("IsDiscount")).trimmed() == QStringLiteral("否"))
        check.refusal = *texts.notAllowed;
    else if (!line.asString(QStringLiteral("RetreatReason")).trimmed().isEmpty())
        check.refusal = texts.returned;
    else if (line.asString(QStringLiteral("Flag")).trimmed() == SaleLineText::gift) {
        // Price, Discount and Reduction refuse a gift line; Gift mode instead sets
        // offerGiftCancel.
        if (texts.gift)
            check.refusal = *texts.gift;
        else
            check.offerGiftCancel = true;
    }
    return check;
}

LinePricingCheck LinePricing::checkMenu(LinePriceMode mode) const
{
    Query line(m_db);
    readLine(line);
    return menuCheck(mode, line);
}

QString LinePricing::entryRefusal(LinePriceMode mode, const QString &typed, const Query &line) const
{
    // Validation computes the money the change would give, so a MoneyRangeError can escape from
    // here; checkEntry and apply turn it into pastRange.
    const LineMoney money = LineMoney::fromQuery(line);
    switch (mode) {
    case LinePriceMode::Price: {
        const std::optional<Money> price = typedAmount(typed);
        // A missing, zero or negative price is refused with priceZero.
        if (!price || !price->isPositive())
            return LinePricingText::priceZero;
        // The new price is tried against the line's current amounts; a negative resulting PaidIn
        // is reported as too large a reduction.
        if (money.withPrice(*price).PaidIn.isNegative())
            return LineAdjustText::reductionTooLarge;
        return {};
    }
    case LinePriceMode::Discount: {
        const double rate = typedRate(typed);
        if (!IsValidLineDiscountRate(rate))
            return LineAdjustText::rateRefused;
        if (money.withDiscountRate(rate).PaidIn.isNegative())
            return LineAdjustText::reductionTooLarge;
        return {};
    }
    case LinePriceMode::Reduction: {
        const std::optional<Money> amount = typedAmount(typed);
        // An empty entry is amount zero, so it reaches IsValidLineReduction rather than being
        // refused here.
        if (!amount || !IsValidLineReduction(money, *amount))
            return LineAdjustText::reductionTooLarge;
        return {};
    }
    // Gift takes no entry, so nothing refuses it here.
    case LinePriceMode::Gift:
        break;
    }
    return {};
}

QString LinePricing::checkEntry(LinePriceMode mode, const QString &typed) const
try {
    Query line(m_db);
    readLine(line);
    if (line.isEmpty())
        return LineAdjustText::lineGone;
    return entryRefusal(mode, typed, line);
} catch (const MoneyRangeError &) {
    return LinePricingText::pastRange;
}

QString LinePricing::question(LinePriceMode mode)
{
    switch (mode) {
    case LinePriceMode::Price:
        return LinePricingText::confirmPrice;
    case LinePriceMode::Discount:
        return LineAdjustText::confirmDiscount;
    case LinePriceMode::Reduction:
        return LineAdjustText::confirmReduction;
    case LinePriceMode::Gift:
        break;
    }
    return LineAdjustText::confirmGift;
}

QString LinePricing::apply(LinePriceMode mode, const QString &typed)
try {
    // All reads and writes below share this transaction; an early return or an exception leaves it
    // uncommitted.
    DbTransaction tx(m_db);
    Query line(m_db);
    readLine(line);
    const LinePricingCheck menu = menuCheck(mode, line);
    if (!menu.refusal.isEmpty())
        return menu.refusal;
    // A gift can only be cancelled, which the caller asks about first.
    if (menu.offerGiftCancel)
        return LineAdjustText::lineGone;
    const QString refusal = entryRefusal(mode, typed, line);
    if (!refusal.isEmpty())
        return refusal;
    const LineMoney money = LineMoney::fromQuery(line);
    LineMoney changed;
    switch (mode) {
    case LinePriceMode::Price:
        // The dereference is guarded by entryRefusal, which refused a missing price or amount
        // above.
        changed = money.withPrice(*typedAmount(typed));
        break;
    case LinePriceMode::Discount:
        changed = money.withDiscountRate(typedRate(typed));
        break;
    case LinePriceMode::Reduction:
        changed = LineWithReduction(money, *typedAmount(typed));
        break;
    case LinePriceMode::Gift:
        changed = money.asGift();
        break;
    }
    // writeTo edits the query's current row; the gift's Flag and name mark go into the same row
    // before the single post.
    changed.writeTo(line);
    if (mode == LinePriceMode::Gift) {
        line.setValue(QStringLiteral("Flag"), SaleLineText::gift);
        line.setValue(QStringLiteral("ProductName"),
                      line.asString(QStringLiteral("ProductName")) + SaleLineText::giftMark);
    }
    line.post();
    // Checks the bill with the line's old and new money; a range failure here also returns
    // pastRange with nothing committed.
    RequireBillWithinRangeAfter(m_db, m_bill, money, changed);
    tx.commit();
    return {};
} catch (const MoneyRangeError &) {
    return LinePricingText::pastRange;
}

QString LinePricing::cancelGift()
{
    // Unlike apply, no right or menu check runs here; the line read in the transaction must still
    // be open and a gift, otherwise lineGone.
    DbTransaction tx(m_db);
    Query line(m_db);
    readLine(line);
    if (line.isEmpty() || line.asString(QStringLiteral("Flag")).trimmed() != SaleLineText::gift)
        return LineAdjustText::lineGone;
    QString name = line.asString(QStringLiteral("ProductName"));
    // The mark is removed only when the name still ends with it; any other name is kept as it is.
    if (name.endsWith(SaleLineText::giftMark))
        name.chop(SaleLineText::giftMark.size());
    LineMoney::fromQuery(line).giftCancelled().writeTo(line);
    line.setValue(QStringLiteral("ProductName"), name);
    line.setValue(QStringLiteral("Flag"), SaleLineText::ordered);
    line.post();
    tx.commit();
    return {};
}

QString LinePricing::billAtListPrice(Database db, const QString &bill)
try {
    DbTransaction tx(db);
    Query lines(db);
    // Gifts, surcharges and lines with a non-empty bs1 keep their money; the zj order makes the
    // walk repeatable.
    lines.setSql(
        QStringLiteral("select * from xsmx where ") + BillLines::openSql()
            + QStringLiteral(" and Flag<>? and Flag<>? and (bs1 is null or bs1='') order by zj"),
        {bill, SaleLineText::gift, SaleLineText::surcharge});
    lines.open();
    for (lines.first(); !lines.eof(); lines.next()) {
        LineAtListPrice(LineMoney::fromQuery(lines)).writeTo(lines);
        lines.setValue(QStringLiteral("PriceMode"), SaleLineText::listPrice);
        lines.post();
    }
    // The range is checked once for the whole bill after every line is posted; a failure leaves
    // none of them committed.
    RequireBillWithinRange(db, bill);
    tx.commit();
    return {};
} catch (const MoneyRangeError &) {
    return LinePricingText::listPricePastRange;
}

TickedLine LinePricing::singleTicked(Database db, const QString &bill)
{
    TickedLine ticked;
    Query lines(db);
    // Lines in setMeal price mode with an empty SmallClass are left out, and so are lines with a
    // quantity of 0 or less.
    lines.setSql(QStringLiteral("select zj, Flag, ProductNo, ProductName from xsmx where "
                                "not(PriceMode=? and SmallClass='') and ")
                     + BillLines::openSql()
                     + QStringLiteral(" and IsSelected=1 and Number>0 order by zj"),
                 {SaleLineText::setMeal, bill});
    lines.open();
    // Zero ticked lines and several ticked lines are refused alike.
    if (lines.recordCount() != 1) {
        ticked.refusal = LinePricingText::pickOne;
        return ticked;
    }
    ticked.zj = lines.value(QStringLiteral("zj")).toLongLong();
    ticked.gift = lines.asString(QStringLiteral("Flag")).trimmed() == SaleLineText::gift;
    ticked.productNo = lines.asString(QStringLiteral("ProductNo"));
    ticked.productName = lines.asString(QStringLiteral("ProductName"));
    return ticked;
}
