/*
 * Queues bill and desk slips as print task rows through PrintTaskQueue, each request in a
 * DbTransaction on the main database. Slips that must show exactly one request's lines first write
 * a fresh BatchStamp into an xsmx stamp column, then store PrintTaskSql text keyed by that stamp
 * or by explicit keys in the task's search fields for the monitor to run later. queueOnPrinters
 * copies one row onto every printer of a kind.
 */
#include "billslips.h"

#include "batchstamp.h"
#include "printtaskqueue.h"
#include "tasksqltext.h"

#include <frontdesk/foundation/wnCommon.h>

#include <common/billlines.h>
#include <common/printtasksql.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>
#include <platform/money/money.h>

namespace {

using PrintTaskSql::Shape;

// Desk number that marks a fast-food sale; compared against the trimmed desk.
const QString kFastFoodDesk = QStringLiteral("快餐");

PrintOutcome refuseBill()
{
    return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));
}

// Appends the row once per printer, with that printer's name and width set on the by-value copy,
// and sums what append reports; no printers give 0.
int queueOnPrinters(PrintTaskQueue &queue, const QVector<PrintTaskQueue::BillPrinter> &printers,
                    PrintTaskRow row, int copies = 1)
{
    int tasks = 0;
    for (const PrintTaskQueue::BillPrinter &p : printers) {
        row.printer = p.printer;
        row.width = p.width;
        tasks += queue.append(row, copies);
    }
    return tasks;
}

/**
 * Both check-off lists: on a desk with "划菜单" printers, stamps the bill's unsettled lines that
 * the condition picks in the stamp column and queues the list of the stamped lines, leaving out
 * the classes listed in xl with an empty InClass.
 */
PrintOutcome checkOff(const QString &bill, const QString &desk, Shape shape,
                      const QString &condition, const QVariantList &conditionValues)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    // The plain list stamps bz3 and the batch list bz2, so the two lists never overwrite each
    // other's batch on the same line.
    const QString stampColumn
        = shape == Shape::CheckOffList ? QStringLiteral("bz3") : QStringLiteral("bz2");
    Database db = Database::main();
    DbTransaction tx(db);
    PrintTaskQueue queue(db);
    const auto printers = queue.billPrinters(desk, QStringLiteral("划菜单"));
    // Without a check-off printer the lines stay unstamped and the empty outcome carries no stamp.
    if (printers.isEmpty()) {
        tx.commit();
        return {};
    }
    PrintOutcome outcome;
    outcome.stamp = BatchStamp::next();
    // Parameters bind in order: stamp, the bill for BillLines::openSql(), then the condition's
    // values.
    outcome.lines = db.exec(QStringLiteral("update xsmx set %1=? where %2%3")
                                .arg(stampColumn, BillLines::openSql(), condition),
                            QVariantList {outcome.stamp, bill} + conditionValues);
    // A task is queued only when a stamped line falls outside the excluded classes; the && skips
    // the count when nothing was stamped.
    const bool anyShown = outcome.lines > 0
        && db.scalar(QStringLiteral("select count(*) from xsmx where %1=? and OddNumbers=? "
                                    "and LargeClass not in (select LargeClass from xl "
                                    "where InClass='' and LargeClass is not null)")
                         .arg(stampColumn),
                     {outcome.stamp, bill})
                .toInt()
            > 0;
    if (anyShown) {
        PrintTaskRow row;
        row.printType = QStringLiteral("划菜单");
        row.templateName = QStringLiteral("dc");
        row.search1 = PrintTaskSql::text(shape, {outcome.stamp, bill});
        row.oddNumbers = bill;
        outcome.tasks = queueOnPrinters(queue, printers, row);
    }
    tx.commit();
    return outcome;
}

struct Payments
{
    QVector<qint64> keys;
    bool anyMember = false;
};

// Reads every fkd row of the bill with Checkout=1; a non-empty MemberNo on any row sets anyMember.
Payments settledPayments(Database &db, const QString &bill)
{
    Query q(db);
    q.setSql(QStringLiteral("select zj, MemberNo from fkd where OddNumbers=? and Checkout=1 "
                            "order by zj"),
             {bill});
    q.open();
    Payments p;
    for (q.first(); !q.eof(); q.next()) {
        p.keys.append(q.value(QStringLiteral("zj")).toLongLong());
        if (!q.asString(QStringLiteral("MemberNo")).isEmpty())
            p.anyMember = true;
    }
    return p;
}

// Member SQL for the slip: the members of these payment keys when one has a member, else the
// NoMember shape.
QString membersSql(const Payments &p)
{
    return p.anyMember ? PrintTaskSql::text(Shape::PaymentMembers, {PrintTaskSql::keys(p.keys)})
                       : PrintTaskSql::text(Shape::NoMember);
}

