#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QVariantList>

/**
 * The stock a bill's sale lines take from the dishes (sp.Stock and, with stock rooms, the
 * room's own column "kc" + code). A settlement lowers it by the quantities sold, a checkout
 * reversal puts the same quantities back in the same columns; a return line's negative
 * quantity works the other way round. Runs inside the caller's transaction.
 */
namespace SaleStock {

/** The stock-room column for a code ("kc01" .. "kc04"); empty when sp has no such column. */
QString warehouseColumn(const QString &code);

/**
 * The room column that sales lower: none when stock rooms are off, else the till's room with
 * "01" for an empty code. Empty with *unknown set when the code names no column.
 */
QString roomColumn(bool warehouses, const QString &code, bool *unknown = nullptr);

/** Lowers stock by the lines selected by condition (an xsmx where clause with its values). */
void lower(Database db, const QString &condition, const QVariantList &values,
           const QString &roomColumn);
/** Puts back what lower() took for the same lines. */
void restore(Database db, const QString &condition, const QVariantList &values,
             const QString &roomColumn);

} // namespace SaleStock
