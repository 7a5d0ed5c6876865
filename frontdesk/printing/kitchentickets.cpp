/*
 * Turns a bill's sale lines (xsmx) into kitchen, rush and hold-release print tasks. A send either
 * only reads the open lines or marks them sent with an update that returns the rows it changed, so
 * the marked rows are exactly the ones ticketed. queueTickets then builds per-line and per-printer
 * rows according to the mode and appends them through PrintTaskQueue. Rush and hold release mark
 * ServiceMark the same way and queue one ticket per line. Every public call opens a DbTransaction
 * on the main database and commits it, and both reading paths take the printer width from the
 * printerWidthSql column.
 */
#include "kitchentickets.h"

#include "printtaskqueue.h"
#include "tasksqltext.h"

#include <common/billlines.h>
#include <common/printtasksql.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace {

// Keys are bound in chunks: 1200 keys run three updates, with from 0, 500 and 1000 and n 500, 500
// and 200.
constexpr int kKeysPerStatement = 500;

using TicketLine = KitchenTicketLine;

// The lines of "select ... from xsmx x where <condition> order by x.zj", each with its
// printer's width, in one read.
QVector<TicketLine> selectLines(Database &db, const QString &condition, const QVariantList &values)
{
    // The width subquery is the third column, which becomes the line's width.
    DbRows rows = db.rows(QStringLiteral("select x.zj, x.KitchenPrinting, ")
                              + KitchenTickets::printerWidthSql(QStringLiteral("x"))
                              + QStringLiteral(" from xsmx x where ") + condition
                              + QStringLiteral(" order by x.zj"),
                          values);
    QVector<TicketLine> lines;
    while (rows.next())
        lines.append(
            {rows.value(0).toLongLong(), rows.value(1).toString(), rows.value(2).toString()});
    return lines;
}

QString oneLineSql(qint64 zj)
{
    return PrintTaskSql::text(PrintTaskSql::Shape::SaleLine, {zj});
}

// One ticket per line with a kitchen printer, each copies times.
void ticketPerLine(QVector<PrintTaskRow> &tickets, const QVector<TicketLine> &lines,
                   const QString &type, const QString &templateName, const QString &bill,
                   int copies)
{
    for (const TicketLine &line : lines) {
        // A blank printer gets no ticket, yet the line still counts in outcome.lines.
        if (line.printer.trimmed().isEmpty())
            continue;
        PrintTaskRow row;
        row.printType = type;
        row.templateName = templateName;
        row.width = line.width;
        row.printer = line.printer;
        row.search1 = oneLineSql(line.zj);
        row.oddNumbers = bill;
        for (int i = 0; i < copies; ++i)
            tickets.append(row);
    }
}

// The tickets of the mode for exactly these lines, in the caller's transaction.
PrintOutcome queueTickets(Database &db, const QString &bill, int mode,
                          const QVector<TicketLine> &lines)
{
    PrintOutcome outcome;
    outcome.lines = lines.size();
    // Empty lines return before the bill check, so an empty send is never refused.
    if (lines.isEmpty())
        return outcome;
    if (!TaskSqlText::isSafeId(bill))
        return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));

    QVector<PrintTaskRow> tickets;
    // Mode 4 enters both branches. Mode 2 with lines A and B, each with a printer, queues A, A, B,
    // B.
    if (mode == 0 || mode == 2 || mode == 4) {
        ticketPerLine(tickets, lines, QStringLiteral("厨打一菜一单"), QStringLiteral("cf"), bill,
                      mode == 2 ? 2 : 1);
    }
    if (mode == 1 || mode == 3 || mode == 4) {
        // Printers in the order of their first line; each ticket lists only this send's lines.
        QStringList printers;
        // keysOf also records which printers have been seen.
        QHash<QString, QVector<qint64>> keysOf;
        QHash<QString, QString> widths;
        for (const TicketLine &line : lines) {
            if (line.printer.trimmed().isEmpty())
                continue;
            if (!keysOf.contains(line.printer)) {
                printers << line.printer;
                widths.insert(line.printer, line.width);
            }
            keysOf[line.printer].append(line.zj);
        }
        for (const QString &printer : printers) {
            PrintTaskRow row;
            row.printType = QStringLiteral("厨打一桌一单");
            row.templateName = QStringLiteral("cfyzyd");
            row.width = widths.value(printer);
            row.printer = printer;
            row.search1 = PrintTaskSql::text(PrintTaskSql::Shape::PrinterLines,
                                             {bill, PrintTaskSql::keys(keysOf.value(printer))});
            row.oddNumbers = bill;
            // Mode 3 queues each printer ticket twice, and modes 1 and 4 once.
            for (int copy = 0; copy < (mode == 3 ? 2 : 1); ++copy)
                tickets.append(row);
        }
    }
    // Tasks and marks are written in the same transaction, so they are saved together or not at
    // all.
    outcome.tasks = PrintTaskQueue(db).append(tickets);
    return outcome;
}

