/*
 * Tracks which online orders are new to a till by keeping a per-till timestamp in the zw table and
 * counting order rows received after it.
 */
#include "onlineorderreminder.h"

#include <common/timetext.h>
#include <platform/db/dbtransaction.h>

namespace OnlineOrderReminder {

// Returned whenever the till's stamp text is empty, so every order received after it counts.
const QString noStamp = QStringLiteral("2014-10-10 00:00:00");

QString stampKey(const QString &machineNo)
{
    return QStringLiteral("qt") + machineNo;
}

void stamp(Database db, const QString &machineNo, const QDateTime &now)
{
    // The stamp is set back one minute: marking at 12:00:30 stores 11:59:30.
    const QString text = now.addSecs(-60).toString(TimeText::format);
    const QString key = stampKey(machineNo);
    DbTransaction tx(db);
    // The update is tried first, and zero rows changed means the till has no row yet, so one is
    // inserted. The transaction commits both steps as one unit.
    if (db.exec(QStringLiteral("update zw set Remarks=? where SerialNumber=?"), {text, key}) == 0)
        db.insertByPosition(QStringLiteral("zw"), {QVariant(), key, QString(), text});
    tx.commit();
}

QString readStamp(Database db, const QString &machineNo)
{
    const QString text = db.scalar(QStringLiteral("select Remarks from zw where SerialNumber=?"),
                                   {stampKey(machineNo)})
                             .toString();
    // Both a missing row and an empty Remarks give an empty text.
    return text.isEmpty() ? noStamp : text;
}

int newOrders(Database db, const QString &stamp)
{
    int count = 0;
    for (const QString &table :
         {QStringLiteral("t_wm_order_records"), QStringLiteral("t_zz_order_records")}) {
        // A missing table adds nothing instead of failing the query.
        if (!db.tableExists(table))
            continue;
        // The stamp is compared as text; in the same zero-padded format, text order follows time
        // order.
        count += db.scalar(QStringLiteral("select count(*) from ") + table
                               + QStringLiteral(" where receivedTime>?"),
                           {stamp})
                     .toInt();
    }
    return count;
}

} // namespace OnlineOrderReminder
