/*
 * Bill screen for one table's bill. It shows the lines and totals, takes orders from class, dish
 * and set-meal tiles or from a product code, and opens the line dialogs for quantity, flavour,
 * price, return, move and remarks. FLstvDataAccDetFrm must be set before showing: bill() and
 * desk() read from it, and most actions pass them to a BillOrdering, LineServices or similar call
 * inside RunRule. After a change, refreshQryXsmx reloads qryXsmx, refills the grid and re-reads
 * m_totals; showOrderedLines instead reads only newly ordered lines and adds them to the running
 * totals. Closing runs FormCloseQuery once from done(), and ShowAccountDetails then releases the
 * caches the bill filled.
 */
#include "wnAccountDetails.h"

#include "dpzkyhfrm.h"
#include "dpztfrm.h"
#include "tcfrm.h"
#include "tcghfrm.h"
#include "tilegrid.h"
#include "tjkwfrm.h"
#include "untDishesNumChange.h"
#include "zdbzfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardmin.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/printing/customersale.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/billremark.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/linemove.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/linereturns.h>
#include <frontdesk/tables/lineservices.h>
#include <frontdesk/tables/lineticks.h>
#include <frontdesk/tables/paiddesk.h>
#include <frontdesk/tables/rulecall.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/sendorder.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/database.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmapCache>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <malloc.h>

namespace {

// Width of the screen shown without the main window.
constexpr int screenWidth = 1024;
// A touch this soon after the screen showed is the one that opened it.
constexpr qint64 gridTouchGuardSeconds = 2;

} // namespace

TfrmAccountDetails::TfrmAccountDetails(QWidget *parent)
    : OrderingScreen(Panels(), parent)
{
    buildUi();
    connectHandlers();
}

TfrmAccountDetails::~TfrmAccountDetails() = default;

QString TfrmAccountDetails::bill() const
{
    // Returns the trimmed bill number, or an empty string when no desk data is set; the services
    // then receive that empty string as the bill.
    return FLstvDataAccDetFrm ? FLstvDataAccDetFrm->strOddNumbers.trimmed() : QString();
}

QString TfrmAccountDetails::desk() const
{
    return FLstvDataAccDetFrm ? FLstvDataAccDetFrm->strSerialNumber : QString();
}

void TfrmAccountDetails::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitScreen();
    FormShow();
}

void TfrmAccountDetails::fitScreen()
{
    // Over the whole main window, which fills its screen: no strip of the dining room or of its
    // status line shows around the bill. Alone, as wide as the smallest till screen.
    if (FfrmMain && FfrmMain->isVisible()) {
        // The size is grown to at least minimumSizeHint, so a main window smaller than this layout
        // needs does not squeeze it.
        const QRect main = FfrmMain->geometry();
        setGeometry(QRect(main.topLeft(), main.size().expandedTo(minimumSizeHint())));
        return;
    }
    // Alone, only the width is capped at screenWidth; the height is left unlimited.
    fitToScreen(this, QSize(screenWidth, QWIDGETSIZE_MAX));
}

void TfrmAccountDetails::FormShow()
{
    // Without desk data nothing is loaded or labelled.
    if (!FLstvDataAccDetFrm)
        return;
    FboolCheckChange = true;
    // The keyboard target is cleared, so the on-screen keyboard has no box until the cashier
    // touches one.
    GintKeyTargetHandle = nullptr;
    GstrDishPickerCaller = QStringLiteral("dc");
    const bool debug = IsDebugMode();
    // These panels are shown only in debug mode.
    for (QWidget *w : {pnlleftT, pnlDishesBOpera, pnlrightB, pnlrightBUp, pnlDeskInfo})
        w->setVisible(debug);
    FboolIsCheckout = false;
    GboolTerminalCommand = false;
    TLstvData &d = *FLstvDataAccDetFrm;
    Label1->setText(d.strSerialNumber + QLatin1Char('|') + d.strDeskName);
    lblGuestNumber->setText(QString::number(d.intGuestNumber));
    LabelOddNumbers->setText(d.strOddNumbers);
    Companions::startPrinterMonitor();
    RunRule([&] {
        // If openBill throws, the lines and panels after it in this lambda are not loaded, and the
        // order round, time and serial keep their old values.
        const BillOrdering::Opening opening = BillOrdering::openBill(Database::main(), d);
        FintOrderTimes = opening.orderTimes;
        FstrOrderTime = opening.orderTime;
        FstrBz9 = opening.serial;
        lblCurDateWater->setText(FstrBz9);
        refreshQryXsmx();
        showPanels();
    });
    Label15->setText(Label1->text() + QStringLiteral("      "));
    Label21->setText(d.strOddNumbers + QLatin1Char(' '));
    Label17->setText(d.strStatus + QStringLiteral("   "));
    Label19->setText(QString::number(d.intGuestNumber) + QStringLiteral("   "));
    Label23->setText(d.strStartTime + QStringLiteral("   "));
    // FintShowTime starts the guard that dbgrdhDishesCellClick checks.
    FintShowTime = QDateTime::currentSecsSinceEpoch();
    // The main window's checkout: the bill screen is only the way to the checkout. Both run
    // once this screen's own loop runs, so the screen can close itself afterwards.
    if (GboolDirectCheckout)
        QTimer::singleShot(0, this, [this] {
            // If the checkout leaves the screen open, for example when refused or declined,
            // tmrCloseSelf is started.
            btnCheckOutokClick();
            if (isVisible())
                tmrCloseSelf->start();
        });
}

