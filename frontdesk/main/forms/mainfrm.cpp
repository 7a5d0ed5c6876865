/*
 * Runs the till's main window: desk tiles in lstvdesk, a strip of desk-class buttons, state filter
 * buttons, a search box, the DeskPanel of the selected desk, and the buttons that act on that
 * desk. Desks come from m_room into FLstvDataList records and list items. Every refresh rebuilds
 * the items, and followPanelDesk reselects the desk named by m_panelDesk.
 * RefreshLstvtoRightStatus2 reloads one desk, redraws its tile and caption, fills the panel and
 * enables buttons from m_rules. Desk actions ask m_rules for a DeskVerdict and pass it through
 * proceedWith; open-account, details, schedule and clear hold a desk lock released by a scope
 * guard.
 */
#include "mainfrm.h"

#include "deskpanel.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardForNum.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/untSnIni.h>
#include <frontdesk/foundation/wnCommon.h>
#include <frontdesk/main/cashdrawer.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/systemparameters.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/tillsettings.h>
#include <common/timetext.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QUrl>

#include <algorithm>

// Set in the constructor; reset in the destructor only while it still points at that window.
Tfrmmain *frmmain = nullptr;

namespace {

// Holds each item's desk state code beside the icon drawn for it.
constexpr int flagRole = Qt::UserRole + 1;

// The key a search compares: the desk number part of the text, at most four characters.
QString searchKey(const QString &text)
{
    // Examples: "0012|A" gives "0012", "123456" gives "1234". The second trim handles "12 |x",
    // which becomes "12 " after truncation and then "12".
    QString key = text.trimmed();
    const int bar = key.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        key.truncate(bar);
    return key.left(4).trimmed();
}

// Desk numbers compare as numbers ("12" finds "0012"); text that is no number compares as
// text instead of failing.
bool sameDesk(const QString &captionKey, const QString &wanted)
{
    // "0012" and "12" both parse to 12 and match. "A1" and "a1" are not numbers and match ignoring
    // case. When only one side parses, such as "12" against "A1", the two are compared as text.
    bool okA = false;
    bool okB = false;
    const int a = captionKey.toInt(&okA);
    const int b = wanted.toInt(&okB);
    if (okA && okB)
        return a == b;
    return captionKey.compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

Tfrmmain::Tfrmmain(QWidget *parent)
    : QMainWindow(parent)
    , m_room(Database::main())
    , m_rules(Database::main())
{
    // Set first, so the global already names this window while buildUi, connectHandlers and
    // FormCreate run.
    frmmain = this;
    setObjectName(QStringLiteral("frmmain"));
    setWindowTitle(QStringLiteral("Zuvi餐饮管理系统前台----new"));
    buildUi();
    connectHandlers();
    FormCreate();
}

Tfrmmain::~Tfrmmain()
{
    // FormDestroy
    FLstvDataList.clear();
    // Ends the printer-monitor process by its name.
    ClosePrinter();
    // Compared first, so a window built later keeps its own pointer.
    if (frmmain == this)
        frmmain = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Start-up and end

void Tfrmmain::FormCreate()
{
    GboolCheckoutOpen = false;
    GboolTerminalCommand = false;
    GstrProgramDir = GstrAppPath;
    // The ini object exists before readTillIdentity reads it. GstrMachineNo is copied into
    // GrecSystemInfo and passed to loadTillDevices only after that read.
    FIniSet = std::make_unique<SnIni>();

    SystemParameters::readTillIdentity(*FIniSet);
    GrecSystemInfo.strgcode = GstrMachineNo;
    LoadSystemParameters();
    if (SystemParameters::takeFirstRun(*FIniSet))
        showMessage(SystemParameters::firstRunMessage());
    SystemParameters::fillSystemInfo();
    GstrReceptionUse = QStringLiteral("true");
    GintFingerprint = 0;
    GstrProgramDir = GstrAppPath;
    SystemParameters::readPrintSwitches(*FIniSet);
}

void Tfrmmain::LoadSystemParameters()
{
    try {
        // If load throws, loadTillDevices is skipped too, since both calls share one try.
        SystemParameters::load(Database::main());
        SystemParameters::loadTillDevices(Database::main(), GstrMachineNo);
    } catch (const StorageError &e) {
        // The till still starts, with every parameter at 0, as on a database without rows.
        WriteDebugLog(e.logText());
        showMessage(e.message());
    }
}

void Tfrmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Shows coming from the window system, such as a restore from minimised, do not rerun the
    // start logic; only shows asked for by the program do.
    if (!event->spontaneous())
        FormShow();
}

void Tfrmmain::FormShow()
{
    GboolTakeAwayOpen = false;
    // The upload timer takes GintUploadInterval on every show, so a value changed in between
    // applies.
    tmrUpdateXsmx->setInterval(GintUploadInterval);
    tmrUpdateXsmx->start();
    GboolDirectCheckout = false;
    ShowTitleAndStatusBar();
    // Sized to the screen first: a till without a window manager does not maximise, and the
    // window's own size would cut the status bar and waste the screen.
    if (!isMaximized() && screen())
        setGeometry(screen()->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    // Every show starts with the all-desks filter marked.
    setActiveStateButton(btnAll);

    // After a shift handover the window only shows again; and a second show of any kind must
    // not build the records twice. The status line's refresh emptied the panel's desk fields:
    // the selected desk is shown again, whole.
    if (GboolShiftHandedOver || m_firstShowDone) {
        if (m_firstShowDone)
            RefreshLstvtoRightStatus2(selectedItem());
        return;
    }
    // Set before the load, so any later show takes the early return above.
    m_firstShowDone = true;

    FintSender = 0;
    // FintSender is passed along, but loadDeskAccount does not use it.
    RunRule([&] { loadDeskAccount(FintSender); });
    // When no tile is selected this empties the panel and sets the buttons for no desk.
    RefreshLstvtoRightStatus2(selectedItem());
    loadDeskType();

    showDeveloperTools(IsDebugMode());
    Companions::startPrinterMonitor();
    // The interface program starts only when GstrAutoTabvoy is exactly "1".
    if (GstrAutoTabvoy == QLatin1String("1"))
        RunInterfaceProgram();

    try {
        // A failed purge is only logged; the start goes on.
        SystemParameters::purgeOldPrintTasks(Database::main(), QDateTime::currentDateTime());
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }

    if (GintXtcsTakeawayMode == 1) {
        btnTakeAway->setVisible(true);
        // The fast-food screen is modal: open it once the window is up, and carry on with the
        // rest of the start only when it closes, as the order of the start demands.
        QTimer::singleShot(0, this, [this] {
            btnTakeAway->click();
            finishFirstShow();
        });
        return;
    }
    finishFirstShow();
}

void Tfrmmain::finishFirstShow()
{
    // The terminal server starts only when the table-computer flag is 1 and a starter is
    // registered.
    if (GintXtcsIsTableComputer == 1 && mainWindowForms().startTerminalServer)
        mainWindowForms().startTerminalServer(*this, GintXtcsPortTableComputer);
    // bwldd and its timer follow GintClwldd: shown and running only when it is 1.
    if (GintClwldd == 1) {
        bwldd->setVisible(true);
        Timddtx->start();
    } else {
        bwldd->setVisible(false);
        Timddtx->stop();
    }
    // The drawer button shows only when a drawer port is set (non-blank after trimming).
    bkqx->setVisible(!GstrGzzOpenMoneyBoxExport.trimmed().isEmpty());
    layoutTillButtons();
    // TimerOnetime starts last, once the buttons are laid out.
    TimerOnetime->start();
}

void Tfrmmain::ShowTitleAndStatusBar()
{
    setWindowTitle(GstrProductTitle + QStringLiteral("(版本:") + GstrVersion + QStringLiteral("  ")
                   + GstrStoreCode + QLatin1Char(')'));
    rz1->setText(GstrCompanyName);
    rz2->setText(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName);
    rz4->setText(QStringLiteral("本机编号: ") + GstrMachineNo);
    rz5->setText(GstrVersionDate);
    // rz3 starts with the current time in TimeText::format.
    rz3->setText(QDateTime::currentDateTime().toString(TimeText::format));
    m_clock.start();
    lblTitle->setText(GstrXtcsUserName);
    btnBpdy->setText(QStringLiteral("补票\n打印"));
    lblDeskStatus->clear();
    lblGuestNum->clear();
    lblDeskDanHao->clear();
    lblDeskStartTime->clear();
}

void Tfrmmain::RunInterfaceProgram()
{
    // The bridge rings the till's doorbell, a local socket, where it once sent window messages.
    const QString doorbell
        = mainWindowForms().terminalBridgeDoorbell && GintXtcsIsWirelessOrder == 1
        ? mainWindowForms().terminalBridgeDoorbell(*this)
        : QString();
    // The doorbell is used only when the bridge hook exists, wireless ordering is 1 and the hook
    // returns text. Otherwise the window id is passed as a number. Each output line goes into
    // Memo1.
    const QStringList lines
        = Companions::runInterfaceProgram(doorbell.isEmpty() ? QString::number(winId()) : doorbell);
    for (const QString &line : lines)
        Memo1->appendPlainText(line);
}

void Tfrmmain::ClosePrinter()
{
    KillProcessByName(Companions::printerMonitor);
}

void Tfrmmain::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery, asked once
    if (!m_closeConfirmed) {
        if (!AskOkCancel(QStringLiteral("确定要退出系统吗?"), GstrMsgCaption)) {
            event->ignore();
            return;
        }
        m_closeConfirmed = true;
    }
    // FormClose
    Companions::stopAll();
    FIniSet.reset();
    event->accept();
    QCoreApplication::quit();
}

void Tfrmmain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A window being dragged to size sends many resizes; reload once it has settled.
    if (boolIsDoFormResize)
        m_resizeTimer.start();
}

bool Tfrmmain::eventFilter(QObject *watched, QEvent *event)
{
    // Only digits, period, Backspace and Escape reach the box, and Enter runs the search.
    // Everything else, letters and arrows included, is swallowed, so typing "A" does nothing.
    if (watched == edtSearch) {
        if (event->type() == QEvent::KeyPress) {
            auto key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                btnSearchClick();
                return true;
            case Qt::Key_Backspace:
            case Qt::Key_Escape:
            case Qt::Key_Period:
                return false;
            default:
                if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9)
                    return false;
                return true;
            }
        }
        // A press opens the numeric keyboard only when none is open; selecting all first means the
        // next digits replace the old number.
        if (event->type() == QEvent::MouseButtonPress && !FfrmKeyBoardForNum) {
            edtSearch->selectAll();
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // Opened after the press has reached the box, so it keeps the focus and caret.
            QTimer::singleShot(0, this, [this, at] { openNumKeyboard(at); });
        }
        return false;
    }
    if (watched == lstvdesk->viewport() && event->type() == QEvent::Resize) {
        // The columns that fit share the width, so no empty strip is left at the right; a tile
        // wraps once it would touch the last pixel.
        const int width = static_cast<QResizeEvent *>(event)->size().width() - 1;
        const int columns = std::max(1, width / DeskIcons::tileGrid.width());
        lstvdesk->setGridSize(QSize(std::max(DeskIcons::tileGrid.width(), width / columns),
                                    DeskIcons::tileGrid.height()));
        return false;
    }
    if (watched == lstvdesk->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // Deferred so the list handles the release and updates its selection before lstvdeskClick
        // reads it.
        QTimer::singleShot(0, this, &Tfrmmain::lstvdeskClick);
        return false;
    }
    if (watched == lstvdesk && event->type() == QEvent::KeyRelease) {
        // Runs after arrow keys have moved the selection, so the panel follows keyboard
        // navigation.
        lstvdeskKeyUp();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Dining room

TLstvData *Tfrmmain::GetLstvData(const QString &astrSerialNumber) const
{
    // Returns null when no record has that serial number.
    return FLstvDataList.find(astrSerialNumber);
}

QString Tfrmmain::GetSerialNumberFromLstv(const QString &aLstvCaption) const
{
    return DeskRoom::serialNumberFromCaption(aLstvCaption);
}

TLstvData *Tfrmmain::GetLstvDataFromLstvCaption(const QString &aLstvCaption) const
{
    return GetLstvData(GetSerialNumberFromLstv(aLstvCaption));
}

QListWidgetItem *Tfrmmain::GetLstvItemsfromLstvData(const TLstvData *aLstvData) const
{
    if (!aLstvData)
        return nullptr;
    // Linear scan comparing the serial number parsed from each caption; returns the first match or
    // null.
    for (int i = 0; i < lstvdesk->count(); ++i) {
        QListWidgetItem *item = lstvdesk->item(i);
        if (GetSerialNumberFromLstv(item->text()) == aLstvData->strSerialNumber)
            return item;
    }
    return nullptr;
}

void Tfrmmain::UpdateLstvItem(QListWidgetItem *aItem, int aintStatus)
{
    if (!aItem)
        return;
    aItem->setIcon(m_icons.icon(aintStatus));
    aItem->setData(flagRole, aintStatus);
}

QListWidgetItem *Tfrmmain::selectedItem() const
{
    const QList<QListWidgetItem *> selected = lstvdesk->selectedItems();
    // Returns the first selected item, or null when nothing is selected.
    return selected.isEmpty() ? nullptr : selected.first();
}

QListWidgetItem *Tfrmmain::addDeskItem(const DeskListing &listing, bool longForReserved)
{
    // A desk added to zzgl since the first show gets its record here, so every listed desk
    // has one. Existing records are left to the forms that hold them.
    if (!FLstvDataList.find(listing.desk.strSerialNumber)) {
        TLstvData whole = listing.desk;
        // The copy is reloaded before it is stored, so the new record holds the desk as stored,
        // not only what the listing carried.
        m_room.reload(&whole);
        FLstvDataList.add(whole);
    }
    const TLstvData &desk = listing.desk;
    // Long caption when the state allows it, except for a reserved desk unless longForReserved is
    // set. The first load passes false, so a reserved desk starts short; the filters and refreshes
    // pass true.
    const bool longCaption = DeskRoom::showsLongCaption(desk.intFlag)
        && (longForReserved || desk.intFlag != DeskState::Reserved);
    auto item = new QListWidgetItem(longCaption ? DeskRoom::longCaption(desk, listing.amount)
                                                : DeskRoom::shortCaption(desk));
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Sized by the tile, not by the first caption: a one-line caption would cut the time and
    // amount line of every other desk.
    item->setSizeHint(DeskIcons::tileSize);
    UpdateLstvItem(item, desk.intFlag);
    lstvdesk->addItem(item);
    return item;
}

void Tfrmmain::fillDeskList(const DeskListings &desks, bool longForReserved)
{
    // Painting is off while the list is emptied and refilled, so the view does not repaint item by
    // item.
    lstvdesk->setUpdatesEnabled(false);
    lstvdesk->clear();
    for (const DeskListing &listing : desks)
        addDeskItem(listing, longForReserved);
    lstvdesk->setUpdatesEnabled(true);
    followPanelDesk();
}

void Tfrmmain::followPanelDesk()
{
    // A refresh rebuilds the items and so drops the selection. The panel's desk is selected
    // again and shown as stored, so the panel, the tile and the desk the buttons act on stay
    // one; a desk the refresh does not list leaves the panel empty.
    if (m_panelDesk.isEmpty())
        return;
    // If the panel desk has no record or no tile, item is null; RefreshLstvtoRightStatus2 then
    // empties the panel and m_panelDesk.
    QListWidgetItem *item = GetLstvItemsfromLstvData(GetLstvData(m_panelDesk));
    if (item) {
        lstvdesk->setCurrentItem(item);
        lstvdesk->scrollToItem(item);
    }
    RefreshLstvtoRightStatus2(item);
}

void Tfrmmain::loadDeskAccount(int AOwnerID)
{
    Q_UNUSED(AOwnerID)
    // The first load shows a reserved desk in the short form; refreshes show it long.
    const DeskListings desks = m_room.allDesks(DeskRows::Whole);
    for (const DeskListing &listing : desks)
        FLstvDataList.add(listing.desk);
    fillDeskList(desks, false);
}

void Tfrmmain::loadDeskType()
{
    try {
        // On a storage error the strip is emptied, so every class button shows blank and is
        // disabled.
        m_strip.setClasses(m_room.deskClasses());
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        m_strip.setClasses({});
    }
    showClassStrip();
}

void Tfrmmain::showClassStrip()
{
    for (int column = 0; column < ClassStrip::columns; ++column) {
        QPushButton *label = DBlab[column];
        // Column c shows the class at top + c; an empty name disables the button.
        const QString text = m_strip.visibleClass(column);
        label->setText(text);
        label->setEnabled(!text.isEmpty());
        const bool marked = m_strip.isMarked() && m_strip.top() + column == m_strip.current();
        // Repolished only when the mark changes, so the style sheet picks up the new property
        // without restyling every button each time.
        if (label->property("marked").toBool() != marked) {
            label->setProperty("marked", marked);
            label->style()->unpolish(label);
            label->style()->polish(label);
        }
    }
    // bfl1 needs a current class after the first, bfl2 one before the last. With no classes,
    // current is not within 0 to count - 1, so both stay off.
    bfl1->setEnabled(m_strip.current() > 0);
    bfl2->setEnabled(m_strip.current() >= 0 && m_strip.current() < m_strip.count() - 1);
}

void Tfrmmain::setActiveStateButton(QPushButton *button)
{
    // Passing nullptr unmarks all three filter buttons.
    for (QPushButton *b : {btnAll, btnWait, btnUsed}) {
        const bool active = b == button;
        if (b->property("active").toBool() == active)
            continue;
        b->setProperty("active", active);
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

void Tfrmmain::ShowDesksByFlag(const QString &value)
{
    // An empty value lists every desk. Text that is not a number lists nothing, e.g. "x" gives an
    // empty room. The class strip is reloaded after every filter.
    if (value.isEmpty()) {
        fillDeskList(m_room.allDesks(), true);
    } else {
        bool ok = false;
        const int flag = value.toInt(&ok);
        fillDeskList(ok ? m_room.desksWithFlag(flag) : DeskListings(), true);
    }
    loadDeskType();
}

void Tfrmmain::ShowDesksOfClass()
{
    // Marked before drawing, so the chosen class shows highlighted.
    m_strip.setMarked(true);
    showClassStrip();
    fillDeskList(m_room.desksOfClass(m_strip.currentClass()), true);
}

void Tfrmmain::RefreshLstvtoRightStatus2(QListWidgetItem *aItem)
{
    TLstvData *record = aItem ? GetLstvDataFromLstvCaption(aItem->text()) : nullptr;
    // m_panelDesk follows every call, and followPanelDesk relies on it after a rebuild.
    m_panelDesk = record ? record->strSerialNumber : QString();
    if (!record) {
        m_deskPanel->clear();
        edtSearch->clear();
        EnabledFunctionKeysStatus(nullptr);
        return;
    }
    RunRule([&] {
        // The panel shows the desk as stored now, also when another till changed it.
        if (m_room.reload(record))
            UpdateLstvItem(aItem, record->intFlag);
        EnabledFunctionKeysStatus(record);
        edtSearch->setText(record->strSerialNumber);

        // Free and reserved are told apart by the state text, not by intFlag. A reserved desk
        // drawn long by a refresh is set back to its short caption once it is selected.
        const bool freeOrReserved = record->strStatus == DeskState::statusText(DeskState::Free)
            || record->strStatus == DeskState::statusText(DeskState::Reserved);
        if (freeOrReserved) {
            m_deskPanel->showDesk(*record);
            if (!DeskRoom::showsLongCaption(record->intFlag)
                || record->intFlag == DeskState::Reserved)
                aItem->setText(DeskRoom::shortCaption(*record));
            return;
        }
        // Lines and totals are read by the bill number. The caption is redrawn with the bill
        // amount when its state takes a long caption.
        m_deskPanel->showBill(*record, m_room.billLines(record->strOddNumbers),
                              m_room.billTotals(record->strOddNumbers));
        aItem->setText(DeskRoom::showsLongCaption(record->intFlag)
                           ? DeskRoom::longCaption(*record, m_room.billAmount(*record))
                           : DeskRoom::shortCaption(*record));
    });
}

void Tfrmmain::EnabledFunctionKeysStatus(const TLstvData *aCurLstvData)
{
    DeskButtons b;
    try {
        // On a storage error the buttons take DeskButtons' default values.
        b = m_rules.buttonsFor(aCurLstvData);
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }
    SpeedButtonOA->setEnabled(b.openAccount);
    SpeedButtonCA->setEnabled(b.changeDesk);
    SpeedButtonMA->setEnabled(b.mergeDesk);
    SpeedButtonSA->setEnabled(b.schedule);
    SpeedButtonPreCheck->setEnabled(b.preCheck);
    SpeedButtonHCD->setEnabled(b.checkOffList);
    sbtnCheckOut->setEnabled(b.checkout);
    SpeedButtonBackMoney->setEnabled(b.backMoney);
    SpeedButtonClearA->setEnabled(b.clearDesk);
}

void Tfrmmain::lstvdeskClick()
{
    CloseNumKeyboard();
    RefreshLstvtoRightStatus2(selectedItem());
}

void Tfrmmain::lstvdeskKeyUp()
{
    RefreshLstvtoRightStatus2(selectedItem());
}

void Tfrmmain::btnAllClick()
{
    setActiveStateButton(btnAll);
    RunRule([&] { ShowDesksByFlag(); });
}

void Tfrmmain::btnWaitClick()
{
    setActiveStateButton(btnWait);
    RunRule([&] { ShowDesksByFlag(QString::number(DeskState::Free)); });
}

void Tfrmmain::btnUsedClick()
{
    setActiveStateButton(btnUsed);
    RunRule([&] { ShowDesksByFlag(QString::number(DeskState::Occupied)); });
}

void Tfrmmain::btnRefreshClick()
{
    CloseNumKeyboard();
    // A refresh leaves no filter button marked.
    setActiveStateButton(nullptr);
    RunRule([&] { ShowDesksByFlag(); });
}

void Tfrmmain::grddlClick(int column)
{
    setActiveStateButton(nullptr);
    // Nothing is reloaded when pick rejects the column.
    if (!m_strip.pick(column))
        return;
    RunRule([&] { ShowDesksOfClass(); });
}

void Tfrmmain::bfl1Click()
{
    setActiveStateButton(nullptr);
    // Moves by a page of columns. The strip is redrawn either way, but the desks are reloaded only
    // when the class changed.
    const bool changed = m_strip.moveBy(-ClassStrip::columns);
    showClassStrip();
    if (!changed)
        return;
    RunRule([&] { ShowDesksOfClass(); });
}

void Tfrmmain::bfl2Click()
{
    setActiveStateButton(nullptr);
    const bool changed = m_strip.moveBy(ClassStrip::columns);
    showClassStrip();
    if (!changed)
        return;
    RunRule([&] { ShowDesksOfClass(); });
}

void Tfrmmain::btnSearchClick()
{
    CloseNumKeyboard();
    const QString text = edtSearch->text().trimmed();
    if (text.isEmpty()) {
        edtSearch->setFocus();
        showMessage(QStringLiteral("请输入桌号！"));
        return;
    }
    RunRule([&] { searchDesks(text); });
}

void Tfrmmain::searchDesks(const QString &text)
{
    // Kept because the refresh below reaches followPanelDesk, which writes the panel desk's number
    // into the box.
    const QString typed = edtSearch->text();
    ShowDesksByFlag();
    // The refresh showed the panel's desk number in the box; the search goes on with the typed one.
    edtSearch->setText(typed);
    const QString wanted = searchKey(text);
    bool found = false;
    // From the last to the first, so the first matching desk ends up selected.
    for (int i = lstvdesk->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = lstvdesk->item(i);
        if (!sameDesk(searchKey(item->text()), wanted))
            continue;
        found = true;
        lstvdesk->setCurrentItem(item);
        item->setSelected(true);
        lstvdesk->scrollToItem(item);
        lstvdesk->setFocus();
        lstvdeskClick();
    }
    if (!found) {
        // When nothing matches, the box is refocused with its text selected, ready to type again.
        showMessage(QStringLiteral("没有找到") + text + QStringLiteral("号桌，")
                    + QStringLiteral("请重新输入桌号！"));
        focusSearchText();
    }
}

void Tfrmmain::focusSearchText()
{
    edtSearch->selectAll();
    edtSearch->setFocus();
}

void Tfrmmain::openNumKeyboard(const QPoint &globalPos)
{
    // One keyboard at a time. ShowModal blocks until the keyboard closes, and then it is deleted.
    if (FfrmKeyBoardForNum)
        return;
    auto keyboard = new TfrmKeyBoardForNum(this);
    FfrmKeyBoardForNum = keyboard;
    keyboard->Ffrmparent = this;
    GintKeyTargetHandle = nullptr;
    keyboard->FHandleParentFocusDef = edtSearch;
    keyboard->setWindowFlag(Qt::WindowStaysOnTopHint);
    keyboard->FpointCursorForNum = globalPos;
    ShowModal(keyboard);
    delete keyboard;
}

void Tfrmmain::CloseNumKeyboard()
{
    // Closes the keyboard only if one is open, so callers can call this at any time.
    if (FfrmKeyBoardForNum)
        FfrmKeyBoardForNum->close();
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void Tfrmmain::showMessage(const QString &message)
{
    ShowMessageBox(message, GstrMsgCaption);
}

void Tfrmmain::releaseDesk(TLstvData *record)
{
    QString error;
    // The unlock error is appended to the fixed message.
    if (!UnlockDesk(record, &error))
        showMessage(DispatchRules::unlockFailed + error);
}

bool Tfrmmain::proceedWith(const DeskVerdict &verdict)
{
    // A question lets Cancel stop the action. A plain message is shown, and the action still goes
    // on unless it is None. Example: a message with action None is shown, then the function
    // returns false.
    if (!verdict.message.isEmpty()) {
        if (verdict.question) {
            if (!AskOkCancel(verdict.message, GstrMsgCaption))
                return false;
        } else {
            showMessage(verdict.message);
        }
    }
    return verdict.action != DeskAction::None;
}

void Tfrmmain::showOpenAccount(TLstvData *aLstvData)
{
    // Nothing else runs when the lock fails. The guard unlocks on every later return, including a
    // missing hook or a refused form.
    if (!LockDesk(aLstvData)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    auto unlock = qScopeGuard([this, aLstvData] { releaseDesk(aLstvData); });
    auto &open = mainWindowForms().openAccount;
    if (!open || !open(*this, aLstvData))
        return;
    QListWidgetItem *item = selectedItem();
    UpdateLstvItem(item, aLstvData->intFlag);
    RefreshLstvtoRightStatus2(item);
    showAccountDetails(aLstvData);
}

void Tfrmmain::showAccountDetails(TLstvData *aLstvData)
{
    if (!LockDesk(aLstvData)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    auto &details = mainWindowForms().accountDetails;
    if (!details) {
        releaseDesk(aLstvData);
        return;
    }
    {
        // Scoped so the desk is unlocked before ShowDesksByFlag reloads the room.
        auto unlock = qScopeGuard([this, aLstvData] { releaseDesk(aLstvData); });
        details(*this, aLstvData);
    }
    // The whole room is reloaded, and followPanelDesk reselects the panel desk.
    ShowDesksByFlag();
}

void Tfrmmain::showScheduleAccount(TLstvData *aLstvData)
{
    if (!LockDesk(aLstvData)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    auto unlock = qScopeGuard([this, aLstvData] { releaseDesk(aLstvData); });
    auto &schedule = mainWindowForms().scheduleAccount;
    if (!schedule)
        return;
    const DeskFormResult result = schedule(*this, aLstvData);
    if (!result.Fboolresult)
        return;
    // The schedule form may return a different desk. That desk's tile is selected and shown;
    // otherwise the originally selected tile is updated.
    if (TLstvData *chosen = result.FcurLstvData) {
        if (QListWidgetItem *item = GetLstvItemsfromLstvData(chosen)) {
            lstvdesk->setFocus();
            lstvdesk->setCurrentItem(item);
            UpdateLstvItem(item, chosen->intFlag);
            RefreshLstvtoRightStatus2(item);
        }
        return;
    }
    QListWidgetItem *item = selectedItem();
    UpdateLstvItem(item, aLstvData->intFlag);
    RefreshLstvtoRightStatus2(item);
}

void Tfrmmain::showChangeorMergeAccount(TLstvData *aLstvData, int aintChangeOrMergeOrCopy)
{
    auto &change = mainWindowForms().changeOrMergeAccount;
    if (!change)
        return;
    const DeskFormResult result = change(*this, aLstvData, aintChangeOrMergeOrCopy);
    if (!result.Fboolresult)
        return;
    try {
        // The result desk and the source desk are both redrawn. A null or unlisted one is skipped
        // because no item is found for it. The source desk comes last, so it ends up in the panel.
        // A storage error is only logged.
        for (TLstvData *record : {result.FcurLstvData, aLstvData}) {
            if (QListWidgetItem *item = GetLstvItemsfromLstvData(record)) {
                UpdateLstvItem(item, record->intFlag);
                RefreshLstvtoRightStatus2(item);
            }
        }
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }
}

void Tfrmmain::ClearDesk(TLstvData *aLstvData)
{
    // An empty refusal means the desk was cleared.
    const QString refusal = m_rules.clearDesk(aLstvData);
    if (!refusal.isEmpty())
        showMessage(refusal);
}

void Tfrmmain::clearSelectedDesk(TLstvData *record)
{
    if (!LockDesk(record)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    auto unlock = qScopeGuard([this, record] { releaseDesk(record); });
    ClearDesk(record);
    QListWidgetItem *item = selectedItem();
    // The tile is redrawn while the lock is still held; the guard releases it when the function
    // returns.
    UpdateLstvItem(item, record->intFlag);
    RefreshLstvtoRightStatus2(item);
}

void Tfrmmain::SpeedButtonOAClick()
{
    onSelectedDesk([&](TLstvData *record) {
        if (proceedWith(m_rules.openAccount(record)))
            showOpenAccount(record);
        // The panel is redrawn whatever the verdict was.
        RefreshLstvtoRightStatus2(selectedItem());
    });
}

void Tfrmmain::SpeedButtonSAClick()
{
    onSelectedDesk([&](TLstvData *record) {
        const DeskVerdict verdict = m_rules.schedule(record);
        if (proceedWith(verdict))
            showScheduleAccount(record);
        if (verdict.focusSearch)
            focusSearchText();
    });
}

void Tfrmmain::SpeedButtonCAClick()
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    // Passes 0; SpeedButtonMAClick passes 1 and N12Click passes 2.
    showChangeorMergeAccount(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr, 0);
}

void Tfrmmain::SpeedButtonMAClick()
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    showChangeorMergeAccount(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr, 1);
}

void Tfrmmain::SpeedButtonPreCheckClick()
{
    // Fires W2's triggered signal, so this button reaches whatever handles that action.
    W2->trigger();
}

void Tfrmmain::SpeedButtonHCDClick()
{
    V2->trigger();
}

void Tfrmmain::SpeedButtonBackMoneyClick()
{
    Z3->trigger();
}

void Tfrmmain::SpeedButtonCloseClick()
{
    close();
}

void Tfrmmain::lstvdeskDblClick()
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    if (!item)
        return;
    RunRule([&] {
        // The record is looked up inside RunRule; with no matching record, the rules receive null.
        TLstvData *record = GetLstvDataFromLstvCaption(item->text());
        const DeskVerdict verdict = m_rules.doubleClick(record);
        if (proceedWith(verdict)) {
            switch (verdict.action) {
            case DeskAction::OpenAccount:
                showOpenAccount(record);
                break;
            case DeskAction::AccountDetails:
                showAccountDetails(record);
                break;
            case DeskAction::ClearDesk:
                clearSelectedDesk(record);
                break;
            default:
                break;
            }
        }
        // The panel is redrawn after any outcome, including a refused or cancelled action.
        RefreshLstvtoRightStatus2(selectedItem());
    });
}

void Tfrmmain::sbtnCheckOutClick()
{
    onSelectedDesk([&](TLstvData *record) {
        const DeskVerdict verdict = m_rules.checkout(record);
        if (!proceedWith(verdict))
            return;
        if (verdict.action == DeskAction::DirectCheckout) {
            // The direct-checkout flag is true only while the details form runs; the guard clears
            // it even if that call throws.
            GboolDirectCheckout = true;
            auto reset = qScopeGuard([] { GboolDirectCheckout = false; });
            showAccountDetails(record);
        } else {
            showAccountDetails(record);
        }
    });
}

void Tfrmmain::SpeedButtonClearAClick()
{
    onSelectedDesk([&](TLstvData *record) {
        if (proceedWith(m_rules.clear(record)))
            clearSelectedDesk(record);
    });
}

void Tfrmmain::printFromMenu(DeskVerdict verdict, TLstvData *record, const QString &button,
                             bool checkOffList)
{
    if (!proceedWith(verdict))
        return;
    auto &print = mainWindowForms().printService;
    if (!print)
        return;
    PrintServiceRequest request;
    request.button = button;
    request.eddh = record->strOddNumbers;
    if (checkOffList) {
        request.edzh = record->strSerialNumber;
        request.edkd = GstrGzzAccountWidth;
        // Only check-off prints set GstrPrintMode and pass the desk number; kitchen prints use the
        // kitchen width.
        GstrPrintMode = QStringLiteral("dy");
    } else {
        request.edkd = GstrGzzKitchenPayWidth;
    }
    print(request);
}

void Tfrmmain::onSelectedDesk(const std::function<void(TLstvData *)> &action)
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    // The item is read before RunRule; with nothing selected, the action receives null.
    RunRule([&] { action(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr); });
}

void Tfrmmain::V2Click()
{
    onSelectedDesk([&](TLstvData *record) {
        // V2 and W2 share one rule and differ only in the button code sent to the print service.
        printFromMenu(m_rules.printCheckOffList(record), record, QStringLiteral("bdc"), true);
    });
}

void Tfrmmain::W2Click()
{
    onSelectedDesk([&](TLstvData *record) {
        printFromMenu(m_rules.printCheckOffList(record), record, QStringLiteral("bzd"), true);
    });
}

void Tfrmmain::X2Click()
{
    onSelectedDesk([&](TLstvData *record) {
        printFromMenu(m_rules.printKitchenCall(record), record, QStringLiteral("bcc"), false);
    });
}

void Tfrmmain::Y2Click()
{
    onSelectedDesk([&](TLstvData *record) {
        printFromMenu(m_rules.printKitchenCall(record), record, QStringLiteral("bjq"), false);
    });
}

void Tfrmmain::Z2Click()
{
    onSelectedDesk([&](TLstvData *record) {
        const DeskVerdict verdict = m_rules.wholeTableCancel(record);
        if (proceedWith(verdict) && mainWindowForms().wholeTableCancel)
            mainWindowForms().wholeTableCancel(*this, record);
        if (verdict.focusSearch)
            focusSearchText();
    });
}

void Tfrmmain::Z3Click()
{
    CloseNumKeyboard();
    // The server check runs only when a connector is registered; a failure stops before any rule
    // is asked.
    if (auto &connectCloud = mainWindowForms().cloudConnect) {
        QString message;
        if (!connectCloud(message)) {
            showMessage(QStringLiteral("无法反结账，连接服务器失败：") + message);
            return;
        }
    }
    QListWidgetItem *item = selectedItem();
    RunRule([&] {
        TLstvData *record = item ? GetLstvDataFromLstvCaption(item->text()) : nullptr;
        const DeskVerdict verdict = m_rules.reverseCheckout(record);
        if (proceedWith(verdict) && mainWindowForms().reverseCheckout)
            mainWindowForms().reverseCheckout(*this, record);
        if (verdict.focusSearch)
            focusSearchText();
    });
}

void Tfrmmain::N12Click()
{
    QListWidgetItem *item = selectedItem();
    showChangeorMergeAccount(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr, 2);
}

// ---------------------------------------------------------------------------------------------
// Till buttons

void Tfrmmain::btnTakeAwayClick()
{
    CloseNumKeyboard();
    auto &takeAway = mainWindowForms().takeAway;
    if (!takeAway)
        return;
    // The take-away flag is true only while the take-away form runs; the guard clears it even if
    // that form throws.
    GboolTakeAwayOpen = true;
    auto reset = qScopeGuard([] { GboolTakeAwayOpen = false; });
    takeAway(*this);
}

void Tfrmmain::btnReportClick()
{
    CloseNumKeyboard();
    if (mainWindowForms().salesReport)
        mainWindowForms().salesReport();
}

void Tfrmmain::suiImageButton3Click()
{
    CloseNumKeyboard();
    // A non-empty refusal is shown and the member menu stays closed.
    if (const QString refusal = MemberMenuRefusal(); !refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    if (mainWindowForms().memberMenu)
        mainWindowForms().memberMenu();
}

void Tfrmmain::bjbClick()
{
    CloseNumKeyboard();
    // Reset first, so only a handover that sets it again hides the window, runs the login and
    // shows it again. That show then takes FormShow's early return.
    GboolShiftHandedOver = false;
    if (!mainWindowForms().shiftHandover)
        return;
    mainWindowForms().shiftHandover();
    if (!GboolShiftHandedOver)
        return;
    hide();
    if (mainWindowForms().login)
        mainWindowForms().login();
    show();
}

void Tfrmmain::btnLockClick()
{
    CloseNumKeyboard();
    if (mainWindowForms().screenLock)
        mainWindowForms().screenLock();
}

void Tfrmmain::bkqxClick()
{
    CloseNumKeyboard();
    const CashDrawer::Result drawer = CashDrawer::open(GstrGzzOpenMoneyBoxExport, GstrAppPath);
    // A missing or busy port is not the cashier's problem at this moment: only logged. A port
    // that is no device is the settings' fault, and nothing was written: said.
    if (drawer.outcome == CashDrawer::Result::Outcome::Refused)
        showMessage(drawer.text);
    else if (drawer.outcome == CashDrawer::Result::Outcome::Failed)
        WriteDebugLog(QStringLiteral("cash drawer not opened: ") + drawer.text);
}

void Tfrmmain::suiImageButton4Click()
{
    CloseNumKeyboard();
    // A value of 0 means the cashier may not open the settings.
    if (GintSkyBackstageFunction == 0) {
        ShowInfo(QStringLiteral("当前收款员没有操作设置权限!"));
        return;
    }
    if (mainWindowForms().settingsMenu)
        mainWindowForms().settingsMenu();
}

void Tfrmmain::btnBpdyClick()
{
    CloseNumKeyboard();
    if (mainWindowForms().slipReprint)
        mainWindowForms().slipReprint();
}

void Tfrmmain::Label1Click()
{
    const QString url = TillSettings::value(QStringLiteral("BackOfficeUrl"), QString());
    // Nothing opens when the setting is empty.
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

void Tfrmmain::Label2Click()
{
    const QString url = TillSettings::value(QStringLiteral("HardwareShopUrl"), QString());
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}
