/*
 * Keeps the withdrawalqueue table of cloud deletions for reversed bills and sends its rows. queue
 * writes one row per non-empty key list, and queued reads rows back in zj order, for one bill or
 * for all. send calls the delete service once per row on the caller's client. It deletes the row
 * on success, or records the try and the reason on failure. dataText builds the per-key data each
 * call carries, and failure picks the reason text.
 */
#include "cloudwithdrawals.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/timetext.h>
#include <platform/db/dbtransaction.h>

#include <QDateTime>
#include <QSqlQuery>

const QString CloudWithdrawals::linesOperation = QStringLiteral("storeDetailDataDelete");
const QString CloudWithdrawals::paymentsOperation = QStringLiteral("storePayDataDelete");

namespace {

QString now()
{
    return QDateTime::currentDateTime().toString(TimeText::format);
}

QString keyList(const QVector<qint64> &keys)
{
    QStringList texts;
    for (const qint64 k : keys)
        texts << QString::number(k);
    // Keys 12 and 13 give "12,13", the text that queued splits back into keys; no keys give an
    // empty text.
    return texts.join(QLatin1Char(','));
}

// Why a withdrawal did not go: the cloud's own words when it answered.
QString failure(const CloudFrameResult &frame)
{
    // A call that never completed reports its transport error, or the raw reply when the error is
    // empty.
    if (!frame.completed)
        return frame.error.isEmpty() ? frame.reply : frame.error;
    const CloudReply reply = readCloudReply(frame.reply);
    // A readable reply with a message of its own is preferred; otherwise the raw reply is used, or
    // Empty reply when it is blank.
    if (reply.readable && !reply.message.isEmpty())
        return reply.message;
    return frame.reply.trimmed().isEmpty() ? QStringLiteral("Empty reply") : frame.reply;
}

} // namespace

void CloudWithdrawals::queue(Database db, const QString &oddNumbers,
                             const QVector<qint64> &lineKeys, const QVector<qint64> &paymentKeys)
{
    DbTransaction tx(db);
    // Both rows of one call share this time and are written under the one commit below.
    const QString queuedAt = now();
    for (const auto &[operation, keys] :
         {std::pair {linesOperation, lineKeys}, std::pair {paymentsOperation, paymentKeys}}) {
        if (keys.isEmpty())
            continue;
        db.insertByPosition(QStringLiteral("withdrawalqueue"),
                            {QVariant(), oddNumbers, operation, keyList(keys), queuedAt, 0,
                             QStringLiteral(""), QStringLiteral("")});
    }
    tx.commit();
}

QVector<QueuedWithdrawal> CloudWithdrawals::queued(Database db, const QString &oddNumbers)
{
    QString sql = QStringLiteral("select zj, OddNumbers, Operation, Keys, Tries, Message from "
                                 "withdrawalqueue");
    QVariantList values;
    // An empty bill number leaves out the filter, so every queued withdrawal is returned.
    if (!oddNumbers.isEmpty()) {
        sql += QStringLiteral(" where OddNumbers=?");
        values << oddNumbers;
    }
    QVector<QueuedWithdrawal> list;
    db.select(sql + QStringLiteral(" order by zj"), values, [&](QSqlQuery &q) {
        while (q.next()) {
            QueuedWithdrawal w;
            w.zj = q.value(0).toLongLong();
            w.oddNumbers = q.value(1).toString();
            w.operation = q.value(2).toString();
            // Empty parts are dropped, so "12,,13" gives two keys and an empty Keys text gives
            // none.
            w.keys = q.value(3).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            w.tries = q.value(4).toInt();
            w.message = q.value(5).toString();
            list << w;
        }
    });
    return list;
}

QString CloudWithdrawals::dataText(const QStringList &keys, const CloudAccount &account)
{
    QList<QStringList> rows;
    for (const QString &key : keys)
        rows << QStringList {key, account.storeCode, account.enterpriseNo};
    return cloudDataText(rows);
}

QString CloudWithdrawals::send(Database db, TTransferInfoService &client,
                               const CloudAccount &account, const QString &oddNumbers)
{
    QStringList failures;
    // Each row is its own call, and a failed one does not stop the rest.
    for (const QueuedWithdrawal &w : queued(db, oddNumbers)) {
        const CloudFrameResult frame = callServerDeleteMethod(
            client, TTransferInfoService::serviceLocation(QStringLiteral("bussinessDataService")),
            w.operation, account, dataText(w.keys, account));
        // A row leaves the queue only when the call completed and the reply reads as a success.
        if (frame.completed && readCloudReply(frame.reply).succeeded()) {
            db.exec(QStringLiteral("delete from withdrawalqueue where zj=?"), {w.zj});
            continue;
        }
        const QString why = failure(frame);
        // A failed row stays queued with one more try, the time and the reason, and is tried again
        // by the next send.
        db.exec(QStringLiteral("update withdrawalqueue set Tries=Tries+1, LastTry=?, Message=? "
                               "where zj=?"),
                {now(), why, w.zj});
        failures << why;
    }
    return failures.join(QLatin1Char('\n'));
}
