/*
 * Implements PrinterBackend over printers.ini, CUPS and raw devices. Every public lookup goes
 * through target(), which takes the mutex, reloads the map when the file's modification time has
 * changed, and resolves the name, falling back to a CUPS queue of that exact name. print picks its
 * route by format: ESC/POS bytes go to a CUPS queue as raw data or to RawDeviceWriter, while pages
 * are laid out as PDF by pagesAsPdf and sent to CUPS.
 */
#include "printers.h"

#include "cupsclient.h"
#include "rawdevicewriter.h"

#include <platform/report/reportrenderers.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>

// Only the path is kept; the file is first read by refresh().
Printers::Printers(const QString &programFolder)
    : m_path(QDir(programFolder).filePath(PrinterMap::fileName()))
{ }

void Printers::refresh()
{
    const QFileInfo info(m_path);
    // A missing file gives a null time, so a file appearing or disappearing counts as a change.
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    // m_loaded forces the first read even when the file is missing (null equals null); callers
    // must hold m_mutex.
    if (m_loaded && modified == m_modified)
        return;
    m_map = PrinterMap::loadFile(m_path);
    m_modified = modified;
    m_loaded = true;
}

std::optional<PrinterTarget> Printers::target(const QString &printer)
{
    // Whitespace-only names are rejected before taking the lock.
    if (printer.trimmed().isEmpty())
        return std::nullopt;
    // The lock covers reload and lookup; the returned target is a copy usable after it is
    // released.
    QMutexLocker lock(&m_mutex);
    refresh();
    if (auto found = m_map.find(printer))
        return found;
    // An unlisted name such as "POS80" becomes a page-format CUPS queue "POS80".
    PrinterTarget queue;
    queue.kind = PrinterTarget::Kind::CupsQueue;
    queue.format = PrinterTarget::Format::Page;
    queue.queue = printer;
    return queue;
}

QStringList Printers::configurationErrors()
{
    QMutexLocker lock(&m_mutex);
    refresh();
    return m_map.errors();
}

bool Printers::isInstalled(const QString &printer)
{
    const std::optional<PrinterTarget> t = target(printer);
    if (!t)
        return false;
    // Only queues are checked with the server; raw devices count as installed without being
    // opened.
    if (t->kind == PrinterTarget::Kind::CupsQueue)
        return CupsClient::hasQueue(t->queue);
    return true;
}

int Printers::waitingJobs(const QString &printer)
{
    const std::optional<PrinterTarget> t = target(printer);
    // Raw devices keep no queue, so they report 0.
    if (!t || t->kind != PrinterTarget::Kind::CupsQueue)
        return 0;
    return CupsClient::activeJobs(t->queue);
}

QByteArray Printers::pagesAsPdf(const PreparedReport &report, QString *error)
{
    // The folder and job.pdf are deleted when dir goes out of scope, after the bytes are read.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return QByteArray();
    }
    const QString file = dir.filePath(QStringLiteral("job.pdf"));
    {
        // Scoped so the QPrinter is gone before the file is opened for reading.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setDocName(report.name);
        // Full-page mode puts the origin at the paper's corner rather than inside the margins.
        printer.setFullPage(true);
        if (!ReportRender::paint(report, printer)) {
            if (error)
                *error = QStringLiteral("the report could not be laid out");
            return QByteArray();
        }
    }
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        if (error)
            *error = pdf.errorString();
        return QByteArray();
    }
    return pdf.readAll();
}

PrintResult Printers::print(const QString &printer, const PreparedReport &report,
                            const QString &title)
{
    const std::optional<PrinterTarget> t = target(printer);
    if (!t)
        return PrintResult::failure(QStringLiteral("打印机名称为空"));
    if (report.pages.isEmpty())
        return PrintResult::failure(QStringLiteral("报表没有内容"));
    // The format, not the kind, decides: a CUPS queue with Format=escpos gets raw bytes.
    if (t->format == PrinterTarget::Format::EscPos) {
        const QByteArray bytes = ReportRender::toEscPos(report);
        if (t->kind == PrinterTarget::Kind::CupsQueue)
            return CupsClient::submit(t->queue, title, bytes, CupsClient::rawFormat());
        return RawDeviceWriter::write(*t, bytes);
    }
    QString error;
    const QByteArray pdf = pagesAsPdf(report, &error);
    if (pdf.isEmpty())
        return PrintResult::failure(error);
    // Page format is set only for CUPS queues, so t->queue is filled here.
    return CupsClient::submit(t->queue, title, pdf, CupsClient::pdfFormat());
}
