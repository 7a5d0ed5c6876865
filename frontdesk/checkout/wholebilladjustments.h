#pragma once

#include "adjustmentjournal.h"
#include "checkoutbill.h"
#include "checkoutmoney.h"

#include <platform/db/database.h>

#include <QString>

/** Texts of the page "折扣优惠[F3]" and of backing out of a checkout. */
namespace WholeBillText {
extern const QString reductionOverLimit; // "优惠金额不能大于当前收款员允许的最大优惠金额！"
extern const QString reductionNotPositive; // "优惠金额必须大于零！"
extern const QString reductionZero; // "优惠金额不能为零！" (dine-in)
extern const QString reductionTooLarge; // "优惠金额太大，无法完成！"
extern const QString confirmReduction; // "确定要整单优惠吗?"
extern const QString reductionDone; // "整单优惠完成！"
extern const QString discountOverLimit; // "折扣率不能超过当前收款员允许的最大折扣！"
extern const QString rateRefused; // "请输入10%到99%的折扣率！"
extern const QString confirmDiscount; // "确定要整单折扣吗?"
extern const QString discountDone; // "折扣完成！"
extern const QString takeBackDiscount; // "整单已经折扣,要取消整单折扣吗?"
/** Ours: no line of the bill may take a share of a reduction. */
extern const QString nothingToReduce; // "没有可以优惠的菜品！"
/** Ours: no line of the bill may be discounted. */
extern const QString nothingToDiscount; // "没有可以折扣的菜品！"
} // namespace WholeBillText

/** Which open lines of the bill the adjustments go to. */
enum class WholeBillSelection {
    /** The checkouts: neither gifts nor returns nor lines with a return count. */
    Checkout,
    /**
     * A delivery's confirmation: a reduction is shared by every open line, whatever its kind;
     * a discount goes to every discountable line but gifts.
     */
    Delivery,
};

/** What the cashier may give: his rights and limits (sky, loaded at login). */
struct WholeBillRights
{
    bool discount = false; // GintSkyDiscount
    bool reduction = false; // GintSkyDiscountYH
    double lowestFactor = 0.99; // GdouSkyMaxDiscount: the lowest compound factor
    Money highestReduction; // GdouSkyMaxDiscountYH: the most all reductions may add up to

    static WholeBillRights fromGlobals();
};

/** A typed rate or amount that passed the checks, or why not. */
struct WholeBillCheck
{
    QString refusal; // empty when it may be given
    double factor = 1.0; // discount: the typed rate / 100
    Money amount; // reduction, to the cent

    bool ok() const { return refusal.isEmpty(); }
};

/** What an adjustment did. */
struct WholeBillResult
{
    QString refusal; // empty when given
    int lines = 0; // lines changed
    CheckoutTotals totals; // of the bill afterwards
    double discountFactor = 1.0; // the bill's compound factor afterwards
    Money reductions; // the bill's reductions afterwards
    /**
     * Fast food: the amount to take back from the bill's member-card payments, which now pay
     * more than is left to collect (the reduction, or what the discount took off); 0: none.
     */
    Money memberExcess;

    bool given() const { return refusal.isEmpty(); }
};

/** What backing out of a checkout did. */
struct CancelResult
{
    /** A card payment of the bill is still charged at the cloud: nothing was taken back. */
    bool cardsCharged = false;
    int lines = 0; // lines put back
    CheckoutTotals totals;
    double discountFactor = 1.0; // what stays on the bill
    Money reductions;
};

/**
 * The whole-bill discount and reduction of both checkout screens ("折扣优惠[F3]") and backing
 * out of a checkout ("暂不结账"), on the open lines of one bill (xsmx) in exact money.
 *
 * A discount multiplies the rate of every discountable line (IsDiscount "是", PaidIn ≠ 0, no
 * gift, return or return count; see WholeBillSelection) by the factor; the paid share is rounded
 * half away from zero to the cent and DiscountMoney takes the rest, so the line still adds up. The
 * fast-food screen also writes AfterDiscountPrice. A reduction is spread over the lines that are
 * neither gifts nor returns in proportion to their PaidIn against the whole bill's, each share
 * rounded to the cent, the first line taking the remainder, so the shares sum exactly to the
 * amount.
 *
 * Every adjustment is journaled line by line (AdjustmentJournal) in the transaction that makes
 * it; the limits count the whole bill: the compound factor against the lowest factor, the sum of
 * the reductions against the highest reduction. A dine-in bill mirrors both in its desk's zzgl
 * row (CurDiscounted, CurDiscountYHed). Every method throws StorageError after rolling back.
 */
class WholeBillAdjustments
{
public:
    explicit WholeBillAdjustments(CheckoutBill bill,
                                  WholeBillRights rights = WholeBillRights::fromGlobals(),
                                  WholeBillSelection selection = WholeBillSelection::Checkout);

    const CheckoutBill &bill() const { return m_bill; }
    AdjustmentJournal journal() const { return AdjustmentJournal(m_bill); }

    /** The checks of a typed rate in percent ("" is 100) before the cashier is asked. */
    WholeBillCheck checkDiscount(Database db, const QString &rateText) const;
    /** The checks of a typed amount ("" is 0) before the cashier is asked. */
    WholeBillCheck checkReduction(Database db, const QString &amountText) const;

    /** Checks again and gives the discount, in one transaction. */
    WholeBillResult discount(Database db, const QString &rateText);
    /** Checks again and gives the reduction, in one transaction. */
    WholeBillResult reduce(Database db, const QString &amountText);

    /**
     * Backs out of the checkout in one transaction: every adjustment of the journal taken back
     * (keepDiscounts: but the whole-bill discounts), the provisional payments dropped, the desk
     * mirror written. Nothing happens while a card payment of the bill is charged at the cloud.
     */
    CancelResult cancel(Database db, bool keepDiscounts = false);

    /** The share of amount that part of whole is, rounded half away from zero to the cent. */
    static Money shareOf(Money amount, Money part, Money whole);

private:
    QString rightsRefusal(bool discount) const;
    void lockDesk(Database db) const;
    void mirrorOnDesk(Database db, double factor, Money reductions) const;
    CheckoutTotals totals(Database db) const;
    Money memberCardPayments(Database db) const;
    int countLines(Database db, const SqlCondition &where) const;
    SqlCondition discountLines() const;
    SqlCondition reductionLines() const;
    /** The lines the condition selects, as they are now, in key order. */
    QVector<LineChange> linesOf(Database db, const SqlCondition &where) const;
    /** Journals the changes and fills the result's counts, journal state and totals. */
    void record(Database db, const QString &code, double factor, const QVector<LineChange> &changes,
                WholeBillResult &result) const;

    CheckoutBill m_bill;
    WholeBillRights m_rights;
    WholeBillSelection m_selection;
};
