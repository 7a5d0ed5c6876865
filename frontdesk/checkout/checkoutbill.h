#pragma once

#include <common/billlines.h>

#include <QString>

/** Which checkout screen settles a bill: the two differ in a few rules. */
enum class CheckoutKind { DineIn, FastFood };

/**
 * The bill a checkout screen works on. Dine-in bills belong to a desk (xsmx.SerialNumber); a
 * fast-food bill may name a desk only in its payment rows.
 */
struct CheckoutBill
{
    CheckoutKind kind = CheckoutKind::DineIn;
    QString oddNumbers; // xsmx.OddNumbers, fkd.OddNumbers
    /** Dine-in: the desk serial. Fast food: the first four characters of the desk caption
     *  (txtjzdqzz), or empty. Written as fkd.DeskNo. */
    QString deskNo;
    // Dine-in: the desk's data that a payment row carries.
    QString guestInfo;
    QString memberNo;
    QString startTime;

    bool isDineIn() const { return kind == CheckoutKind::DineIn; }
};

/** The bill's open lines in xsmx (Checkout 0); a dine-in bill's of its desk only. */
SqlCondition OpenLines(const CheckoutBill &bill);
/** The open lines that are neither gifts nor returns and carry no return count (bf1). */
SqlCondition OrdinaryOpenLines(const CheckoutBill &bill);
/** The bill's lines in xsmx an earlier checkout settled (Checkout 1), of any desk. */
SqlCondition SettledLines(const CheckoutBill &bill);
