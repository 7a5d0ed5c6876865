#pragma once

#include <frontdesk/tables/salelines.h>

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QString>
#include <QVariantList>

#include <functional>

/** Texts of the single-line adjustments; those the bill screen shares are in salelines.h. */
namespace LineAdjustmentText {
using LineAdjustText::noDiscountRight;
using LineAdjustText::noGiftRight;
using LineAdjustText::noReductionRight;
extern const QString noDiscount; // "菜品不允许打折！" after the dish caption
extern const QString noReduction; // "菜品不允许优惠！" after the dish caption
using LineAdjustText::confirmDiscount;
using LineAdjustText::confirmGift;
using LineAdjustText::confirmListPrice;
using LineAdjustText::confirmReduction;
using LineAdjustText::lineGone;
} // namespace LineAdjustmentText

/**
 * Discount, reduction, gift and list price of one open sale line (xsmx by zj), as the single-line
 * dialog of the bill screen and the fast-food screen offers them, by the line money rules of
 * LineMoney. Each check answers "" or the refusal; each change edits the open line in one
 * transaction and answers "" or lineGone, or, when it would take the bill past the range of
 * Money, the bill screen's refusal for its price mode. Amounts are stored unrounded. Throw
 * StorageError.
 */
class LineAdjustments
{
public:
    /** The rights of the cashier: GintSkyDiscount, GintSkyDiscountYH, GintSkyGive. */
    struct Rights
    {
        bool discount = false;
        bool reduction = false;
        bool gift = false;
        static Rights fromGlobals();
    };

    LineAdjustments(Database db, qint64 zj, Rights rights = Rights::fromGlobals());

    /** The rate r percent typed ("" is 0): the right, the dish, 1 ≤ r ≤ 100. */
    QString checkDiscount(const QString &caption, const QString &rateText, double *rate) const;
    QString discount(double rate);

    /** The amount a typed ("" is 0): the right, the dish, below the line's PaidIn. */
    QString checkReduction(const QString &caption, const QString &amountText, Money *amount) const;
    QString reduce(Money amount);

    QString checkGift() const;
    QString give();

    /** Back to the list price bf3: no discount or reduction money; the rate stays. */
    QString listPrice();

private:
    /** pastRange: the refusal when the change would take the bill past the range of Money. */
    QString change(const std::function<LineMoney(const LineMoney &)> &rule,
                   const QString &pastRange, const QString &extraSql = QString(),
                   const QVariantList &extraValues = QVariantList());
    /** The line's IsDiscount lets it take discounts: anything but "否". */
    bool discountable() const;

    mutable Database m_db;
    qint64 m_zj;
    Rights m_rights;
};
