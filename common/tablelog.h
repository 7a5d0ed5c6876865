#pragma once

#include <platform/money/money.h>

#include <QString>

class Database;

/**
 * One row of the table-operation log (zzczjl), which every desk operation appends: open,
 * change, copy, merge, single-line move, clearing, the terminal's header change and the
 * seating of an online order. A field left as it is stores an empty text or 0, never NULL.
 */
struct TableLogRow
{
    QString operation;
    QString time; // "yyyy-MM-dd hh:mm:ss"
    QString oldDeskNo;
    QString oldDeskName;
    QString oldOddNumbers;
    int guestNumber = 0;
    QString servicer; // number "|" name
    QString guestInfo;
    QString newDeskNo;
    QString newDeskName;
    QString newOddNumbers;
    QString productNo;
    QString productName;
    double number = 0;
    Money money;
    QString machineNo; // the till's, or the ordering terminal's
    QString remarks;
};

/** Appends the row and gives its key (zzczjl.zj). Throws StorageError. */
qint64 appendTableLog(Database &db, const TableLogRow &row);
/** Appends the row, its key unread, with the transaction's next round trip (execLater). */
void appendTableLogLater(Database &db, const TableLogRow &row);
