#pragma once

#include <frontdesk/printing/salesreports.h>

#include <platform/db/database.h>

#include <QString>

/**
 * A cashier's shift on a till (skyjb): it starts at the login and ends at the handover, when
 * every open row of the cashier on the till is closed with the same end. Throws StorageError.
 */
class ShiftHandover
{
public:
    /** OverTime of the cashier's first open shift row on the till; empty without one. */
    static QString shiftStart(Database db, const QString &cashierNo, const QString &machineNo);
    /** Closes every open shift row of the cashier on the till; returns how many. */
    static int closeShift(Database db, const QString &cashierNo, const QString &machineNo,
                          const QString &end);
    /** The shift report of the window: every cashier's sales from start to end ("jb"). */
    static SalesReportRequest shiftReport(const QString &start, const QString &end);
};
