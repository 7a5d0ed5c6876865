// The print service's direct prints: the sales reports, printed at once on the account printer.
#include <frontdesk/printing/forms/cfdyfrm.h>

#include "printtaskqueue.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportpreview.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <QHash>

#include <memory>

namespace {

using Outcome = ReportPrintOutcome::Outcome;

ReportPrintOutcome outcome(Outcome o, const QString &message = QString())
{
    ReportPrintOutcome r;
    r.outcome = o;
    r.message = message;
    return r;
}

PrinterBackend &tillPrinters()
{
    // The backend is rebuilt whenever GstrProgramDir differs from the folder it was built for.
    static std::unique_ptr<Printers> printers;
    static QString folder;
    if (!printers || folder != GstrProgramDir) {
        folder = GstrProgramDir;
        printers = std::make_unique<Printers>(folder);
    }
    return *printers;
}

bool previewDialog(const PreparedReport &report)
{
    ReportPreviewDialog dialog(report);
    return ShowModal(&dialog) == QDialog::Accepted;
}

using Build = SalesReport (*)(Database, const SalesReportRequest &);

} // namespace

void Tcfdyfom::setReportPrinters(PrinterBackend *printers)
{
    m_reportPrinters = printers;
}

void Tcfdyfom::setReportPreview(std::function<bool(const PreparedReport &)> preview)
{
    m_reportPreview = std::move(preview);
}

bool Tcfdyfom::clickDirectPrint(const QString &button)
{
    // Maps a button name to its report builder; an unknown name returns false, so the caller can
    // handle the button another way.
    static const QHash<QString, Build> reports = {
        {QStringLiteral("bkccwbb"), &SalesReports::finance},
        {QStringLiteral("bkcdpbb"), &SalesReports::dishes},
        {QStringLiteral("bkcflbb"), &SalesReports::categories},
        {QStringLiteral("bzzflbb"), &SalesReports::deskClasses},
    };
    const Build build = reports.value(button);
    if (!build)
        return false;
    // A bad time range is recorded as Refused, and true is still returned because the button was
    // handled.
    const QString error = SalesReports::timeError(reportRequest);
    if (!error.isEmpty()) {
        m_lastReport = outcome(Outcome::Refused, error);
        return true;
    }
    printReport(build(Database::main(), reportRequest));
    return true;
}

void Tcfdyfom::bkccwbbClick()
{
    clickDirectPrint(QStringLiteral("bkccwbb"));
}

void Tcfdyfom::bkcdpbbClick()
{
    clickDirectPrint(QStringLiteral("bkcdpbb"));
}

void Tcfdyfom::bkcflbbClick()
{
    clickDirectPrint(QStringLiteral("bkcflbb"));
}

void Tcfdyfom::bzzflbbClick()
{
    clickDirectPrint(QStringLiteral("bzzflbb"));
}

void Tcfdyfom::printReport(const SalesReport &report)
{
    if (report.noData) {
        ShowMessageBox(QStringLiteral("没有营业数据！"), GstrMsgCaption);
        m_lastReport = outcome(Outcome::NoData);
        return;
    }
    // A backend set through setReportPrinters takes precedence over the till's own printers.
    PrinterBackend &printers = m_reportPrinters ? *m_reportPrinters : tillPrinters();
    const QString printer = GstrGzzAccountPrinter;
    if (printer.trimmed().isEmpty() || !printers.isInstalled(printer)) {
        m_lastReport = outcome(Outcome::NoPrinter);
        return;
    }
    // The width is empty when the printer has no dyj row: template "x" then loads "x.fr3" instead
    // of, say, "x80.fr3".
    const QString width = PrintTaskQueue(Database::main()).printerWidth(printer);
    QString why;
    TemplateStore store(GstrProgramDir);
    const std::optional<ReportTemplate> layout
        = store.load(report.templateName + width + QStringLiteral(".fr3"), &why);
    if (!layout) {
        m_lastReport = outcome(Outcome::Failed, why);
        return;
    }
    const PreparedReport prepared = ReportEngine::prepare(*layout, report.data);
    const QString text = ReportRender::toText(prepared);
    // Mode "dy" prints at once; "yl" prints only when the preview is accepted; any other mode only
    // prepares the text.
    bool print = GstrPrintMode == QLatin1String("dy");
    if (GstrPrintMode == QLatin1String("yl")) {
        print = m_reportPreview ? m_reportPreview(prepared) : previewDialog(prepared);
        if (!print) {
            m_lastReport = outcome(Outcome::Previewed);
            m_lastReport.text = text;
            return;
        }
    }
    if (!print) {
        m_lastReport = outcome(Outcome::Prepared);
        m_lastReport.text = text;
        return;
    }
    const PrintResult result = printers.print(printer, prepared, report.templateName);
    // The rendered text is kept with every outcome once the report was prepared.
    m_lastReport = result.ok ? outcome(Outcome::Printed) : outcome(Outcome::Failed, result.error);
    m_lastReport.text = text;
}
