/*
 * Opens and closes a cashier's shift on a till in skyjb, and builds the shift report's request. A
 * row is open while its ShiftTime is null or empty; the handover writes one end time to every open
 * row. The report request takes the cashier, the till and the rounding settings from the login
 * globals.
 */
#include "shifthandover.h"

#include <common/GlobalVal.h>

QString ShiftHandover::shiftStart(Database db, const QString &cashierNo, const QString &machineNo)
{
    // With several open rows, the one with the lowest zj gives the start; no open row yields an
    // empty string.
    return db
        .scalar(QStringLiteral("select OverTime from skyjb where CashierNo=? and MachineNo=?"
                               " and coalesce(ShiftTime,'')='' order by zj"),
                {cashierNo, machineNo})
        .toString();
}

int ShiftHandover::closeShift(Database db, const QString &cashierNo, const QString &machineNo,
                              const QString &end)
{
    // One statement: the open rows close together or not at all.
    return db.exec(QStringLiteral("update skyjb set ShiftTime=? where CashierNo=? and MachineNo=?"
                                  " and coalesce(ShiftTime,'')=''"),
                   {end, cashierNo, machineNo});
}

SalesReportRequest ShiftHandover::shiftReport(const QString &start, const QString &end)
{
    // Only the window comes from the caller; everything else is copied from the current login's
    // globals.
    SalesReportRequest r;
    r.scope = ReportScope::Shift;
    r.start = start;
    r.end = end;
    r.cashierNo = GstrCashierNo;
    r.cashierName = GstrCashierName;
    r.machineNo = GstrMachineNo;
    r.accurate = GintXtcsAccurate;
    r.method = GintXtcsCalculationMethod;
    return r;
}
