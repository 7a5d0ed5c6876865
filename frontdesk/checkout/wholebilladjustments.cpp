/*
 * Applies whole-bill discounts and reductions to a bill's open sale lines (xsmx), and takes them
 * back. Each action opens a transaction, locks a dine-in desk row and runs its check inside that
 * transaction. It then rewrites the chosen lines through AdjustedLineColumns, records the change
 * in the adjustment journal and copies the journal's compound factor and reduction total onto the
 * desk row. The journal totals make every limit hold for all adjustments on the bill together.
 * When member-card payments then exceed what is left to collect, the result carries that excess.
 */
#include "wholebilladjustments.h"

#include "lineadjustments.h"

#include <frontdesk/members/memberbookings.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <common/billpayments.h>
#include <common/membercodes.h>
#include <platform/db/dbtransaction.h>

#include <QSqlQuery>

#include <cmath>
#include <optional>

namespace WholeBillText {
const QString reductionOverLimit = QStringLiteral("优惠金额不能大于当前收款员允许的最大优惠金额！");
const QString reductionNotPositive = QStringLiteral("优惠金额必须大于零！");
const QString reductionZero = QStringLiteral("优惠金额不能为零！");
const QString reductionTooLarge = QStringLiteral("优惠金额太大，无法完成！");
const QString confirmReduction = QStringLiteral("确定要整单优惠吗?");
const QString reductionDone = QStringLiteral("整单优惠完成！");
const QString discountOverLimit = QStringLiteral("折扣率不能超过当前收款员允许的最大折扣！");
const QString rateRefused = QStringLiteral("请输入10%到99%的折扣率！");
const QString confirmDiscount = QStringLiteral("确定要整单折扣吗?");
const QString discountDone = QStringLiteral("折扣完成！");
const QString takeBackDiscount = QStringLiteral("整单已经折扣,要取消整单折扣吗?");
const QString nothingToReduce = QStringLiteral("没有可以优惠的菜品！");
const QString nothingToDiscount = QStringLiteral("没有可以折扣的菜品！");
} // namespace WholeBillText

namespace {

// The money left to collect must stay above a tenth of the bill.
constexpr double keptShare = 0.9;

// Compares factors as the rates are kept, to six decimals.
qint64 factorKey(double factor)
{
    // Rounds to millionths, so for example 0.9 becomes 900000, and factors that differ only by
    // floating-point noise compare as equal.
    return std::llround(factor * 1e6);
}

} // namespace

WholeBillRights WholeBillRights::fromGlobals()
{
    // Non-zero right flags become true. The lowest factor and the highest reduction are taken
    // unchanged from the cashier settings.
    WholeBillRights r;
    r.discount = GintSkyDiscount != 0;
    r.reduction = GintSkyDiscountYH != 0;
    r.lowestFactor = GdouSkyMaxDiscount;
    r.highestReduction = Money::fromDouble(GdouSkyMaxDiscountYH);
    return r;
}

WholeBillAdjustments::WholeBillAdjustments(CheckoutBill bill, WholeBillRights rights,
                                           WholeBillSelection selection)
    : m_bill(std::move(bill))
    , m_rights(rights)
    , m_selection(selection)
{ }

Money WholeBillAdjustments::shareOf(Money amount, Money part, Money whole)
{
    // A zero whole gives no share instead of dividing by zero.
    if (whole.isZero())
        return Money();
    // amount × part ÷ whole in cents, exactly: the product of two amounts outgrows 64 bits.
    constexpr qint64 unitsPerCent = Money::scale / 100;
    const __int128 numerator = __int128(amount.units()) * part.units();
    const __int128 denominator = __int128(whole.units()) * unitsPerCent;
    __int128 cents = numerator / denominator;
    const __int128 rest = numerator % denominator;
    const __int128 absRest = rest < 0 ? -rest : rest;
    const __int128 absDenominator = denominator < 0 ? -denominator : denominator;
    // Rounds half away from zero. For amount 10.00, part 3.00 and whole 7.00 the exact quotient is
    // 428.57 cents, the remainder is more than half, and the share becomes 4.29.
    if (2 * absRest >= absDenominator)
        cents += (numerator < 0) == (denominator < 0) ? 1 : -1;
    return Money::fromUnits(qint64(cents) * unitsPerCent);
}