// Marks the lines that still meet the condition and returns exactly those, each with its
// printer's width: the mark is the check, so a line that another till marked meanwhile (the
// server re-reads a row whose lock it waited for) is neither marked nor ticketed twice.
QVector<TicketLine> markLines(Database &db, const QString &assignments, const QString &condition,
                              const QVariantList &values, const QVector<qint64> &keys = {})
{
    // %1 is left open for the key filter and is filled with nothing when no keys are given, or
    // with one "zj in" list per chunk.
    const QString sql = QStringLiteral("update xsmx set ") + assignments
        + QStringLiteral(", KitchenPrintingTimes=coalesce(KitchenPrintingTimes,0)+1 where ")
        + condition + QStringLiteral("%1 returning zj, KitchenPrinting, ")
        + KitchenTickets::printerWidthSql(QStringLiteral("xsmx"));
    QVector<TicketLine> lines;
    // Rows from every chunk statement gather into the same list.
    auto read = [&lines](QSqlQuery &q) {
        while (q.next())
            lines.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    };
    if (keys.isEmpty()) {
        db.select(sql.arg(QString()), values, read);
    } else {
        for (int from = 0; from < keys.size(); from += kKeysPerStatement) {
            const int n = std::min<int>(kKeysPerStatement, keys.size() - from);
            QVariantList bound = values;
            for (int i = from; i < from + n; ++i)
                bound << keys.at(i);
            // Each chunk binds the condition's values first and then its own keys.
            db.select(sql.arg(QStringLiteral(" and zj in (%1)").arg(sqlPlaceholders(n))), bound,
                      read);
        }
    }
    // Returned in no given order: tickets list their lines by key.
    std::sort(lines.begin(), lines.end(),
              [](const TicketLine &a, const TicketLine &b) { return a.zj < b.zj; });
    return lines;
}

PrintOutcome sendLines(const KitchenSend &request, const QString &batch)
{
    const bool safeBill = TaskSqlText::isSafeId(request.bill);
    // A batch without lines is no send at all, so it is not refused either.
    if (!safeBill && batch.isEmpty())
        return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));

    Database db = Database::main();
    DbTransaction tx(db);
    QString condition = BillLines::openSql() + QStringLiteral(" and coalesce(IsOrder,0)<>1");
    QVariantList values {request.bill};
    if (!batch.isEmpty()) {
        // IsOrder=0 also excludes lines whose IsOrder is null, which the coalesce test alone lets
        // through.
        condition += QStringLiteral(" and IsOrder=0 and bs2=?");
        values << batch;
    }
    if (!request.marksLines || !safeBill) {
        // The fast-food checkout marks its lines itself; an unfit bill is refused unmarked.
        QVector<TicketLine> lines = selectLines(db, condition, values);
        // Requested keys that are not among the open lines are dropped.
        if (!request.lineKeys.isEmpty()) {
            const QSet<qint64> wanted(request.lineKeys.begin(), request.lineKeys.end());
            QVector<TicketLine> chosen;
            for (const TicketLine &line : lines) {
                if (wanted.contains(line.zj))
                    chosen.append(line);
            }
            lines = chosen;
        }
        const PrintOutcome outcome = queueTickets(db, request.bill, request.mode, lines);
        tx.commit(); // a refusal wrote nothing: the caller's transaction stays usable
        return outcome;
    }
    const QVector<TicketLine> lines
        = markLines(db, QStringLiteral("IsOrder=1"), condition, values, request.lineKeys);
    const PrintOutcome outcome = queueTickets(db, request.bill, request.mode, lines);
    tx.commit();
    return outcome;
}

} // namespace

