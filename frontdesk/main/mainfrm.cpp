/*
 * Builds and runs the front-desk main window: the dining-room desk list with class strip, filters
 * and search, the panel showing the selected desk and its bill, and the till buttons. The
 * constructor builds widgets, connects them and reads settings. The first show loads every desk
 * record into FLstvDataList, while later filters and refreshes only rebuild list items from
 * m_room. Selecting a desk reloads its record, fills the right panel and enables the operation
 * buttons as m_rules decides. Each operation asks m_rules for a verdict, shows its message or
 * question, locks the desk, opens a form through mainWindowForms() and refreshes the affected
 * items; StorageError is caught per click and shown or logged.
 */
#include "mainfrm.h"

#include "cashdrawer.h"
#include "companions.h"
#include "mainforms.h"
#include "mainstyle.h"
#include "systemparameters.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/foundation/untKeyBoardForNum.h>
#include <frontdesk/foundation/untMouseKeyEvent.h>
#include <frontdesk/foundation/untSnIni.h>
#include <frontdesk/foundation/wnCommon.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

// The constructor sets this pointer and the destructor clears it. It is cleared only if it still
// points at the window being destroyed.
Tfrmmain *frmmain = nullptr;

namespace {

// Item data slot holding the desk's status flag, written by UpdateLstvItem next to the status
// icon.
constexpr int flagRole = Qt::UserRole + 1;
// Each resize restarts a 200 ms wait. A drag that sends resizes 50 ms apart reloads the list only
// once, 200 ms after the last one.
constexpr int resizeSettleMs = 200;

// Buttons never take keyboard focus, so a click leaves focus in the desk list or the search box.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A null name leaves the label unnamed. The plain captions use this because nothing looks them up
// by name.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption = QString())
{
    auto label = new QLabel(caption, parent);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The key a search compares: the desk number part of the text, at most four characters.
QString searchKey(const QString &text)
{
    // Examples: "0012|Hall" is cut at the bar to "0012"; " 123456 " becomes "1234"; "7" stays "7".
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
    bool okA = false;
    bool okB = false;
    // If either side is not an integer, the text comparison below decides. For example "A1" and
    // "a1" match, while "12" and "A1" do not.
    const int a = captionKey.toInt(&okA);
    const int b = wanted.toInt(&okB);
    if (okA && okB)
        return a == b;
    return captionKey.compare(wanted, Qt::CaseInsensitive) == 0;
}

QString quantityText(double value)
{
    // Up to 15 significant digits without trailing zeros: 2 shows as "2" and 1.5 as "1.5".
    return QString::number(value, 'g', 15);
}

} // namespace

// m_room and m_rules both work on the main database. buildUi must create the widgets and timers
// before connectHandlers connects them, and FormCreate reads the settings last. No desk is loaded
// until the first show.
Tfrmmain::Tfrmmain(QWidget *parent)
    : QMainWindow(parent)
    , m_room(Database::main())
    , m_rules(Database::main())
{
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
    // Ends the printer monitor process that FormShow started through Companions.
    ClosePrinter();
    if (frmmain == this)
        frmmain = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout

void Tfrmmain::buildUi()
{
    // The dining room takes all stretch, while the desk panel keeps its fixed width of 390.
    setStyleSheet(MainWindowStyleSheet());
    auto central = new QWidget(this);
    auto layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());

    auto body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    body->addWidget(buildDiningRoom(), 1);
    body->addWidget(buildDeskPanel());
    layout->addLayout(body, 1);
    setCentralWidget(central);

    buildStatusBar();
    buildMenu();

    // tmrUpdateXsmx gets its interval in FormShow from GintUploadInterval. Timddtx ticks every 10
    // s but starts only in finishFirstShow, and only when online orders are on. The single-shot
    // TimerOnetime arms resize reloads one second after start-up. m_clock refreshes the time label
    // each second.
    tmrUpdateXsmx = new QTimer(this);
    tmrUpdateXsmx->setObjectName(QStringLiteral("tmrUpdateXsmx"));
    Timddtx = new QTimer(this);
    Timddtx->setObjectName(QStringLiteral("Timddtx"));
    Timddtx->setInterval(10000);
    TimerOnetime = new QTimer(this);
    TimerOnetime->setObjectName(QStringLiteral("TimerOnetime"));
    TimerOnetime->setInterval(1000);
    TimerOnetime->setSingleShot(true);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(resizeSettleMs);
    m_clock.setInterval(1000);
}

// The top bar holds the window title and the desk operation buttons.
QWidget *Tfrmmain::buildTopBar()
{
    auto top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto layout = new QHBoxLayout(top);
    layout->setContentsMargins(8, 6, 8, 6);
    lblTitle = makeLabel(top, "lblTitle");
    layout->addWidget(lblTitle);
    layout->addStretch(1);

    pnlOperat = new QFrame(top);
    pnlOperat->setObjectName(QStringLiteral("pnlOperat"));
    auto buttons = new QHBoxLayout(pnlOperat);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    SpeedButtonOA = makeButton(pnlOperat, "SpeedButtonOA", QStringLiteral("开台[&O]"));
    SpeedButtonCA = makeButton(pnlOperat, "SpeedButtonCA", QStringLiteral("换台[&H]"));
    SpeedButtonMA = makeButton(pnlOperat, "SpeedButtonMA", QStringLiteral("并台[&B]"));
    SpeedButtonSA = makeButton(pnlOperat, "SpeedButtonSA", QStringLiteral("预订[&Y]"));
    SpeedButtonPreCheck = makeButton(pnlOperat, "SpeedButtonPreCheck", QStringLiteral("预结单"));
    SpeedButtonHCD = makeButton(pnlOperat, "SpeedButtonHCD", QStringLiteral("划菜单"));
    sbtnCheckOut = makeButton(pnlOperat, "sbtnCheckOut", QStringLiteral("结账"));
    SpeedButtonBackMoney = makeButton(pnlOperat, "SpeedButtonBackMoney", QStringLiteral("反结账"));
    SpeedButtonClearA = makeButton(pnlOperat, "SpeedButtonClearA", QStringLiteral("清台[&Q]"));
    SpeedButtonClose = makeButton(pnlOperat, "SpeedButtonClose", QStringLiteral("退出[&Esc]"));
    // The operation buttons start disabled, and EnabledFunctionKeysStatus enables them for each
    // selected desk. SpeedButtonClose is outside this loop, so exit stays available.
    for (QPushButton *b :
         {SpeedButtonOA, SpeedButtonCA, SpeedButtonMA, SpeedButtonSA, SpeedButtonPreCheck,
          SpeedButtonHCD, sbtnCheckOut, SpeedButtonBackMoney, SpeedButtonClearA}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addSpacing(16);
    buttons->addWidget(SpeedButtonClose);
    layout->addWidget(pnlOperat);
    return top;
}

// The dining room holds the desk list, the class strip and the filter and search row.
QWidget *Tfrmmain::buildDiningRoom()
{
    auto room = new QWidget(this);
    auto layout = new QVBoxLayout(room);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    lstvdesk = new QListWidget(room);
    lstvdesk->setObjectName(QStringLiteral("lstvdesk"));
    lstvdesk->setViewMode(QListView::IconMode);
    lstvdesk->setIconSize(QSize(DeskIcons::size, DeskIcons::size));
    // Together with uniform item sizes, every desk takes the same 168 by 150 cell whatever its
    // caption length.
    lstvdesk->setGridSize(QSize(168, 150));
    lstvdesk->setUniformItemSizes(true);
    lstvdesk->setMovement(QListView::Static);
    lstvdesk->setResizeMode(QListView::Adjust);
    lstvdesk->setWrapping(true);
    lstvdesk->setWordWrap(true);
    lstvdesk->setSelectionMode(QAbstractItemView::SingleSelection);
    lstvdesk->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstvdesk->setCursor(Qt::PointingHandCursor);
    // The viewport receives mouse releases and the list itself receives key releases. eventFilter
    // turns both into a refresh of the right panel.
    lstvdesk->viewport()->installEventFilter(this);
    lstvdesk->installEventFilter(this);
    layout->addWidget(lstvdesk, 1);

    auto classes = new QFrame(room);
    classes->setObjectName(QStringLiteral("pnlClasses"));
    auto classRow = new QHBoxLayout(classes);
    classRow->setContentsMargins(0, 0, 0, 0);
    classRow->setSpacing(6);
    bfl1 = makeButton(classes, "bfl1", QStringLiteral("◀"));
    bfl2 = makeButton(classes, "bfl2", QStringLiteral("▶"));
    grddl = new QFrame(classes);
    grddl->setObjectName(QStringLiteral("grddl"));
    auto grid = new QHBoxLayout(grddl);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    // All ClassStrip::columns buttons share the name DBlab. connectHandlers tells them apart by
    // the column index it captures, and the "marked" property drives their style.
    for (int column = 0; column < ClassStrip::columns; ++column) {
        DBlab[column] = makeButton(grddl, "DBlab", QString());
        DBlab[column]->setProperty("marked", false);
        DBlab[column]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(DBlab[column]);
    }
    classRow->addWidget(bfl1);
    classRow->addWidget(grddl, 1);
    classRow->addWidget(bfl2);
    layout->addWidget(classes);

    auto filters = new QFrame(room);
    filters->setObjectName(QStringLiteral("pnlFilter"));
    auto filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(6);
    btnAll = makeButton(filters, "btnAll", QStringLiteral("全部"));
    btnWait = makeButton(filters, "btnWait", QStringLiteral("空闲"));
    btnUsed = makeButton(filters, "btnUsed", QStringLiteral("占用"));
    btnRefresh = makeButton(filters, "btnRefresh", QStringLiteral("刷  新"));
    // The "active" property is read by the style sheet. setActiveStateButton re-polishes a button
    // when this property changes.
    for (QPushButton *b : {btnAll, btnWait, btnUsed, btnRefresh}) {
        b->setProperty("active", false);
        filterRow->addWidget(b);
    }
    filterRow->addStretch(1);
    filterRow->addWidget(makeLabel(filters, "lblSearch", QStringLiteral("桌号查找")));
    edtSearch = new QLineEdit(filters);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setMaximumWidth(160);
    // The filter limits typing to digits and a few editing keys, and opens the number keyboard on
    // a click.
    edtSearch->installEventFilter(this);
    filterRow->addWidget(edtSearch);
    btnSearch = makeButton(filters, "btnSearch", QStringLiteral("查找"));
    filterRow->addWidget(btnSearch);
    layout->addWidget(filters);
    return room;
}

// The right panel holds the desk's details, its bill lines, totals, message areas and the till
// buttons.
QWidget *Tfrmmain::buildDeskPanel()
{
    auto panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlDesk"));
    panel->setFixedWidth(390);
    auto layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    auto info = new QGridLayout;
    info->setHorizontalSpacing(6);
    m_deskNameCaption = makeLabel(panel, nullptr, QStringLiteral("桌帐:"));
    lblDeskName = makeLabel(panel, "lblDeskName");
    m_statusCaption = makeLabel(panel, nullptr, QStringLiteral("状态:"));
    lblDeskStatus = makeLabel(panel, "lblDeskStatus");
    labrs = makeLabel(panel, "labrs", QStringLiteral("人数:"));
    lblGuestNum = makeLabel(panel, "lblGuestNum");
    labdh = makeLabel(panel, "labdh", QStringLiteral("单号:"));
    lblDeskDanHao = makeLabel(panel, "lblDeskDanHao");
    labsj = makeLabel(panel, "labsj", QStringLiteral("时间:"));
    lblDeskStartTime = makeLabel(panel, "lblDeskStartTime");
    // Row 0 holds the desk name across three columns. Row 1 pairs status with guest count. Rows 2
    // and 3 hold bill number and start time across three columns.
    info->addWidget(m_deskNameCaption, 0, 0);
    info->addWidget(lblDeskName, 0, 1, 1, 3);
    info->addWidget(m_statusCaption, 1, 0);
    info->addWidget(lblDeskStatus, 1, 1);
    info->addWidget(labrs, 1, 2);
    info->addWidget(lblGuestNum, 1, 3);
    info->addWidget(labdh, 2, 0);
    info->addWidget(lblDeskDanHao, 2, 1, 1, 3);
    info->addWidget(labsj, 3, 0);
    info->addWidget(lblDeskStartTime, 3, 1, 1, 3);
    info->setColumnStretch(1, 1);
    info->setColumnStretch(3, 1);
    layout->addLayout(info);

    lstb = new QTreeWidget(panel);
    lstb->setObjectName(QStringLiteral("lstb"));
    lstb->setColumnCount(3);
    lstb->setHeaderLabels(
        {QStringLiteral("品  名"), QStringLiteral("数量"), QStringLiteral("金额")});
    lstb->setRootIsDecorated(false);
    lstb->setSelectionMode(QAbstractItemView::NoSelection);
    lstb->setFocusPolicy(Qt::NoFocus);
    // The product name takes the spare width, while quantity and amount fit their content.
    lstb->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstb->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lstb->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    lstb->header()->setStretchLastSection(false);
    layout->addWidget(lstb, 1);

    lblNumbers = makeLabel(panel, "lblNumbers");
    lblMoneys = makeLabel(panel, "lblMoneys");
    lblPaidIns = makeLabel(panel, "lblPaidIns");
    auto totals = new QHBoxLayout;
    totals->addWidget(lblNumbers);
    totals->addWidget(lblMoneys);
    totals->addWidget(lblPaidIns);
    layout->addLayout(totals);

    pnlBeforeBill = makeLabel(panel, "pnlBeforeBill", QStringLiteral("上笔"));
    pnlBeforeBill->setWordWrap(true);
    pnlBeforeBill->setMinimumHeight(48);
    txtjs = makeLabel(panel, "txtjs", QStringLiteral("接收信息"));
    txtjs->setWordWrap(true);
    txtjs->setMinimumHeight(40);
    layout->addWidget(pnlBeforeBill);
    layout->addWidget(txtjs);

    auto till = new QFrame(panel);
    m_tillPanel = till;
    till->setObjectName(QStringLiteral("pnlTill"));
    auto grid = new QGridLayout(till);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    btnTakeAway = makeButton(till, "btnTakeAway", QStringLiteral("外  卖"));
    btnReport = makeButton(till, "btnReport", QStringLiteral("报  表"));
    suiImageButton3 = makeButton(till, "suiImageButton3", QStringLiteral("会  员"));
    bjb = makeButton(till, "bjb", QStringLiteral("交  班"));
    btnLock = makeButton(till, "btnLock", QStringLiteral("锁  屏"));
    bkqx = makeButton(till, "bkqx", QStringLiteral("开钱箱[&K]"));
    bwldd = makeButton(till, "bwldd", QStringLiteral("网络订单"));
    suiImageButton4 = makeButton(till, "suiImageButton4", QStringLiteral("设  置"));
    btnBpdy = makeButton(till, "btnBpdy", QStringLiteral("补票打印"));
    // The order of m_tillButtons is the order in which layoutTillButtons fills the grid.
    m_tillButtons = {btnTakeAway, btnReport, suiImageButton3, bjb,    btnLock,
                     bkqx,        bwldd,     suiImageButton4, btnBpdy};
    layoutTillButtons();
    layout->addWidget(till);
    return panel;
}

// rz1 to rz5 sit at the left of the status bar, Label1 and Label2 are fixed at the right. Memo1
// takes the remaining width but stays hidden unless debug mode shows it.
void Tfrmmain::buildStatusBar()
{
    rz1 = makeLabel(this, "rz1");
    rz2 = makeLabel(this, "rz2");
    rz3 = makeLabel(this, "rz3");
    rz4 = makeLabel(this, "rz4");
    rz5 = makeLabel(this, "rz5");
    Label1 = makeButton(this, "Label1", QStringLiteral("进入系统后台"));
    Label2 = makeButton(this, "Label2", QStringLiteral("去购买餐饮硬件"));
    Label1->setFlat(true);
    Label2->setFlat(true);
    for (QWidget *w :
         {static_cast<QWidget *>(rz1), static_cast<QWidget *>(rz2), static_cast<QWidget *>(rz3),
          static_cast<QWidget *>(rz4), static_cast<QWidget *>(rz5)})
        statusBar()->addWidget(w);
    statusBar()->addPermanentWidget(Label1);
    statusBar()->addPermanentWidget(Label2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(80);
    Memo1->hide();
    statusBar()->addWidget(Memo1, 1);
}

// pmOperat holds the whole-desk print and cancel actions. The speed buttons for pre-check,
// check-off list and reverse checkout trigger W2, V2 and Z3, so a button and its menu entry run
// the same code.
void Tfrmmain::buildMenu()
{
    pmOperat = new QMenu(this);
    pmOperat->setObjectName(QStringLiteral("pmOperat"));
    auto entry = [this](const char *name, const QString &caption) {
        QAction *action = pmOperat->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    V2 = entry("V2", QStringLiteral("打印划菜单(&V)"));
    W2 = entry("W2", QStringLiteral("打印预结账单(&W)"));
    X2 = entry("X2", QStringLiteral("整桌催菜(&X)"));
    Y2 = entry("Y2", QStringLiteral("整桌起叫(&Y)"));
    Z2 = entry("Z2", QStringLiteral("整桌取消"));
    Z3 = entry("Z3", QStringLiteral("整桌反结账"));
    N12 = entry("N12", QStringLiteral("整桌复制(&Z)"));
}

void Tfrmmain::connectHandlers()
{
    connect(SpeedButtonOA, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonOAClick);
    connect(SpeedButtonClearA, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonClearAClick);
    connect(SpeedButtonCA, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonCAClick);
    connect(SpeedButtonMA, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonMAClick);
    connect(SpeedButtonSA, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonSAClick);
    connect(SpeedButtonPreCheck, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonPreCheckClick);
    connect(SpeedButtonHCD, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonHCDClick);
    connect(SpeedButtonBackMoney, &QPushButton::clicked, this,
            &Tfrmmain::SpeedButtonBackMoneyClick);
    connect(sbtnCheckOut, &QPushButton::clicked, this, &Tfrmmain::sbtnCheckOutClick);
    connect(SpeedButtonClose, &QPushButton::clicked, this, &Tfrmmain::SpeedButtonCloseClick);

    connect(lstvdesk, &QListWidget::itemDoubleClicked, this, &Tfrmmain::lstvdeskDblClick);
    connect(V2, &QAction::triggered, this, &Tfrmmain::V2Click);
    connect(W2, &QAction::triggered, this, &Tfrmmain::W2Click);
    connect(X2, &QAction::triggered, this, &Tfrmmain::X2Click);
    connect(Y2, &QAction::triggered, this, &Tfrmmain::Y2Click);
    connect(Z2, &QAction::triggered, this, &Tfrmmain::Z2Click);
    connect(Z3, &QAction::triggered, this, &Tfrmmain::Z3Click);
    connect(N12, &QAction::triggered, this, &Tfrmmain::N12Click);

    connect(btnAll, &QPushButton::clicked, this, &Tfrmmain::btnAllClick);
    connect(btnWait, &QPushButton::clicked, this, &Tfrmmain::btnWaitClick);
    connect(btnUsed, &QPushButton::clicked, this, &Tfrmmain::btnUsedClick);
    connect(btnRefresh, &QPushButton::clicked, this, &Tfrmmain::btnRefreshClick);
    connect(btnSearch, &QPushButton::clicked, this, &Tfrmmain::btnSearchClick);
    // column is captured by value, so each button passes its own index to grddlClick.
    for (int column = 0; column < ClassStrip::columns; ++column)
        connect(DBlab[column], &QPushButton::clicked, this, [this, column] { grddlClick(column); });
    connect(bfl1, &QPushButton::clicked, this, &Tfrmmain::bfl1Click);
    connect(bfl2, &QPushButton::clicked, this, &Tfrmmain::bfl2Click);

    connect(btnTakeAway, &QPushButton::clicked, this, &Tfrmmain::btnTakeAwayClick);
    connect(btnReport, &QPushButton::clicked, this, &Tfrmmain::btnReportClick);
    connect(suiImageButton3, &QPushButton::clicked, this, &Tfrmmain::suiImageButton3Click);
    connect(bjb, &QPushButton::clicked, this, &Tfrmmain::bjbClick);
    connect(btnLock, &QPushButton::clicked, this, &Tfrmmain::btnLockClick);
    connect(bkqx, &QPushButton::clicked, this, &Tfrmmain::bkqxClick);
    connect(bwldd, &QPushButton::clicked, this, &Tfrmmain::bwlddClick);
    connect(suiImageButton4, &QPushButton::clicked, this, &Tfrmmain::suiImageButton4Click);
    connect(btnBpdy, &QPushButton::clicked, this, &Tfrmmain::btnBpdyClick);
    connect(Label1, &QPushButton::clicked, this, &Tfrmmain::Label1Click);
    connect(Label2, &QPushButton::clicked, this, &Tfrmmain::Label2Click);

    // The entry is looked up on every tick, so an entry set after start-up is still used.
    connect(tmrUpdateXsmx, &QTimer::timeout, this, [this] {
        if (mainWindowForms().uploadTick)
            mainWindowForms().uploadTick(*this);
    });
    connect(Timddtx, &QTimer::timeout, this, [this] {
        if (mainWindowForms().reminderTick)
            mainWindowForms().reminderTick(*this);
    });
    // Until this fires one second after finishFirstShow, resizes do not reload the list. The
    // maximise during start-up therefore causes no extra reload.
    connect(TimerOnetime, &QTimer::timeout, this, [this] { boolIsDoFormResize = true; });
    // A settled resize clicks btnAll, which resets the filter to all desks and rebuilds the list
    // for the new size.
    connect(&m_resizeTimer, &QTimer::timeout, btnAll, &QPushButton::click);
    connect(&m_clock, &QTimer::timeout, this, [this] {
        rz3->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    });

    // FormKeyPress: Esc anywhere in the window means "退出".
    auto escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc goes through the exit button's click, then close(), so closeEvent still asks before
    // leaving.
    connect(escape, &QShortcut::activated, SpeedButtonClose, &QPushButton::click);
}

// ---------------------------------------------------------------------------------------------
// Start-up and end

void Tfrmmain::FormCreate()
{
    GboolCheckoutOpen = false;
    GboolTerminalCommand = false;
    GstrProgramDir = GstrAppPath;
    // The ini object must exist before readTillIdentity and the other settings reads below, which
    // read from it.
    FIniSet = std::make_unique<SnIni>();

    SystemParameters::readTillIdentity(*FIniSet);
    // Copies the machine number that readTillIdentity has just read, so it must follow that call.
    GrecSystemInfo.strgcode = GstrMachineNo;
    LoadSystemParameters();
    // The first-run message appears only when takeFirstRun reports a first run.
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
    // Reads the system parameters, then this till's devices, both keyed by the machine number read
    // in FormCreate.
    try {
        SystemParameters::load(Database::main());
        SystemParameters::loadTillDevices(Database::main(), GstrMachineNo);
    } catch (const StorageError &e) {
        // The till still starts, with every parameter at 0, as on a database without rows.
        WriteDebugLog(e.logText());
        showMessage(e.message());
    }
}

QString Tfrmmain::GetIniText(const QString &astrSection, const QString &astrKeyName,
                             const QString &astrDefault)
{
    // Before FormCreate, and after closeEvent has reset FIniSet, the default is returned.
    return FIniSet ? FIniSet->text(astrSection, astrKeyName, astrDefault) : astrDefault;
}

void Tfrmmain::SetIniText(const QString &astrSection, const QString &astrKeyName,
                          const QString &astrValue)
{
    if (!FIniSet)
        return;
    // Each write is saved at once, so a crash loses none of the values already set.
    FIniSet->setText(astrSection, astrKeyName, astrValue);
    FIniSet->save();
}

void Tfrmmain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only shows caused by code run FormShow, for example show() after a shift handover. Shows
    // raised by the window system, such as restoring from minimised, do not.
    if (!event->spontaneous())
        FormShow();
}

void Tfrmmain::FormShow()
{
    // This part runs on every show that FormShow handles. It restarts uploads, redraws title and
    // status, maximises the window and highlights btnAll.
    GboolTakeAwayOpen = false;
    tmrUpdateXsmx->setInterval(GintUploadInterval);
    tmrUpdateXsmx->start();
    GboolDirectCheckout = false;
    ShowTitleAndStatusBar();
    setWindowState(windowState() | Qt::WindowMaximized);
    setActiveStateButton(btnAll);

    // After a shift handover the window only shows again; and a second show of any kind must
    // not build the records twice.
    if (GboolShiftHandedOver || m_firstShowDone)
        return;
    m_firstShowDone = true;

    FintSender = 0;
    try {
        // A failed load shows the message and start-up goes on with whatever records were added.
        loadDeskAccount(FintSender);
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
    // Nothing is selected on the first load, so the panel is cleared and the operation buttons are
    // set for no desk.
    RefreshLstvtoRightStatus2(selectedItem());
    loadDeskType();

    Memo1->setVisible(IsDebugMode());
    Companions::startPrinterMonitor();
    // Only the text "1" starts the interface program.
    if (GstrAutoTabvoy == QLatin1String("1"))
        RunInterfaceProgram();

    // Old print tasks are purged relative to now. A failure is only logged so it cannot block
    // start-up.
    try {
        SystemParameters::purgeOldPrintTasks(Database::main(), QDateTime::currentDateTime());
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }

    // In takeaway mode the takeaway button is shown and clicked once the event loop runs.
    // finishFirstShow then runs after the modal takeaway form closes.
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

// Finishes start-up. The terminal server starts only when this is a table computer and its entry
// is set. bwldd and Timddtx follow GintClwldd, and bkqx is shown only when a drawer port is
// configured. The till grid is laid out after these visibility changes, and TimerOnetime starts
// last.
void Tfrmmain::finishFirstShow()
{
    if (GintXtcsIsTableComputer == 1 && mainWindowForms().startTerminalServer)
        mainWindowForms().startTerminalServer(*this, GintXtcsPortTableComputer);
    if (GintClwldd == 1) {
        bwldd->setVisible(true);
        Timddtx->start();
    } else {
        bwldd->setVisible(false);
        Timddtx->stop();
    }
    bkqx->setVisible(!GstrGzzOpenMoneyBoxExport.trimmed().isEmpty());
    layoutTillButtons();
    TimerOnetime->start();
}

void Tfrmmain::layoutTillButtons()
{
    // Hidden buttons leave no gaps: the visible ones close up, three to a row.
    auto grid = static_cast<QGridLayout *>(m_tillPanel->layout());
    // Every button is removed and only the visible ones are re-added, so hidden buttons leave no
    // gap. For example, with bkqx hidden, bwldd moves from cell 6 to cell 5, which is row 1,
    // column 2.
    for (QPushButton *button : m_tillButtons)
        grid->removeWidget(button);
    int cell = 0;
    for (QPushButton *button : m_tillButtons) {
        if (button->isHidden())
            continue;
        grid->addWidget(button, cell / 3, cell % 3);
        ++cell;
    }
}

// Fills the title from product, version and store code, and the status bar from company, cashier,
// machine and version date. It starts the clock and clears the desk detail labels.
void Tfrmmain::ShowTitleAndStatusBar()
{
    setWindowTitle(GstrProductTitle + QStringLiteral("(版本:") + GstrVersion + QStringLiteral("  ")
                   + GstrStoreCode + QLatin1Char(')'));
    rz1->setText(GstrCompanyName);
    rz2->setText(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName);
    rz4->setText(QStringLiteral("本机编号: ") + GstrMachineNo);
    rz5->setText(GstrVersionDate);
    rz3->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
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
    // The window id is passed as decimal text. Each output line returned is appended to Memo1.
    const QStringList lines = Companions::runInterfaceProgram(QString::number(winId()));
    for (const QString &line : lines)
        Memo1->appendPlainText(line);
}

void Tfrmmain::ClosePrinter()
{
    KillProcessByName(Companions::printerMonitor);
}

// The exit question is asked once. After confirmation a later close, for example the one caused by
// quit(), closes without asking. Cancelling ignores the event and the window stays.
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
    // boolIsDoFormResize stays false until TimerOnetime fires, so resizes during start-up are
    // ignored.
    QMainWindow::resizeEvent(event);
    // A window being dragged to size sends many resizes; reload once it has settled.
    if (boolIsDoFormResize)
        m_resizeTimer.start();
}

bool Tfrmmain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSearch) {
        if (event->type() == QEvent::KeyPress) {
            auto key = static_cast<QKeyEvent *>(event);
            // Returning true drops the key. Enter runs the search; digits, period, Backspace and
            // Esc reach the box; every other key, including letters and arrows, is discarded. For
            // example, typing "12a" leaves "12".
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
        // A click selects the text and opens the number keyboard at the click position, unless one
        // is already open.
        if (event->type() == QEvent::MouseButtonPress && !FfrmKeyBoardForNum) {
            edtSearch->selectAll();
            const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // Opened after the press has reached the box, so it keeps the focus and caret.
            QTimer::singleShot(0, this, [this, at] { openNumKeyboard(at); });
        }
        return false;
    }
    // The refresh is queued to run after the view has handled the release, so selectedItem sees
    // the clicked desk.
    if (watched == lstvdesk->viewport() && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, &Tfrmmain::lstvdeskClick);
        return false;
    }
    // A key release refreshes the panel after arrow keys have moved the selection.
    if (watched == lstvdesk && event->type() == QEvent::KeyRelease) {
        lstvdeskKeyUp();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Dining room

TLstvData *Tfrmmain::GetLstvData(const QString &astrSerialNumber) const
{
    // Looks the desk up in FLstvDataList by serial number. Callers treat a null result as no desk.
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

// Linear search of the listed items by serial number. It returns null for a null record or for a
// desk the current filter does not list.
QListWidgetItem *Tfrmmain::GetLstvItemsfromLstvData(const TLstvData *aLstvData) const
{
    if (!aLstvData)
        return nullptr;
    for (int i = 0; i < lstvdesk->count(); ++i) {
        QListWidgetItem *item = lstvdesk->item(i);
        if (GetSerialNumberFromLstv(item->text()) == aLstvData->strSerialNumber)
            return item;
    }
    return nullptr;
}

// Sets the icon and the flag slot together, so the icon always matches the stored flag. A null
// item is ignored.
void Tfrmmain::UpdateLstvItem(QListWidgetItem *aItem, int aintStatus)
{
    if (!aItem)
        return;
    aItem->setIcon(m_icons.icon(aintStatus));
    aItem->setData(flagRole, aintStatus);
}

// Overwrites the record's state fields in place. Every holder of this pointer, such as an open
// form, sees the change.
void Tfrmmain::UpdateLstvData(TLstvData *aLstvData, int intFlag, int intWaterNo, int intGuestNumber,
                              const QString &strStatus, const QString &strOddNumbers,
                              const QString &strGuestInfo, const QString &strServicerNo,
                              const QString &strStartTime)
{
    if (!aLstvData)
        return;
    aLstvData->intFlag = intFlag;
    aLstvData->intWaterNo = intWaterNo;
    aLstvData->intGuestNumber = intGuestNumber;
    aLstvData->strStatus = strStatus;
    aLstvData->strOddNumbers = strOddNumbers;
    aLstvData->strGuestInfo = strGuestInfo;
    aLstvData->strServicerNo = strServicerNo;
    aLstvData->strStartTime = strStartTime;
}

QListWidgetItem *Tfrmmain::selectedItem() const
{
    const QList<QListWidgetItem *> selected = lstvdesk->selectedItems();
    // The list allows single selection only, so the first selected item is the only one.
    return selected.isEmpty() ? nullptr : selected.first();
}

QListWidgetItem *Tfrmmain::addDeskItem(const DeskListing &listing, bool longForReserved)
{
    // A desk added to zzgl since the first show gets its record here, so every listed desk
    // has one. Existing records are left to the forms that hold them.
    if (!FLstvDataList.find(listing.desk.strSerialNumber)) {
        // The new record is reloaded whole from the database before it is stored. A record that
        // already exists is neither reloaded nor replaced.
        TLstvData whole = listing.desk;
        m_room.reload(&whole);
        FLstvDataList.add(whole);
    }
    const TLstvData &desk = listing.desk;
    // The long caption shows the bill amount. For example, a reserved desk gets the short caption
    // on the first load (longForReserved false) and the long one on later refreshes, if its flag
    // shows long captions at all.
    const bool longCaption = DeskRoom::showsLongCaption(desk.intFlag)
        && (longForReserved || desk.intFlag != DeskState::Reserved);
    auto item = new QListWidgetItem(longCaption ? DeskRoom::longCaption(desk, listing.amount)
                                                : DeskRoom::shortCaption(desk));
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    UpdateLstvItem(item, desk.intFlag);
    lstvdesk->addItem(item);
    return item;
}

void Tfrmmain::fillDeskList(const DeskListings &desks, bool longForReserved)
{
    // Repainting is off while the list is rebuilt, so it is drawn once instead of once per desk.
    lstvdesk->setUpdatesEnabled(false);
    // Only list items are removed. The records in FLstvDataList stay, so forms holding them remain
    // valid.
    lstvdesk->clear();
    for (const DeskListing &listing : desks)
        addDeskItem(listing, longForReserved);
    lstvdesk->setUpdatesEnabled(true);
}

void Tfrmmain::loadDeskAccount(int AOwnerID)
{
    Q_UNUSED(AOwnerID)
    // The first load shows a reserved desk in the short form; refreshes show it long.
    const DeskListings desks = m_room.allDesks(DeskRows::Whole);
    // Records are added before the list is filled, so addDeskItem finds every one and does no
    // extra reload.
    for (const DeskListing &listing : desks)
        FLstvDataList.add(listing.desk);
    fillDeskList(desks, false);
}

void Tfrmmain::loadDeskType()
{
    try {
        // A storage failure leaves an empty strip, so the class buttons are blank and disabled.
        m_strip.setClasses(m_room.deskClasses());
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        m_strip.setClasses({});
    }
    showClassStrip();
}

// Writes the strip's visible page into the class buttons and updates the arrows. bfl1 needs
// current > 0, and bfl2 needs 0 <= current < count - 1. For example, with 5 classes and current 4,
// bfl2 is disabled; with current -1, both arrows are.
void Tfrmmain::showClassStrip()
{
    for (int column = 0; column < ClassStrip::columns; ++column) {
        QPushButton *label = DBlab[column];
        const QString text = m_strip.visibleClass(column);
        label->setText(text);
        label->setEnabled(!text.isEmpty());
        const bool marked = m_strip.isMarked() && m_strip.top() + column == m_strip.current();
        // A style sheet keyed on a dynamic property only re-applies after unpolish and polish.
        // This is done only on change to avoid needless restyling.
        if (label->property("marked").toBool() != marked) {
            label->setProperty("marked", marked);
            label->style()->unpolish(label);
            label->style()->polish(label);
        }
    }
    bfl1->setEnabled(m_strip.current() > 0);
    bfl2->setEnabled(m_strip.current() >= 0 && m_strip.current() < m_strip.count() - 1);
}

// Passing nullptr removes the highlight from all three filter buttons.
void Tfrmmain::setActiveStateButton(QPushButton *button)
{
    for (QPushButton *b : {btnAll, btnWait, btnUsed}) {
        const bool active = b == button;
        if (b->property("active").toBool() == active)
            continue;
        b->setProperty("active", active);
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

// An empty value lists every desk. A value that is not an integer, for example "x", gives an empty
// list. Each call also re-reads the desk classes and redraws the strip.
void Tfrmmain::ShowDesksByFlag(const QString &value)
{
    if (value.isEmpty()) {
        fillDeskList(m_room.allDesks(), true);
    } else {
        bool ok = false;
        const int flag = value.toInt(&ok);
        fillDeskList(ok ? m_room.desksWithFlag(flag) : DeskListings(), true);
    }
    loadDeskType();
}

// Marks the strip, so the current class is highlighted, and lists only that class's desks.
void Tfrmmain::ShowDesksOfClass()
{
    m_strip.setMarked(true);
    showClassStrip();
    fillDeskList(m_room.desksOfClass(m_strip.currentClass()), true);
}

// Reloads the record, then fills the panel and updates the item's caption and icon. A missing item
// or record clears the panel and sets the buttons for no desk.
void Tfrmmain::RefreshLstvtoRightStatus2(QListWidgetItem *aItem)
{
    TLstvData *record = aItem ? GetLstvDataFromLstvCaption(aItem->text()) : nullptr;
    if (!record) {
        clearDeskPanel();
        return;
    }
    try {
        // The panel shows the desk as stored now, also when another till changed it.
        if (m_room.reload(record))
            UpdateLstvItem(aItem, record->intFlag);
        EnabledFunctionKeysStatus(record);
        edtSearch->setText(record->strSerialNumber);
        lblDeskName->setText(record->strSerialNumber + QLatin1Char('|') + record->strDeskName);
        lblDeskStatus->setText(record->strStatus);

        // The test uses the status text, not the flag, so the record's text must match DeskState's
        // text exactly.
        const bool freeOrReserved = record->strStatus == DeskState::statusText(DeskState::Free)
            || record->strStatus == DeskState::statusText(DeskState::Reserved);
        if (freeOrReserved) {
            lblGuestNum->clear();
            lblDeskDanHao->clear();
            lblDeskStartTime->clear();
            // A reserved desk loses its long caption here and shows the short one while it has no
            // bill.
            if (!DeskRoom::showsLongCaption(record->intFlag)
                || record->intFlag == DeskState::Reserved)
                aItem->setText(DeskRoom::shortCaption(*record));
            lblNumbers->clear();
            lblMoneys->clear();
            lblPaidIns->clear();
            for (QLabel *caption : {labrs, labdh, labsj})
                caption->setVisible(false);
            lstb->clear();
            return;
        }
        for (QLabel *caption : {labrs, labdh, labsj})
            caption->setVisible(true);
        // A guest count of 0 shows as blank rather than "0".
        lblGuestNum->setText(record->intGuestNumber == 0 ? QString()
                                                         : QString::number(record->intGuestNumber));
        lblDeskDanHao->setText(record->strOddNumbers);
        lblDeskStartTime->setText(record->strStartTime);
        fillBillPanel(record);
        // The caption is rebuilt with the current bill amount after the bill is reloaded.
        aItem->setText(DeskRoom::showsLongCaption(record->intFlag)
                           ? DeskRoom::longCaption(*record, m_room.billAmount(*record))
                           : DeskRoom::shortCaption(*record));
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::fillBillPanel(TLstvData *record)
{
    lstb->clear();
    // Rows are collected and added in one call, so the view updates once.
    QList<QTreeWidgetItem *> rows;
    for (const DeskPanelLine &line : m_room.billLines(record->strOddNumbers)) {
        auto row = new QTreeWidgetItem(
            {line.productName, quantityText(line.number), line.price.toString(2)});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        rows << row;
    }
    lstb->addTopLevelItems(rows);

    // Money keeps its decimals here: a total cut to whole yuan would not match the slip.
    const DeskPanelTotals totals = m_room.billTotals(record->strOddNumbers);
    lblNumbers->setText(QStringLiteral("数量合计:") + quantityText(totals.numbers));
    lblMoneys->setText(QStringLiteral("金额合计:")
                       + DeskRoom::amountText(DeskRoom::roundAmount(totals.moneys)));
    lblPaidIns->setText(QStringLiteral("实收合计:")
                        + DeskRoom::amountText(DeskRoom::roundAmount(totals.paidIns)));
}

// Empties the panel and hides the guest, bill number and time captions. The operation buttons are
// set for no desk.
void Tfrmmain::clearDeskPanel()
{
    for (QLabel *label : {lblDeskName, lblDeskStatus, lblGuestNum, lblDeskDanHao, lblDeskStartTime,
                          lblNumbers, lblMoneys, lblPaidIns})
        label->clear();
    lstb->clear();
    edtSearch->clear();
    for (QLabel *caption : {labrs, labdh, labsj})
        caption->setVisible(false);
    EnabledFunctionKeysStatus(nullptr);
}

void Tfrmmain::EnabledFunctionKeysStatus(const TLstvData *aCurLstvData)
{
    DeskButtons b;
    try {
        // If the rules fail to load, the default DeskButtons values are applied and the error is
        // only logged.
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

// A click closes the number keyboard before refreshing. A key release does not close it.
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
    // The filter buttons highlight themselves before loading, so the highlight changes even if
    // loading fails.
    setActiveStateButton(btnAll);
    try {
        ShowDesksByFlag();
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::btnWaitClick()
{
    setActiveStateButton(btnWait);
    try {
        ShowDesksByFlag(QString::number(DeskState::Free));
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::btnUsedClick()
{
    setActiveStateButton(btnUsed);
    try {
        ShowDesksByFlag(QString::number(DeskState::Occupied));
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::btnRefreshClick()
{
    CloseNumKeyboard();
    // Refresh shows all desks but clears the highlight, unlike btnAll.
    setActiveStateButton(nullptr);
    try {
        ShowDesksByFlag();
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::grddlClick(int column)
{
    setActiveStateButton(nullptr);
    // Nothing happens when pick rejects the column, for example a blank column past the last
    // class.
    if (!m_strip.pick(column))
        return;
    try {
        ShowDesksOfClass();
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::bfl1Click()
{
    setActiveStateButton(nullptr);
    // Moves one page of columns back. The arrows are redrawn in any case, but desks are reloaded
    // only when the current class changed.
    const bool changed = m_strip.moveBy(-ClassStrip::columns);
    showClassStrip();
    if (!changed)
        return;
    try {
        ShowDesksOfClass();
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::bfl2Click()
{
    setActiveStateButton(nullptr);
    const bool changed = m_strip.moveBy(ClassStrip::columns);
    showClassStrip();
    if (!changed)
        return;
    try {
        ShowDesksOfClass();
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::btnSearchClick()
{
    CloseNumKeyboard();
    const QString text = edtSearch->text().trimmed();
    // An empty search focuses the box and asks for a number without touching the list.
    if (text.isEmpty()) {
        edtSearch->setFocus();
        showMessage(QStringLiteral("请输入桌号！"));
        return;
    }
    try {
        searchDesks(text);
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::searchDesks(const QString &text)
{
    // The search resets the filter to all desks first, so a desk hidden by a filter or class can
    // still be found.
    ShowDesksByFlag();
    const QString wanted = searchKey(text);
    bool found = false;
    // From the last to the first, so the first matching desk ends up selected.
    for (int i = lstvdesk->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = lstvdesk->item(i);
        if (!sameDesk(searchKey(item->text()), wanted))
            continue;
        found = true;
        // Each match is selected and refreshes the panel. The loop runs backwards, so the last
        // refresh is the first matching desk.
        lstvdesk->setCurrentItem(item);
        item->setSelected(true);
        lstvdesk->scrollToItem(item);
        lstvdesk->setFocus();
        lstvdeskClick();
    }
    if (!found) {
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

// Opens the number keyboard modally for edtSearch and deletes it when its modal loop ends. The
// check at the start stops a second keyboard from opening while one is shown.
void Tfrmmain::openNumKeyboard(const QPoint &globalPos)
{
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

// Closing the keyboard ends its modal loop, and openNumKeyboard then deletes it.
void Tfrmmain::CloseNumKeyboard()
{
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
    // A failed unlock shows the unlock-failed text followed by the error from UnlockDesk.
    if (!UnlockDesk(record, &error))
        showMessage(DispatchRules::unlockFailed + error);
}

// Shows the verdict's message, as a question when it asks one. It returns false when the question
// is cancelled or when the verdict carries no action. For example, a message-only verdict with
// action None shows the message and returns false.
bool Tfrmmain::proceedWith(const DeskVerdict &verdict)
{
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
    // A desk locked by another till is refused before any form opens.
    if (!LockDesk(aLstvData)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    // From here on every return releases the lock, also when the form is missing or returns false.
    auto unlock = qScopeGuard([this, aLstvData] { releaseDesk(aLstvData); });
    auto &open = mainWindowForms().openAccount;
    if (!open || !open(*this, aLstvData))
        return;
    QListWidgetItem *item = selectedItem();
    UpdateLstvItem(item, aLstvData->intFlag);
    RefreshLstvtoRightStatus2(item);
    // showAccountDetails takes its own lock while this one is still held. The guard releases this
    // lock after that form has returned.
    showAccountDetails(aLstvData);
}

void Tfrmmain::showAccountDetails(TLstvData *aLstvData)
{
    if (!LockDesk(aLstvData)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    auto &details = mainWindowForms().accountDetails;
    // Without the details entry the lock is released at once.
    if (!details) {
        releaseDesk(aLstvData);
        return;
    }
    {
        auto unlock = qScopeGuard([this, aLstvData] { releaseDesk(aLstvData); });
        details(*this, aLstvData);
    }
    ShowDesksByFlag();
}

void Tfrmmain::showScheduleAccount(TLstvData *aLstvData)
{
    if (!LockDesk(aLstvData)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    // The lock is held for the whole reservation form, and released on every return.
    auto unlock = qScopeGuard([this, aLstvData] { releaseDesk(aLstvData); });
    auto &schedule = mainWindowForms().scheduleAccount;
    if (!schedule)
        return;
    const DeskFormResult result = schedule(*this, aLstvData);
    if (!result.Fboolresult)
        return;
    // When the form chose a different desk, that desk is selected and refreshed instead of the one
    // passed in. A chosen desk that is not in the current list is skipped.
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
    // No lock is taken here. The form receives the record, which may be null when no desk is
    // selected.
    auto &change = mainWindowForms().changeOrMergeAccount;
    if (!change)
        return;
    const DeskFormResult result = change(*this, aLstvData, aintChangeOrMergeOrCopy);
    if (!result.Fboolresult)
        return;
    try {
        // The target is refreshed first and then the source, so the panel ends up showing the
        // source desk. A null target finds no item and is skipped.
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
    m_rules.clearDesk(aLstvData);
}

// Locks the desk, clears it through the rules, then redraws the selected item from the record's
// new flag and unlocks.
void Tfrmmain::clearSelectedDesk(TLstvData *record)
{
    if (!LockDesk(record)) {
        showMessage(DispatchRules::lockedByOtherTill);
        return;
    }
    auto unlock = qScopeGuard([this, record] { releaseDesk(record); });
    ClearDesk(record);
    QListWidgetItem *item = selectedItem();
    UpdateLstvItem(item, record->intFlag);
    RefreshLstvtoRightStatus2(item);
}

void Tfrmmain::SpeedButtonOAClick()
{
    // The panel is refreshed whatever the verdict, so a refused open still shows the desk as
    // stored now.
    onSelectedDesk([&](TLstvData *record) {
        if (proceedWith(m_rules.openAccount(record)))
            showOpenAccount(record);
        RefreshLstvtoRightStatus2(selectedItem());
    });
}

void Tfrmmain::SpeedButtonSAClick()
{
    onSelectedDesk([&](TLstvData *record) {
        const DeskVerdict verdict = m_rules.schedule(record);
        if (proceedWith(verdict))
            showScheduleAccount(record);
        // After a refusal the rules can ask for the search box to be focused, so the cashier can
        // type another desk.
        if (verdict.focusSearch)
            focusSearchText();
    });
}

void Tfrmmain::SpeedButtonCAClick()
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    // Mode 0 asks the change/merge form to change the desk.
    showChangeorMergeAccount(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr, 0);
}

void Tfrmmain::SpeedButtonMAClick()
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    // Mode 1 asks the same form to merge desks.
    showChangeorMergeAccount(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr, 1);
}

void Tfrmmain::SpeedButtonPreCheckClick()
{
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
    try {
        TLstvData *record = GetLstvDataFromLstvCaption(item->text());
        // The rules choose among open, details and clear. Any other action does nothing beyond the
        // final refresh.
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
        RefreshLstvtoRightStatus2(selectedItem());
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::sbtnCheckOutClick()
{
    onSelectedDesk([&](TLstvData *record) {
        const DeskVerdict verdict = m_rules.checkout(record);
        if (!proceedWith(verdict))
            return;
        // GboolDirectCheckout is true only while the details form is open for a direct checkout.
        // The guard resets it when the form returns, even on an exception.
        if (verdict.action == DeskAction::DirectCheckout) {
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
    // A refused verdict or a missing print entry ends the request before anything is printed.
    if (!proceedWith(verdict))
        return;
    auto &print = mainWindowForms().printService;
    if (!print)
        return;
    PrintServiceRequest request;
    request.button = button;
    request.eddh = record->strOddNumbers;
    // The check-off list path sends the desk number, the account paper width and print mode "dy".
    // The kitchen path leaves the desk box as it is and uses the kitchen width.
    if (checkOffList) {
        request.edzh = record->strSerialNumber;
        request.edkd = GstrGzzAccountWidth;
        GstrPrintMode = QStringLiteral("dy");
    } else {
        request.edkd = GstrGzzKitchenPayWidth;
    }
    print(request);
}

// Closes the keyboard and runs the action on the selected desk's record, which is null when
// nothing is selected. Storage errors from the action are shown.
void Tfrmmain::onSelectedDesk(const std::function<void(TLstvData *)> &action)
{
    CloseNumKeyboard();
    QListWidgetItem *item = selectedItem();
    try {
        action(item ? GetLstvDataFromLstvCaption(item->text()) : nullptr);
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::V2Click()
{
    onSelectedDesk([&](TLstvData *record) {
        // V2 and W2 share the same rule check and differ only in the print-service button they
        // press.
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
        // X2 and Y2 share the kitchen-call rule check and differ only in the button.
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
    // The cloud is checked first only when that entry is set. Without it reverse checkout goes
    // straight to the rules.
    if (auto &connectCloud = mainWindowForms().cloudConnect) {
        QString message;
        if (!connectCloud(message)) {
            showMessage(QStringLiteral("无法反结账，连接服务器失败：") + message);
            return;
        }
    }
    QListWidgetItem *item = selectedItem();
    try {
        TLstvData *record = item ? GetLstvDataFromLstvCaption(item->text()) : nullptr;
        const DeskVerdict verdict = m_rules.reverseCheckout(record);
        if (proceedWith(verdict) && mainWindowForms().reverseCheckout)
            mainWindowForms().reverseCheckout(*this, record);
        if (verdict.focusSearch)
            focusSearchText();
    } catch (const StorageError &e) {
        showMessage(e.message());
    }
}

void Tfrmmain::N12Click()
{
    QListWidgetItem *item = selectedItem();
    // Mode 2 asks the change/merge form to copy the desk.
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
    // GboolTakeAwayOpen is true only while the takeaway form is open. The guard resets it on
    // return.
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
    // Cashiers with no back-office permission are refused before the member menu opens.
    if (GintSkyBackstageFunction == 0) {
        ShowInfo(QStringLiteral("当前收款员没有操作会员权限!"));
        return;
    }
    if (mainWindowForms().memberMenu)
        mainWindowForms().memberMenu();
}

void Tfrmmain::bjbClick()
{
    CloseNumKeyboard();
    // The flag is cleared before the handover form, so it is true afterwards only if that form set
    // it. A cancelled handover leaves the window as it was.
    GboolShiftHandedOver = false;
    if (!mainWindowForms().shiftHandover)
        return;
    mainWindowForms().shiftHandover();
    if (!GboolShiftHandedOver)
        return;
    hide();
    if (mainWindowForms().login)
        mainWindowForms().login();
    // The repeated show runs FormShow, which restarts timers and redraws the cashier in the status
    // bar but does not reload the desks.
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

void Tfrmmain::bwlddClick()
{
    CloseNumKeyboard();
    // The online order list opens only when its entry is set.
    if (mainWindowForms().onlineOrders)
        mainWindowForms().onlineOrders(*this);
}

void Tfrmmain::suiImageButton4Click()
{
    CloseNumKeyboard();
    // The same back-office permission check guards the settings menu.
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
    // An empty or missing setting leaves the link without effect. The same holds for Label2.
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

void Tfrmmain::Label2Click()
{
    const QString url = TillSettings::value(QStringLiteral("HardwareShopUrl"), QString());
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}