QString WholeBillAdjustments::rightsRefusal(bool discount) const
{
    if (discount)
        return m_rights.discount ? QString() : LineAdjustmentText::noDiscountRight;
    return m_rights.reduction ? QString() : LineAdjustmentText::noReductionRight;
}

CheckoutTotals WholeBillAdjustments::totals(Database db) const
{
    // Dine-in totals are read with the desk number; fast food passes an empty desk.
    return ReadCheckoutTotals(db, m_bill.oddNumbers,
                              m_bill.isDineIn() ? m_bill.deskNo + QStringLiteral("") : QString());
}

int WholeBillAdjustments::countLines(Database db, const SqlCondition &where) const
{
    return db.scalar(QStringLiteral("select count(*) from xsmx where ") + where.sql, where.values)
        .toInt();
}

SqlCondition WholeBillAdjustments::discountLines() const
{
    SqlCondition c;
    // The checkout selection takes the ordinary open lines. Any other selection takes all open
    // lines apart from gifts.
    if (m_selection == WholeBillSelection::Checkout) {
        c = OrdinaryOpenLines(m_bill);
    } else {
        c = OpenLines(m_bill);
        c.sql += QStringLiteral(" and coalesce(Flag,'')<>?");
        c.values << SaleLineText::gift;
    }
    // Only lines that still carry money and are marked discountable take a discount.
    c.sql += QStringLiteral(" and PaidIn<>0 and IsDiscount=?");
    c.values << MemberCodes::kYes;
    return c;
}

SqlCondition WholeBillAdjustments::reductionLines() const
{
    return m_selection == WholeBillSelection::Checkout ? OrdinaryOpenLines(m_bill)
                                                       : OpenLines(m_bill);
}

WholeBillCheck WholeBillAdjustments::checkDiscount(Database db, const QString &rateText) const
{
    WholeBillCheck check;
    check.refusal = rightsRefusal(true);
    if (!check.ok())
        return check;
    // The text must parse as a number, otherwise it gets the rate refusal. A typed 85 becomes a
    // factor of 0.85.
    const std::optional<double> rate = ReadPlainNumber(rateText, 100.0);
    if (!rate) {
        check.refusal = WholeBillText::rateRefused;
        return check;
    }
    const double factor = *rate / 100.0;
    // The limit holds for every discount of the bill together.
    const double compound = journal().discountFactor(db) * factor;
    // The limit applies to the compound factor. With an earlier 0.9 on the bill, a new 0.85 gives
    // 0.765, and a lowest factor of 0.8 refuses it even though 0.85 alone would pass.
    if (factorKey(m_rights.lowestFactor) > factorKey(compound)) {
        check.refusal = WholeBillText::discountOverLimit;
        return check;
    }
    // The range check comes after the limit check, so a rate under 10% that is also past the limit
    // shows the limit refusal.
    if (factorKey(factor) < factorKey(0.1) || factorKey(factor) > factorKey(0.99)) {
        check.refusal = WholeBillText::rateRefused;
        return check;
    }
    if (countLines(db, discountLines()) == 0) {
        check.refusal = WholeBillText::nothingToDiscount;
        return check;
    }
    check.factor = factor;
    return check;
}

