/*
 * Runs the fast-food selling screen for one bill at a time. Each show resets the shared globals,
 * lays out the class, dish and set-meal panels for the screen size, and moves to the bill
 * FastFoodBills picks for this till. Adds go through FastFoodOrdering and line commands through
 * FastFoodLines, each run inside RunRule; when RunRule reports a failure, reloadAfterFailure
 * rereads the lines and totals. The line query qkcmx and the grid d must stand on the same row,
 * which goToLine keeps in step. m_bill holds the bill in hand, and m_totals caches the shown
 * totals so an add can reread only the lines it wrote.
 */
#include "WnTakeAway.h"

#include "ddtxfrm.h"
#include "onlineorderforms.h"

#include <frontdesk/fastfood/fastfoodbills.h>
#include <frontdesk/fastfood/fastfoodlines.h>
#include <frontdesk/fastfood/fastfoodordering.h>

#include <frontdesk/checkout/forms/kcbbfrm.h>
#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/checkout/forms/kczkyhfrm.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/letterkeypads.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/cashdrawer.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/onlineorderreminder.h>
#include <frontdesk/printing/customersale.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/tilegrid.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/rulecall.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>

TfrmTakeAway *frmTakeAway = nullptr;

// A function-local static, built on the first call and shared by every caller; its entries stay
// empty until something assigns them, and an empty entry makes the matching command a no-op.
TakeAwayLineDialogs &takeAwayLineDialogs()
{
    static TakeAwayLineDialogs dialogs;
    return dialogs;
}

namespace {

const QString orderScreenCaller = QStringLiteral("kc");
const QString leaveCaption = QStringLiteral("返回正餐");
const QString exitCaption = QStringLiteral("退出");
const QString orderMode = QStringLiteral("点菜");
const QString adjustmentTitle = QStringLiteral("快餐单品折扣优惠");

OrderingScreen::Panels takeAwayPanels()
{
    OrderingScreen::Panels panels;
    panels.englishNames = true;
    panels.setMealsByMnemonic = true;
    panels.dishesOfThisTill = true;
    return panels;
}

} // namespace

TfrmTakeAway::TfrmTakeAway(QWidget *parent)
    : OrderingScreen(takeAwayPanels(), parent)
{
    buildUi();
    connectHandlers();
    // The default forced end. m_leaving makes the reject() override pass straight to
    // QDialog::reject instead of asking the leave question again. Companions are stopped before
    // the application quits. setProgramEnd can replace this.
    m_endProgram = [this] {
        m_leaving = true;
        QDialog::reject();
        m_leaving = false;
        Companions::stopAll();
        QCoreApplication::quit();
    };
    FormCreate();
}

TfrmTakeAway::~TfrmTakeAway()
{
    // The reminder lives on after the screen that holds it.
    if (ddtxfom && ddtxfom->parent() == this)
        ddtxfom->setParent(nullptr, ddtxfom->windowFlags());
    // The global is cleared only when it points at this instance, so ShowTakeAway builds a new
    // screen rather than reusing a destroyed one.
    if (frmTakeAway == this)
        frmTakeAway = nullptr;
}

void TfrmTakeAway::FormCreate()
{
    // Both hold the till's machine number; the login's is the one to trust once there is one.
    if (!GrecSystemInfo.strgcode.isEmpty())
        GstrMachineNo = GrecSystemInfo.strgcode;
}

void TfrmTakeAway::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows raised by the window system (for example a restore) skip the rebuild; only shows from
    // code rerun FormShow and the layout.
    if (event->spontaneous())
        return;
    // The whole screen, also where no window manager honours a maximised state (a kiosk till).
    if (screen())
        fitToScreen(this, screen()->availableGeometry().size());
    FormShow();
    // The panels just took the screen's size: settle them before the reminder takes its room.
    layout()->activate();
    placeReminder();
}

