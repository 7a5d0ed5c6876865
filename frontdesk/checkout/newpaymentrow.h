#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QString>

/**
 * A payment row to append to fkd: every column but its key. Texts are never stored as null.
 * The dine-in payment page and the online orders write the branch columns empty
 * (withBranchColumns); the other rows leave them null, as they always did.
 */
struct NewPaymentRow
{
    QString deskNo;
    QString oddNumbers;
    QString method;
    Money amount;
    QString paymentTime;
    QString flag;
    int checkout = 0;
    QString customer;
    QString memberNo;
    QString cardNo;
    double memberDiscount = 1.0;
    double memberIntegral = 0.0;
    QString startTime;
    QString cashierNo;
    QString cashierName;
    QString machineNo;
    QString remarks;
    bool withBranchColumns = false;

    /** Appends the row; returns its key. Throws StorageError. */
    qint64 append(Database db) const;
};
