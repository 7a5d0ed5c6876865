#include "deliveryslip.h"

#include "printtaskqueue.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportpreview.h>
#include <platform/report/templatestore.h>

#include <QApplication>

#include <memory>

namespace {

PrinterBackend *g_printers = nullptr;

ReportDataSet rowsOf(Database db, const QString &sql, const QVariantList &values)
{
    Query q(db);
    q.setSql(sql, values);
    q.open();
    return ReportDataSet::fromQuery(q);
}

std::optional<ReportTemplate> slipTemplate(Database db, const QString &printer,
                                           const QString &programFolder, QString *error)
{
    const QString width = PrintTaskQueue(db).printerWidth(printer);
    TemplateStore templates(programFolder);
    return templates.load(QStringLiteral("sc") + width + QStringLiteral(".fr3"), error);
}

} // namespace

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
    data.bind(QStringLiteral("frxDBtw"), rowsOf(db, QStringLiteral("select * from sjtw"), {}));
    return data;
}

std::optional<PreparedReport> DeliverySlip::prepare(Database db, const QString &bill,
                                                    const QString &machineNo,
                                                    const QString &printer,
                                                    const QString &programFolder, QString *error)
{
    const std::optional<ReportTemplate> report
        = slipTemplate(db, printer, programFolder, error);
    if (!report)
        return std::nullopt;
    return ReportEngine::prepare(*report, data(db, bill, machineNo));
}

DeliverySlipOutcome DeliverySlip::print(const QString &bill, const QString &machineNo,
                                        const QString &printer, const QString &mode,
                                        PrinterBackend &printers, const QString &programFolder)
{
    DeliverySlipOutcome outcome;
    if (printer.trimmed().isEmpty() || !printers.isInstalled(printer))
        return outcome;
    Database db = Database::main();
    const std::optional<ReportTemplate> slip
        = slipTemplate(db, printer, programFolder, &outcome.error);
    if (!slip)
        return outcome;
    const ReportData filled = data(db, bill, machineNo);
    outcome.lines = filled.dataSet(QStringLiteral("frxDBmx"))->rowCount();
    const std::optional<PreparedReport> report = ReportEngine::prepare(*slip, filled);
    bool print = mode == QStringLiteral("dy");
    if (mode == QStringLiteral("yl")) {
        ReportPreviewDialog preview(*report, QApplication::activeWindow());
        preview.setWindowTitle(QStringLiteral("外卖送餐单"));
        outcome.previewed = true;
        print = ShowModal(&preview) == QDialog::Accepted;
    }
    if (!print)
        return outcome;
    const PrintResult done = printers.print(printer, *report, QStringLiteral("外卖送餐单 ") + bill);
    outcome.printed = done.ok;
    outcome.error = done.error;
    return outcome;
}

void DeliverySlip::usePrinters(PrinterBackend *printers)
{
    g_printers = printers;
}

PrinterBackend *DeliverySlip::printers()
{
    return g_printers;
}

void Tcfdyfom::bwmscdClick()
{
    std::unique_ptr<Printers> own;
    PrinterBackend *printers = DeliverySlip::printers();
    if (!printers) {
        own = std::make_unique<Printers>(GstrProgramDir);
        printers = own.get();
    }
    const DeliverySlipOutcome done = DeliverySlip::print(
        eddh.trimmed(), GstrMachineNo, GstrGzzAccountPrinter, GstrPrintMode, *printers,
        GstrProgramDir);
    m_lastOutcome = {};
    m_lastOutcome.lines = done.lines;
    if (!done.error.isEmpty())
        m_lastOutcome.refusal = done.error;
}
