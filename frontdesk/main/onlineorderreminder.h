#pragma once

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>

/**
 * Which online orders count as new at this till: those that reached the store
 * (t_wm_order_records, t_zz_order_records receivedTime) later than the till's stamp, kept in
 * its zw row ("qt" + machine number, Remarks "yyyy-MM-dd HH:mm:ss"). The platform's orderTime
 * would miss an order timed before the last look that arrived after it.
 */
namespace OnlineOrderReminder {

extern const QString noStamp; // "2014-10-10 00:00:00": a till that never looked

/** "qt" + the machine number. */
QString stampKey(const QString &machineNo);

/**
 * Marks the orders seen: the stamp becomes one minute before now, so orders of the last
 * minute remind again. Creates the till's row when it has none. Throws StorageError.
 */
void stamp(Database db, const QString &machineNo, const QDateTime &now);

/** The till's stamp; noStamp without a row or with an empty one. Throws StorageError. */
QString readStamp(Database db, const QString &machineNo);

/**
 * Orders of both kinds newer than the stamp, whatever their state. A database without the
 * receiver's tables has none. Throws StorageError.
 */
int newOrders(Database db, const QString &stamp);

} // namespace OnlineOrderReminder