void TfrmAccountDetails::showPanels()
{
    loadClasses();
    loadDishesAndSetMeals();
}

void TfrmAccountDetails::refreshQryXsmx()
{
    // The SQL is kept in FstrSqlRefreshXSMx. showOrderedLines compares the query's SQL and bound
    // values with billLines to tell whether qryXsmx still holds this whole bill.
    const PanelSelection lines = BillOrdering::billLines(desk(), bill());
    FstrSqlRefreshXSMx = lines.sql;
    qryXsmx->setSql(lines.sql, lines.values);
    try {
        qryXsmx->open();
    } catch (const StorageError &e) {
        // A failed open shows an empty grid and a count of 0 rather than the previous rows, and
        // skips the totals read.
        qryXsmx->close();
        FintZj = 0;
        showLines();
        showRefreshFailure(e.message());
        return;
    }
    // Here FintZj holds the row count, not a line key; refreshQryXsmxOnetimes uses it to select
    // the last row.
    FintZj = qryXsmx->recordCount();
    showLines();
    RefreshMoneyAndPaidIn();
}

void TfrmAccountDetails::showRefreshFailure(const QString &why)
{
    // Totals left standing would be taken for the bill's.
    m_totals.reset();
    for (QLabel *total : {lblMoney, lblPaidIn, lblDishesNum, lblYHMoney})
        total->clear();
    ShowInfo(BillScreenText::refreshFailed + why);
}

void TfrmAccountDetails::refreshQryXsmxOnetimes()
{
    refreshQryXsmx();
    // With 5 rows FintZj is 5 and row 4 is selected. An empty bill selects nothing.
    if (FintZj > 0)
        dbgrdhDishes->selectRow(FintZj - 1);
}

void TfrmAccountDetails::showLines()
{
    dbgrdhDishes->lines()->refresh(*qryXsmx);
}

void TfrmAccountDetails::showOrderedLines(const QVector<qint64> &keys)
{
    const PanelSelection whole = BillOrdering::billLines(desk(), bill());
    // The incremental path needs totals already read, at least one key, and qryXsmx still open on
    // exactly this bill's SQL and values. Otherwise the whole bill is reloaded.
    if (!m_totals || keys.isEmpty() || !qryXsmx->isActive() || qryXsmx->sql() != whole.sql
        || qryXsmx->boundValues() != whole.values) {
        refreshQryXsmxOnetimes();
        return;
    }
    // ofKeys narrows the same selection to the new keys. Only those rows are read into the open
    // query, and their totals are then added to m_totals instead of summing the bill again.
    const PanelSelection ordered = whole.ofKeys(keys);
    try {
        qryXsmx->refreshKeys(ordered.sql, ordered.values, keys);
    } catch (const StorageError &) {
        refreshQryXsmxOnetimes();
        return;
    }
    *m_totals += dbgrdhDishes->lines()->refreshKeys(*qryXsmx, keys);
    FintZj = qryXsmx->recordCount();
    // Another till may have changed the bill beyond these lines: then the whole bill is read.
    try {
        const ShownBill stored = BillOrdering::shownBill(Database::main(), desk(), bill());
        // For example, the bill had 4 lines and 2 were ordered, so 6 rows show. If storage counts
        // 7 lines or a different paid-in amount, something else changed the bill and it is
        // reloaded whole.
        if (stored.lines != FintZj || stored.paidIn != m_totals->PaidIn) {
            refreshQryXsmxOnetimes();
            return;
        }
    } catch (const StorageError &) {
        refreshQryXsmxOnetimes();
        return;
    }
    // On this path the labels and the customer display are updated here; a full reload updates
    // them in RefreshMoneyAndPaidIn.
    showTotalLabels(FormatBillTotals(*m_totals));
    CustomerSale::changed(bill());
    if (FintZj > 0)
        dbgrdhDishes->selectRow(FintZj - 1);
}

void TfrmAccountDetails::showTotalLabels(const BillTotalsText &totals)
{
    lblMoney->setText(totals.lblMoney);
    lblPaidIn->setText(totals.lblPaidIn);
    lblDishesNum->setText(totals.lblDishesNum);
    lblYHMoney->setText(totals.lblYHMoney);
}

