#pragma once

#include <frontdesk/tables/salelines.h>

#include <platform/db/database.h>

#include <QString>

#include <optional>

/*
 * What the checkout adds to the sale-line money model of salelines.h (LineMoney, BillTotals,
 * RoundTillMoney, the single-line adjustments): the rounded totals a checkout shows and the
 * rounding booking that makes the open lines sum to the rounded amount.
 */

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
/** The same totals from sums the caller read itself. */
CheckoutTotals CheckoutTotalsOf(const BillTotals &sums);

/** Where a rounding difference was booked; zj 0 when there was none. */
struct RoundingBooking
{
    Money diff;
    qint64 lineZj = 0;
};

/**
 * Books raw − rounded sum of PaidIn (of the totals the caller read in its transaction) on the
 * open line with the largest PaidIn (the lowest zj among equals), so the lines then sum to the
 * rounded amount; serialNumber null: among every open line of the bill. In one transaction,
 * joining the caller's. Throws StorageError.
 */
RoundingBooking BookRounding(Database db, const QString &oddNumbers, const QString &serialNumber,
                             const CheckoutTotals &totals);
