/*
 * Builds the sales report dialog: start and end dates each with an hh:mm time, a category filter
 * and a desk-class filter, a number keypad and four report buttons. Every showing resets the
 * inputs through showEvent and FormShow. A report button calls runReport, which checks the
 * cashier's report right and turns the inputs into a SalesReportRequest. runReport then checks the
 * period, copies the request into globals and into the print service cfdyfom, and presses the
 * named button there. A failed or refused print that carries a message is shown. ShowSalesReport
 * makes a dialog per call, while ShowSalesReportOfTakeAway keeps one in kcbbfom.
 */
#include "kcbbfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/printing/salesreports.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// Null until ShowSalesReportOfTakeAway creates it; that instance is reused afterwards.
Tkcbbfom *kcbbfom = nullptr;

namespace {

// Index 0 of each combo; request() filters only on later indexes.
const QString kAllClasses = QStringLiteral("全部分类");
const QString kAllDesks = QStringLiteral("全部桌帐");

} // namespace

Tkcbbfom::Tkcbbfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("kcbbfom"));
    setWindowTitle(QStringLiteral("销售报表"));
    // A 22-pixel font set on the dialog, which its child widgets inherit unless they set their
    // own.
    QFont big = font();
    big.setPixelSize(22);
    setFont(big);

    auto dateEdit = [](const char *name) {
        auto *edit = named(new QDateEdit, name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        sizeForTouch(edit);
        edit->setMinimumHeight(touchHeight);
        return edit;
    };
    auto timeEdit = [](const char *name) {
        auto *edit = named(new QLineEdit, name);
        // Mask "90:00": the first hour digit is optional, the other three are required, and blanks
        // show as spaces.
        edit->setInputMask(QStringLiteral("90:00; "));
        edit->setMinimumHeight(touchHeight);
        return edit;
    };
    auto combo = [](const char *name) {
        auto *box = named(new QComboBox, name);
        box->setMinimumHeight(touchHeight);
        return box;
    };
    dtpks = dateEdit("dtpks");
    dtpjs = dateEdit("dtpjs");
    edkssj = timeEdit("edkssj");
    edjssj = timeEdit("edjssj");
    cbdl = combo("cbdl");
    cbzzfl = combo("cbzzfl");
    keypad = named(new NumberKeypad, "panlsz");
    bcwbb = touchButton("bcwbb", QStringLiteral("财务报表"));
    bdpbb = touchButton("bdpbb", QStringLiteral("单品报表"));
    bflbb = touchButton("bflbb", QStringLiteral("分类报表"));
    bzzflbb = touchButton("bzzflbb", QStringLiteral("桌帐分类报表"));
    bfh = touchButton("bfh", QStringLiteral("返回"));

    auto *period = new QGridLayout;
    period->addWidget(new QLabel(QStringLiteral("报表起止日期")), 0, 0, 1, 3);
    period->addWidget(new QLabel(QStringLiteral("开始:")), 1, 0);
    period->addWidget(dtpks, 1, 1);
    period->addWidget(edkssj, 1, 2);
    period->addWidget(new QLabel(QStringLiteral("结束:")), 2, 0);
    period->addWidget(dtpjs, 2, 1);
    period->addWidget(edjssj, 2, 2);
    period->addWidget(new QLabel(QStringLiteral("分类:")), 3, 0);
    period->addWidget(cbdl, 3, 1, 1, 2);
    period->addWidget(new QLabel(QStringLiteral("桌帐:")), 4, 0);
    period->addWidget(cbzzfl, 4, 1, 1, 2);
    auto *top = new QHBoxLayout;
    top->addLayout(period, 3);
    top->addWidget(keypad, 2);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {bcwbb, bdpbb, bflbb, bzzflbb, bfh})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    connect(bcwbb, &QPushButton::clicked, this, &Tkcbbfom::bcwbbClick);
    connect(bdpbb, &QPushButton::clicked, this, &Tkcbbfom::bdpbbClick);
    connect(bflbb, &QPushButton::clicked, this, &Tkcbbfom::bflbbClick);
    connect(bzzflbb, &QPushButton::clicked, this, &Tkcbbfom::bzzflbbClick);
    connect(bfh, &QPushButton::clicked, this, &QDialog::reject);
}

void Tkcbbfom::showEvent(QShowEvent *event)
{
    // FormShow runs on every showing, so a reused dialog loses the last inputs.
    QDialog::showEvent(event);
    FormShow();
}