void TfrmAccountDetails::RefreshMoneyAndPaidIn()
{
    try {
        // m_totals is replaced by a fresh read, which showOrderedLines then adds to.
        m_totals = ReadBillTotals(Database::main(), bill(), desk());
        showTotalLabels(FormatBillTotals(*m_totals));
    } catch (const StorageError &e) {
        showRefreshFailure(e.message());
    }
    // The customer display is notified even when the read failed.
    CustomerSale::changed(bill());
}

qint64 TfrmAccountDetails::currentLineKey() const
{
    return dbgrdhDishes->currentKey();
}

void TfrmAccountDetails::bxzClick()
{
    // Quantity text, service mark and order round come from the screen and globals; the ordering
    // service judges the quantity text.
    OrderRequest request;
    request.desk = desk();
    request.bill = bill();
    request.quantityText = Edsl->text();
    request.serviceMark = combsc->currentText();
    request.orderTimes = GintOrderTimes;
    request.orderTime = GstrOrderTime;
    QVector<qint64> ordered;
    const bool ran = RunRule([&] {
        OrderOutcome out;
        // m_setMealsShown chooses the set-meal grid over the dish grid. With no current tile, the
        // search text is selected for a new search.
        if (m_setMealsShown) {
            if (grdtc->current() < 0) {
                ShowInfo(BillScreenText::noSuchSetMeal);
                edtcx->selectAll();
                return false;
            }
            out = BillOrdering::orderSetMeal(Database::main(), request,
                                             grdtc->currentKey().toString());
        } else {
            if (grdsp->current() < 0) {
                edtcx->selectAll();
                return false;
            }
            out = BillOrdering::orderDish(Database::main(), request,
                                          grdsp->currentKey().toString());
        }
        if (!out.ok()) {
            ShowInfo(out.refusal);
            // A missing quantity sends focus to the quantity box; other refusals leave focus where
            // it was.
            if (out.refusal == BillScreenText::noQuantity)
                Edsl->setFocus();
            return false;
        }
        lblCurDateWater->setText(out.serial);
        ordered = out.lines;
        return true;
    });
    if (!ran)
        return;
    // After an order the quantity goes back to 1, and the search box takes focus and the
    // keyboard's keys for the next dish.
    Edsl->setText(QStringLiteral("1"));
    edtcx->selectAll();
    edtcx->setFocus();
    GintKeyTargetHandle = edtcx;
    showOrderedLines(ordered);
}

void TfrmAccountDetails::btnSearchDishesClick()
{
    // An empty code returns without calling the service.
    if (edtProductNo->text().trimmed().isEmpty())
        return;
    OrderRequest request;
    request.desk = desk();
    request.bill = bill();
    // Ordering by code always uses quantity 1 and the cbbServiceMark mark, not Edsl and combsc.
    request.quantityText = QStringLiteral("1");
    request.serviceMark = cbbServiceMark->currentText();
    request.orderTimes = GintOrderTimes;
    request.orderTime = GstrOrderTime;
    QVector<qint64> ordered;
    RunRule([&] {
        const OrderOutcome out
            = BillOrdering::addByCode(Database::main(), request, edtProductNo->text());
        if (!out.ok())
            ShowInfo(out.refusal);
        // When nothing was ordered, keys is empty and showOrderedLines reloads the whole bill.
        ordered = out.lines;
    });
    edtProductNo->clear();
    showOrderedLines(ordered);
}

void TfrmAccountDetails::btcClick()
{
    toggleSetMeals();
}

void TfrmAccountDetails::bcxClick()
{
    searchChoices(edtcx->text());
}

void TfrmAccountDetails::grddlClick()
{
    // With no current class the dish tiles stay as they are.
    if (grddl->current() < 0)
        return;
    const PanelSelection s = BillOrdering::dishesOfClass(grddl->currentKey().toString());
    // qsp is reopened on the class's dishes, and fillDishes refills the dish tiles from it.
    qsp->setSql(s.sql, s.values);
    qsp->open();
    fillDishes();
    edtcx->selectAll();
    edtcx->setFocus();
}

void TfrmAccountDetails::bjaClick()
{
    changeGuestCount(1);
}

void TfrmAccountDetails::bjnClick()
{
    changeGuestCount(-1);
}

void TfrmAccountDetails::changeGuestCount(int delta)
{
    if (!FLstvDataAccDetFrm)
        return;
    RunRule([&] {
        const QString refusal
            = BillOrdering::changeGuestCount(Database::main(), *FLstvDataAccDetFrm, delta);
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
        } else {
            // The count is read back from the desk data after the call, then shown here and on the
            // main window.
            const int n = FLstvDataAccDetFrm->intGuestNumber;
            lblGuestNumber->setText(QString::number(n));
            if (FfrmMain && FfrmMain->lblGuestNum)
                FfrmMain->lblGuestNum->setText(QString::number(n));
        }
    });
    // Lines are reloaded even after a refusal.
    refreshQryXsmx();
}