// Stamps bz5 on the bill's sent, settled lines (IsOrder=1, Checkout=1) and returns how many it
// stamped; the payment slip selects them by this stamp.
int stampSettledLines(Database &db, const QString &stamp, const QString &bill)
{
    return db.exec(QStringLiteral("update xsmx set bz5=? where OddNumbers=? and IsOrder=1 "
                                  "and Checkout=1"),
                   {stamp, bill});
}

} // namespace

PrintOutcome BillSlips::checkOffList(const QString &bill, const QString &desk)
{
    // Fast-food lines are never marked sent, so every unsettled line counts there.
    const bool fastFood = desk.trimmed() == kFastFoodDesk;
    return checkOff(bill, desk, Shape::CheckOffList,
                    fastFood ? QString() : QStringLiteral(" and IsOrder=1"), {});
}

PrintOutcome BillSlips::checkOffBatch(const QString &bill, const QString &desk,
                                      const QString &batch,
                                      const std::optional<QVector<qint64>> &lineKeys)
{
    QString condition = QStringLiteral(" and bs2=?");
    QVariantList values {batch};
    if (lineKeys) {
        // An empty key list means no lines, so nothing is stamped or queued; a missing list means
        // the whole batch.
        if (lineKeys->isEmpty())
            return {};
        // One placeholder per key, keys appended in the same order: keys {5, 9} give " and bs2=?
        // and zj in (?,?)" with values batch, 5, 9.
        condition += QStringLiteral(" and zj in (%1)").arg(sqlPlaceholders(lineKeys->size()));
        for (qint64 key : *lineKeys)
            values << key;
    }
    return checkOff(bill, desk, Shape::CheckOffBatch, condition, values);
}

PrintOutcome BillSlips::preBill(const QString &bill, const QString &desk,
                                std::optional<qint64> lineKey, int accurate, int method)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    PrintOutcome outcome;
    outcome.stamp = BatchStamp::next();
    // Every open line of the bill gets the new bz4, even when lineKey picks one; earlier
    // pre-bills' stamps on these lines are replaced.
    db.exec(QStringLiteral("update xsmx set bz4=? where ") + BillLines::openSql(),
            {outcome.stamp, bill});
    // The slip lists the lines stamped now by their keys: the monitor may print it late, when
    // newer lines must not show under this total, and a later pre-bill has re-stamped these.
    QString stamped = QStringLiteral("from xsmx where bz4=? and OddNumbers=?");
    QVariantList values {outcome.stamp, bill};
    if (lineKey) {
        stamped += QStringLiteral(" and zj=?");
        values << *lineKey;
    }
    QVector<qint64> keys;
    Money total;
    // One pass collects the keys in zj order and adds up PaidIn as Money, so the total covers
    // exactly the lines the slip lists.
    db.select(QStringLiteral("select zj, PaidIn %1 order by zj").arg(stamped), values,
              [&](QSqlQuery &q) {
                  while (q.next()) {
                      keys << q.value(0).toLongLong();
                      total += Money::fromVariant(q.value(1));
                  }
              });
    outcome.lines = keys.size();
    // No matching line: the bz4 update still commits, but no task is queued.
    if (keys.isEmpty()) {
        tx.commit();
        return outcome;
    }
    PrintTaskRow row;
    row.printType = QStringLiteral("预结单");
    row.templateName = QStringLiteral("zd");
    row.search1 = PrintTaskSql::text(Shape::PreBill, {bill, PrintTaskSql::keys(keys)});
    row.oddNumbers = bill;
    // The rounded total travels as Parameters with two decimals; RoundMoney gets accurate - 1 as
    // its first argument.
    row.parameters = RoundMoney(accurate - 1, method, total).toString(2);
    PrintTaskQueue queue(db);
    outcome.tasks = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("预结单")), row);
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::paymentSlip(const QString &bill, const QString &desk, int format,
                                    int copies)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    SettledBill settled;
    settled.stamp = newStamp();
    settled.lines = stampSettledLines(db, settled.stamp, bill);
    const Payments payments = settledPayments(db, bill);
    settled.paymentKeys = payments.keys;
    settled.anyMember = payments.anyMember;
    // The overload opens its own DbTransaction, which joins this one, so the stamp and the tasks
    // commit together.
    const PrintOutcome outcome = paymentSlip(bill, desk, format, copies, settled);
    tx.commit();
    return outcome;
}

QString BillSlips::newStamp()
{
    return BatchStamp::next();
}

