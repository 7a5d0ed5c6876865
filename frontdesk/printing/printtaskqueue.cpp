#include "printtaskqueue.h"

#include "tasksqltext.h"

#include <common/GlobalVal.h>
#include <common/tillidentity.h>
#include <common/timetext.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/process/singleinstance.h>
#include <platform/report/templatestore.h>

#include <QDateTime>

#include <algorithm>

namespace {

// A width goes into a file name; anything but digits would name another file.
QString plainWidth(const QString &width)
{
    const QString w = width.trimmed();
    for (const QChar c : w) {
        if (!c.isDigit() || c.unicode() > 127)
            return QString();
    }
    return w;
}

QString &monitorFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void PrintTaskQueue::setMonitorFolder(const QString &folder)
{
    monitorFolder() = folder;
}

int PrintTaskQueue::queued(int tasks)
{
    // Never from inside the transaction: the monitor would look before the tasks are there.
    if (tasks > 0) {
        m_db.whenCommitted(
            [name = SingleInstance::nameFor(QStringLiteral("Prentwatch"), GstrAppPath),
             folder = monitorFolder()] { SingleInstance::sendWake(name, folder); });
    }
    return tasks;
}

PrintTaskQueue::PrintTaskQueue(Database db)
    : m_db(std::move(db))
{ }

QString PrintTaskQueue::templateFile(const QString &name, const QString &width)
{
    return TemplateStore::templatePath(GstrProgramDir, name, plainWidth(width));
}

int PrintTaskQueue::append(const PrintTaskRow &row, int copies)
{
    return append(QVector<PrintTaskRow>(std::max(copies, 0), row));
}

int PrintTaskQueue::append(const QVector<PrintTaskRow> &rows)
{
    if (rows.isEmpty())
        return 0;
    // Reading the clock asks the system for its time zone each time: once a request will do.
    if (m_startTime.isEmpty())
        m_startTime = QDateTime::currentDateTime().toString(TimeText::format);
    const QString machineNo = ThreadTillIdentity().machineNo;
    QVector<QVariantList> values;
    values.reserve(rows.size());
    for (const PrintTaskRow &row : rows) {
        values.append({QVariant(), 0, row.printType, templateFile(row.templateName, row.width),
                       row.printer, row.search1, row.search2, row.search3, QString(), QString(),
                       m_startTime, QString(), row.oddNumbers, row.parameters, machineNo,
                       QString()});
    }
    const int positions = values.first().size();
    if (m_columns.isEmpty()) {
        const QStringList columns = m_db.tableColumns(QStringLiteral("dyrw"));
        // A table unlike the expected one: insertByPosition says why.
        if (columns.size() < positions) {
            for (const QVariantList &row : values)
                m_db.insertByPosition(QStringLiteral("dyrw"), row);
            return queued(values.size());
        }
        m_columns = columns.mid(1, positions - 1);
    }
    for (QVariantList &row : values)
        row.removeFirst();
    // One statement for a request's tasks, and nothing waits for its answer: it goes to the
    // server with the transaction's next statement or its commit.
    return queued(m_db.insertRows(QStringLiteral("dyrw"), m_columns, values, true));
}

QString PrintTaskQueue::printerWidth(const QString &printer)
{
    return plainWidth(
        m_db.scalar(QStringLiteral("select width from dyj where Printer=? order by zj"), {printer})
            .toString());
}

QVector<PrintTaskQueue::BillPrinter> PrintTaskQueue::billPrinters(const QString &deskNo,
                                                                  const QString &kind)
{
    Query q(m_db);
    q.setSql(QStringLiteral("select Printer, width from zzdyj where DeskNo=? and Bill=? "
                            "order by zj"),
             {deskNo.trimmed(), kind});
    q.open();
    QVector<BillPrinter> printers;
    for (q.first(); !q.eof(); q.next())
        printers.append({q.asString(QStringLiteral("Printer")),
                         plainWidth(q.asString(QStringLiteral("width")))});
    return printers;
}