void TfrmAccountDetails::btnPlaceOrderClick()
{
    runBillService([this] {
        SendOrder::send(bill(), desk());
        return QString();
    });
}

void TfrmAccountDetails::runBillService(const std::function<QString()> &service, AfterService after)
{
    // The key is taken before the service runs, because the service may change or reload the
    // lines.
    const qint64 current = currentLineKey();
    RunRule(service);
    // KeepLines leaves the grid and its selection untouched.
    if (after == AfterService::KeepLines)
        return;
    refreshQryXsmx();
    // The line the cashier picked stays picked for the next service.
    if (current)
        dbgrdhDishes->selectKey(current);
}

void TfrmAccountDetails::runLineService(const std::function<LineServiceOutcome(qint64 zj)> &service)
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    // The outcome is reduced to its refusal text, the same result type the bill services return.
    runBillService([&] { return service(zj).refusal; });
}

void TfrmAccountDetails::sljiaClick()
{
    runLineService([&](qint64 zj) { return LineServices::plusOne(Database::main(), bill(), zj); });
}

void TfrmAccountDetails::sljianClick()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    // returnSentLine runs after runBillService has reloaded the lines, outside the rule.
    bool returnAgreed = false;
    runBillService([&] {
        // The right as the cashier logged in now has it, not as the window was made.
        const LineServiceOutcome outcome
            = LineServices::minusOne(Database::main(), bill(), zj, GintSkyRetreat != 0);
        // A sent line is taken back through the return dialog, once the cashier agrees.
        if (!outcome.question.isEmpty())
            returnAgreed = AskYesNo(outcome.question);
        return outcome.refusal;
    });
    if (returnAgreed)
        returnSentLine(zj);
}

void TfrmAccountDetails::bbfClick()
{
    runLineService(
        [&](qint64 zj) { return LineServices::halfPortion(Database::main(), bill(), zj); });
}

void TfrmAccountDetails::bxgscbzClick()
{
    runLineService([&](qint64 zj) {
        return LineServices::setServiceMark(Database::main(), zj, cbbServiceMark->currentText());
    });
}

void TfrmAccountDetails::suiButton53Click()
{
    runLineService([&](qint64 zj) { return LineServices::clearFlavours(Database::main(), zj); });
}

void TfrmAccountDetails::N12Click()
{
    runBillService([this] { return LineServices::rushBill(Database::main(), bill()).refusal; },
                   AfterService::KeepLines);
}

void TfrmAccountDetails::N14Click()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    runBillService([&] { return LineServices::releaseLine(Database::main(), bill(), zj).refusal; });
}

void TfrmAccountDetails::N18Click()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    runBillService([&] {
        // Here preBill is given a line key; SpeedButton4Click calls it for the whole bill.
        LineServices::preBill(bill(), desk(), zj);
        return QString();
    });
}

void TfrmAccountDetails::N31Click()
{
    runBillService([this] { return LineServices::amountsByOrdering(Database::main(), bill()); },
                   AfterService::KeepLines);
}

void TfrmAccountDetails::SpeedButton4Click()
{
    runBillService([this] {
        // Cancel still prints: the guest asked for the bill of what was sent.
        if (BillOrdering::unsentLineCount(Database::main(), bill()) > 0
            && AskYesNo(BillScreenText::unsentLinesQuestion))
            SendOrder::send(bill(), desk());
        LineServices::preBill(bill(), desk());
        return QString();
    });
}

void TfrmAccountDetails::SpeedButton3Click()
{
    runBillService(
        [this] { return LineServices::servingList(Database::main(), bill(), desk()).refusal; });
}

void TfrmAccountDetails::SpeedButton5Click()
{
    PMenu2->popup(QCursor::pos());
}

void TfrmAccountDetails::suiButton21Click()
{
    pageChoicesUp();
}

void TfrmAccountDetails::suiButton22Click()
{
    pageChoicesDown();
}

void TfrmAccountDetails::N16Click()
{
    runBillService([this] { return LineServices::releaseBill(Database::main(), bill()).refusal; });
}

void TfrmAccountDetails::btnCheckOutokClick()
{
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // When mayCheckOut returns false, the lambda stops before anything is sent.
        if (!mayCheckOut(db, bill()))
            return false;
        if (BillOrdering::unsentLineCount(db, bill(), desk()) > 0) {
            if (!AskYesNo(BillScreenText::unsentLinesQuestion))
                return false;
            SendOrder::send(bill(), desk());
        }
        return true;
    });
    if (!ran)
        return;
    // Lines and totals are read again so the checkout handler works on what was just sent.
    refreshQryXsmxOnetimes();
    auto &checkout = accountDetailsCheckout();
    // An empty handler or a false result leaves the screen open. A true result marks the checkout
    // and closes with accept().
    if (checkout && checkout(*this)) {
        FboolIsCheckout = true;
        accept();
    }
}

