/*
 * Builds the delivery slip's report data and sends it to a printer. The data step runs four
 * parameterised queries through rowsOf and binds each result as a named data set. The template
 * step asks the print queue for the printer's width and loads the matching template from the
 * program folder. prepare joins the two into a laid-out report. print first checks that the
 * printer is installed, then loads, fills and counts, and picks preview, print or nothing by mode.
 * A process-wide backend pointer can be set and read, so another caller can route the slip
 * elsewhere.
 */
#include "deliveryslip.h"

#include "printtaskqueue.h"

#include <platform/db/query.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/templatestore.h>

#include <memory>

namespace {

// Set by usePrinters and read by printers; it stays null until set, and a null value is how
// callers fall back to building their own backend.
PrinterBackend *g_printers = nullptr;

// Values bind by position to the statement's ? marks, so no bill text is spliced into the SQL; the
// query is opened here and its rows become the data set.
ReportDataSet rowsOf(Database db, const QString &sql, const QVariantList &values)
{
    Query q(db);
    q.setSql(sql, values);
    q.open();
    return ReportDataSet::fromQuery(q);
}

// The name is "sc", then the width string the queue gives for this printer, then ".fr3": a width
// of "58" loads sc58.fr3 and an empty width loads sc.fr3. A failed load yields nullopt, with the
// reason left in error.
std::optional<ReportTemplate> slipTemplate(Database db, const QString &printer,
                                           const QString &programFolder, QString *error)
{
    const QString width = PrintTaskQueue(db).printerWidth(printer);
    TemplateStore templates(programFolder);
    return templates.load(QStringLiteral("sc") + width + QStringLiteral(".fr3"), error);
}

} // namespace

// Each bill set is filtered by both bill and machine number, so the same bill number on another
// till never mixes in; rows come in zj order.
ReportData DeliverySlip::data(Database db, const QString &bill, const QString &machineNo)
{
    ReportData data;
    // Every line, not only those sent to the kitchen: with kitchen printing off no line is
    // marked sent, and the deliverer must still see what he carries.
    data.bind(QStringLiteral("frxDBmx"),
              rowsOf(db,
                     QStringLiteral("select * from xsmx where OddNumbers=? and MachineNo=? "
                                    "order by zj"),
                     {bill, machineNo}));
    // Only payment rows with Checkout=1 reach this set.
    data.bind(QStringLiteral("frxDBfkd"),
              rowsOf(db,
                     QStringLiteral("select * from fkd where OddNumbers=? and MachineNo=? "
                                    "and Checkout=1 order by zj"),
                     {bill, machineNo}));
    data.bind(QStringLiteral("frxDBsc"),
              rowsOf(db,
                     QStringLiteral("select * from sc where OddNumbers=? and MachineNo=? "
                                    "order by zj"),
                     {bill, machineNo}));
    // This set takes every row of its table, with no bill filter.
    data.bind(QStringLiteral("frxDBtw"), rowsOf(db, QStringLiteral("select * from sjtw"), {}));
    return data;
}

std::optional<PreparedReport> DeliverySlip::prepare(Database db, const QString &bill,
                                                    const QString &machineNo,
                                                    const QString &printer,
                                                    const QString &programFolder, QString *error)
{
    // The template is loaded before the data, so a missing template costs no database reads.
    const std::optional<ReportTemplate> report = slipTemplate(db, printer, programFolder, error);
    if (!report)
        return std::nullopt;
    return ReportEngine::prepare(*report, data(db, bill, machineNo));
}

DeliverySlipOutcome DeliverySlip::print(const QString &bill, const QString &machineNo,
                                        const QString &printer, const QString &mode,
                                        PrinterBackend &printers, const QString &programFolder,
                                        const std::function<bool(const PreparedReport &)> &preview)
{
    DeliverySlipOutcome outcome;
    // A blank or whitespace-only name, or a printer not installed here, returns the default
    // outcome: zero lines, nothing printed and no error.
    if (printer.trimmed().isEmpty() || !printers.isInstalled(printer))
        return outcome;
    Database db = Database::main();
    const std::optional<ReportTemplate> slip
        = slipTemplate(db, printer, programFolder, &outcome.error);
    if (!slip)
        return outcome;
    const ReportData filled = data(db, bill, machineNo);
    // The count comes from the bound sale-line set before layout, so it is reported even when
    // nothing prints.
    outcome.lines = filled.dataSet(QStringLiteral("frxDBmx"))->rowCount();
    const std::optional<PreparedReport> report = ReportEngine::prepare(*slip, filled);
    bool print = mode == QStringLiteral("dy");
    // With "yl" and an empty preview function, previewed is set but print stays false, so the slip
    // is only prepared.
    if (mode == QStringLiteral("yl")) {
        outcome.previewed = true;
        print = preview && preview(*report);
    }
    if (!print)
        return outcome;
    // The backend's ok flag and error text overwrite the outcome's, including any error left by
    // the template step.
    const PrintResult done = printers.print(printer, *report, QStringLiteral("外卖送餐单 ") + bill);
    outcome.printed = done.ok;
    outcome.error = done.error;
    return outcome;
}

// Only stores the pointer; nothing here owns or deletes the backend.
void DeliverySlip::usePrinters(PrinterBackend *printers)
{
    g_printers = printers;
}

PrinterBackend *DeliverySlip::printers()
{
    return g_printers;
}
