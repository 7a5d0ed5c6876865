#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QVector>

/**
 * The state rows that the tills queue in t_wm_order_update (Flag "dd" online orders, "zz"
 * self-service turns), taken in key order up to 100 at a time, and marked sent (Transmission
 * 1) by exactly the keys that went out.
 */
namespace OrderStateUpload {

struct Batch
{
    QVector<qint64> keys;
    /** "dd": [[order,state,name],...]; "zz": [[order,turn,state],...]; values unquoted. */
    QString text;
    bool isEmpty() const { return keys.isEmpty(); }
};

constexpr int batchSize = 100;

/** The oldest queued rows of the flag. Throws StorageError. */
Batch nextBatch(Database db, const QString &flag, int limit = batchSize);

/** Marks the keys sent in one transaction; returns the rows marked. Throws StorageError. */
int markSent(Database db, const QString &flag, const QVector<qint64> &keys);

} // namespace OrderStateUpload