bool TfrmAccountDetails::FormCloseQuery()
{
    RunRule([&] {
        Database db = Database::main();
        // During a direct checkout the unsent question is not asked here, because
        // btnCheckOutokClick has already asked it.
        if (BillOrdering::unsentLineCount(db, bill()) > 0 && !GboolDirectCheckout
            && AskYesNo(BillScreenText::unsentLinesQuestion))
            SendOrder::send(bill(), desk());
        // Payments entered but not settled go with the screen; a card already charged stays.
        MemberBookings::dropUnbookedProvisional(db, bill());
        ReoccupyPaidDesk(db, desk(), bill());
    });
    // Always true: the rule's outcome never stops the screen from closing.
    return true;
}

bool TfrmAccountDetails::eventFilter(QObject *watched, QEvent *event)
{
    // Keys of the on-screen keyboard follow the box the cashier touched last.
    if (event->type() == QEvent::MouseButtonPress
        && (watched == Edsl || watched == edtcx || watched == edtProductNo))
        GintKeyTargetHandle = static_cast<QWidget *>(watched);
    // Keys that moveChoiceCursor takes move the tile cursor and are not passed on to the box.
    if (watched == edtcx && event->type() == QEvent::KeyPress
        && edtcxKeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return OrderingScreen::eventFilter(watched, event);
}

bool TfrmAccountDetails::edtcxKeyDown(int key)
{
    return moveChoiceCursor(key);
}

void TfrmAccountDetails::openKeyboard(QWidget *target)
{
    // Only one keyboard at a time; a request while one is open does nothing.
    if (frmkeyboardminForAccDeltails)
        return;
    auto *keyboard = new TfrmKeyBoardmin(this);
    // The pointer is set before the modal loop so done() can close the keyboard first.
    frmkeyboardminForAccDeltails = keyboard;
    keyboard->Ffrmparent = this;
    keyboard->FHandleParentFocusDef = target;
    keyboard->setWindowFlag(Qt::WindowStaysOnTopHint);
    ShowModal(keyboard);
    // The keyboard is parented to this screen but deleted here as soon as its loop ends.
    delete keyboard;
}

void TfrmAccountDetails::btnOpenKBClick()
{
    openKeyboard(edtProductNo);
}

void TfrmAccountDetails::sbtOpenKBClick()
{
    openKeyboard(edtcx);
}

void TfrmAccountDetails::done(int result)
{
    // An open keyboard waits in its own loop inside this screen's: it goes first.
    if (frmkeyboardminForAccDeltails)
        frmkeyboardminForAccDeltails->close();
    // accept() after a checkout and reject() from Escape both end here; ask only once.
    if (!m_closing) {
        // m_closing stops a second FormCloseQuery when done() is reached again. A refused close
        // clears it, so the next attempt asks again.
        m_closing = true;
        if (!FormCloseQuery()) {
            m_closing = false;
            return;
        }
    }
    QDialog::done(result);
}

void TfrmAccountDetails::RefreshMoneyAndpaidInNew()
{
    try {
        // Unlike RefreshMoneyAndPaidIn, this reads without the desk and leaves m_totals unchanged.
        showTotalLabels(FormatBillTotals(ReadBillTotals(Database::main(), bill())));
    } catch (const StorageError &e) {
        showRefreshFailure(e.message());
    }
}

bool TfrmAccountDetails::selectLine(qint64 zj)
{
    // Returns false for a key of 0 or a key not in the grid. The query is located only when the
    // grid found the line.
    if (!zj || !dbgrdhDishes->selectKey(zj))
        return false;
    if (qryXsmx->isActive())
        qryXsmx->locate(QStringLiteral("zj"), zj);
    return true;
}

Query *TfrmAccountDetails::currentLine()
{
    const qint64 zj = currentLineKey();
    // Returns null unless qryXsmx is open and stands on the grid's current line; callers then read
    // that row through the returned query.
    if (!zj || !qryXsmx->isActive() || !qryXsmx->locate(QStringLiteral("zj"), zj))
        return nullptr;
    return qryXsmx;
}

void TfrmAccountDetails::afterLineDialog(qint64 zj)
{
    // Runs after each line dialog: lines, then totals, then the line reselected, then the set-swap
    // button updated for it.
    refreshQryXsmx();
    RefreshMoneyAndpaidInNew();
    selectLine(zj);
    dsXsmxDataChange();
}

void TfrmAccountDetails::dbgrdhDishesCellClick(const QModelIndex &index)
{
    // Touches within 2 s of showing are ignored. With FintShowTime 100, a touch at 101 is dropped
    // and one at 102 goes through.
    if (!index.isValid()
        || QDateTime::currentSecsSinceEpoch() - FintShowTime < gridTouchGuardSeconds)
        return;
    SaleLineModel *lines = dbgrdhDishes->lines();
    const qint64 zj = lines->key(index.row());
    const SaleLineColumn column = lines->kind(index.column());
    // The column kind chooses the action: a tick toggle, the flavour dialog or the quantity
    // dialog. Other columns only update the set-swap button.
    if (column == SaleLineColumn::Selected) {
        if (!RunRule([&] { return LineTicks::toggle(Database::main(), bill(), zj); }))
            return;
        // The rewritten ticks must not count as the cashier moving to another line.
        FboolCheckChange = false;
        refreshQryXsmx();
        FboolCheckChange = true;
        selectLine(zj);
    } else if (column == SaleLineColumn::Flavour) {
        suiButton52Click();
    } else if (column == SaleLineColumn::Quantity) {
        openQuantityDialog(zj);
    }
    dsXsmxDataChange();
}

void TfrmAccountDetails::dbgrdhDishesTitleClick(int column)
{
    if (column != 0)
        return;
    SaleLineModel *lines = dbgrdhDishes->lines();
    // The title text holds the state. While it reads tickAll, a click ticks every line and the
    // title turns to untickAll.
    const bool tick = lines->selectionTitle() == SaleLineGridText::tickAll;
    lines->setSelectionTitle(tick ? SaleLineGridText::untickAll : SaleLineGridText::tickAll);
    RunRule([&] { LineTicks::setAll(Database::main(), bill(), tick); });
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::dsXsmxDataChange()
{
    // While ticks are rewritten FboolCheckChange is false, and the set-swap button is left alone.
    if (!FboolCheckChange)
        return;
    const Query *line = currentLine();
    // The set-swap button shows only for a set-content line whose IsOrder is 0.
    tcgh->setVisible(line && line->asInteger(QStringLiteral("IsOrder")) == 0
                     && IsSetContentLine(*line));
}

void TfrmAccountDetails::openQuantityDialog(qint64 zj)
{
    // The dialog opens only if the refusal check passes.
    if (!RunRule([&] { return LineServices::quantityDialogRefusal(Database::main(), bill(), zj); }))
        return;
    selectLine(zj);
    TfrmDishesNumChange dialog(this);
    dialog.FfrmAccForNumChange = this;
    dialog.FboolIsTakeAway = false;
    // The dialog steps the line through qryXsmx itself and calls back refreshQryXsmxOnetimes and
    // selectLine on this screen.
    dialog.FqryForNuMChange = qryXsmx;
    dialog.setWindowTitle(qryXsmx->asString(QStringLiteral("ProductName")));
    dialog.FstrOddNumbersforNumChange = bill();
    dialog.FpointCursor = QCursor::pos();
    ShowModal(&dialog);
    afterLineDialog(zj);
}

void TfrmAccountDetails::suibtnClearClick()
{
    TickedLines ticked = TickedLines::None;
    const bool ran
        = RunRule([&] { ticked = LineReturns::ticked(Database::main(), bill(), desk()); });
    if (!ran)
        return;
    // Lines are reloaded once the ticks are classified, before any message is shown.
    refreshQryXsmx();
    if (ticked == TickedLines::None) {
        ShowInfo(LineReturnText::nothingTicked);
        return;
    }
    QString reason;
    if (ticked == TickedLines::SomeSent) {
        // Returning a sent dish is the return right's, as the return button has it.
        if (GintSkyRetreat == 0) {
            ShowInfo(LineReturnText::noRight);
            return;
        }
        Ttcfom *dialog = ReturnDialog();
        dialog->FfrmAccountDetailsforTC = this;
        dialog->FstrOddNumbersforTc = bill();
        // In delete mode the reason is read back from FstrRetreat. returnSentLine uses the same
        // dialog with this flag false.
        dialog->fboolIsDeleteForAccountDetails = true;
        // Cancel stops; a reason list without reasons still lets "确  定" return.
        if (ShowModal(dialog) != QDialog::Accepted)
            return;
        reason = dialog->FstrRetreat;
    }
    // When no sent line is ticked, the reason stays empty.
    RefreshRetreat(reason);
}

void TfrmAccountDetails::RefreshRetreat(const QString &astrRetreatValues)
{
    RunRule([&] { return LineReturns::deleteTicked(Database::main(), bill(), astrRetreatValues); });
    // Lines and totals are reloaded whatever the deletion returned.
    refreshQryXsmxOnetimes();
    RefreshMoneyAndpaidInNew();
}

void TfrmAccountDetails::btnRetreatFoodClick()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    using Step = ReturnButtonCheck::Step;
    // Storage errors from the check or the removal show their message, and the lines are still
    // reloaded below.
    try {
        Database db = Database::main();
        const ReturnButtonCheck check
            = LineReturns::checkReturnButton(db, bill(), zj, GintSkyRetreat != 0);
        // Nothing, Refused and ReturnSent all return before the reload; only DeleteUnsent or a
        // storage error reaches it.
        switch (check.step) {
        case Step::Nothing:
            return;
        case Step::Refused:
            ShowInfo(check.text);
            return;
        case Step::ReturnSent:
            if (AskYesNo(check.text))
                returnSentLine(zj);
            return;
        case Step::DeleteUnsent:
            if (!AskYesNo(check.text))
                return;
            const QString refusal = LineReturns::removeUnsent(db, bill(), zj);
            if (!refusal.isEmpty())
                ShowInfo(refusal);
            break;
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
    RefreshMoneyAndpaidInNew();
}

void TfrmAccountDetails::returnSentLine(qint64 zj)
{
    refreshQryXsmx();
    // If the line is gone after the reload, no dialog opens.
    if (!selectLine(zj))
        return;
    Ttcfom *dialog = ReturnDialog();
    dialog->FfrmAccountDetailsforTC = this;
    dialog->FstrOddNumbersforTc = bill();
    dialog->fboolIsDeleteForAccountDetails = false;
    dialog->txtcm->setText(qryXsmx->asString(QStringLiteral("ProductName")));
    // What is left of the line: a line returned in part returns the rest.
    dialog->edsl->setText(QuantityText(qryXsmx->asFloat(QStringLiteral("Number"))
                                       - qryXsmx->asFloat(QStringLiteral("bf1"))));
    ShowModal(dialog);
    afterLineDialog(zj);
}

void TfrmAccountDetails::SpeedButton2Click()
{
    pmYH->popup(QCursor::pos());
}

void TfrmAccountDetails::openLinePricing(LinePriceMode mode)
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        LinePricing line(Database::main(), bill(), zj);
        // checkMenu reports one of three things: the mode is refused, a gift cancel is offered, or
        // the price dialog is needed.
        const LinePricingCheck check = line.checkMenu(mode);
        if (!check.refusal.isEmpty()) {
            ShowInfo(check.refusal);
            return;
        }
        if (check.offerGiftCancel) {
            if (AskYesNo(LinePricingText::cancelGift)) {
                const QString refusal = line.cancelGift();
                if (!refusal.isEmpty())
                    ShowInfo(refusal);
            }
        } else {
            Tdpzkyhfom *dialog = LinePriceDialog();
            dialog->setMode(mode);
            dialog->ed->clear();
            // The price dialog works on this screen's current line through FAccountDetails.
            dialog->FAccountDetails = this;
            ShowModal(dialog);
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    // Lines are reloaded even after a refusal or an error.
    afterLineDialog(zj);
}

void TfrmAccountDetails::N1Click()
{
    openLinePricing(LinePriceMode::Price);
}

void TfrmAccountDetails::N3Click()
{
    openLinePricing(LinePriceMode::Discount);
}

void TfrmAccountDetails::N5Click()
{
    openLinePricing(LinePriceMode::Reduction);
}

void TfrmAccountDetails::N7Click()
{
    openLinePricing(LinePriceMode::Gift);
}

void TfrmAccountDetails::N28Click()
{
    if (!AskOkCancel(LineAdjustText::confirmListPrice, GstrMsgCaption))
        return;
    // The key only serves to reselect the line after the whole bill is set to list price; a key of
    // 0 selects nothing.
    const qint64 zj = currentLineKey();
    RunRule([&] { return LinePricing::billAtListPrice(Database::main(), bill()); });
    afterLineDialog(zj);
}

void TfrmAccountDetails::suiButton26Click()
{
    TickedLine ticked;
    try {
        Database db = Database::main();
        // A bill with no open lines returns without a message.
        if (BillOrdering::openLineCount(db, bill()) == 0)
            return;
        ticked = LinePricing::singleTicked(db, bill());
        if (!ticked.refusal.isEmpty()) {
            // Lines are reloaded before the refusal is shown.
            refreshQryXsmxOnetimes();
            ShowInfo(ticked.refusal);
            return;
        }
        refreshQryXsmxOnetimes();
        selectLine(ticked.zj);
        if (!ticked.gift) {
            // An empty adjustment handler skips the discount, but the ticks are still cleared
            // below.
            if (auto &adjust = accountDetailsLineAdjustment())
                adjust(QStringLiteral("单品折扣优惠"), ticked.productNo, ticked.productName,
                       qryXsmx, ticked.zj);
        } else if (AskYesNo(LinePricingText::cancelGift)) {
            const QString refusal = LinePricing(db, bill(), ticked.zj).cancelGift();
            if (!refusal.isEmpty())
                ShowInfo(refusal);
        } else {
            // Declining the gift cancel returns before the ticks are cleared and the lines
            // reloaded.
            return;
        }
        // Ticks are cleared so the next action starts with no line ticked.
        LineTicks::setAll(db, bill(), false);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    afterLineDialog(ticked.zj);
}

void TfrmAccountDetails::suiButton52Click()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    if (!RunRule([&] { return LineFlavours::checkLine(Database::main(), bill(), zj); }))
        return;
    const Query *line = currentLine();
    if (!line)
        return;
    // Set before showing, because the flavour dialog's confirm reads it to write to this screen's
    // line.
    GstrOrderScreen = QStringLiteral("dc");
    Ttjkwfom *dialog = FlavourDialog();
    dialog->txtcm->setText(line->asString(QStringLiteral("ProductName")));
    dialog->labkw->setText(line->asString(QStringLiteral("Flavor")));
    dialog->FLstvDataForTjkw = FLstvDataAccDetFrm;
    dialog->FfrmAccountDetailsForTjkw = this;
    ShowModal(dialog);
    afterLineDialog(zj);
}

void TfrmAccountDetails::tcghClick()
{
    const Query *line = currentLine();
    if (!line)
        return;
    const qint64 zj = currentLineKey();
    GstrSetMealSwapCaller = QStringLiteral("dc");
    const bool ran = RunRule([&] {
        // PrepareSetMealSwap decides from the line's bs1 whether a swap can start; a false keeps
        // the swap dialog closed.
        if (!PrepareSetMealSwap(bill(), line->asString(QStringLiteral("bs1"))))
            return false;
        return true;
    });
    if (!ran)
        return;
    Ttcghfom *dialog = SetSwapDialog();
    dialog->FfrmAccountDetailsForTcgh = this;
    ShowModal(dialog);
    afterLineDialog(zj);
}

void TfrmAccountDetails::bzdbzClick()
{
    const bool ran = RunRule([&] {
        const QString refusal = BillRemark::checkBill(Database::main(), bill(), desk());
        // Lines are reloaded whether or not the remark is refused.
        refreshQryXsmx();
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    const qint64 zj = currentLineKey();
    selectLine(zj);
    Tzdbzfom *dialog = RemarkDialog();
    dialog->FstrOddNumbers = bill();
    dialog->FfrmAccountDetailsForzdbz = this;
    dialog->fboolIsTakeAway = false;
    ShowModal(dialog);
    // The line picked before the remark dialog is selected again after it.
    selectLine(zj);
}

void TfrmAccountDetails::N40Click()
{
    const qint64 zj = currentLineKey();
    if (!zj || !FLstvDataAccDetFrm)
        return;
    MoveSource source;
    source.desk = desk();
    source.deskName = FLstvDataAccDetFrm->strDeskName;
    source.bill = bill();
    // checkLine can refuse the move before the dialog is filled.
    if (!RunRule([&] { return LineMove::checkLine(Database::main(), source, zj); }))
        return;
    const Query *line = currentLine();
    if (!line)
        return;
    Tdpztfom *dialog = LineMoveDialog();
    dialog->txtzz->setText(source.desk + QLatin1Char('|') + source.deskName);
    dialog->txtdh->setText(source.bill);
    dialog->txtbh->setText(line->asString(QStringLiteral("ProductNo")));
    dialog->txtmc->setText(line->asString(QStringLiteral("ProductName")));
    dialog->txtsl->setText(QuantityText(line->asFloat(QStringLiteral("Number"))));
    dialog->txtje->setText(MoneyText(line->asMoney(QStringLiteral("PaidIn"))));
    dialog->labzj->setText(QString::number(zj));
    dialog->Edxth->clear();
    dialog->txtxzz->clear();
    // The move dialog gets qryXsmx while it still stands on the chosen line.
    dialog->QryXsmxOfdpztfrm = qryXsmx;
    const int moved = ShowModal(dialog);
    refreshQryXsmx();
    // Only a line that moved is reported as moved.
    if (moved == QDialog::Accepted)
        ShowInfo(LineMoveText::done);
}

std::function<bool(TfrmAccountDetails &)> &accountDetailsCheckout()
{
    // A function-local static: one handler shared by every bill screen, and empty until assigned.
    static std::function<bool(TfrmAccountDetails &)> entry;
    return entry;
}

std::function<void(const QString &, const QString &, const QString &, Query *, qint64)> &
accountDetailsLineAdjustment()
{
    // Empty until assigned; suiButton26Click skips the discount when it is empty.
    static std::function<void(const QString &, const QString &, const QString &, Query *, qint64)>
        entry;
    return entry;
}

void ShowAccountDetails(Tfrmmain &main, TLstvData *desk)
{
    {
        // The screen lives in this block, so it is destroyed before the caches are released.
        TfrmAccountDetails form;
        form.FLstvDataAccDetFrm = desk;
        form.FfrmMain = &main;
        ShowModal(&form);
    }
    // The bill's screens are gone and leave holes all over the heap, which malloc keeps; the
    // pages the bill read stay in SQLite's cache, its statements stay prepared with the last
    // values bound, and the style keeps the looks of the screens' buttons. Given back, the till
    // holds what it uses between bills, not the most a bill ever needed: what the dining room
    // keeps no longer pins the pages the bill spread it over. The next bill reads its few pages,
    // prepares its statements and draws its buttons again.
    Database::releaseCachedPages();
    Database::releaseStatements();
    QPixmapCache::clear();
    // Passing 0 keeps no free pad at the heap's top, so all trimmable free memory goes back.
    malloc_trim(0);
}
