#pragma once

#include <platform/db/database.h>
#include <platform/report/preparedreport.h>
#include <platform/report/reportdata.h>

#include <QString>

#include <functional>
#include <optional>

class PrinterBackend;

/** What a delivery slip request did. */
struct DeliverySlipOutcome
{
    int lines = 0; // sale lines on the slip
    bool printed = false; // the printer took it
    bool previewed = false; // shown in the preview window
    QString error; // the printer refused the job; empty otherwise
};

/**
 * "外卖送餐单": the slip the deliverer carries, printed at once (not queued) on the till's
 * account printer from template sc<width> (sc without one): every sale line of the bill on this
 * till (xsmx), its settled payments (fkd), its delivery row (sc) and the shop's texts (sjtw).
 * Nothing happens when the printer is not on this machine.
 */
class DeliverySlip
{
public:
    /** The slip's data sets frxDBmx, frxDBfkd, frxDBsc and frxDBtw. */
    static ReportData data(Database db, const QString &bill, const QString &machineNo);

    /** The slip laid out for the printer's width; nullopt when its template is missing. */
    static std::optional<PreparedReport> prepare(Database db, const QString &bill,
                                                 const QString &machineNo, const QString &printer,
                                                 const QString &programFolder,
                                                 QString *error = nullptr);

    /**
     * Prints the slip ("dy"), hands it to preview ("yl"; printed when that returns true) or
     * only prepares it (any other mode).
     */
    static DeliverySlipOutcome print(const QString &bill, const QString &machineNo,
                                     const QString &printer, const QString &mode,
                                     PrinterBackend &printers, const QString &programFolder,
                                     const std::function<bool(const PreparedReport &)> &preview);

    /** The printers the print service's slip goes to; nullptr: the till's own. For tests. */
    static void usePrinters(PrinterBackend *printers);
    static PrinterBackend *printers();
};