void TfrmTakeAway::FormShow()
{
    GboolTakeAwayOpen = true;
    GintBillGuestNumber = 0;
    GstrBillGuestInfo.clear();
    GboolTerminalCommand = false;
    // With takeaway mode 1 the screen is the whole program, so the button ends it instead of
    // returning to the main window.
    suiButtonBackOrExit->setText(GintXtcsTakeawayMode == 1 ? exitCaption : leaveCaption);
    bwmsc->setVisible(GintXtcsISServiceFunction == 1);
    suiButton56Click();
    // Set to true first so that btcClick's toggle lands on the dishes.
    m_setMealsShown = true;
    btcClick(); // the dishes with their classes
    Edsl->setText(QStringLiteral("1"));
    Edjg->clear();
    edtSearch->clear();
    m_deskRow->setVisible(GintXtcsTADeskNo == 1);
    bkqx->setVisible(!GstrGzzOpenMoneyBoxExport.trimmed().isEmpty());
    arrangeCommands();
    txtzkyh->clear();
    labfk->clear();
    // The panel layout, the lists, the move to the bill and FstrSqlQc all run inside one RunRule,
    // so a storage error stops the steps after it.
    RunRule([&] {
        if (screen())
            layoutPanels(screen()->size());
        showLists();
        // billToShow gets the previous m_bill as well as the till number when it chooses the bill.
        moveToBill(FastFoodBills::billToShow(Database::main(), GstrMachineNo, m_bill));
        FstrSqlQc = FastFoodOrdering::openLines(bill()).sql;
    });
    followCursor();
    rz1->setText(GstrCompanyName);
    rz2->setText(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName);
    rz3->setText(QDateTime::currentDateTime().toString(TimeText::format));
    rz4->setText(QStringLiteral("本机编号: ") + GstrMachineNo);
    setWindowTitle(GstrProductTitle + QStringLiteral("(版本:") + GstrVersion + QStringLiteral(")-")
                   + GstrTakeAwayTitle);
    m_clock->start();
    edtSearch->setFocus();
    GintKeyTargetHandle = edtSearch;
}

void TfrmTakeAway::FormClose()
{
    GboolTakeAwayOpen = false;
    m_clock->stop();
}

