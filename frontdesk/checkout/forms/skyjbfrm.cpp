/*
 * Runs the cashier shift-handover dialog. Each time it is shown, it stamps the end time, reads the
 * shift start from the database and resets a hidden two-digit print counter. Printing the report
 * goes through the shared cfdyfom print form, which is set up through global report fields before
 * each run, and a counted run raises the counter. Confirming is allowed only with the counter
 * above zero; it then closes the shift in the database and sets GboolShiftHandedOver.
 */
#include "skyjbfrm.h"

#include <frontdesk/checkout/shifthandover.h>

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>
#include <common/untPublicConst.h>

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kNoPrinter = QStringLiteral("收款打印机不存在，交班报表没有打印！");

} // namespace

Tskyjbfom::Tskyjbfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("skyjbfom"));
    setWindowTitle(QStringLiteral("收款员交班"));
    QFont big = font();
    big.setPixelSize(22);
    setFont(big);

    labskybh = namedLabel("labskybh", QStringLiteral("001"));
    labskyxm = namedLabel("labskyxm", QStringLiteral("收款员"));
    labkssj = namedLabel("labkssj");
    labjssj = namedLabel("labjssj");
    labbb = namedLabel("labbb", QStringLiteral("00"));
    labbb->hide();
    ckyl = named(new QCheckBox(QStringLiteral("打印交班报表前预览")), "ckyl");
    ckyl->setMinimumHeight(touchHeight);
    bqd = touchButton("bqd", QStringLiteral("打印交班报表"));
    suiButton1 = touchButton("suiButton1", QStringLiteral("交班确认"));
    suiButton2 = touchButton("suiButton2", QStringLiteral("取消交班"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("当前收款员:")), 0, 0);
    auto *cashier = new QHBoxLayout;
    cashier->setSpacing(12);
    cashier->addWidget(labskybh);
    cashier->addWidget(labskyxm);
    cashier->addStretch();
    grid->addLayout(cashier, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("接班时间:")), 1, 0);
    grid->addWidget(labkssj, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("交班时间:")), 2, 0);
    grid->addWidget(labjssj, 2, 1);
    grid->addWidget(ckyl, 3, 0, 1, 2);
    grid->setVerticalSpacing(16);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {bqd, suiButton1, suiButton2}) {
        b->setMinimumWidth(160);
        buttons->addWidget(b);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(labbb);
    layout->addSpacing(16);
    layout->addLayout(buttons);

    connect(bqd, &QPushButton::clicked, this, &Tskyjbfom::bqdClick);
    connect(suiButton1, &QPushButton::clicked, this, &Tskyjbfom::suiButton1Click);
    connect(suiButton2, &QPushButton::clicked, this, &Tskyjbfom::suiButton2Click);
}

void Tskyjbfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs on every show, so reopening the dialog resets the counter, the preview box and
    // the end time; the end time is the moment of showing, not of confirming.
    FormShow();
}

void Tskyjbfom::FormShow()
{
    // Starting at "00" means "交班确认" is refused until a report is counted during this showing.
    labbb->setText(QStringLiteral("00"));
    labjssj->setText(QDateTime::currentDateTime().toString(TimeText::format));
    ckyl->setChecked(false);
    labskybh->setText(GstrCashierNo);
    labskyxm->setText(GstrCashierName);
    // Cleared first so the label stays empty if the start lookup inside RunRule does not set it.
    labkssj->clear();
    RunRule([&] {
        labkssj->setText(ShiftHandover::shiftStart(Database::main(), GstrCashierNo, GstrMachineNo));
    });
}

void Tskyjbfom::bqdClick()
{
    // cfdyfom is dereferenced below, so InstallPrintService is called when it is still null.
    if (!cfdyfom)
        InstallPrintService();
    GstrReportScope = QStringLiteral("jb");
    // The preview box picks the mode: "yl" when checked, "dy" otherwise.
    GstrPrintMode = ckyl->isChecked() ? QStringLiteral("yl") : QStringLiteral("dy");
    GstrReportStart = labkssj->text();
    GstrReportEnd = labjssj->text();
    cfdyfom->edkd = GstrGzzAccountWidth;
    // The report covers exactly the two label times; suiButton1Click closes the shift at the same
    // end time.
    cfdyfom->reportRequest = ShiftHandover::shiftReport(labkssj->text(), labjssj->text());
    // When RunRule reports failure, the counter stays as it was and no message is shown here.
    if (!RunRule([&] { cfdyfom->bkccwbbClick(); }))
        return;
    const ReportPrintOutcome &outcome = cfdyfom->lastReport();
    if (outcome.done()) {
        // Only a report that was printed, shown or had nothing to print counts.
        QString next;
        // Advances the two-character counter, e.g. "00" to "01"; suiButton1Click reads this text.
        NextNumberText(labbb->text(), 2, true, next);
        labbb->setText(next);
    } else if (outcome.outcome == ReportPrintOutcome::Outcome::NoPrinter) {
        ShowMessageBox(kNoPrinter, GstrMsgCaption);
    } else if (!outcome.message.isEmpty()) {
        ShowMessageBox(outcome.message, GstrMsgCaption);
    }
}

void Tskyjbfom::suiButton1Click()
{
    // A counter of zero means no report counted as done since the dialog was shown.
    if (labbb->text().toInt() == 0) {
        ShowMessageBox(QStringLiteral("请先打印交班报表!"), GstrMsgCaption);
        return;
    }
    if (!AskOkCancel(QStringLiteral("确认交班吗?"), GstrMsgCaption))
        return;
    const bool ran = RunRule([&] {
        // The shift closes at the end time shown on the form, not at the time of confirming.
        ShiftHandover::closeShift(Database::main(), GstrCashierNo, GstrMachineNo, labjssj->text());
    });
    if (!ran)
        return;
    // The flag and accept() follow only a close that RunRule reports as run; otherwise the dialog
    // stays open.
    GboolShiftHandedOver = true;
    accept();
}

void Tskyjbfom::suiButton2Click()
{
    reject();
}

void ShowShiftHandover()
{
    // A fresh dialog for each use, destroyed by the unique_ptr when this function returns.
    auto form = std::make_unique<Tskyjbfom>();
    fitToScreen(form.get(), QSize(640, 360));
    ShowModal(form.get());
}
