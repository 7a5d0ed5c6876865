#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QString>

class Query;

/** The four modes of the single-line dialog ("单品操作"). */
enum class LinePriceMode { Price, Discount, Reduction, Gift };

/** Texts of the single-line price, discount, reduction and gift on the bill screen. */
namespace LinePricingText {
extern const QString noPriceRight; // "当前收款员没有变价权限！"
extern const QString noDiscountAllowed; // "此单品不允许折扣！"
extern const QString noReductionAllowed; // "此单品不允许优惠！"
extern const QString returnedPrice; // "此单品已经退菜,不能改变单价！"
extern const QString returnedDiscount; // "此单品已经退菜,不能折扣！"
extern const QString returnedReduction; // "此单品已经退菜,不能优惠！"
extern const QString returnedGift; // "此单品已经退菜,不能赠送！"
extern const QString giftPrice; // "此菜品已经赠送，不能变价！"
extern const QString giftDiscount; // "此菜品已经赠送，不能折扣！"
extern const QString giftReduction; // "此菜品已经赠送，不能优惠！"
extern const QString cancelGift; // "此菜品已经赠送，要取消赠送吗？"
extern const QString priceZero; // "新单价不能为零！"
extern const QString confirmPrice; // "确定改变单价吗?"
extern const QString pickOne; // "请选择单个菜品!"
/** Ours: the line or the bill would pass the largest amount. */
extern const QString pastRange; // "金额超出范围，不能改价！"
/** Ours: the bill at its list prices would pass the largest amount. */
extern const QString listPricePastRange; // "金额超出范围，不能执行原价！"
} // namespace LinePricingText

/** What a menu item of the line may do. */
struct LinePricingCheck
{
    QString refusal;
    bool offerGiftCancel = false; // "单品赠送" on a gift: ask LinePricingText::cancelGift
};

/** The one ticked line that "单品优惠" opens the per-line discount dialog for. */
struct TickedLine
{
    QString refusal; // LinePricingText::pickOne unless exactly one line is ticked
    qint64 zj = 0;
    bool gift = false;
    QString productNo;
    QString productName;
};

/**
 * A new price, a discount rate, an amount taken off or a gift of one open sale line (xsmx by
 * zj) of a dine-in bill, by the line money rules (LineMoney), and the whole bill back at its
 * list prices. Each change runs in one transaction that reads the line again and checks it
 * once more: a line no longer open in the bill is refused with LineAdjustText::lineGone.
 * Amounts are stored unrounded. Throws StorageError.
 */
class LinePricing
{
public:
    /** The rights of the cashier: GintSkyChangePrice, GintSkyDiscount, GintSkyDiscountYH and
     *  GintSkyGive. */
    struct Rights
    {
        bool price = false;
        bool discount = false;
        bool reduction = false;
        bool gift = false;
        static Rights fromGlobals();
    };

    LinePricing(Database db, const QString &bill, qint64 zj, Rights rights = Rights::fromGlobals());

    /** The checks of a menu item, in order: the right, the dish, a returned line, a gift. */
    LinePricingCheck checkMenu(LinePriceMode mode) const;
    /**
     * The dialog's entry ("" is 0; digits and a point): a price above 0, a rate from 1 to 100,
     * an amount below the line's PaidIn; a price or a rate that would leave PaidIn below 0
     * after the amount taken off is refused like too large an amount, one that would take the
     * line past the range of Money with LinePricingText::pastRange.
     */
    QString checkEntry(LinePriceMode mode, const QString &typed) const;
    /** The confirmation each mode asks before apply(). */
    static QString question(LinePriceMode mode);
    /**
     * The change of the mode with the entry, after the checks of the menu and the entry; a line
     * or a bill it would take past the range of Money is refused with pastRange, unchanged.
     */
    QString apply(LinePriceMode mode, const QString &typed);
    /** A gift back to an ordered line: its name without "(赠)", nothing taken off but the rate. */
    QString cancelGift();

    /**
     * "执行原价": every open line of the bill but gifts, surcharges and set-meal lines at its
     * list price (LineAtListPrice), price mode "售价". A bill it would take past the range of
     * Money is refused with listPricePastRange, unchanged. Throws StorageError.
     */
    static QString billAtListPrice(Database db, const QString &bill);
    /** The ticked line of the bill for "单品优惠" (not a set header; a positive quantity). */
    static TickedLine singleTicked(Database db, const QString &bill);

private:
    /** Reads the line while it is open in the bill. */
    void readLine(Query &line) const;
    LinePricingCheck menuCheck(LinePriceMode mode, const Query &line) const;
    QString entryRefusal(LinePriceMode mode, const QString &typed, const Query &line) const;

    mutable Database m_db;
    QString m_bill;
    qint64 m_zj;
    Rights m_rights;
};
