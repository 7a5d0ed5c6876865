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
        if (GintXtcsPrintMemuCopy == 1)
            outcome.copyTasks += BillSlips::checkOffBatch(bill, desk, batchStamp).tasks;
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
    outcome.lines = db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                             "bs2 in (?,?) and IsOrder=1"),
                              {bill, outcome.batchA, outcome.batchB})
                        .toInt();
    tx.commit();
    return outcome;
}