WholeBillCheck WholeBillAdjustments::checkReduction(Database db, const QString &amountText) const
{
    WholeBillCheck check;
    check.refusal = rightsRefusal(false);
    if (!check.ok())
        return check;
    const std::optional<Money> amount = ReadPlainAmount(amountText);
    if (!amount) {
        check.refusal = WholeBillText::reductionNotPositive;
        return check;
    }
    // The typed amount is rounded to cents before any check, so all comparisons and shares work in
    // cents.
    const Money a = RoundCents(*amount);
    // The limit holds for every reduction of the bill together.
    if (a > m_rights.highestReduction - journal().reductions(db)) {
        check.refusal = WholeBillText::reductionOverLimit;
        return check;
    }
    if (a.isZero()) {
        check.refusal = m_bill.isDineIn() ? WholeBillText::reductionZero
                                          : WholeBillText::reductionNotPositive;
        return check;
    }
    // The amount must be strictly below 90% of what is left to collect. With 100.00 to collect,
    // 89.99 passes and 90.00 is refused.
    if (!(totals(db).toCollect.times(keptShare) > a)) {
        check.refusal = WholeBillText::reductionTooLarge;
        return check;
    }
    if (countLines(db, reductionLines()) == 0) {
        check.refusal = WholeBillText::nothingToReduce;
        return check;
    }
    check.amount = a;
    return check;
}

void WholeBillAdjustments::lockDesk(Database db) const
{
    // Touching the desk row first makes another till adjusting the same desk wait here.
    if (m_bill.isDineIn())
        db.exec(QStringLiteral("update zzgl set Conflict=Conflict where SerialNumber=?"),
                {m_bill.deskNo + QStringLiteral("")});
}

void WholeBillAdjustments::mirrorOnDesk(Database db, double factor, Money reductions) const
{
    // The desk row gets the journal's totals for the bill, not just this step's factor or amount.
    if (m_bill.isDineIn())
        db.exec(QStringLiteral("update zzgl set CurDiscounted=?, CurDiscountYHed=? where "
                               "SerialNumber=?"),
                {factor, reductions.toVariant(), m_bill.deskNo + QStringLiteral("")});
}

Money WholeBillAdjustments::memberCardPayments(Database db) const
{
    // Adds up the open payments whose method starts with the member-card prefix.
    return Money::fromVariant(
        db.scalar(QStringLiteral("select sum(PaymentMoney) from fkd where ")
                      + BillPayments::openSql() + QStringLiteral(" and PaymentMethod like ?"),
                  {m_bill.oddNumbers, MemberCodes::kMethodCardPrefix + QStringLiteral("%")}));
}

QVector<LineChange> WholeBillAdjustments::linesOf(Database db, const SqlCondition &where) const
{
    QVector<LineChange> changes;
    db.select(QStringLiteral("select ") + AdjustedLineColumns::list
                  + QStringLiteral(" from xsmx where ") + where.sql
                  + QStringLiteral(" order by zj"),
              where.values, [&changes](QSqlQuery &q) {
                  // Lines come in key order with an empty after-state; the callers fill in the
                  // after-state and write it back.
                  while (q.next())
                      changes.append({AdjustedLineColumns::key(q), AdjustedLineColumns::read(q),
                                      AdjustedLine()});
              });
    return changes;
}

void WholeBillAdjustments::record(Database db, const QString &code, double factor,
                                  const QVector<LineChange> &changes, WholeBillResult &result) const
{
    // The journal records the change first; the factor, reductions and totals are read after it,
    // so they include this step.
    AdjustmentJournal j = journal();
    j.record(db, code, factor, changes);
    result.lines = changes.size();
    result.discountFactor = j.discountFactor(db);
    result.reductions = j.reductions(db);
    mirrorOnDesk(db, result.discountFactor, result.reductions);
    result.totals = totals(db);
}

