/*
 * Changes one open sale line of xsmx, picked by zj, through discount, reduction, gift or list
 * price. The caller runs the matching check first, which looks at the right, then the dish's
 * IsDiscount and then the typed value, and writes the parsed value through its pointer. It then
 * passes that value to discount or reduce. Every change goes through change(): inside one
 * transaction it reads the line's money, applies the rule, writes the result back and checks the
 * whole bill's range. It commits only when that check passes.
 */
#include "lineadjustments.h"

#include "checkoutmoney.h"

#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>

#include <cmath>

namespace LineAdjustmentText {
const QString noDiscount = QStringLiteral("菜品不允许打折！");
const QString noReduction = QStringLiteral("菜品不允许优惠！");
} // namespace LineAdjustmentText

namespace {

// Only an open line is adjusted; a line settled meanwhile stays as it was paid.
const QString openLine = QStringLiteral(" where zj=? and Checkout=0");

// Blank text counts as 0. Text that does not parse, or that parses to an infinite value, becomes
// NaN rather than 0, so the rate check is not handed a false zero.
double typedNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : std::nan("");
}

} // namespace

LineAdjustments::Rights LineAdjustments::Rights::fromGlobals()
{
    return {GintSkyDiscount != 0, GintSkyDiscountYH != 0, GintSkyGive != 0};
}

LineAdjustments::LineAdjustments(Database db, qint64 zj, Rights rights)
    : m_db(std::move(db))
    , m_zj(zj)
    , m_rights(rights)
{ }

// Any stored text other than "否" lets the line take a discount or reduction.
bool LineAdjustments::discountable() const
{
    return m_db.scalar(QStringLiteral("select IsDiscount from xsmx where zj=?"), {m_zj}).toString()
        != QStringLiteral("否");
}

QString LineAdjustments::checkDiscount(const QString &caption, const QString &rateText,
                                       double *rate) const
{
    using namespace LineAdjustmentText;
    // The checks run in a fixed order: right, dish, rate. *rate is written only after the first
    // two pass, so a refusal by right or dish leaves it untouched.
    if (!m_rights.discount)
        return noDiscountRight;
    if (!discountable())
        return caption + noDiscount;
    *rate = typedNumber(rateText);
    if (!IsValidLineDiscountRate(*rate))
        return LineAdjustText::rateRefused;
    return {};
}

QString LineAdjustments::change(const std::function<LineMoney(const LineMoney &)> &rule,
                                const QString &pastRange, const QString &extraSql,
                                const QVariantList &extraValues)
try {
    DbTransaction tx(m_db);
    DbRows q = m_db.rows(QStringLiteral("select Price, Number, Money, DiscountRate, DiscountMoney, "
                                        "DiscountYHMoney, AfterDiscountPrice, PaidIn, bf2, bf3, "
                                        "OddNumbers from xsmx")
                             + openLine,
                         {m_zj});
    // No row comes back when the line has been deleted or already checked out (Checkout≠0).
    if (!q.next())
        return LineAdjustmentText::lineGone;
    LineMoney line;
    line.Price = Money::fromVariant(q.value(0));
    line.Number = q.value(1).toDouble();
    line.Money = Money::fromVariant(q.value(2));
    // A null rate is read as 100, meaning no discount.
    line.DiscountRate = q.value(3).isNull() ? 100.0 : q.value(3).toDouble();
    line.DiscountMoney = Money::fromVariant(q.value(4));
    line.DiscountYHMoney = Money::fromVariant(q.value(5));
    line.AfterDiscountPrice = Money::fromVariant(q.value(6));
    line.PaidIn = Money::fromVariant(q.value(7));
    line.bf2 = Money::fromVariant(q.value(8));
    line.bf3 = Money::fromVariant(q.value(9));
    // OddNumbers is the line's bill number, kept for the whole-bill range check after the update.
    const QString bill = q.value(10).toString();
    // Ends the read before the same connection writes to the same table.
    q.finish();
    const LineMoney m = rule(line);
    // extraSql sits after the eight money columns, so extraValues must follow those eight values
    // and come before zj. Number and bf3 are read for the rule but are not written back.
    m_db.exec(QStringLiteral("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                             "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, bf2=?")
                  + extraSql + QStringLiteral(" where zj=?"),
              QVariantList {m.Price.toVariant(), m.Money.toVariant(), m.DiscountRate,
                            m.DiscountMoney.toVariant(), m.DiscountYHMoney.toVariant(),
                            m.AfterDiscountPrice.toVariant(), m.PaidIn.toVariant(),
                            m.bf2.toVariant()}
                  + extraValues + QVariantList {m_zj});
    // This check throws MoneyRangeError when the changed line would take the bill past Money's
    // range. tx.commit is then skipped, and the function-try-block answers pastRange. Other
    // exceptions pass through unchanged.
    RequireBillWithinRangeAfter(m_db, bill, line, m);
    tx.commit();
    return {};
} catch (const MoneyRangeError &) {
    return pastRange;
}

QString LineAdjustments::discount(double rate)
{
    return change([rate](const LineMoney &l) { return l.withDiscountRate(rate); },
                  LinePricingText::pastRange);
}

QString LineAdjustments::checkReduction(const QString &caption, const QString &amountText,
                                        Money *amount) const
{
    using namespace LineAdjustmentText;
    if (!m_rights.reduction)
        return noReductionRight;
    if (!discountable())
        return caption + noReduction;
    // An empty box is 0; a text that is no amount is refused like one too large.
    const std::optional<Money> typed
        = amountText.trimmed().isEmpty() ? Money() : Money::fromText(amountText);
    if (!typed)
        return LineAdjustText::reductionTooLarge;
    *amount = *typed;
    LineMoney line;
    // Only PaidIn is loaded, so IsValidLineReduction sees every other field at its default.
    line.PaidIn = Money::fromVariant(
        m_db.scalar(QStringLiteral("select PaidIn from xsmx where zj=?"), {m_zj}));
    if (!IsValidLineReduction(line, *amount))
        return LineAdjustText::reductionTooLarge;
    return {};
}

QString LineAdjustments::reduce(Money amount)
{
    return change([amount](const LineMoney &l) { return LineWithReduction(l, amount); },
                  LinePricingText::pastRange);
}

QString LineAdjustments::checkGift() const
{
    return m_rights.gift ? QString() : LineAdjustmentText::noGiftRight;
}

QString LineAdjustments::give()
{
    return change(
        [](const LineMoney &l) {
            // On top of asGift, bf2 is cleared. extraSql sets Flag to the gift text and appends
            // giftMark to ProductName, with coalesce turning a null name into the mark alone.
            LineMoney m = l.asGift();
            m.bf2 = Money();
            return m;
        },
        LinePricingText::pastRange,
        QStringLiteral(", Flag=?, ProductName=coalesce(ProductName,'')||?"),
        {SaleLineText::gift, SaleLineText::giftMark});
}

QString LineAdjustments::listPrice()
{
    // This uses the list-price refusal text rather than the general pastRange one.
    return change([](const LineMoney &l) { return LineAtListPrice(l); },
                  LinePricingText::listPricePastRange);
}
