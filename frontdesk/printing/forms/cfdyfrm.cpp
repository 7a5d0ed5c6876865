/*
 * The print service that selling screens drive by button name. InstallPrintService creates one
 * Tcfdyfom under the application and registers a callback. The callback copies a request's edzh
 * (when given), edkd and eddh into that object and calls click, which finds a handler method by
 * name. Most handlers pass these fields to the kitchen ticket, bill slip, card slip or delivery
 * slip code and keep the result in m_lastOutcome. The four sales report buttons go through
 * clickDirectPrint and printReport, which record m_lastReport instead. Printer backends, preview
 * and the installed-printer check can be swapped through setters; without them, the till's
 * installed printers and modal preview dialogs are used.
 */
#include "cfdyfrm.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/cardslips.h>
#include <frontdesk/printing/deliveryslip.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/printing/printtaskqueue.h>

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/mainforms.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/printing/printers.h>
#include <platform/report/reportengine.h>
#include <platform/report/reportpreview.h>
#include <platform/report/reportrenderers.h>
#include <platform/report/templatestore.h>

#include <QApplication>
#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <optional>

// Created by InstallPrintService; null until then.
Tcfdyfom *cfdyfom = nullptr;

namespace {

// The one-line pre-bill's condition comes as SQL text; only " and xsmx.zj=<key>" is taken,
// as a key, so no text of a requester ever reaches a task's SQL.
std::optional<std::optional<qint64>> lineKeyOf(const QString &filter)
{
    // The result has three cases: a blank filter gives an empty inner key, a rejected one gives an
    // empty outer value, and a match gives the key. For example " and xsmx.zj='42'" and " AND
    // zj=42" both give 42, while "and zj=42 or 1=1" is rejected. At most 18 digits fit in qint64.
    if (filter.trimmed().isEmpty())
        return std::optional<qint64>();
    static const QRegularExpression form(
        QStringLiteral("^\\s*and\\s+(?:xsmx\\.)?zj\\s*=\\s*'?(\\d{1,18})'?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(filter);
    if (!m.hasMatch())
        return std::nullopt;
    return std::optional<qint64>(m.captured(1).toLongLong());
}

using Outcome = ReportPrintOutcome::Outcome;

ReportPrintOutcome reportOutcome(Outcome o, const QString &message = QString())
{
    ReportPrintOutcome r;
    r.outcome = o;
    r.message = message;
    return r;
}

// Printers is built for one program folder, so it is rebuilt when GstrProgramDir changes and is
// otherwise reused across calls.
PrinterBackend &tillPrinters()
{
    static std::unique_ptr<Printers> printers;
    static QString folder;
    if (!printers || folder != GstrProgramDir) {
        folder = GstrProgramDir;
        printers = std::make_unique<Printers>(folder);
    }
    return *printers;
}

// True only when the dialog is accepted.
bool previewDialog(const PreparedReport &report)
{
    ReportPreviewDialog dialog(report);
    return ShowModal(&dialog) == QDialog::Accepted;
}

using Build = SalesReport (*)(Database, const SalesReportRequest &);

// The preview returns nothing, so it cannot stop the print. A StorageError becomes a refusal in
// the outcome.
void cardSlip(Tcfdyfom &form, CardSlips::Kind kind, PrintOutcome &outcome, PrinterBackend *printers)
{
    // The slips print whatever the print mode; "yl" shows them first.
    std::function<void(const PreparedReport &)> preview;
    if (GstrPrintMode == QStringLiteral("yl")) {
        preview = [](const PreparedReport &report) {
            ReportPreviewDialog dialog(report);
            ShowModal(&dialog);
        };
    }
    try {
        if (printers) {
            outcome = CardSlips::print(kind, form.edzj, GstrGzzAccountPrinter, *printers,
                                       GstrProgramDir, preview);
        } else {
            // Without an injected backend, a Printers for the program folder is built for this
            // call only.
            Printers installed(GstrProgramDir);
            outcome = CardSlips::print(kind, form.edzj, GstrGzzAccountPrinter, installed,
                                       GstrProgramDir, preview);
        }
    } catch (const StorageError &e) {
        outcome = PrintOutcome::refuse(e.message());
    }
}

} // namespace

Tcfdyfom::Tcfdyfom(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("cfdyfom"));
}

void Tcfdyfom::setPrinterCheck(std::function<bool(const QString &)> check)
{
    m_printerInstalled = std::move(check);
}

void Tcfdyfom::bcfClick()
{
    KitchenSend send;
    send.bill = eddh.trimmed();
    send.mode = GintXtcsKitchenMode;
    // The tag belongs to the one request it was set for; a tag left over must never keep a
    // later send from marking its lines.
    send.marksLines = GstrPrintCaller != QStringLiteral("kc");
    GstrPrintCaller.clear();
    m_lastOutcome = KitchenTickets::send(send);
}

void Tcfdyfom::bccClick()
{
    m_lastOutcome = KitchenTickets::rush(eddh.trimmed());
}

void Tcfdyfom::bdpccClick()
{
    m_lastOutcome = KitchenTickets::rushDish(eddh.trimmed(), edch);
}

void Tcfdyfom::bjqClick()
{
    m_lastOutcome = KitchenTickets::holdRelease(eddh.trimmed());
    // Runs after the release so the caller's list shows the released lines.
    refreshCallerQuery();
}

void Tcfdyfom::bdpjqClick()
{
    m_lastOutcome = KitchenTickets::holdReleaseDish(eddh.trimmed(), edch);
    refreshCallerQuery();
}

void Tcfdyfom::refreshCallerQuery()
{
    // Untouched when nothing was released; a query whose form has gone is a null pointer.
    if (m_lastOutcome.lines > 0 && QryXsmxOfcfdyfom && QryXsmxOfcfdyfom->isActive())
        QryXsmxOfcfdyfom->refresh();
}

void Tcfdyfom::bdcClick()
{
    m_lastOutcome = BillSlips::checkOffList(eddh.trimmed(), edzh);
}

void Tcfdyfom::bdcfbClick()
{
    m_lastOutcome = BillSlips::checkOffBatch(eddh.trimmed(), edzh, eddcdfb);
}

void Tcfdyfom::bzdClick()
{
    const std::optional<std::optional<qint64>> key = lineKeyOf(GstrPrintLineFilter);
    // The filter is cleared before it is checked, so a rejected filter is not picked up by the
    // next pre-bill.
    GstrPrintLineFilter.clear();
    if (!key) {
        m_lastOutcome = PrintOutcome::refuse(QStringLiteral("line filter is not one line key"));
        return;
    }
    m_lastOutcome = BillSlips::preBill(eddh.trimmed(), edzh, *key, GintXtcsAccurate,
                                       GintXtcsCalculationMethod);
}

void Tcfdyfom::bfkdClick()
{
    m_lastOutcome = BillSlips::paymentSlip(eddh.trimmed(), edzh, GintJzdgs, GintXtcsReceiptNumber);
}

void Tcfdyfom::bfcfkdClick()
{
    m_lastOutcome = BillSlips::splitPaymentSlip(eddh.trimmed(), edzh, edfcjzbz.trimmed());
}

void Tcfdyfom::bkcjzdClick()
{
    // An injected check wins; otherwise each check builds a Printers for the program folder.
    std::function<bool(const QString &)> check = m_printerInstalled;
    if (!check) {
        check = [](const QString &printer) {
            Printers printers(GstrProgramDir);
            return printers.isInstalled(printer);
        };
    }
    m_lastOutcome = BillSlips::fastFoodSlip(eddh.trimmed(), GstrGzzAccountPrinter, check);
}

void Tcfdyfom::bdpztdClick()
{
    bool ok = false;
    // " 17 " parses to 17; an empty or non-numeric text refuses without calling the slip code.
    const qint64 key = edzj.trimmed().toLongLong(&ok);
    m_lastOutcome = ok ? BillSlips::deskMoveSlip(true, key, edzh, eddh)
                       : PrintOutcome::refuse(QStringLiteral("log key is not a number"));
}

void Tcfdyfom::bhtbtdClick()
{
    bool ok = false;
    const qint64 key = edzj.trimmed().toLongLong(&ok);
    m_lastOutcome = ok ? BillSlips::deskMoveSlip(false, key, edzh, eddh)
                       : PrintOutcome::refuse(QStringLiteral("log key is not a number"));
}

// The table is built once and matched by exact, case-sensitive name; an unknown name returns false
// and runs nothing.
bool Tcfdyfom::click(const QString &button)
{
    using Handler = void (Tcfdyfom::*)();
    static const QHash<QString, Handler> handlers = {
        {QStringLiteral("bcf"), &Tcfdyfom::bcfClick},
        {QStringLiteral("bcc"), &Tcfdyfom::bccClick},
        {QStringLiteral("bdpcc"), &Tcfdyfom::bdpccClick},
        {QStringLiteral("bjq"), &Tcfdyfom::bjqClick},
        {QStringLiteral("bdpjq"), &Tcfdyfom::bdpjqClick},
        {QStringLiteral("bdc"), &Tcfdyfom::bdcClick},
        {QStringLiteral("bdcfb"), &Tcfdyfom::bdcfbClick},
        {QStringLiteral("bzd"), &Tcfdyfom::bzdClick},
        {QStringLiteral("bfkd"), &Tcfdyfom::bfkdClick},
        {QStringLiteral("bfcfkd"), &Tcfdyfom::bfcfkdClick},
        {QStringLiteral("bkcjzd"), &Tcfdyfom::bkcjzdClick},
        {QStringLiteral("bwmscd"), &Tcfdyfom::bwmscdClick},
        {QStringLiteral("bdpztd"), &Tcfdyfom::bdpztdClick},
        {QStringLiteral("bhtbtd"), &Tcfdyfom::bhtbtdClick},
        {QStringLiteral("bbk"), &Tcfdyfom::bbkClick},
        {QStringLiteral("btk"), &Tcfdyfom::btkClick},
        {QStringLiteral("bcz"), &Tcfdyfom::bczClick},
        {QStringLiteral("bkccwbb"), &Tcfdyfom::bkccwbbClick},
        {QStringLiteral("bkcdpbb"), &Tcfdyfom::bkcdpbbClick},
        {QStringLiteral("bkcflbb"), &Tcfdyfom::bkcflbbClick},
        {QStringLiteral("bzzflbb"), &Tcfdyfom::bzzflbbClick},
    };
    const Handler handler = handlers.value(button);
    if (!handler)
        return false;
    (this->*handler)();
    return true;
}

void InstallPrintService()
{
    // Repeated calls keep the same object but register the callback again.
    if (!cfdyfom)
        cfdyfom = new Tcfdyfom(QCoreApplication::instance());
    mainWindowForms().printService = [](const PrintServiceRequest &request) {
        // edzh is overwritten only when the request carries one, so an earlier value otherwise
        // stays; edkd and eddh are always overwritten.
        if (request.edzh)
            cfdyfom->edzh = *request.edzh;
        cfdyfom->edkd = request.edkd;
        cfdyfom->eddh = request.eddh;
        cfdyfom->click(request.button);
    };
}

// Member-card slips.

void Tcfdyfom::setCardSlipPrinters(PrinterBackend *printers)
{
    // Only stores the pointer; a null pointer makes each card slip build its own backend.
    m_cardSlipPrinters = printers;
}

void Tcfdyfom::bbkClick()
{
    cardSlip(*this, CardSlips::Kind::Issue, m_lastOutcome, m_cardSlipPrinters);
}

void Tcfdyfom::btkClick()
{
    cardSlip(*this, CardSlips::Kind::Refund, m_lastOutcome, m_cardSlipPrinters);
}

void Tcfdyfom::bczClick()
{
    cardSlip(*this, CardSlips::Kind::Recharge, m_lastOutcome, m_cardSlipPrinters);
}

// Direct prints on the account printer: the sales reports, the delivery slip.

void Tcfdyfom::setReportPrinters(PrinterBackend *printers)
{
    m_reportPrinters = printers;
}

void Tcfdyfom::setReportPreview(std::function<bool(const PreparedReport &)> preview)
{
    m_reportPreview = std::move(preview);
}

// Returns false for any other button. A bad time range still returns true, because the button was
// handled and its refusal is recorded.
bool Tcfdyfom::clickDirectPrint(const QString &button)
{
    static const QHash<QString, Build> reports = {
        {QStringLiteral("bkccwbb"), &SalesReports::finance},
        {QStringLiteral("bkcdpbb"), &SalesReports::dishes},
        {QStringLiteral("bkcflbb"), &SalesReports::categories},
        {QStringLiteral("bzzflbb"), &SalesReports::deskClasses},
    };
    const Build build = reports.value(button);
    if (!build)
        return false;
    // The time check runs before the build, so a bad range never queries the database.
    const QString error = SalesReports::timeError(reportRequest);
    if (!error.isEmpty()) {
        m_lastReport = reportOutcome(Outcome::Refused, error);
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
        m_lastReport = reportOutcome(Outcome::NoData);
        return;
    }
    if (!report.refusal.isEmpty()) {
        m_lastReport = reportOutcome(Outcome::Refused, report.refusal);
        return;
    }
    // The injected backend wins; otherwise the cached till backend is used.
    PrinterBackend &printers = m_reportPrinters ? *m_reportPrinters : tillPrinters();
    const QString printer = GstrGzzAccountPrinter;
    if (printer.trimmed().isEmpty() || !printers.isInstalled(printer)) {
        m_lastReport = reportOutcome(Outcome::NoPrinter);
        return;
    }
    // The template name is the report's templateName, then the printer width, then ".fr3".
    const QString width = PrintTaskQueue(Database::main()).printerWidth(printer);
    QString why;
    TemplateStore store(GstrProgramDir);
    const std::optional<ReportTemplate> layout
        = store.load(report.templateName + width + QStringLiteral(".fr3"), &why);
    if (!layout) {
        m_lastReport = reportOutcome(Outcome::Failed, why);
        return;
    }
    PreparedReport prepared;
    try {
        prepared = ReportEngine::prepare(*layout, report.data);
    } catch (const MoneyRangeError &) {
        // A template's own sum of the rows.
        m_lastReport = reportOutcome(Outcome::Refused, SalesReports::pastRange);
        return;
    }
    // The text is rendered before the mode is checked, so the previewed, prepared and printed
    // outcomes all carry it.
    const QString text = ReportRender::toText(prepared);
    bool print = GstrPrintMode == QLatin1String("dy");
    if (GstrPrintMode == QLatin1String("yl")) {
        // For example, "yl" with a preview that returns false records Previewed. Any mode other
        // than "dy" or "yl" records Prepared.
        print = m_reportPreview ? m_reportPreview(prepared) : previewDialog(prepared);
        if (!print) {
            m_lastReport = reportOutcome(Outcome::Previewed);
            m_lastReport.text = text;
            return;
        }
    }
    if (!print) {
        m_lastReport = reportOutcome(Outcome::Prepared);
        m_lastReport.text = text;
        return;
    }
    // The print job is titled with the template name.
    const PrintResult result = printers.print(printer, prepared, report.templateName);
    m_lastReport = result.ok ? reportOutcome(Outcome::Printed)
                             : reportOutcome(Outcome::Failed, result.error);
    m_lastReport.text = text;
}

void Tcfdyfom::bwmscdClick()
{
    // own keeps the fallback backend alive until print returns.
    std::unique_ptr<Printers> own;
    PrinterBackend *printers = DeliverySlip::printers();
    if (!printers) {
        own = std::make_unique<Printers>(GstrProgramDir);
        printers = own.get();
    }
    const auto preview = [](const PreparedReport &report) {
        ReportPreviewDialog dialog(report, QApplication::activeWindow());
        dialog.setWindowTitle(QStringLiteral("外卖送餐单"));
        return ShowModal(&dialog) == QDialog::Accepted;
    };
    const DeliverySlipOutcome done
        = DeliverySlip::print(eddh.trimmed(), GstrMachineNo, GstrGzzAccountPrinter, GstrPrintMode,
                              *printers, GstrProgramDir, preview);
    // The outcome is reset so that fields from an earlier button do not linger. Only the line
    // count and an error are copied; the printed and previewed flags are not kept.
    m_lastOutcome = {};
    m_lastOutcome.lines = done.lines;
    if (!done.error.isEmpty())
        m_lastOutcome.refusal = done.error;
}