WholeBillResult WholeBillAdjustments::discount(Database db, const QString &rateText)
{
    WholeBillResult result;
    DbTransaction tx(db);
    // Locking before the check makes the check see whatever another till committed on the same
    // desk before this one.
    lockDesk(db);
    const WholeBillCheck check = checkDiscount(db, rateText);
    if (!check.ok()) {
        result.refusal = check.refusal;
        return result;
    }
    // The amount to collect before the discount is kept so that memberExcess can be the amount the
    // discount took off.
    const Money before = totals(db).toCollect;
    const SqlCondition where = discountLines();
    QVector<LineChange> changes = linesOf(db, where);
    for (LineChange &c : changes) {
        c.after = c.before;
        LineMoney &m = c.after.money;
        const LineMoney &was = c.before.money;
        // The line's rate is compounded and kept to six decimals. A line at rate 100 discounted by
        // 0.9 gets 90.
        m.DiscountRate = std::round(was.DiscountRate * check.factor * 1e6) / 1e6;
        // The discounted amount is reduced by the line's earlier reductions and rounded to cents.
        // DiscountMoney then takes whatever is left, so Money always equals PaidIn plus both
        // deductions.
        m.PaidIn = RoundCents(was.Money.percent(m.DiscountRate) - was.DiscountYHMoney);
        m.DiscountMoney = was.Money - was.DiscountYHMoney - m.PaidIn;
        // The dine-in screen has always left the price after discount as the bill screen set it.
        if (!m_bill.isDineIn())
            m.AfterDiscountPrice = was.Price.percent(m.DiscountRate);
        AdjustedLineColumns::write(db, c.zj, c.after);
    }
    record(db, AdjustmentCodes::kDiscount, check.factor, changes, result);
    // Only when card payments exceed the new amount to collect does the result carry the excess.
    if (memberCardPayments(db) > result.totals.toCollect)
        result.memberExcess = before - result.totals.toCollect;
    tx.commit();
    return result;
}

WholeBillResult WholeBillAdjustments::reduce(Database db, const QString &amountText)
{
    WholeBillResult result;
    DbTransaction tx(db);
    lockDesk(db);
    const WholeBillCheck check = checkReduction(db, amountText);
    if (!check.ok()) {
        result.refusal = check.refusal;
        return result;
    }
    // Every open line counts in the whole, also those that take no share: the first line takes
    // their part.
    const Money whole = totals(db).rawPaidIn;
    const SqlCondition where = reductionLines();
    QVector<LineChange> changes = linesOf(db, where);
    Money given;
    for (int i = changes.size() - 1; i >= 0; --i) {
        LineChange &c = changes[i];
        const Money share
            = i == 0 ? check.amount - given : shareOf(check.amount, c.before.money.PaidIn, whole);
        given += share;
        c.after = c.before;
        c.after.money.DiscountYHMoney += share;
        c.after.money.PaidIn -= share;
        AdjustedLineColumns::write(db, c.zj, c.after);
    }
    // A reduction is recorded with factor 1.0, so the compound discount factor stays the same.
    record(db, AdjustmentCodes::kReduction, 1.0, changes, result);
    if (memberCardPayments(db) > result.totals.toCollect)
        result.memberExcess = check.amount;
    tx.commit();
    return result;
}

CancelResult WholeBillAdjustments::cancel(Database db, bool keepDiscounts)
{
    CancelResult result;
    DbTransaction tx(db);
    lockDesk(db);
    // The card was charged for the bill as it stands; taking back would make the bill cost
    // more than the card paid.
    if (!MemberBookings::unsettled(db, m_bill.oddNumbers).isEmpty()) {
        result.cardsCharged = true;
        return result;
    }
    AdjustmentJournal j = journal();
    QStringList kinds;
    // With keepDiscounts, only reductions, member prices, member discounts and the kNothingLeft
    // code are taken back, so whole-bill discounts stay. Otherwise takeBack is given an empty list
    // of kinds.
    if (keepDiscounts)
        kinds = {AdjustmentCodes::kReduction, AdjustmentCodes::kMemberPrice,
                 AdjustmentCodes::kMemberDiscount, AdjustmentCodes::kNothingLeft};
    result.lines = j.takeBack(db, kinds);
    // Provisional card rows not yet booked are removed together with the adjustments, in the same
    // transaction.
    MemberBookings::dropUnbookedProvisional(db, m_bill.oddNumbers);
    result.discountFactor = j.discountFactor(db);
    result.reductions = j.reductions(db);
    mirrorOnDesk(db, result.discountFactor, result.reductions);
    result.totals = totals(db);
    tx.commit();
    return result;
}
