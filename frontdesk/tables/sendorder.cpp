#include "sendorder.h"

#include "salelines.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>

#include <common/GlobalVal.h>
#include <common/saleflags.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/sqltext.h>
#include <platform/db/storageerror.h>

#include <QSqlQuery>

#include <algorithm>
#include <utility>

QString SendOrder::batch(const QString &bill, const QDateTime &at)
{
    return bill + at.toString(QStringLiteral("yyyyMMddhhmmss"));
}

namespace {

// The dish-list copy of the batch's lines of this send.
int queueCopy(const QString &bill, const QString &desk, const QString &batchStamp,
              const QVector<qint64> &keys)
{
    if (GintXtcsPrintMemuCopy != 1)
        return 0;
    return BillSlips::checkOffBatch(bill, desk, batchStamp, keys).tasks;
}

// The screen's send: the bill's unsent lines stamped with their batch and marked sent in one
// statement (counted by what it returns), then their copies and tickets, all in the caller's
// transaction, so a refused ticket undoes the marks.
void stampAndSend(Database &db, const QString &bill, const QString &desk,
                  const std::function<void()> &afterStamping, SendOutcome &outcome)
{
    const bool kitchen = GintXtcsIsKitchenPrint == 1;
    // A settled line gets no ticket, so it counts no print either.
    const QString printCount = kitchen
        ? QStringLiteral(", KitchenPrintingTimes=case when Checkout=0 then "
                         "coalesce(KitchenPrintingTimes,0)+1 else KitchenPrintingTimes end")
        : QString();
    struct Batch
    {
        QString stamp;
        QVector<qint64> keys;
    };
    Batch batches[2] = {{outcome.batchA, {}}, {outcome.batchB, {}}};
    struct SentLine
    {
        KitchenTicketLine line;
        int batch; // 0 A, 1 B
        bool open; // unsettled: it gets its ticket
    };
    QVector<SentLine> lines;
    // Every kind a line is written unsent with, the seating's of online orders included: a
    // kind left out here would never reach the kitchen.
    QVariantList values {SaleFlags::kReturned, outcome.batchB, outcome.batchA, bill};
    for (const QString &flag : SaleFlags::kSent)
        values << flag;
    values << SaleFlags::kReturned;
    db.select(QStringLiteral("update xsmx set bs2=case when Flag=? then ? else ? end, IsOrder=1")
                  + printCount
                  + QStringLiteral(" where OddNumbers=? and IsOrder=0 and Flag in (%1) "
                                   "returning zj, case when Flag=? then 1 else 0 end, "
                                   "KitchenPrinting, case when Checkout=0 then 1 else 0 end, ")
                        .arg(sqlPlaceholders(int(SaleFlags::kSent.size())))
                  + KitchenTickets::printerWidthSql(QStringLiteral("xsmx")),
              values, [&lines](QSqlQuery &q) {
                  while (q.next())
                      lines.append(
                          {{q.value(0).toLongLong(), q.value(2).toString(), q.value(4).toString()},
                           q.value(1).toInt(),
                           q.value(3).toInt() == 1});
              });
    // Returned in no given order: tickets and copies list their lines by key.
    std::sort(lines.begin(), lines.end(),
              [](const SentLine &a, const SentLine &b) { return a.line.zj < b.line.zj; });
    // One ticket request for the whole send, dishes and returns together: each printer gets
    // one ticket per send.
    QVector<KitchenTicketLine> tickets;
    for (const SentLine &sent : lines) {
        batches[sent.batch].keys << sent.line.zj;
        if (sent.open)
            tickets << sent.line;
    }
    outcome.lines = lines.size();
    if (afterStamping)
        afterStamping();

    for (const Batch &batch : batches) {
        if (batch.keys.isEmpty())
            continue; // nothing of this kind was sent: no copy
        outcome.copyTasks += queueCopy(bill, desk, batch.stamp, batch.keys);
    }
    if (!kitchen)
        return;
    const PrintOutcome printed = KitchenTickets::queueFor(bill, GintXtcsKitchenMode, tickets);
    if (printed.refused())
        throw StorageError(QStringLiteral("kitchen tickets refused: ") + printed.refusal);
    outcome.kitchenTasks += printed.tasks;
}

// An ordering terminal's send: its order came stamped with one batch; the lines are marked
// with their tickets (or without, as the options say).
void sendStamped(Database &db, const QString &bill, const QString &desk,
                 const std::function<void()> &afterStamping, const SendOptions &options,
                 SendOutcome &outcome)
{
    outcome.batchA = outcome.batchB = options.batch;
    outcome.lines = options.batchLines >= 0
        ? options.batchLines
        : db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and IsOrder=0 "
                                   "and bs2=?"),
                    {bill, options.batch})
              .toInt();
    if (afterStamping)
        afterStamping();
    if (outcome.lines == 0)
        return;
    if (GintXtcsPrintMemuCopy == 1) {
        QVector<qint64> keys;
        db.select(QStringLiteral("select zj from xsmx where OddNumbers=? and IsOrder=0 and "
                                 "bs2=? order by zj"),
                  {bill, options.batch}, [&keys](QSqlQuery &q) {
                      while (q.next())
                          keys << q.value(0).toLongLong();
                  });
        outcome.copyTasks += queueCopy(bill, desk, options.batch, keys);
    }
    int marked = 0;
    if (GintXtcsIsKitchenPrint == 1) {
        const PrintOutcome printed
            = KitchenTickets::sendBatch(bill, GintXtcsKitchenMode, options.batch);
        if (printed.refused())
            throw StorageError(QStringLiteral("kitchen tickets refused: ") + printed.refusal);
        outcome.kitchenTasks += printed.tasks;
        marked = printed.lines;
    }
    // Only this send's lines: a line another till adds meanwhile is not sent without its ticket.
    if (marked < outcome.lines && options.sentWithoutTickets)
        db.exec(QStringLiteral("update xsmx set IsOrder=1 where OddNumbers=? and IsOrder=0 and "
                               "bs2=?"),
                {bill, options.batch});
}

} // namespace

SendOutcome SendOrder::send(const QString &bill, const QString &desk, const QDateTime &now,
                            const std::function<void()> &afterStamping, const SendOptions &options)
{
    Database db = Database::main();
    SendOutcome outcome;
    DbTransaction tx(db);
    if (options.batch.isEmpty()) {
        outcome.batchA = batch(bill, now);
        outcome.batchB = batch(bill, now.addMSecs(86400));
        stampAndSend(db, bill, desk, afterStamping, outcome);
    } else {
        sendStamped(db, bill, desk, afterStamping, options, outcome);
    }
    tx.commit();
    return outcome;
}
