#include "sendorder.h"

#include "salelines.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QHash>

#include <utility>

QString SendOrder::batch(const QString &bill, const QDateTime &at)
{
    return bill + at.toString(QStringLiteral("yyyyMMddhhmmss"));
}

SendOutcome SendOrder::send(const QString &bill, const QString &desk, const QDateTime &now,
                            const std::function<void()> &afterStamping,
                            const SendOptions &options)
{
    Database db = Database::main();
    SendOutcome outcome;
    DbTransaction tx(db);
    int dishes = 0;
    int returns = 0;
    if (!options.batch.isEmpty()) {
        // The order came stamped: its lines, whatever their kind, are one batch.
        outcome.batchA = outcome.batchB = options.batch;
        dishes = db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                          "IsOrder=0 and bs2=?"),
                           {bill, options.batch})
                     .toInt();
    } else {
        outcome.batchA = batch(bill, now);
        outcome.batchB = batch(bill, now.addMSecs(86400));
        dishes = db.exec(QStringLiteral("update xsmx set bs2=? where OddNumbers=? and "
                                        "IsOrder=0 and Flag in (?,?)"),
                         {outcome.batchA, bill, SaleLineText::ordered, SaleLineText::gift});
        returns = db.exec(QStringLiteral("update xsmx set bs2=? where OddNumbers=? and "
                                         "IsOrder=0 and Flag=?"),
                          {outcome.batchB, bill, SaleLineText::returned});
    }
    if (afterStamping)
        afterStamping();

    // A batch names the second of the send: an earlier send of the same second, or one whose
    // return lines were stamped 86.4 s ahead, shares it. Only this send's unsent lines are its
    // own; the copy lists them by key, read once for both batches.
    QHash<QString, QVector<qint64>> keys;
    if (GintXtcsPrintMemuCopy == 1 && dishes + returns > 0) {
        DbRows q = db.rows(QStringLiteral("select zj, bs2 from xsmx where OddNumbers=? and "
                                          "IsOrder=0 and bs2 in (?,?) order by zj"),
                           {bill, outcome.batchA, outcome.batchB});
        while (q.next())
            keys[q.value(1).toString()] << q.value(0).toLongLong();
    }
    int marked = 0;
    for (const auto &[batchStamp, stamped] :
         {std::pair {outcome.batchA, dishes}, std::pair {outcome.batchB, returns}}) {
        if (stamped == 0)
            continue; // nothing of this kind was sent: no copy, no ticket
        if (GintXtcsPrintMemuCopy == 1)
            outcome.copyTasks += BillSlips::checkOffBatch(bill, desk, batchStamp, keys.value(batchStamp)).tasks;
        if (GintXtcsIsKitchenPrint != 1)
            continue;
        const PrintOutcome printed
            = KitchenTickets::sendBatch(bill, GintXtcsKitchenMode, batchStamp);
        if (printed.refused())
            throw StorageError(QStringLiteral("kitchen tickets refused: ") + printed.refusal);
        outcome.kitchenTasks += printed.tasks;
        marked += printed.lines;
    }

    // Only this send's lines: a line another till adds meanwhile is not sent without its ticket.
    outcome.lines = dishes + returns;
    if (marked < outcome.lines && options.sentWithoutTickets)
        db.exec(QStringLiteral("update xsmx set IsOrder=1 where OddNumbers=? and IsOrder=0 and "
                               "bs2 in (?,?)"),
                {bill, outcome.batchA, outcome.batchB});
    tx.commit();
    return outcome;
}
