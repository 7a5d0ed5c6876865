#include "sendorder.h"

#include "salelines.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

QString SendOrder::batch(const QString &bill, const QDateTime &at)
{
    return bill + at.toString(QStringLiteral("yyyyMMddhhmmss"));
}

SendOutcome SendOrder::send(const QString &bill, const QString &desk, const QDateTime &now)
{
    Database db = Database::main();
    SendOutcome outcome;
    outcome.batchA = batch(bill, now);
    outcome.batchB = batch(bill, now.addMSecs(86400));

    DbTransaction tx(db);
    db.exec(QStringLiteral("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and "
                           "Flag in (?,?)"),
            {outcome.batchA, bill, SaleLineText::ordered, SaleLineText::gift});
    db.exec(QStringLiteral("update xsmx set bs2=? where OddNumbers=? and IsOrder=0 and Flag=?"),
            {outcome.batchB, bill, SaleLineText::returned});

    for (const QString &batchStamp : {outcome.batchA, outcome.batchB}) {
        // A batch names the second of the send: an earlier send of the same second, or one
        // whose return lines were stamped 86.4 s ahead, shares it. Only this send's unsent
        // lines are its own.
        QVector<qint64> lines;
        db.select(QStringLiteral("select zj from xsmx where OddNumbers=? and IsOrder=0 and bs2=? "
                                 "order by zj"),
                  {bill, batchStamp}, [&lines](QSqlQuery &q) {
                      while (q.next())
                          lines << q.value(0).toLongLong();
                  });
        if (lines.isEmpty())
            continue;
        outcome.lines += lines.size();
        if (GintXtcsPrintMemuCopy == 1)
            outcome.copyTasks += BillSlips::checkOffBatch(bill, desk, batchStamp, lines).tasks;
        if (GintXtcsIsKitchenPrint != 1)
            continue;
        const PrintOutcome printed
            = KitchenTickets::sendBatch(bill, GintXtcsKitchenMode, batchStamp);
        if (printed.refused())
            throw StorageError(QStringLiteral("kitchen tickets refused: ") + printed.refusal);
        outcome.kitchenTasks += printed.tasks;
    }

    db.exec(QStringLiteral("update xsmx set IsOrder=1 where IsOrder=0 and OddNumbers=? and "
                           "Flag in (?,?,?)"),
            {bill, SaleLineText::ordered, SaleLineText::gift, SaleLineText::returned});
    tx.commit();
    return outcome;
}
