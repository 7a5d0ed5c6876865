/*
 * The bill screen of one desk: a read-only table of the open bill's lines with its totals, and
 * tile panels of classes, dishes and set meals to order from. FormShow opens the bill through
 * BillOrdering and fills the table and the panels. Each action calls BillOrdering, LineServices or
 * SendOrder on Database::main(), shows any refusal or StorageError, then reads the lines and
 * totals again. runBillService and runLineService share that pattern and keep the cashier's picked
 * line selected by the key held in the first column. Every close passes done(), which runs
 * FormCloseQuery once; FLstvDataAccDetFrm must be set before the screen shows, as
 * ShowAccountDetails does.
 */
#include "wnAccountDetails.h"

#include "billnumbers.h"
#include "billscreen.h"
#include "lineservices.h"
#include "salelines.h"
#include "sendorder.h"
#include "tilegrid.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardmin.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/mainfrm.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/printing/customersale.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {

// Width of the screen and its least height, and how far it reaches past the main window's
// dining room.
constexpr int screenWidth = 1024;
constexpr int leastHeight = 544;
constexpr int belowDiningRoom = 72;

// The class name is both the tile's text and its key, so grddlClick can hand currentKey straight
// to dishesOfClass. The query must already be open; the loop starts from its first row.
void fillClasses(TileGrid *grid, Query *q)
{
    QVector<TileGrid::Tile> tiles;
    for (q->first(); !q->eof(); q->next()) {
        const QString c = q->asString(QStringLiteral("LargeClass"));
        tiles.append({c, c});
    }
    grid->setTiles(tiles);
}

/** Name over number and price, as the panels of the dishes and set meals show them. */
void fillChoices(TileGrid *grid, Query *q, const char *name, const char *number,
                 const char *price)
{
    QVector<TileGrid::Tile> tiles;
    for (q->first(); !q->eof(); q->next()) {
        const QString no = q->asString(QLatin1String(number));
        // The text is the name, a line break, the number, two spaces, the price as MoneyText and
        // 元. The key is the number alone, which orderDish and orderSetMeal later receive.
        tiles.append({q->asString(QLatin1String(name)) + QLatin1Char('\n') + no
                          + QStringLiteral("  ") + MoneyText(q->asMoney(QLatin1String(price)))
                          + QStringLiteral("元"),
                      no});
    }
    grid->setTiles(tiles);
}

void fillDishes(TileGrid *grid, Query *q)
{
    fillChoices(grid, q, "ProductName", "ProductNo", "Price");
}

void fillSetMeals(TileGrid *grid, Query *q)
{
    fillChoices(grid, q, "PackageName", "PackageNo", "PackagePrice");
}

} // namespace

TfrmAccountDetails::TfrmAccountDetails(QWidget *parent)
    : QDialog(parent)
{
    buildUi();
    connectHandlers();
}

TfrmAccountDetails::~TfrmAccountDetails() = default;

QString TfrmAccountDetails::bill() const
{
    // The bill number is trimmed but the desk number is not; both are empty while no desk record
    // is set.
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
    // As wide as the smallest till screen, and reaching from the top of the main window's
    // dining room to below it; within the screen whatever the screen.
    int height = QWIDGETSIZE_MAX;
    // A dining room 500 high gives max(544, 572) = 572; one 400 high gives max(544, 472) = 544.
    // Without the main window the height stays QWIDGETSIZE_MAX, and fitToScreen keeps the screen
    // within the screen.
    if (FfrmMain && FfrmMain->lstvdesk)
        height = qMax(leastHeight, FfrmMain->lstvdesk->height() + belowDiningRoom);
    fitToScreen(this, QSize(screenWidth, height));
}

