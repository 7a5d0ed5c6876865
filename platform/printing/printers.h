#pragma once

#include "printerbackend.h"
#include "printermap.h"

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <optional>

/**
 * The printers of a till: each printer name of the configuration leads, through the program
 * folder's printers.ini, to a CUPS queue or a raw device; a name that the list lacks is taken
 * as a CUPS queue of exactly that name. The list is read again when the file changes.
 * Page output to a queue is laid out through Qt print support and handed to CUPS as PDF;
 * receipt output is ESC/POS bytes written raw. Safe to use from several threads.
 */
class Printers : public PrinterBackend
{
public:
    explicit Printers(const QString &programFolder);

    std::optional<PrinterTarget> target(const QString &printer);

    bool isInstalled(const QString &printer) override;
    int waitingJobs(const QString &printer) override;
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &title) override;

    /** Messages about unusable entries of printers.ini. */
    QStringList configurationErrors();

    /** Lays the report out as PDF through Qt print support (QPrinter). */
    static QByteArray pagesAsPdf(const PreparedReport &report, QString *error = nullptr);

private:
    void refresh();

    QString m_path;
    QMutex m_mutex;
    PrinterMap m_map;
    QDateTime m_modified;
    bool m_loaded = false;
};
