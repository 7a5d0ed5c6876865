/*
 * Small quantity dialog, placed just below the touched point, that steps a bill line or a
 * fast-food line up or down by one per press. Each press reads the line key from FqryForNuMChange.
 * It then runs LineServices::plusOne or minusOne on FstrOddNumbersforNumChange, with the screen
 * kind taken from FboolIsTakeAway. On success the calling screen is refreshed, the query is put
 * back on the line, and the dialog stays open for more presses. A failed rule run, a question from
 * minusOne, or a refusal other than sentNoQuantity closes it with reject().
 */
#include "untDishesNumChange.h"

#include "tcfrm.h"
#include "wnAccountDetails.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TfrmDishesNumChange::TfrmDishesNumChange(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDishesNumChange"));
    sljia = touchButton("sljia", QStringLiteral("数量 ＋"), this);
    sljian = touchButton("sljian", QStringLiteral("数量 －"), this);
    suiButton1 = touchButton("suiButton1", QStringLiteral("返回"), this);
    auto *layout = new QHBoxLayout(this);
    for (QPushButton *b : {sljia, sljian, suiButton1}) {
        b->setMinimumWidth(96);
        layout->addWidget(b);
    }
    connect(sljia, &QPushButton::clicked, this, &TfrmDishesNumChange::sljiaClick);
    connect(sljian, &QPushButton::clicked, this, &TfrmDishesNumChange::sljianClick);
    connect(suiButton1, &QPushButton::clicked, this, &TfrmDishesNumChange::suiButton1Click);
}

void TfrmDishesNumChange::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmDishesNumChange::FormShow()
{
    // The caller sets the title to the dish. FormShow runs on every show, so the suffix is
    // appended only when it is not already there.
    if (!windowTitle().endsWith(QStringLiteral(" - 数量修改")))
        setWindowTitle(windowTitle() + QStringLiteral(" - 数量修改"));
    FboolRetreatFoodForfrmDNumChange = false;
    // Just below the touch, within the screen.
    const QScreen *screen = QGuiApplication::screenAt(FpointCursor);
    if (!screen)
        screen = this->screen();
    // The dialog starts 10 px below the point and is then clamped into the screen's available
    // area.
    QPoint at = FpointCursor + QPoint(0, 10);
    if (screen) {
        // Frame included; a window manager may tell it only later, so allow for a title bar.
        const QSize outer = frameGeometry().size().expandedTo(size() + QSize(0, 40));
        const QRect area = screen->availableGeometry();
        // The clamp keeps the whole frame on screen. With area left 0, right 1023 and an outer
        // width of 300, x ranges from 0 to 724, so a touch at x 900 places the dialog at 724. qMax
        // keeps the upper bound no lower than the lower one, so a dialog wider than the area is
        // pinned to the left edge.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - outer.width())));
        // Height is handled the same way: outer includes at least 40 px for a title bar, so the
        // bottom edge stays inside the area.
        at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - outer.height())));
    }
    move(at);
}

qint64 TfrmDishesNumChange::lineKey() const
{
    // A key of 0 stands for no line, and both step handlers then do nothing.
    if (!FqryForNuMChange || !FqryForNuMChange->isActive() || FqryForNuMChange->isEmpty())
        return 0;
    return FqryForNuMChange->value(QStringLiteral("zj")).toLongLong();
}

void TfrmDishesNumChange::refreshCaller(qint64 zj)
{
    // The fast-food screen reloads its own lines and totals. The bill screen reloads and reselects
    // the line by key.
    if (FboolIsTakeAway && FfrmTakeAwayForNumChange) {
        FfrmTakeAwayForNumChange->refreshQryXsmxOnetimesTakeAway();
        FfrmTakeAwayForNumChange->RefreshMoneyAndpaidInNewTakeAway();
    } else if (FfrmAccForNumChange) {
        FfrmAccForNumChange->refreshQryXsmxOnetimes();
        FfrmAccForNumChange->selectLine(zj);
    }
    // The query may be the caller's and may be moved by that refresh. Locating zj again keeps the
    // next press on the same line.
    if (FqryForNuMChange && FqryForNuMChange->isActive())
        FqryForNuMChange->locate(QStringLiteral("zj"), zj);
}

void TfrmDishesNumChange::sljiaClick()
{
    const qint64 zj = lineKey();
    if (!zj)
        return;
    LineServiceOutcome out;
    // If the rule run fails, the dialog closes without refreshing the caller.
    if (!RunRule([&] {
            out = LineServices::plusOne(Database::main(), FstrOddNumbersforNumChange.trimmed(), zj,
                                        FboolIsTakeAway ? LineScreen::FastFood : LineScreen::Bill);
        })) {
        reject();
        return;
    }
    if (!out.ok()) {
        ShowInfo(out.refusal);
        reject();
        return;
    }
    refreshCaller(zj);
}

void TfrmDishesNumChange::sljianClick()
{
    const qint64 zj = lineKey();
    if (!zj)
        return;
    LineServiceOutcome out;
    const bool ran = RunRule([&] {
        // GintSkyRetreat is read on each press, so the return right in force at that moment
        // applies.
        out = LineServices::minusOne(Database::main(), FstrOddNumbersforNumChange.trimmed(), zj,
                                     GintSkyRetreat != 0,
                                     FboolIsTakeAway ? LineScreen::FastFood : LineScreen::Bill);
    });
    if (!ran) {
        reject();
        return;
    }
    // The question is asked, and a yes hands the line to the bill screen's returnSentLine. With no
    // bill screen set, a yes has no effect. The dialog closes either way.
    if (!out.question.isEmpty()) {
        if (AskYesNo(out.question) && FfrmAccForNumChange)
            FfrmAccForNumChange->returnSentLine(zj);
        FboolRetreatFoodForfrmDNumChange = false;
        reject();
        return;
    }
    if (!out.ok()) {
        ShowInfo(out.refusal);
        // A sent line of the fast-food screen leaves the dialog open, as that screen has it.
        if (out.refusal != LineServiceText::sentNoQuantity)
            reject();
        return;
    }
    refreshCaller(zj);
}

void TfrmDishesNumChange::suiButton1Click()
{
    reject();
}

void ShowDishesNumChangeForTakeAway(TakeAwayScreen &screen, const QString &dish, const QPoint &at)
{
    // A fresh dialog lives on the stack for each use, so no per-use field carries over from an
    // earlier one.
    TfrmDishesNumChange dialog;
    dialog.FfrmTakeAwayForNumChange = &screen;
    dialog.FboolIsTakeAway = true;
    // The dialog reads and relocates the fast-food screen's own qkcmx. QPointer makes it see a
    // deleted query as null.
    dialog.FqryForNuMChange = screen.qkcmx;
    dialog.setWindowTitle(dish);
    dialog.FstrOddNumbersforNumChange
        = screen.txtkcdh ? screen.txtkcdh->text().trimmed() : QString();
    dialog.FpointCursor = at;
    ShowModal(&dialog);
}
