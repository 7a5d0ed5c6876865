/*
 * Reads the oldest unsent state rows of one flag and renders them as a bracketed text batch, then
 * marks rows sent by key. The keys that nextBatch gathers are the same keys that markSent takes
 * back, so rows queued after the read stay unsent.
 */
#include "stateupload.h"

#include <platform/db/dbtransaction.h>

#include <QSqlQuery>
#include <QStringList>

namespace OrderStateUpload {

Batch nextBatch(Database db, const QString &flag, int limit)
{
    // Only "zz" switches the column order; any other flag is laid out as online orders.
    const bool selfService = flag == QLatin1String("zz");
    Batch batch;
    QStringList entries;
    db.select(QStringLiteral("select zj,OddNumbers,Status,Names,UpdateType from "
                             "t_wm_order_update where Transmission=0 and Flag=? order by zj "
                             "limit ?"),
              {flag, limit}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      batch.keys << q.value(0).toLongLong();
                      const QString order = q.value(1).toString();
                      const QString state = q.value(2).toString();
                      // A "zz" row with order A1, UpdateType 5 and Status 2 becomes [A1,5,2]. A
                      // "dd" row becomes [A1,2,Names].
                      const QStringList values = selfService
                          ? QStringList {order, q.value(4).toString(), state}
                          : QStringList {order, state, q.value(3).toString()};
                      entries << QLatin1Char('[') + values.join(QLatin1Char(','))
                              + QLatin1Char(']');
                  }
              });
    // When no rows are found, the text is "[]" and keys is empty, which isEmpty() reports.
    batch.text = QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
    return batch;
}

int markSent(Database db, const QString &flag, const QVector<qint64> &keys)
{
    // commit() is reached only after every update ran. A key that is already gone or has another
    // flag matches no row and adds 0 to marked.
    DbTransaction tx(db);
    int marked = 0;
    for (qint64 key : keys)
        marked += db.exec(QStringLiteral("update t_wm_order_update set Transmission=1 where zj=? "
                                         "and Flag=?"),
                          {key, flag});
    tx.commit();
    return marked;
}

} // namespace OrderStateUpload
