/*
 * Builds the 18 values of a table-operation log row in zzczjl's stored column order and appends
 * them by position. The row is either inserted at once, returning its key, or queued for the
 * transaction's next round trip. Both entry points share tableLogValues, so the two paths write
 * the same columns in the same order.
 */
#include "tablelog.h"

#include <platform/db/database.h>

#include <QVariantList>

namespace {

QVariantList tableLogValues(const TableLogRow &row)
{
    // Empty texts, never nulls: a reader comparing a column with '' would pass a null by.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
    // The first, empty value sits at the zj key's position, and each later value must keep its
    // column's position in zzczjl, because the insert goes by position.
    return {QVariant(),
            text(row.operation),
            text(row.time),
            text(row.oldDeskNo),
            text(row.oldDeskName),
            text(row.oldOddNumbers),
            row.guestNumber,
            text(row.servicer),
            text(row.guestInfo),
            text(row.newDeskNo),
            text(row.newDeskName),
            text(row.newOddNumbers),
            text(row.productNo),
            text(row.productName),
            row.number,
            row.money.toVariant(),
            text(row.machineNo),
            text(row.remarks)};
}

} // namespace

qint64 appendTableLog(Database &db, const TableLogRow &row)
{
    return db.insertByPosition(QStringLiteral("zzczjl"), tableLogValues(row));
}

void appendTableLogLater(Database &db, const TableLogRow &row)
{
    db.insertByPositionLater(QStringLiteral("zzczjl"), tableLogValues(row));
}