PrintOutcome BillSlips::paymentSlip(const QString &bill, const QString &desk, int format,
                                    int copies, const SettledBill &settled)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    Database db = Database::main();
    DbTransaction tx(db);
    PrintOutcome outcome;
    outcome.stamp = settled.stamp;
    outcome.lines = settled.lines;
    // Needs stamped lines, a settled payment and a positive copy count; otherwise stamp and lines
    // are returned with nothing queued.
    if (outcome.lines > 0 && !settled.paymentKeys.isEmpty() && copies > 0) {
        PrintTaskRow row;
        row.printType = QStringLiteral("付款单");
        row.templateName = QStringLiteral("fkd");
        row.search1 = PrintTaskSql::text(
            format == 1 ? Shape::PaymentLines : Shape::PaymentLinesByDish, {outcome.stamp, bill});
        row.search2
            = PrintTaskSql::text(Shape::Payments, {PrintTaskSql::keys(settled.paymentKeys)});
        row.search3 = membersSql({settled.paymentKeys, settled.anyMember});
        row.oddNumbers = bill;
        PrintTaskQueue queue(db);
        outcome.tasks = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("结账单")),
                                        row, copies);
    }
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::splitPaymentSlip(const QString &bill, const QString &desk,
                                         const QString &mark)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    // The mark is checked like the bill since it too goes into the task's SQL, and before any
    // stamping.
    if (!TaskSqlText::isSafeId(mark))
        return PrintOutcome::refuse(QStringLiteral("split mark unfit for a print task"));
    Database db = Database::main();
    DbTransaction tx(db);
    PrintOutcome outcome;
    outcome.stamp = BatchStamp::next();
    // Settled lines get bz5 as for the whole-bill slip, but the count below and the slip select by
    // the split mark in bz6.
    stampSettledLines(db, outcome.stamp, bill);
    outcome.lines = db.scalar(QStringLiteral("select count(*) from xsmx where bz6=? "
                                             "and OddNumbers=?"),
                              {mark, bill})
                        .toInt();
    const Payments payments = settledPayments(db, bill);
    // Queued once per printer, only when the mark has lines and the bill has settled payments.
    if (outcome.lines > 0 && !payments.keys.isEmpty()) {
        PrintTaskRow row;
        row.printType = QStringLiteral("分拆付款单");
        row.templateName = QStringLiteral("fcfkd");
        row.search1 = PrintTaskSql::text(Shape::SplitPaymentLines, {mark, bill});
        row.search2
            = PrintTaskSql::text(Shape::SplitPayments, {mark, PrintTaskSql::keys(payments.keys)});
        row.search3 = membersSql(payments);
        row.oddNumbers = bill;
        PrintTaskQueue queue(db);
        outcome.tasks
            = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("结账单")), row);
    }
    tx.commit();
    return outcome;
}

PrintOutcome BillSlips::fastFoodSlip(const QString &bill, const QString &accountPrinter,
                                     const std::function<bool(const QString &)> &isInstalled)
{
    if (!TaskSqlText::isSafeId(bill))
        return refuseBill();
    // An empty printer name, a missing check or a printer reported absent returns an empty outcome
    // before any transaction opens.
    if (accountPrinter.trimmed().isEmpty() || !isInstalled || !isInstalled(accountPrinter))
        return {};
    Database db = Database::main();
    DbTransaction tx(db);
    const Payments payments = settledPayments(db, bill);
    PrintTaskQueue queue(db);
    PrintTaskRow row;
    row.printType = QStringLiteral("快餐结账单");
    row.templateName = QStringLiteral("kcjzd");
    // The width comes from the printer's own entry, and the task goes only to this one printer.
    row.width = queue.printerWidth(accountPrinter);
    row.printer = accountPrinter;
    // Selected by bill alone, with no stamp, so the slip shows what the bill holds when the
    // monitor prints.
    row.search1 = PrintTaskSql::text(Shape::BillLines, {bill});
    row.search2 = PrintTaskSql::text(Shape::BillPayments, {bill});
    row.search3 = payments.anyMember ? PrintTaskSql::text(Shape::BillMembers, {bill})
                                     : PrintTaskSql::text(Shape::NoMember);
    row.oddNumbers = bill;
    PrintOutcome outcome;
    outcome.tasks = queue.append(row);
    tx.commit();
    return outcome;
}

// No bill check here: the search SQL carries only the numeric log key, and oddNumbers is just
// stored on the task.
PrintOutcome BillSlips::deskMoveSlip(bool singleLine, qint64 logKey, const QString &desk,
                                     const QString &oddNumbers)
{
    Database db = Database::main();
    DbTransaction tx(db);
    PrintTaskQueue queue(db);
    PrintTaskRow row;
    row.printType = singleLine ? QStringLiteral("单品转台") : QStringLiteral("换台并台");
    row.templateName = singleLine ? QStringLiteral("dpztd") : QStringLiteral("htbtd");
    row.search1 = PrintTaskSql::text(Shape::DeskMoveLog, {logKey});
    row.oddNumbers = oddNumbers;
    PrintOutcome outcome;
    outcome.tasks = queueOnPrinters(queue, queue.billPrinters(desk, QStringLiteral("换并台")), row);
    tx.commit();
    return outcome;
}
