#include "kitchentickets.h"

#include "printtaskqueue.h"
#include "tasksqltext.h"

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>

#include <QHash>
#include <QSet>

#include <optional>

namespace {

constexpr int kKeysPerStatement = 500;

struct TicketLine
{
    qint64 zj = 0;
    QString printer; // as stored; blank means no kitchen ticket
};

QVector<TicketLine> selectLines(Database &db, const QString &sql, const QVariantList &values)
{
    Query q(db);
    q.setSql(sql, values);
    q.open();
    QVector<TicketLine> lines;
    for (q.first(); !q.eof(); q.next())
        lines.append({q.value(QStringLiteral("zj")).toLongLong(),
                      q.asString(QStringLiteral("KitchenPrinting"))});
    return lines;
}

// Writes through the keys so that a line another till adds to the bill meanwhile is never
// marked without its ticket.
void updateByKeys(Database &db, const QString &assignments, const QVector<TicketLine> &lines)
{
    for (int from = 0; from < lines.size(); from += kKeysPerStatement) {
        const int n = std::min<int>(kKeysPerStatement, lines.size() - from);
        QVariantList keys;
        for (int i = from; i < from + n; ++i)
            keys << lines.at(i).zj;
        db.exec(QStringLiteral("update xsmx set %1 where zj in (%2)")
                    .arg(assignments, sqlPlaceholders(n)),
                keys);
    }
}

QString oneLineSql(qint64 zj)
{
    return QStringLiteral("select * from xsmx where zj=%1").arg(zj);
}

// One ticket per line with a kitchen printer, the printer's width from dyj.
int queuePerLine(PrintTaskQueue &queue, const QVector<TicketLine> &lines, const QString &type,
                 const QString &templateName, const QString &bill, int copies)
{
    QStringList printers;
    for (const TicketLine &line : lines) {
        if (!line.printer.trimmed().isEmpty() && !printers.contains(line.printer))
            printers << line.printer;
    }
    const QHash<QString, QString> widths = queue.printerWidths(printers);
    int tasks = 0;
    for (const TicketLine &line : lines) {
        if (line.printer.trimmed().isEmpty())
            continue;
        PrintTaskRow row;
        row.printType = type;
        row.templateName = templateName;
        row.width = widths.value(line.printer);
        row.printer = line.printer;
        row.search1 = oneLineSql(line.zj);
        row.oddNumbers = bill;
        tasks += queue.append(row, copies);
    }
    return tasks;
}

PrintOutcome sendLines(const KitchenSend &request, const QString &batch)
{
    const bool safeBill = TaskSqlText::isSafeId(request.bill);
    // A batch without lines is no send at all, so it is not refused either.
    if (!safeBill && batch.isEmpty())
        return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));

    Database db = Database::main();
    DbTransaction tx(db);
    QString sql = QStringLiteral("select zj, KitchenPrinting from xsmx where OddNumbers=? "
                                 "and coalesce(IsOrder,0)<>1 and Checkout=0");
    QVariantList values {request.bill};
    if (!batch.isEmpty()) {
        sql += QStringLiteral(" and IsOrder=0 and bs2=?");
        values << batch;
    }
    QVector<TicketLine> lines = selectLines(db, sql + QStringLiteral(" order by zj"), values);
    if (!request.lineKeys.isEmpty()) {
        const QSet<qint64> wanted(request.lineKeys.begin(), request.lineKeys.end());
        QVector<TicketLine> chosen;
        for (const TicketLine &line : lines) {
            if (wanted.contains(line.zj))
                chosen.append(line);
        }
        lines = chosen;
    }

    PrintOutcome outcome;
    outcome.lines = lines.size();
    if (lines.isEmpty()) {
        tx.commit();
        return outcome;
    }
    if (!safeBill) {
        tx.commit(); // nothing written: the caller's transaction stays usable
        return PrintOutcome::refuse(QStringLiteral("bill number unfit for a print task"));
    }

    PrintTaskQueue queue(db);
    const int mode = request.mode;
    if (mode == 0 || mode == 2 || mode == 4) {
        outcome.tasks += queuePerLine(queue, lines, QStringLiteral("厨打一菜一单"),
                                      QStringLiteral("cf"), request.bill, mode == 2 ? 2 : 1);
    }
    if (mode == 1 || mode == 3 || mode == 4) {
        // Printers in the order of their first line; each ticket lists only this send's lines.
        QStringList printers;
        QHash<QString, QVector<qint64>> keysOf;
        for (const TicketLine &line : lines) {
            if (line.printer.trimmed().isEmpty())
                continue;
            if (!keysOf.contains(line.printer))
                printers << line.printer;
            keysOf[line.printer].append(line.zj);
        }
        const QHash<QString, QString> widths = queue.printerWidths(printers);
        for (const QString &printer : printers) {
            PrintTaskRow row;
            row.printType = QStringLiteral("厨打一桌一单");
            row.templateName = QStringLiteral("cfyzyd");
            row.width = widths.value(printer);
            row.printer = printer;
            row.search1 = QStringLiteral("select * from xsmx where OddNumbers=%1 and zj in (%2) "
                                         "order by zj")
                              .arg(TaskSqlText::quoted(request.bill),
                                   TaskSqlText::keyList(keysOf.value(printer)));
            row.oddNumbers = request.bill;
            outcome.tasks += queue.append(row, mode == 3 ? 2 : 1);
        }
    }

    if (request.marksLines) {
        updateByKeys(db,
                     QStringLiteral("IsOrder=1, "
                                    "KitchenPrintingTimes=coalesce(KitchenPrintingTimes,0)+1"),
                     lines);
    }
    tx.commit();
    return outcome;
}

} // namespace

PrintOutcome KitchenTickets::send(const KitchenSend &request)
{
    return sendLines(request, QString());
}

PrintOutcome KitchenTickets::sendBatch(const QString &bill, int mode, const QString &batch)
{
    KitchenSend request;
    request.bill = bill;
    request.mode = mode;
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
    QString sql = QStringLiteral("select zj, KitchenPrinting from xsmx where Number>0 "
                                 "and ((Number>bf1) or (bf1 is null)) and OddNumbers=? "
                                 "and %1 and IsOrder=1 and Checkout=0")
                      .arg(markTest);
    QVariantList values {bill};
    if (dish) {
        sql += QStringLiteral(" and ProductNo=?");
        values << *dish;
    }
    sql += QStringLiteral(" order by zj");
    const QVector<TicketLine> lines = selectLines(db, sql, values);

    PrintOutcome outcome;
    outcome.lines = lines.size();
    if (!lines.isEmpty()) {
        PrintTaskQueue queue(db);
        outcome.tasks = queuePerLine(queue, lines, type, templateName, bill, 1);
        updateByKeys(db,
                     QStringLiteral("KitchenPrintingTimes=coalesce(KitchenPrintingTimes,0)+1, "
                                    "ServiceMark='正常'"),
                     lines);
    }
    tx.commit();
    return outcome;
}

} // namespace

PrintOutcome KitchenTickets::rush(const QString &bill)
{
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