void TfrmTakeAway::moveToBill(const FastFoodBill &next)
{
    m_bill = next;
    // The globals carry the bill's number and water number for code outside this screen.
    GstrFastBillOddNumbers = next.oddNumbers;
    GintFastBillWaterNo = next.waterNo;
    txtkcdh->setText(next.oddNumbers);
    txtrls->setText(next.serial);
    labzh->setText(next.deskNo);
    labzm->setText(next.deskName);
    edzh->setText(next.deskNo);
    // Each bill starts in sale mode with quantity 1, so a return mode left on from the previous
    // bill does not carry over.
    txtxs->setText(FastFoodText::saleMode);
    bxs->setText(FastFoodOrderingText::returnMode);
    Edsl->setText(QStringLiteral("1"));
    const bool ran = RunRule([&] {
        // A fresh bill gets an empty result set and zero totals without querying; any other bill
        // is reread from the database.
        if (next.fresh) {
            // Just numbered by the settlement: nothing stands on it to read.
            const PanelSelection lines = FastFoodOrdering::openLines(bill());
            qkcmx->reopenEmpty(lines.sql, lines.values);
            d->lines()->refresh(*qkcmx);
            goToLine(0);
            showBillTotals(BillTotals());
        } else {
            ReloadOpenLines();
            RefreshBillTotals();
        }
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::ReloadOpenLines()
{
    const PanelSelection lines = FastFoodOrdering::openLines(bill());
    // The query is closed and given the bill's selection before it opens, so it never shows
    // another bill's rows.
    qkcmx->close();
    qkcmx->setSql(lines.sql, lines.values);
    try {
        qkcmx->open();
    } catch (...) {
        // On a failed open the grid is still refreshed from the query before the error is
        // rethrown, so it does not keep rows the query no longer holds.
        d->lines()->refresh(*qkcmx);
        throw;
    }
    d->lines()->refresh(*qkcmx);
    // Key 0 puts the cursor on the last row.
    goToLine(0);
}

void TfrmTakeAway::refreshQryXsmxOnetimesTakeAway()
{
    // Only StorageError is swallowed; any other exception still reaches the caller.
    try {
        ReloadOpenLines();
    } catch (const StorageError &) {
        // The grid keeps what it showed; the caller's own message says what failed.
    }
}

void TfrmTakeAway::RefreshMoneyAndpaidInNewTakeAway()
{
    // The key is read before the reload so the cursor returns to the same line; if that line is
    // gone, goToLine falls back to the last row.
    const qint64 current = currentLineKey();
    ReloadOpenLines();
    goToLine(current);
    RefreshBillTotals();
}

void TfrmTakeAway::RefreshBillTotals()
{
    showBillTotals(ReadBillTotals(Database::main(), bill()));
}

void TfrmTakeAway::showBillTotals(const BillTotals &totals)
{
    // Cached so that showAdded can add the change from an add without rereading the whole bill.
    m_totals = totals;
    const BillTotalsText t = FormatBillTotals(totals);
    txtys->setText(t.lblMoney);
    txtss->setText(t.lblPaidIn);
    lblYHMoney->setText(t.lblYHMoney);
    lblDishesNum->setText(t.lblDishesNum);
    // CustomerSale is told about the change every time the totals are shown.
    CustomerSale::changed(bill());
}

void TfrmTakeAway::reloadAfterFailure()
{
    refreshQryXsmxOnetimesTakeAway();
    try {
        RefreshBillTotals();
    } catch (const StorageError &) {
        // With no cached totals, the next add takes showAdded's full-reload path.
        m_totals.reset();
        for (QLabel *total : {txtys, txtss, lblYHMoney, lblDishesNum})
            total->clear();
    }
}

qint64 TfrmTakeAway::currentLineKey()
{
    // Reading the key also moves qkcmx to the grid's row; a row beyond the query's record count
    // gives 0.
    const QModelIndex index = d->currentIndex();
    if (!index.isValid() || index.row() >= qkcmx->recordCount())
        return 0;
    qkcmx->moveTo(index.row());
    return qkcmx->value(QStringLiteral("zj")).toLongLong();
}

void TfrmTakeAway::goToLine(qint64 zj)
{
    const int rows = qkcmx->recordCount();
    if (rows == 0) {
        tcgh->setVisible(false);
        return;
    }
    // Example: with 3 rows and a key of 0 or one that is not found, the cursor goes to row 2.
    int row = rows - 1;
    if (zj > 0 && qkcmx->locate(QStringLiteral("zj"), zj))
        row = qkcmx->recNo();
    qkcmx->moveTo(row);
    d->selectRow(row);
    d->setCurrentIndex(d->model()->index(row, 0));
    // The set-meal swap button appears only when the line is a set-meal content line.
    tcgh->setVisible(LineKindOf(qkcmx->asString(QStringLiteral("PriceMode")),
                                qkcmx->asString(QStringLiteral("SmallClass")))
                     == FastFoodLineKind::SetContent);
}

// ---------------------------------------------------------------------------------------------
// Adding

void TfrmTakeAway::showLists()
{
    loadClasses();
    suiButton60Click();
}

void TfrmTakeAway::suiButton60Click()
{
    loadDishesAndSetMeals();
}

void TfrmTakeAway::DataSource1DataChange()
{
    if (grddl->current() < 0)
        return;
    // A class whose dishes cannot be opened leaves the dish panel and the price as they were.
    if (!OpenSelection(*qsp, BillOrdering::dishesOfClass(grddl->currentKey().toString().trimmed())))
        return;
    fillDishes();
    followCursor();
}

void TfrmTakeAway::bcxClick()
{
    searchChoices(edtSearch->text());
}

void TfrmTakeAway::btcClick()
{
    toggleSetMeals();
    pnlrightMR->setVisible(!m_setMealsShown);
    followCursor();
}

void TfrmTakeAway::followCursor()
{
    TileGrid *grid = shownChoices();
    // Set meals are read from qtc with PackagePrice and dishes from qsp with Price; a cursor
    // outside the query's rows clears the price.
    Query *q = m_setMealsShown ? qtc : qsp;
    if (grid->current() < 0 || grid->current() >= q->recordCount()) {
        Edjg->clear();
        return;
    }
    q->moveTo(grid->current());
    Edjg->setText(MoneyText(
        q->asMoney(m_setMealsShown ? QStringLiteral("PackagePrice") : QStringLiteral("Price"))));
}

void TfrmTakeAway::bxzClick()
{
    // An empty quantity is written back as 1 before the request takes it.
    if (Edsl->text().isEmpty())
        Edsl->setText(QStringLiteral("1"));
    TileGrid *grid = shownChoices();
    if (grid->current() < 0)
        return;
    FastFoodAddRequest request;
    request.bill = m_bill;
    request.quantityText = Edsl->text();
    // The mode label carries return mode into the request.
    request.flag = txtxs->text();
    const QString key = grid->currentKey().toString();
    const bool ran = RunRule([&] {
        showAdded(m_setMealsShown ? FastFoodOrdering::addSetMeal(Database::main(), request, key)
                                  : FastFoodOrdering::addDish(Database::main(), request, key));
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::showAdded(const FastFoodAddOutcome &outcome)
{
    // A refusal only shows its message; the serial, quantity and lines stay untouched.
    if (!outcome.ok()) {
        ShowMessageBox(outcome.refusal, GstrMsgCaption);
        return;
    }
    m_bill.serial = outcome.serial;
    txtrls->setText(outcome.serial);
    Edsl->setText(QStringLiteral("1"));
    QVector<qint64> written = outcome.lines;
    // The lines written plus the line a dish merged into are the only rows an add can have
    // changed.
    if (outcome.merged)
        written << outcome.merged;
    const PanelSelection whole = FastFoodOrdering::openLines(bill());
    // A full reload is used when no totals are cached, no key came back, or qkcmx is closed or
    // stands on another selection (different SQL or bound values, for example after a bill
    // change).
    if (!m_totals || written.isEmpty() || !qkcmx->isActive() || qkcmx->sql() != whole.sql
        || qkcmx->boundValues() != whole.values) {
        ReloadOpenLines();
        goToLine(outcome.merged);
        RefreshBillTotals();
        return;
    }
    // Otherwise only the written keys are reread, and the change they bring is added to the cached
    // totals.
    const PanelSelection added = whole.ofKeys(written);
    qkcmx->refreshKeys(added.sql, added.values, written);
    *m_totals += d->lines()->refreshKeys(*qkcmx, written);
    // With no merge the key is 0, and the cursor goes to the last row.
    goToLine(outcome.merged);
    showBillTotals(*m_totals);
}

// ---------------------------------------------------------------------------------------------
// Line operations

void TfrmTakeAway::dCellClick(int row, int column)
{
    const qint64 zj = d->lines()->key(row);
    // A row with no key (0) or a column outside the model is ignored.
    if (zj == 0 || column < 0 || column >= d->lines()->columnCount())
        return;
    goToLine(zj);
    switch (d->lines()->kind(column)) {
    case SaleLineColumn::Selected:
        if (!RunRule([&] {
                const QString refusal
                    = FastFoodLines::toggleSelection(Database::main(), bill(), zj);
                if (!refusal.isEmpty()) {
                    ShowMessageBox(refusal, GstrMsgCaption);
                    return;
                }
                ReloadOpenLines();
                goToLine(zj);
            }))
            reloadAfterFailure();
        return;
    case SaleLineColumn::Quantity:
        // After the quantity dialog, the refresh below rereads the lines and totals, keeping the
        // cursor on its line.
        showQuantityDialog(QCursor::pos());
        break;
    case SaleLineColumn::Flavour:
        // The flavour command does its own reload, so the refresh below is skipped.
        suiButton52Click();
        return;
    default:
        return;
    }
    if (!RunRule([&] { RefreshMoneyAndpaidInNewTakeAway(); }))
        reloadAfterFailure();
}

void TfrmTakeAway::dTitleClick(int column)
{
    SaleLineModel *lines = d->lines();
    if (lines->kind(column) != SaleLineColumn::Selected)
        return;
    // The title shows the next action. While it reads tickAll a click ticks every line and the
    // title becomes untickAll, and the other way round.
    const bool all = lines->selectionTitle() == SaleLineGridText::tickAll;
    // The title flips before the database call runs.
    lines->setSelectionTitle(all ? SaleLineGridText::untickAll : SaleLineGridText::tickAll);
    if (!RunRule([&] { FastFoodLines::selectAll(Database::main(), bill(), all); })) {
        reloadAfterFailure();
        return;
    }
    refreshQryXsmxOnetimesTakeAway();
}

void TfrmTakeAway::suiButton13Click()
{
    if (qkcmx->isEmpty())
        return;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // The refusal is read first. The reload then shows the current marks before any message or
        // question.
        const QString refusal = FastFoodLines::deleteRefusal(db, bill());
        ReloadOpenLines();
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, GstrMsgCaption);
            return;
        }
        if (!AskYesNo(FastFoodLineText::deleteQuestion))
            return;
        // Deletes only after the cashier answers yes.
        FastFoodLines::deleteSelected(db, bill());
        ReloadOpenLines();
        RefreshBillTotals();
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::suiButton14Click()
{
    // Without the return right, the mode never changes.
    if (GrecSystemInfo.int_sky_tc == 0) {
        ShowMessageBox(FastFoodLineText::noReturnRight, GstrMsgCaption);
        return;
    }
    // bxs shows the mode a click switches to, and txtxs the mode in force. Example: while bxs
    // reads "退菜", a click sets txtxs to "退菜" and bxs to "点菜".
    const bool on = bxs->text() == FastFoodOrderingText::returnMode;
    txtxs->setText(on ? FastFoodOrderingText::returnMode : orderMode);
    bxs->setText(on ? orderMode : FastFoodOrderingText::returnMode);
}

void TfrmTakeAway::bjsClick()
{
    if (qkcmx->isEmpty())
        return;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // The line is picked before the reload, and the cursor goes to it only once it is known to
        // be adjustable.
        const AdjustableLine line = FastFoodLines::adjustableLine(db, bill());
        ReloadOpenLines();
        if (!line.ok()) {
            ShowInfo(line.refusal);
            return;
        }
        goToLine(line.zj);
        // A gift line can only have its gift cancelled, after confirmation; any other line opens
        // the single-dish adjustment on qkcmx.
        if (!line.gift) {
            ShowLineAdjustment(adjustmentTitle, line.productNo, line.productName, qkcmx, line.zj);
        } else if (AskOkCancel(LinePricingText::cancelGift, GstrMsgCaption)) {
            const QString refusal = LinePricing(db, bill(), line.zj).cancelGift();
            if (!refusal.isEmpty())
                ShowMessageBox(refusal, GstrMsgCaption);
        }
        // The reload runs whichever branch ran, even after a refusal or a cancelled question.
        ReloadOpenLines();
        RefreshBillTotals();
        goToLine(line.zj);
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::suiButton51Click()
{
    if (qkcmx->isEmpty())
        return;
    showWholeOrderRemarkDialog();
    if (!RunRule([&] { RefreshMoneyAndpaidInNewTakeAway(); }))
        reloadAfterFailure();
}

void TfrmTakeAway::suiButton55Click()
{
    // An empty bill or an unassigned typed-quantity entry leaves the command doing nothing.
    if (qkcmx->isEmpty() || !takeAwayLineDialogs().typedQuantity)
        return;
    takeAwayLineDialogs().typedQuantity(*this);
}

void TfrmTakeAway::tcghClick()
{
    const qint64 zj = currentLineKey();
    if (zj == 0)
        return;
    const bool ran = RunRule([&] {
        const SetMealSwapLine swap = FastFoodLines::setMealSwap(Database::main(), bill(), zj);
        // A line with no valid swap does nothing, without a message.
        if (!swap.valid)
            return;
        // The swap dialog learns from this caller tag that it was opened by the fast-food screen.
        GstrSetMealSwapCaller = orderScreenCaller;
        goToLine(zj);
        showSetMealSwapDialog(swap);
        RefreshMoneyAndpaidInNewTakeAway();
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::suiButton52Click()
{
    if (qkcmx->isEmpty())
        return;
    // The key is read before the flavour dialog so the cursor can return to the same line
    // afterwards.
    const qint64 zj = currentLineKey();
    GstrOrderScreen = orderScreenCaller;
    showFlavourDialog();
    const bool ran = RunRule([&] {
        ReloadOpenLines();
        RefreshBillTotals();
        goToLine(zj);
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::showQuantityDialog(const QPoint &at)
{
    if (takeAwayLineDialogs().quantity)
        takeAwayLineDialogs().quantity(*this, at);
}

void TfrmTakeAway::showFlavourDialog()
{
    if (takeAwayLineDialogs().flavour)
        takeAwayLineDialogs().flavour(*this);
}

void TfrmTakeAway::showSetMealSwapDialog(const SetMealSwapLine &line)
{
    if (takeAwayLineDialogs().setMealSwap)
        takeAwayLineDialogs().setMealSwap(*this, line);
}

void TfrmTakeAway::showWholeOrderRemarkDialog()
{
    if (takeAwayLineDialogs().wholeOrderRemark)
        takeAwayLineDialogs().wholeOrderRemark(*this);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmTakeAway::bjzClick()
{
    try {
        Database db = Database::main();
        // Each storage check runs before the desk check, and a storage error only shows its
        // message and reloads.
        if (!mayCheckOut(db, bill()))
            return;
        // A clock set back ends the whole program after the message.
        if (FastFoodBills::clockSetBack(db)) {
            ShowMessageBox(FastFoodText::clockSetBack, GstrMsgCaption);
            endProgram();
            return;
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        reloadAfterFailure();
        return;
    }
    // A desk is required only where the store uses desks.
    if (labzh->text().trimmed().isEmpty() && GintXtcsTADeskNo == 1) {
        ShowMessageBox(FastFoodText::enterDesk, GstrMsgCaption);
        return;
    }
    // The checkout form is built once and reused on later checkouts.
    if (!kcjzfom)
        kcjzfom = new Tkcjzfom;
    kcjzfom->txtjzdh->setText(txtkcdh->text());
    kcjzfom->txtrls->setText(txtrls->text());
    // The desk goes over as "number|name", or as empty text when there is none.
    kcjzfom->txtjzdqzz->setText(labzh->text().trimmed().isEmpty()
                                    ? QString()
                                    : labzh->text() + QLatin1Char('|') + labzm->text());
    kcjzfom->FfrmTakeAway = this;
    kcjzfom->FboolIsTakeAway = true;
    // A settled sale has moved the screen to its next bill already.
    if (ShowModal(kcjzfom) == QDialog::Accepted && kcjzfom->FboolSettled)
        return;
    // A checkout that was cancelled or did not settle may still have changed lines, so they are
    // reread.
    const bool ran = RunRule([&] {
        ReloadOpenLines();
        RefreshBillTotals();
    });
    if (!ran)
        reloadAfterFailure();
}

void TfrmTakeAway::suiButton66Click()
{
    // Only a cashier with the backstage right reaches the settings menu.
    if (GintSkyBackstageFunction == 0) {
        ShowInfo(QStringLiteral("当前收款员没有操作设置权限!"));
        return;
    }
    CreateSettingsMenu();
    frmSet->FfrmTakeAwayforSet = this;
    ShowSettingsMenu();
}

void TfrmTakeAway::bkqxClick()
{
    const CashDrawer::Result drawer = CashDrawer::open(GstrGzzOpenMoneyBoxExport, GstrAppPath);
    // As on the main window: a port that is no device is said, a missing or busy one logged.
    if (drawer.outcome == CashDrawer::Result::Outcome::Refused)
        ShowMessageBox(drawer.text, GstrMsgCaption);
    else if (drawer.outcome == CashDrawer::Result::Outcome::Failed)
        WriteDebugLog(QStringLiteral("cash drawer not opened: ") + drawer.text);
}

void TfrmTakeAway::suiButtonBackOrExitClick()
{
    try {
        Database db = Database::main();
        // Leaving with open lines asks first, then clears the bill; a "no" keeps the screen open.
        if (BillOrdering::openLineCount(db, bill()) > 0) {
            if (!AskYesNo(FastFoodText::leaveQuestion))
                return;
            FastFoodBills::clearBill(db, bill());
        }
    } catch (const StorageError &e) {
        // The lines stay: the sale can still be settled or cleared once the database answers.
        ShowInfo(e.message());
        reloadAfterFailure();
        return;
    }
    if (GintXtcsTakeawayMode == 1) {
        endProgram();
        return;
    }
    // m_leaving lets the reject() override close the dialog without asking again.
    m_leaving = true;
    QDialog::reject();
    m_leaving = false;
}

void TfrmTakeAway::reject()
{
    // Escape and the window's close leave as "返回正餐" does, question included.
    if (m_leaving)
        QDialog::reject();
    else
        suiButtonBackOrExitClick();
}

void TfrmTakeAway::endProgram()
{
    if (m_endProgram)
        m_endProgram();
}

void TfrmTakeAway::suiButton61Click()
{
    if (const QString refusal = MemberMenuRefusal(); !refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    if (mainWindowForms().memberMenu)
        mainWindowForms().memberMenu();
}

void TfrmTakeAway::suiButton63Click()
{
    if (mainWindowForms().screenLock)
        mainWindowForms().screenLock();
}

void TfrmTakeAway::suiButton65Click()
{
    try {
        Database db = Database::main();
        if (BillOrdering::openLineCount(db, bill()) > 0) {
            ShowInfo(QStringLiteral("当前销售未结束！"));
            return;
        }
        // Refused while the sale has open lines; otherwise the reminder's time is stamped before
        // the online-order list opens.
        OnlineOrderReminder::stamp(db, GstrMachineNo, QDateTime::currentDateTime());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        reloadAfterFailure();
        return;
    }
    // Opens only while the main window that opened the screen still exists.
    if (mainWindowForms().onlineOrders && FfrmmainForTakeAway)
        mainWindowForms().onlineOrders(*FfrmmainForTakeAway);
}

void TfrmTakeAway::bwlddClick()
{
    // The new-order reminder opens the list from here as "网络订单" does.
    suiButton65Click();
}

void TfrmTakeAway::bqdClick()
{
    ShowSalesReportOfTakeAway();
}

void TfrmTakeAway::bjbClick()
{
    // Reset first, so only a handover that sets the flag goes on to the login and the reset.
    GboolShiftHandedOver = false;
    if (!mainWindowForms().shiftHandover)
        return;
    mainWindowForms().shiftHandover();
    if (!GboolShiftHandedOver)
        return;
    // Hiding a modal screen would end it: the login covers it instead, then the screen is
    // prepared anew for the new cashier.
    if (mainWindowForms().login)
        mainWindowForms().login();
    // Prepared first, so the pane that goes to the main window names the new cashier.
    FormShow();
    if (FfrmmainForTakeAway && FfrmmainForTakeAway->rz2)
        FfrmmainForTakeAway->rz2->setText(rz2->text());
}

void TfrmTakeAway::suiButton20Click()
{
    // The keypad holder is expected to be a LetterKeypads; the cast result is used without a
    // check.
    qobject_cast<LetterKeypads *>(panlzm->parentWidget())->showLetters();
}

void TfrmTakeAway::suiButton56Click()
{
    qobject_cast<LetterKeypads *>(panlsz->parentWidget())->showDigits();
}

void TfrmTakeAway::edzhEnter()
{
    const bool ran = RunRule([&] {
        // Only the desk number and name are taken from the returned bill; the rest of m_bill stays
        // as it was.
        const FastFoodBill b = FastFoodBills::setDesk(Database::main(), m_bill, edzh->text());
        m_bill.deskNo = b.deskNo;
        m_bill.deskName = b.deskName;
        edzh->setText(b.deskNo);
        labzh->setText(b.deskNo);
        labzm->setText(b.deskName);
        ReloadOpenLines();
    });
    if (!ran)
        reloadAfterFailure();
}

bool TfrmTakeAway::eventFilter(QObject *watched, QEvent *event)
{
    // In the search box, keys that move the choice cursor are consumed here.
    if (watched == edtSearch && event->type() == QEvent::KeyPress
        && moveChoiceCursor(static_cast<QKeyEvent *>(event)->key()))
        return true;
    // In double-click mode the first click only picks the tile; the second adds it.
    if (event->type() == QEvent::MouseButtonDblClick && GintGzzOrderMode == 1) {
        // A double click counts only on a tile whose parent is the dish grid or the set-meal grid.
        for (TileGrid *g : {grdsp, grdtc})
            if (watched->parent() == g)
                bxz->click();
    }
    return OrderingScreen::eventFilter(watched, event);
}

void TfrmTakeAway::done(int result)
{
    // FormClose runs before the dialog ends on every way of closing.
    FormClose();
    QDialog::done(result);
    // The reminder is placed again once the screen has closed.
    placeReminder();
}

QRect TfrmTakeAway::noticeSpot() const
{
    // The free spot's top-left corner is mapped to screen coordinates; its size is kept as is.
    return QRect(m_noticeRoom->mapToGlobal(QPoint(0, 0)), m_noticeRoom->size());
}

void ShowTakeAway(Tfrmmain &main)
{
    // Built lazily on the first call; later calls reuse the same instance and only repoint the
    // main window.
    if (!frmTakeAway)
        frmTakeAway = new TfrmTakeAway;
    frmTakeAway->FfrmmainForTakeAway = &main;
    ShowModal(frmTakeAway);
}
