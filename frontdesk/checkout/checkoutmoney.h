#pragma once

#include <frontdesk/tables/salelines.h>

#include <platform/db/database.h>

#include <QString>

#include <optional>

/*
 * What the checkout adds to the sale-line money model of salelines.h (LineMoney, BillTotals,
 * RoundTillMoney): the single-line adjustments not yet there, the rounded totals a checkout
 * shows and the rounding booking that makes the open lines sum to the rounded amount.
 */

/** Texts of the single-line adjustment refusals. */
namespace LineAdjustText {
extern const QString rateRefused;      // "请输入1%到100%的折扣率！"
extern const QString reductionTooLarge; // "优惠金额太大！"
} // namespace LineAdjustText

/** A line discount rate is accepted from 1 to 100 percent. */
bool IsValidLineDiscountRate(double rate);
/**
 * A line reduction is accepted from 0 up to, not including, the line's current PaidIn. A
 * negative amount would raise the price, so it is refused too.
 */
bool IsValidLineReduction(const LineMoney &line, Money amount);

/** The line's amount taken off replaced by amount; the rate's discount stays. */
LineMoney LineWithReduction(const LineMoney &line, Money amount);
/**
 * Back to the list price bf3 ("执行原价"): no amounts taken off, PaidIn = bf3 × Number. The
 * stored rate and flavour surcharge keep their values, as the dialog leaves them.
 */
LineMoney LineAtListPrice(const LineMoney &line);
/** The rounding difference diff (raw − rounded) taken off PaidIn and added to the reduction. */
LineMoney LineWithRoundingOff(const LineMoney &line, Money diff);

/** Rounds to two decimals, half away from zero (amounts written as "0.00"). */
Money RoundCents(Money amount);

/**
 * A number typed into a box that takes digits and one point only: "" gives ifEmpty; a sign, a
 * second point or anything else gives nothing.
 */
std::optional<double> ReadPlainNumber(const QString &typed, double ifEmpty);
/** The same for an amount, read exactly; "" is 0. */
std::optional<Money> ReadPlainAmount(const QString &typed);

/** The rounded totals of a bill's open lines that the checkout screens show. */
struct CheckoutTotals
{
    Money due; // "应收金额": RoundTillMoney(sum Money)
    Money toCollect; // "实收金额": RoundTillMoney(sum PaidIn)
    Money reductions; // "优惠": RoundTillMoney(sum Money − sum PaidIn)
    Money rawPaidIn; // sum PaidIn unrounded
};

/** Totals over the desk's open lines of the bill (serialNumber null: every open line). */
CheckoutTotals ReadCheckoutTotals(Database db, const QString &oddNumbers,
                                  const QString &serialNumber = QString());

/** Where a rounding difference was booked; zj 0 when there was none. */
struct RoundingBooking
{
    Money diff;
    qint64 lineZj = 0;
};

/**
 * Books raw − rounded sum of PaidIn on the open line with the largest PaidIn (the lowest zj
 * among equals), so the lines then sum to the rounded amount; serialNumber null: among every
 * open line of the bill. In one transaction, joining the caller's. Throws StorageError.
 */
RoundingBooking BookRounding(Database db, const QString &oddNumbers, const QString &serialNumber);
