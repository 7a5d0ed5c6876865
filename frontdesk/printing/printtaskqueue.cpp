#include "printtaskqueue.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/report/templatestore.h>

#include <QDateTime>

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

} // namespace

PrintTaskQueue::PrintTaskQueue(Database db)
    : m_db(std::move(db))
{ }

QString PrintTaskQueue::templateFile(const QString &name, const QString &width)
{
    return TemplateStore::templatePath(GstrProgramDir, name, plainWidth(width));
}

int PrintTaskQueue::append(const PrintTaskRow &row, int copies)
{
    const QString file = templateFile(row.templateName, row.width);
    int appended = 0;
    for (int i = 0; i < copies; ++i) {
        const QString now
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        m_db.insertByPosition(QStringLiteral("dyrw"),
                              {QVariant(), 0, row.printType, file, row.printer, row.search1,
                               row.search2, row.search3, QString(), QString(), now, QString(),
                               row.oddNumbers, row.parameters, GstrMachineNo, QString()});
        ++appended;
    }
    return appended;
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