void TfrmAccountDetails::FormShow()
{
    // Without a desk record nothing is set up, and the labels keep their old text.
    if (!FLstvDataAccDetFrm)
        return;
    FboolCheckChange = true;
    GintKeyTargetHandle = nullptr;
    GstrDishPickerCaller = QStringLiteral("dc");
    const bool debug = IsDebugMode();
    // These panels are only visible in debug mode.
    for (QWidget *w : {pnlleftT, pnlDishesBOpera, pnlrightB, pnlrightBUp, pnlDeskInfo})
        w->setVisible(debug);
    FboolIsCheckout = false;
    GboolTerminalCommand = false;
    TLstvData &d = *FLstvDataAccDetFrm;
    Label1->setText(d.strSerialNumber + QLatin1Char('|') + d.strDeskName);
    lblGuestNumber->setText(QString::number(d.intGuestNumber));
    LabelOddNumbers->setText(d.strOddNumbers);
    Companions::startPrinterMonitor();
    // If openBill or the panels fail, the lines are not loaded, but the labels below are still
    // filled from the desk record.
    try {
        const BillOrdering::Opening opening = BillOrdering::openBill(Database::main(), d);
        FintOrderTimes = opening.orderTimes;
        FstrOrderTime = opening.orderTime;
        FstrBz9 = opening.serial;
        lblCurDateWater->setText(FstrBz9);
        refreshQryXsmx();
        showPanels();
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    Label15->setText(Label1->text() + QStringLiteral("      "));
    Label21->setText(d.strOddNumbers + QLatin1Char(' '));
    Label17->setText(d.strStatus + QStringLiteral("   "));
    Label19->setText(QString::number(d.intGuestNumber) + QStringLiteral("   "));
    Label23->setText(d.strStartTime + QStringLiteral("   "));
    FintShowTime = QDateTime::currentSecsSinceEpoch();
    // The main window's checkout: the bill screen is only the way to the checkout. Both run
    // once this screen's own loop runs, so the screen can close itself afterwards.
    if (GboolDirectCheckout)
        QTimer::singleShot(0, this, [this] {
            btnCheckOutokClick();
            if (isVisible())
                tmrCloseSelf->start();
        });
}

void TfrmAccountDetails::showPanels()
{
    const PanelSelection classes = BillOrdering::classes();
    // Each panel's query is opened and then turned into tiles. A StorageError here reaches
    // FormShow's catch, leaving later panels unfilled.
    qdl->setSql(classes.sql, classes.values);
    qdl->open();
    fillClasses(grddl, qdl);
    const PanelSelection dishes = BillOrdering::dishesOfClass(QString());
    qsp->setSql(dishes.sql, dishes.values);
    qsp->open();
    fillDishes(grdsp, qsp);
    const PanelSelection sets = BillOrdering::setMeals();
    qtc->setSql(sets.sql, sets.values);
    qtc->open();
    fillSetMeals(grdtc, qtc);
}

void TfrmAccountDetails::refreshQryXsmx()
{
    const PanelSelection lines = BillOrdering::billLines(desk(), bill());
    // Only the SQL text is kept here; its bound values are not.
    FstrSqlRefreshXSMx = lines.sql;
    qryXsmx->setSql(lines.sql, lines.values);
    try {
        qryXsmx->open();
    } catch (const StorageError &e) {
        // After a failed read the query is closed, so showLines draws only the headers and FintZj
        // becomes 0. The totals are cleared instead of recomputed.
        qryXsmx->close();
        FintZj = 0;
        showLines();
        showRefreshFailure(e.message());
        return;
    }
    FintZj = qryXsmx->recordCount();
    showLines();
    RefreshMoneyAndPaidIn();
}

void TfrmAccountDetails::showRefreshFailure(const QString &why)
{
    // Totals left standing would be taken for the bill's.
    for (QLabel *total : {lblMoney, lblPaidIn, lblDishesNum, lblYHMoney})
        total->clear();
    ShowInfo(BillScreenText::refreshFailed + why);
}

void TfrmAccountDetails::refreshQryXsmxOnetimes()
{
    refreshQryXsmx();
    // Selects the grid's last row; nothing happens when the bill has no lines.
    if (FintZj > 0)
        dbgrdhDishes->selectRow(FintZj - 1);
}

void TfrmAccountDetails::showLines()
{
    static const QStringList captions = {
        QStringLiteral("全选"), QStringLiteral("品名"), QStringLiteral("状态"),
        QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("实收"),
        QStringLiteral("口味"), QStringLiteral("金额"), QStringLiteral("单位"),
        QStringLiteral("上菜标志")};
    // clear() also drops the headers, so they are set again before any row is added.
    m_lines->clear();
    m_lines->setHorizontalHeaderLabels(captions);
    // An inactive query, as after a failed read, leaves an empty grid with headers only.
    if (!qryXsmx->isActive())
        return;
    for (qryXsmx->first(); !qryXsmx->eof(); qryXsmx->next()) {
        const auto text = [this](const char *f) { return qryXsmx->asString(QLatin1String(f)); };
        QList<QStandardItem *> row;
        row << new QStandardItem(text("IsSelected") == QLatin1String("1") ? "✓" : "")
            << new QStandardItem(text("ProductName"))
            << new QStandardItem(qryXsmx->asInteger(QStringLiteral("IsOrder")) == 1
                                     ? QStringLiteral("下单")
                                     : QStringLiteral("未下单"))
            << new QStandardItem(QuantityText(qryXsmx->asFloat(QStringLiteral("Number"))))
            << new QStandardItem(MoneyText(qryXsmx->asMoney(QStringLiteral("Price"))))
            << new QStandardItem(MoneyText(qryXsmx->asMoney(QStringLiteral("PaidIn"))))
            << new QStandardItem(text("Flavor").isEmpty() ? QStringLiteral("点击添加口味")
                                                          : text("Flavor"))
            << new QStandardItem(MoneyText(qryXsmx->asMoney(QStringLiteral("Money"))))
            << new QStandardItem(text("Unit")) << new QStandardItem(text("ServiceMark"));
        // The line's key rides on the first column's UserRole; currentLineKey and runBillService
        // read it back from there.
        row.first()->setData(qryXsmx->value(QStringLiteral("zj")), Qt::UserRole);
        QColor colour;
        // Red takes precedence over green: bf1 0.5 with Number -1 gives a red row. Only a negative
        // Number with bf1 at most 0 gives green.
        if (qryXsmx->asFloat(QStringLiteral("bf1")) > 0)
            colour = Qt::red;
        else if (qryXsmx->asFloat(QStringLiteral("Number")) < 0)
            colour = Qt::darkGreen;
        if (colour.isValid())
            for (QStandardItem *item : row)
                item->setForeground(colour);
        m_lines->appendRow(row);
    }
}

void TfrmAccountDetails::RefreshMoneyAndPaidIn()
{
    try {
        const BillTotalsText t
            = FormatBillTotals(ReadBillTotals(Database::main(), bill(), desk()));
        lblMoney->setText(t.lblMoney);
        lblPaidIn->setText(t.lblPaidIn);
        lblDishesNum->setText(t.lblDishesNum);
        lblYHMoney->setText(t.lblYHMoney);
    } catch (const StorageError &e) {
        showRefreshFailure(e.message());
    }
    // The customer display is told of a change even when the totals could not be read.
    CustomerSale::changed(bill());
}

qint64 TfrmAccountDetails::currentLineKey() const
{
    const QModelIndex index = dbgrdhDishes->currentIndex();
    // Without a current cell the key is 0, which every line service treats as no line.
    if (!index.isValid())
        return 0;
    return m_lines->item(index.row(), 0)->data(Qt::UserRole).toLongLong();
}

void TfrmAccountDetails::bxzClick()
{
    OrderRequest request;
    request.desk = desk();
    request.bill = bill();
    request.quantityText = Edsl->text();
    request.serviceMark = combsc->currentText();
    request.orderTimes = GintOrderTimes;
    request.orderTime = GstrOrderTime;
    try {
        OrderOutcome out;
        // The panel showing decides whether a set meal or a dish is ordered. A missing set meal is
        // reported, but a missing dish is passed over silently.
        if (m_setMealsShown) {
            if (grdtc->current() < 0) {
                ShowInfo(BillScreenText::noSuchSetMeal);
                edtcx->selectAll();
                return;
            }
            out = BillOrdering::orderSetMeal(Database::main(), request,
                                             grdtc->currentKey().toString());
        } else {
            if (grdsp->current() < 0) {
                edtcx->selectAll();
                return;
            }
            out = BillOrdering::orderDish(Database::main(), request,
                                          grdsp->currentKey().toString());
        }
        if (!out.ok()) {
            ShowInfo(out.refusal);
            // A refusal for a missing quantity puts the cursor back in the quantity box.
            if (out.refusal == BillScreenText::noQuantity)
                Edsl->setFocus();
            return;
        }
        lblCurDateWater->setText(out.serial);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    // The quantity goes back to 1 only after a successful order; a refusal keeps what the cashier
    // typed.
    Edsl->setText(QStringLiteral("1"));
    edtcx->selectAll();
    edtcx->setFocus();
    GintKeyTargetHandle = edtcx;
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::btnSearchDishesClick()
{
    // A blank code is ignored. The quantity is fixed at 1, and the service mark comes from
    // cbbServiceMark rather than combsc as in bxzClick.
    if (edtProductNo->text().trimmed().isEmpty())
        return;
    OrderRequest request;
    request.desk = desk();
    request.bill = bill();
    request.quantityText = QStringLiteral("1");
    request.serviceMark = cbbServiceMark->currentText();
    request.orderTimes = GintOrderTimes;
    request.orderTime = GstrOrderTime;
    try {
        const OrderOutcome out
            = BillOrdering::addByCode(Database::main(), request, edtProductNo->text());
        if (!out.ok())
            ShowInfo(out.refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    // The code box is cleared even after a refusal or an error.
    edtProductNo->clear();
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::btcClick()
{
    m_setMealsShown = !m_setMealsShown;
    // The dish page is grdsp's parent widget, so the class panel switches along with the dishes.
    m_choices->setCurrentWidget(m_setMealsShown ? static_cast<QWidget *>(grdtc)
                                                : grdsp->parentWidget());
    btc->setText(m_setMealsShown ? BillScreenText::hideSetMeals : BillScreenText::showSetMeals);
}

void TfrmAccountDetails::bcxClick()
{
    // The search text goes to whichever panel is showing. On a database error the tiles from
    // before stay.
    const PanelSelection s = m_setMealsShown ? BillOrdering::searchSetMeals(edtcx->text())
                                             : BillOrdering::searchDishes(edtcx->text());
    Query *q = m_setMealsShown ? qtc : qsp;
    try {
        q->setSql(s.sql, s.values);
        q->open();
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    if (m_setMealsShown)
        fillSetMeals(grdtc, qtc);
    else
        fillDishes(grdsp, qsp);
}

void TfrmAccountDetails::grddlClick()
{
    // A negative current index means no class tile is picked.
    if (grddl->current() < 0)
        return;
    const PanelSelection s = BillOrdering::dishesOfClass(grddl->currentKey().toString());
    qsp->setSql(s.sql, s.values);
    qsp->open();
    fillDishes(grdsp, qsp);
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
    try {
        const int n = BillOrdering::changeGuestCount(Database::main(), *FLstvDataAccDetFrm,
                                                     delta);
        // Only a positive count is shown, both here and on the main window's guest label. The
        // lines are read again whatever the outcome.
        if (n > 0) {
            lblGuestNumber->setText(QString::number(n));
            if (FfrmMain && FfrmMain->lblGuestNum)
                FfrmMain->lblGuestNum->setText(QString::number(n));
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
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
    // The key is taken before the service runs, because reading the lines again rebuilds the model
    // and loses the selection.
    const qint64 current = currentLineKey();
    try {
        const QString message = service();
        if (!message.isEmpty())
            ShowInfo(message);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    // KeepLines services return here, leaving the grid and totals as they were.
    if (after == AfterService::KeepLines)
        return;
    refreshQryXsmx();
    // The line the cashier picked stays picked for the next service.
    for (int r = 0; r < m_lines->rowCount(); ++r)
        if (current && m_lines->item(r, 0)->data(Qt::UserRole).toLongLong() == current)
            dbgrdhDishes->selectRow(r);
}

void TfrmAccountDetails::runLineService(
    const std::function<LineServiceOutcome(qint64 zj)> &service)
{
    // Without a picked line the service does not run and nothing is shown.
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    runBillService([&] {
        const LineServiceOutcome outcome = service(zj);
        // A sent line is taken back through the return button and its dialog: here only asked.
        if (!outcome.question.isEmpty()) {
            // The answer is not used; the cashier is only told that the return button takes the
            // line back.
            AskYesNo(outcome.question);
            return QString();
        }
        return outcome.refusal;
    });
}

void TfrmAccountDetails::sljiaClick()
{
    runLineService(
        [&](qint64 zj) { return LineServices::plusOne(Database::main(), bill(), zj); });
}

void TfrmAccountDetails::sljianClick()
{
    runLineService([&](qint64 zj) {
        // The system's intRetreat setting reaches minusOne as a flag, nonzero meaning true.
        return LineServices::minusOne(Database::main(), bill(), zj,
                                      GrecSystemInfo.intRetreat != 0);
    });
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
    runLineService(
        [&](qint64 zj) { return LineServices::clearFlavours(Database::main(), zj); });
}

void TfrmAccountDetails::N12Click()
{
    runBillService([this] { return LineServices::rushBill(Database::main(), bill()).refusal; },
                   AfterService::KeepLines);
}

void TfrmAccountDetails::N14Click()
{
    // Releasing needs a picked line; without one nothing runs.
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
        // The pre-bill is printed for the picked line only.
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
    // The menu opens where the cursor is.
    PMenu2->popup(QCursor::pos());
}

void TfrmAccountDetails::suiButton21Click()
{
    (m_setMealsShown ? grdtc : grdsp)->pageUp();
}

void TfrmAccountDetails::suiButton22Click()
{
    (m_setMealsShown ? grdtc : grdsp)->pageDown();
}

void TfrmAccountDetails::N16Click()
{
    runBillService([this] { return LineServices::releaseBill(Database::main(), bill()).refusal; });
}

void TfrmAccountDetails::btnCheckOutokClick()
{
    try {
        Database db = Database::main();
        // A bill with no open line is not checked out, and no message is shown.
        if (BillOrdering::openLineCount(db, bill()) == 0)
            return;
        // A cashier without the checkout right is refused, with their number and name in the
        // message.
        if (GintSkyIsAllowed == 0) {
            ShowInfo(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName
                     + BillScreenText::noCheckoutRight);
            return;
        }
        // Declining to send unsent lines stops the checkout there.
        if (BillOrdering::unsentLineCount(db, bill(), desk()) > 0) {
            if (!AskYesNo(BillScreenText::unsentLinesQuestion))
                return;
            SendOrder::send(bill(), desk());
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    // The grid and totals are read again before the checkout shows them.
    refreshQryXsmxOnetimes();
    auto &checkout = accountDetailsCheckout();
    // With no checkout hook set, the button does no more than the sending above. A settled bill
    // marks FboolIsCheckout and closes the screen through done().
    if (checkout && checkout(*this)) {
        FboolIsCheckout = true;
        accept();
    }
}

bool TfrmAccountDetails::FormCloseQuery()
{
    try {
        Database db = Database::main();
        // When the screen came from the main window's checkout, unsent lines are not asked about.
        if (BillOrdering::unsentLineCount(db, bill()) > 0 && !GboolDirectCheckout
            && AskYesNo(BillScreenText::unsentLinesQuestion))
            SendOrder::send(bill(), desk());
        // Payments entered but not settled go with the screen; a card already charged stays.
        MemberBookings::dropUnbookedProvisional(db, bill());
        // Only while open lines remain does the desk row with Flag 4 go back to Flag 1 and status
        // 占用.
        if (BillOrdering::openLineCount(db, bill()) > 0)
            db.exec(QStringLiteral("update zzgl set Flag=1, Status=? where SerialNumber=? and "
                                   "Flag=4"),
                    {QStringLiteral("占用"), desk()});
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    // Returns true even after a database error, so the screen always closes.
    return true;
}

bool TfrmAccountDetails::eventFilter(QObject *watched, QEvent *event)
{
    // Keys of the on-screen keyboard follow the box the cashier touched last.
    if (event->type() == QEvent::MouseButtonPress
        && (watched == Edsl || watched == edtcx || watched == edtProductNo))
        GintKeyTargetHandle = static_cast<QWidget *>(watched);
    // Up and Down in the search box are taken here and never reach the line edit.
    if (watched == edtcx && event->type() == QEvent::KeyPress
        && edtcxKeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TfrmAccountDetails::edtcxKeyDown(int key)
{
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    TileGrid *grid = m_setMealsShown ? grdtc : grdsp;
    // With no current tile the key is still taken, but nothing moves.
    if (grid->current() >= 0)
        grid->setCurrent(grid->current() + (key == Qt::Key_Up ? -1 : 1));
    return true;
}

void TfrmAccountDetails::openKeyboard(QWidget *target)
{
    // While a keyboard is open a second one is not opened. Deleting it afterwards sets the
    // QPointer back to null.
    if (frmkeyboardminForAccDeltails)
        return;
    auto *keyboard = new TfrmKeyBoardmin(this);
    frmkeyboardminForAccDeltails = keyboard;
    keyboard->Ffrmparent = this;
    keyboard->FHandleParentFocusDef = target;
    keyboard->setWindowFlag(Qt::WindowStaysOnTopHint);
    ShowModal(keyboard);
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
        // accept() after a checkout and a later reject() both reach here, so FormCloseQuery runs
        // at most once.
        m_closing = true;
        if (!FormCloseQuery()) {
            m_closing = false;
            return;
        }
    }
    QDialog::done(result);
}

std::function<bool(TfrmAccountDetails &)> &accountDetailsCheckout()
{
    // The hook lives in a function-local static; callers assign through the returned reference,
    // and an empty function means no checkout.
    static std::function<bool(TfrmAccountDetails &)> entry;
    return entry;
}

void ShowAccountDetails(Tfrmmain &main, TLstvData *desk)
{
    // The screen lives on the stack while ShowModal blocks, so the desk record must outlive the
    // call.
    TfrmAccountDetails form;
    form.FLstvDataAccDetFrm = desk;
    form.FfrmMain = &main;
    ShowModal(&form);
}