PrintOutcome KitchenTickets::send(const KitchenSend &request)
{
    // An empty batch adds no bs2 filter.
    return sendLines(request, QString());
}

PrintOutcome KitchenTickets::sendBatch(const QString &bill, int mode, const QString &batch)
{
    KitchenSend request;
    request.bill = bill;
    request.mode = mode;
    // The request keeps marksLines true and lineKeys empty, so it marks every unsent line of the
    // batch.
    return sendLines(request, batch);
}

namespace {

// The bill's lines still open for service: sent, unsettled, not all returned.
PrintOutcome serviceTickets(const QString &bill, const std::optional<QString> &dish,
                            const QString &markTest, const QString &type,
                            const QString &templateName)
{
    if (!TaskSqlText::isSafeId(bill))
        return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));

    Database db = Database::main();
    DbTransaction tx(db);
    // The bf1 test keeps lines that are not wholly returned: a null bf1, or Number above it.
    QString condition = QStringLiteral("Number>0 and ((Number>bf1) or (bf1 is null)) and ")
        + BillLines::openSql() + QStringLiteral(" and %1 and IsOrder=1").arg(markTest);
    QVariantList values {bill};
    if (dish) {
        condition += QStringLiteral(" and ProductNo=?");
        values << *dish;
    }
    // A hold release beside another one of the same bill finds the lines released already.
    const QVector<TicketLine> lines
        = markLines(db, QStringLiteral("ServiceMark='正常'"), condition, values);

    PrintOutcome outcome;
    outcome.lines = lines.size();
    // With no lines nothing is queued, but the transaction is still committed.
    if (!lines.isEmpty()) {
        QVector<PrintTaskRow> tickets;
        ticketPerLine(tickets, lines, type, templateName, bill, 1);
        outcome.tasks = PrintTaskQueue(db).append(tickets);
    }
    tx.commit();
    return outcome;
}

} // namespace

PrintOutcome KitchenTickets::rush(const QString &bill)
{
    // Any mark but '已上' matches, so held lines are rushed and released too.
    return serviceTickets(bill, std::nullopt, QStringLiteral("ServiceMark<>'已上'"),
                          QStringLiteral("催菜"), QStringLiteral("cc"));
}

PrintOutcome KitchenTickets::rushDish(const QString &bill, const QString &dish)
{
    return serviceTickets(bill, dish, QStringLiteral("ServiceMark<>'已上'"),
                          QStringLiteral("单品催菜"), QStringLiteral("cc"));
}

PrintOutcome KitchenTickets::holdRelease(const QString &bill)
{
    return serviceTickets(bill, std::nullopt, QStringLiteral("ServiceMark='等叫'"),
                          QStringLiteral("叫起"), QStringLiteral("jq"));
}

PrintOutcome KitchenTickets::holdReleaseDish(const QString &bill, const QString &dish)
{
    return serviceTickets(bill, dish, QStringLiteral("ServiceMark='等叫'"),
                          QStringLiteral("单品叫起"), QStringLiteral("jq"));
}

PrintOutcome KitchenTickets::queueFor(const QString &bill, int mode,
                                      const QVector<KitchenTicketLine> &lines)
{
    Database db = Database::main();
    DbTransaction tx(db);
    // The lines are queued as given and are neither read again nor marked.
    const PrintOutcome outcome = queueTickets(db, bill, mode, lines);
    tx.commit();
    return outcome;
}

QString KitchenTickets::printerWidthSql(const QString &table)
{
    // Takes the printer's first dyj row by key, and yields null when it has none.
    return QStringLiteral("(select d.width from dyj d where d.Printer=%1.KitchenPrinting order by "
                          "d.zj limit 1)")
        .arg(table);
}