void Tkcbbfom::FormShow()
{
    // Defaults to the whole of today, 00:00 to 23:59.
    dtpks->setDate(QDate::currentDate());
    dtpjs->setDate(QDate::currentDate());
    edkssj->setText(QStringLiteral("00:00"));
    edjssj->setText(QStringLiteral("23:59"));
    GstrPrintMode = QStringLiteral("dy");
    // Cleared before refilling, so each showing lists every class once with the "all" entry first.
    cbdl->clear();
    cbzzfl->clear();
    cbdl->addItem(kAllClasses);
    cbzzfl->addItem(kAllDesks);
    RunRule([&] {
        cbdl->addItems(SalesReports::largeClassNames(Database::main()));
        cbzzfl->addItems(SalesReports::deskClassNames(Database::main()));
    });
    edkssj->setFocus();
}

SalesReportRequest Tkcbbfom::request() const
{
    SalesReportRequest r;
    r.scope = ReportScope::Current;
    // With times 08:30 and 17:45, the start ends in " 08:30:00" and the end in " 17:45:59", so the
    // end's whole minute counts.
    r.start = dtpks->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
        + edkssj->text() + QStringLiteral(":00");
    r.end = dtpjs->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + edjssj->text()
        + QStringLiteral(":59");
    r.cashierNo = GstrCashierNo;
    r.cashierName = GstrCashierName;
    r.machineNo = GstrMachineNo;
    // Index 0 is the "all" entry, which leaves the field unset.
    if (cbdl->currentIndex() > 0)
        r.largeClass = cbdl->currentText();
    if (cbzzfl->currentIndex() > 0) {
        r.deskClass = cbzzfl->currentText();
        // The one desk class serves both as the filter and as the caption the report carries.
        r.deskClassCaption = cbzzfl->currentText();
    }
    r.accurate = GintXtcsAccurate;
    r.method = GintXtcsCalculationMethod;
    return r;
}

void Tkcbbfom::runReport(const QString &button, bool checksPeriod)
{
    // Zero means no report right; any other value passes.
    if (GintSkyReport == 0) {
        ShowMessageBox(QStringLiteral("当前收款员没有读取报表权限!"), GstrMsgCaption);
        return;
    }
    const SalesReportRequest r = request();
    // The financial and desk-class reports pass true and get periodError; the single-dish and
    // category reports get timeError.
    const QString error = checksPeriod ? SalesReports::periodError(r) : SalesReports::timeError(r);
    if (!error.isEmpty()) {
        ShowMessageBox(error, GstrMsgCaption);
        return;
    }
    // The print service is installed on first use.
    if (!cfdyfom)
        InstallPrintService();
    // The request goes into these globals and into cfdyfom before its button is pressed.
    GstrReportScope = QStringLiteral("dq");
    GstrReportStart = r.start;
    GstrReportEnd = r.end;
    GstrReportDeskClass = r.deskClassCaption;
    GstrZzflReportClass = r.deskClassCaption;
    cfdyfom->edkd = GstrGzzAccountWidth;
    cfdyfom->reportRequest = r;
    // button is a button name of the print service; false from RunRule ends here without showing
    // an outcome.
    if (!RunRule([&] { cfdyfom->click(button); }))
        return;
    const ReportPrintOutcome &outcome = cfdyfom->lastReport();
    // Only a failed or refused print with a message is shown; other outcomes pass silently.
    if ((outcome.outcome == ReportPrintOutcome::Outcome::Failed
         || outcome.outcome == ReportPrintOutcome::Outcome::Refused)
        && !outcome.message.isEmpty())
        ShowMessageBox(outcome.message, GstrMsgCaption);
}

void Tkcbbfom::bcwbbClick()
{
    runReport(QStringLiteral("bkccwbb"), true);
}

void Tkcbbfom::bdpbbClick()
{
    runReport(QStringLiteral("bkcdpbb"), false);
}

void Tkcbbfom::bflbbClick()
{
    runReport(QStringLiteral("bkcflbb"), false);
}

void Tkcbbfom::bzzflbbClick()
{
    runReport(QStringLiteral("bzzflbb"), true);
}

void ShowSalesReport()
{
    // A fresh dialog per call, destroyed when this returns after the modal closes.
    auto form = std::make_unique<Tkcbbfom>();
    fitToScreen(form.get(), QSize(900, 520));
    ShowModal(form.get());
}

void ShowSalesReportOfTakeAway()
{
    // Created on the first call and then kept, so later calls show the same dialog, reset again by
    // FormShow.
    if (!kcbbfom) {
        kcbbfom = new Tkcbbfom;
        fitToScreen(kcbbfom, QSize(900, 520));
    }
    ShowModal(kcbbfom);
}
