#include "cfdyfrm.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>

#include <frontdesk/main/mainforms.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/printing/printers.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <optional>

Tcfdyfom *cfdyfom = nullptr;

namespace {

// The one-line pre-bill's condition comes as SQL text; only " and xsmx.zj=<key>" is taken,
// as a key, so no text of a requester ever reaches a task's SQL.
std::optional<std::optional<qint64>> lineKeyOf(const QString &filter)
{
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
    };
    const Handler handler = handlers.value(button);
    if (!handler)
        return clickDirectPrint(button);
    (this->*handler)();
    return true;
}

void InstallPrintService()
{
    if (!cfdyfom)
        cfdyfom = new Tcfdyfom(QCoreApplication::instance());
    mainWindowForms().printService = [](const PrintServiceRequest &request) {
        if (request.edzh)
            cfdyfom->edzh = *request.edzh;
        cfdyfom->edkd = request.edkd;
        cfdyfom->eddh = request.eddh;
        cfdyfom->click(request.button);
    };
}
