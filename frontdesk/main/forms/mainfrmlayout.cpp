// The widgets of the main window and their wiring; what they do is in mainfrm.cpp.
#include "mainfrm.h"

#include "deskpanel.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/mainstyle.h>

#include <common/timetext.h>

#include <QAction>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Delay of the single-shot m_resizeTimer. connectHandlers wires its timeout to a click on btnAll,
// so when it fires the dining room is reloaded with all desks.
constexpr int resizeSettleMs = 200;

} // namespace

// Stacks the top bar over a row that holds the dining room and the right column, then adds the
// status bar, the operations menu and the developer tools. The timers are created here but
// connected only in connectHandlers, which dereferences them and every widget pointer, so buildUi
// has to run first.
void Tfrmmain::buildUi()
{
    setStyleSheet(MainWindowStyleSheet());
    auto central = new QWidget(this);
    auto layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());

    auto body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(8);
    // Stretch factor 1 gives the dining room all the width left over by the right column, which
    // buildRightColumn fixes at 390 px.
    body->addWidget(buildDiningRoom(), 1);
    body->addWidget(buildRightColumn());
    layout->addLayout(body, 1);
    setCentralWidget(central);

    buildStatusBar();
    buildMenu();
    buildDeveloperTools();

    // No interval is set and none of these timers is started here; the timeout of tmrUpdateXsmx
    // runs mainWindowForms().uploadTick.
    tmrUpdateXsmx = new QTimer(this);
    tmrUpdateXsmx->setObjectName(QStringLiteral("tmrUpdateXsmx"));
    Timddtx = new QTimer(this);
    Timddtx->setObjectName(QStringLiteral("Timddtx"));
    // 10000 ms matches the 10 s period of the online-order reminder that TimddtxTimer runs.
    Timddtx->setInterval(10000);
    TimerOnetime = new QTimer(this);
    TimerOnetime->setObjectName(QStringLiteral("TimerOnetime"));
    TimerOnetime->setInterval(1000);
    // Fires once, 1 s after a start; its timeout only sets boolIsDoFormResize to true.
    TimerOnetime->setSingleShot(true);
    m_resizeTimer.setSingleShot(true);
    m_resizeTimer.setInterval(resizeSettleMs);
    // Each 1 s tick rewrites rz3 with the current date and time in TimeText::format.
    m_clock.setInterval(1000);
}

// Puts the title label at the left and, after a stretch, the operation buttons in pnlOperat at the
// right.
QWidget *Tfrmmain::buildTopBar()
{
    auto top = new QFrame(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto layout = new QHBoxLayout(top);
    layout->setContentsMargins(8, 6, 8, 6);
    lblTitle = namedLabel("lblTitle", QString(), top);
    layout->addWidget(lblTitle);
    layout->addStretch(1);

    pnlOperat = new QFrame(top);
    pnlOperat->setObjectName(QStringLiteral("pnlOperat"));
    auto buttons = new QHBoxLayout(pnlOperat);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    // The & in each caption gives the button an Alt mnemonic, so Alt+O clicks 开台.
    SpeedButtonOA = touchButton("SpeedButtonOA", QStringLiteral("开台[&O]"), pnlOperat);
    SpeedButtonCA = touchButton("SpeedButtonCA", QStringLiteral("换台[&H]"), pnlOperat);
    SpeedButtonMA = touchButton("SpeedButtonMA", QStringLiteral("并台[&B]"), pnlOperat);
    SpeedButtonSA = touchButton("SpeedButtonSA", QStringLiteral("预订[&Y]"), pnlOperat);
    SpeedButtonPreCheck = touchButton("SpeedButtonPreCheck", QStringLiteral("预结单"), pnlOperat);
    SpeedButtonHCD = touchButton("SpeedButtonHCD", QStringLiteral("划菜单"), pnlOperat);
    sbtnCheckOut = touchButton("sbtnCheckOut", QStringLiteral("结账"), pnlOperat);
    SpeedButtonBackMoney = touchButton("SpeedButtonBackMoney", QStringLiteral("反结账"), pnlOperat);
    SpeedButtonClearA = touchButton("SpeedButtonClearA", QStringLiteral("清台[&Q]"), pnlOperat);
    SpeedButtonClose = touchButton("SpeedButtonClose", QStringLiteral("退出[&Esc]"), pnlOperat);
    // Every desk operation starts disabled. SpeedButtonClose stays out of this loop and is added
    // after a 16 px gap, so it stays enabled and the Esc shortcut in connectHandlers can click it.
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

// Builds the desk list, then the class strip row with its two arrow buttons, then the state
// filters and the desk-number search, top to bottom.
QWidget *Tfrmmain::buildDiningRoom()
{
    auto room = new QWidget(this);
    auto layout = new QVBoxLayout(room);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    lstvdesk = new QListWidget(room);
    lstvdesk->setObjectName(QStringLiteral("lstvdesk"));
    // Icon mode with static movement and wrapping lays the desks out as a grid of tiles that
    // cannot be dragged. Adjust mode re-lays the tiles whenever the view is resized.
    lstvdesk->setViewMode(QListView::IconMode);
    lstvdesk->setIconSize(QSize(DeskIcons::size, DeskIcons::size));
    lstvdesk->setGridSize(DeskIcons::tileGrid);
    // All tiles share the one grid size, so the view does not need to measure each item.
    lstvdesk->setUniformItemSizes(true);
    lstvdesk->setMovement(QListView::Static);
    lstvdesk->setResizeMode(QListView::Adjust);
    lstvdesk->setWrapping(true);
    // Always there, so the columns keep their width whether the room scrolls or not.
    lstvdesk->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lstvdesk->setWordWrap(true);
    lstvdesk->setSelectionMode(QAbstractItemView::SingleSelection);
    lstvdesk->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstvdesk->setCursor(Qt::PointingHandCursor);
    // Mouse events of a scroll area arrive at its viewport, while key events arrive at the list
    // itself. The filter is installed on both so eventFilter sees each kind.
    lstvdesk->viewport()->installEventFilter(this);
    lstvdesk->installEventFilter(this);
    layout->addWidget(lstvdesk, 1);

    auto classes = new QFrame(room);
    classes->setObjectName(QStringLiteral("pnlClasses"));
    auto classRow = new QHBoxLayout(classes);
    classRow->setContentsMargins(0, 0, 0, 0);
    classRow->setSpacing(6);
    bfl1 = touchButton("bfl1", QStringLiteral("◀"), classes);
    bfl2 = touchButton("bfl2", QStringLiteral("▶"), classes);
    grddl = new QFrame(classes);
    grddl->setObjectName(QStringLiteral("grddl"));
    auto grid = new QHBoxLayout(grddl);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    // There is one button per ClassStrip::columns. All of them share the object name DBlab and are
    // told apart only by their index, which connectHandlers passes to grddlClick.
    for (int column = 0; column < ClassStrip::columns; ++column) {
        DBlab[column] = touchButton("DBlab", QString(), grddl);
        // marked is a dynamic property that starts false. The style sheet can select on it to draw
        // a class button differently.
        DBlab[column]->setProperty("marked", false);
        // Expanding width makes the class buttons share grddl's width evenly between the two
        // arrows.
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
    btnAll = touchButton("btnAll", QStringLiteral("全部"), filters);
    btnWait = touchButton("btnWait", QStringLiteral("空闲"), filters);
    btnUsed = touchButton("btnUsed", QStringLiteral("占用"), filters);
    btnRefresh = touchButton("btnRefresh", QStringLiteral("刷  新"), filters);
    for (QPushButton *b : {btnAll, btnWait, btnUsed, btnRefresh}) {
        // active is a style-sheet property that starts false on every filter button, btnRefresh
        // included.
        b->setProperty("active", false);
        filterRow->addWidget(b);
    }
    filterRow->addStretch(1);
    filterRow->addWidget(namedLabel("lblSearch", QStringLiteral("桌号查找"), filters));
    edtSearch = new QLineEdit(filters);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setMaximumWidth(160);
    // Keys typed into the search box pass through eventFilter before the line edit handles them.
    edtSearch->installEventFilter(this);
    filterRow->addWidget(edtSearch);
    btnSearch = touchButton("btnSearch", QStringLiteral("查找"), filters);
    filterRow->addWidget(btnSearch);
    layout->addWidget(filters);
    return room;
}

// Maps the top-left corner of m_noticeRoom to screen coordinates and keeps its size. This needs
// buildStatusBar to have run first, because m_noticeRoom is null before then.
QRect Tfrmmain::noticeSpot() const
{
    const QStatusBar *bar = statusBar();
    if (!bar->isVisible())
        return QRect();
    return QRect(m_noticeRoom->mapToGlobal(QPoint(0, 0)), m_noticeRoom->size());
}

// The public label and tree fields are made to point at the DeskPanel's own widgets. Code that
// uses lblDeskName, lstb and the rest therefore changes the panel directly.
QWidget *Tfrmmain::buildRightColumn()
{
    auto panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlRight"));
    panel->setFixedWidth(390);
    auto layout = new QVBoxLayout(panel);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);

    m_deskPanel = new DeskPanel(panel);
    lblDeskName = m_deskPanel->lblDeskName;
    lblDeskStatus = m_deskPanel->lblDeskStatus;
    labrs = m_deskPanel->labrs;
    lblGuestNum = m_deskPanel->lblGuestNum;
    labdh = m_deskPanel->labdh;
    lblDeskDanHao = m_deskPanel->lblDeskDanHao;
    labsj = m_deskPanel->labsj;
    lblDeskStartTime = m_deskPanel->lblDeskStartTime;
    lstb = m_deskPanel->lstb;
    lblNumbers = m_deskPanel->lblNumbers;
    lblMoneys = m_deskPanel->lblMoneys;
    lblPaidIns = m_deskPanel->lblPaidIns;
    layout->addWidget(m_deskPanel, 1);

    pnlBeforeBill = namedLabel("pnlBeforeBill", QStringLiteral("上笔"), panel);
    pnlBeforeBill->setWordWrap(true);
    // The minimum heights keep room for the previous bill and the received message even while
    // their text is short or empty.
    pnlBeforeBill->setMinimumHeight(48);
    txtjs = namedLabel("txtjs", QStringLiteral("接收信息"), panel);
    txtjs->setWordWrap(true);
    txtjs->setMinimumHeight(40);
    layout->addWidget(pnlBeforeBill);
    layout->addWidget(txtjs);

    auto till = new QFrame(panel);
    // Kept because layoutTillButtons reaches the grid through this frame's layout.
    m_tillPanel = till;
    till->setObjectName(QStringLiteral("pnlTill"));
    auto grid = new QGridLayout(till);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    btnTakeAway = touchButton("btnTakeAway", QStringLiteral("外  卖"), till);
    btnReport = touchButton("btnReport", QStringLiteral("报  表"), till);
    suiImageButton3 = touchButton("suiImageButton3", QStringLiteral("会  员"), till);
    bjb = touchButton("bjb", QStringLiteral("交  班"), till);
    btnLock = touchButton("btnLock", QStringLiteral("锁  屏"), till);
    bkqx = touchButton("bkqx", QStringLiteral("开钱箱[&K]"), till);
    bwldd = touchButton("bwldd", QStringLiteral("网络订单"), till);
    suiImageButton4 = touchButton("suiImageButton4", QStringLiteral("设  置"), till);
    btnBpdy = touchButton("btnBpdy", QStringLiteral("补票打印"), till);
    // The order of this list is the order of the grid cells, and layoutTillButtons reads it to
    // place the buttons. It must be called again after any of them is hidden or shown.
    m_tillButtons = {btnTakeAway, btnReport, suiImageButton3, bjb,    btnLock,
                     bkqx,        bwldd,     suiImageButton4, btnBpdy};
    layoutTillButtons();
    layout->addWidget(till);
    return panel;
}

void Tfrmmain::buildStatusBar()
{
    rz1 = namedLabel("rz1", QString(), this);
    rz2 = namedLabel("rz2", QString(), this);
    rz3 = namedLabel("rz3", QString(), this);
    rz4 = namedLabel("rz4", QString(), this);
    rz5 = namedLabel("rz5", QString(), this);
    Label1 = named(new QPushButton(QStringLiteral("进入系统后台"), this), "Label1");
    Label2 = named(new QPushButton(QStringLiteral("去购买餐饮硬件"), this), "Label2");
    for (QPushButton *link : {Label1, Label2}) {
        link->setFlat(true);
        link->setFocusPolicy(Qt::NoFocus);
    }
    // Added first with addWidget, so the reminder's fixed noticeWidth by noticeHeight room sits at
    // the far left of the status line; noticeSpot reports where it is.
    m_noticeRoom = named(new QWidget(this), "noticeRoom");
    m_noticeRoom->setFixedSize(noticeWidth, noticeHeight);
    statusBar()->addWidget(m_noticeRoom);
    // Two lines, so the reminder's room and every text fit side by side on a 1024 px screen.
    auto *texts = new QWidget(this);
    auto *lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    // The first line holds rz1, rz2 and rz4, and the second holds rz3 (the clock) and rz5, each
    // row ending in a stretch.
    for (const QList<QLabel *> &line : {QList<QLabel *> {rz1, rz2, rz4}, {rz3, rz5}}) {
        auto *row = new QHBoxLayout;
        for (QLabel *label : line)
            row->addWidget(label);
        row->addStretch(1);
        lines->addLayout(row);
    }
    statusBar()->addWidget(texts);
    // Permanent widgets are placed at the right end of the status bar, after the normal ones.
    statusBar()->addPermanentWidget(Label1);
    statusBar()->addPermanentWidget(Label2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(80);
    Memo1->hide();
    // Memo1 is read-only, hidden and at most 80 px high. Its stretch of 1 lets it take the
    // remaining width of the status line once it is shown.
    statusBar()->addWidget(Memo1, 1);
}

void Tfrmmain::buildMenu()
{
    pmOperat = new QMenu(this);
    pmOperat->setObjectName(QStringLiteral("pmOperat"));
    // Adds one caption to pmOperat and names the new action, so each entry can be looked up by
    // object name like the widgets.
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
    // Its own item rule: the window's style sheet alone sizes the entries for a narrower
    // caption than it draws, and the longest was cut.
    sizeForTouch(pmOperat);
}

// Connects every button, menu entry and timer to its handler. Because it uses the pointers that
// buildUi and its helpers set, it has to be called after them.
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

    // Only the double click on a tile is connected here; single clicks and keys on the list reach
    // the window through the event filters set in buildDiningRoom.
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

    connect(tmrUpdateXsmx, &QTimer::timeout, this, [this] {
        // The tick does nothing while uploadTick is empty.
        if (mainWindowForms().uploadTick)
            mainWindowForms().uploadTick(*this);
    });
    connect(Timddtx, &QTimer::timeout, this, &Tfrmmain::TimddtxTimer);
    connectDeveloperTools();
    connect(TimerOnetime, &QTimer::timeout, this, [this] { boolIsDoFormResize = true; });
    // btnAll is the receiver, so this connection ends if btnAll is destroyed before the timer
    // fires.
    connect(&m_resizeTimer, &QTimer::timeout, btnAll, &QPushButton::click);
    connect(&m_clock, &QTimer::timeout, this,
            [this] { rz3->setText(QDateTime::currentDateTime().toString(TimeText::format)); });

    // FormKeyPress: Esc anywhere in the window means "退出".
    auto escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, SpeedButtonClose, &QPushButton::click);
}

// Takes every till button out of the grid, then adds back only those not hidden, in m_tillButtons
// order, at row cell / 3 and column cell % 3. For example, with bwldd hidden, suiImageButton4
// moves to cell 6 (row 2, column 0) and btnBpdy to cell 7 (row 2, column 1). isHidden is used
// rather than isVisible because it holds before the window is shown, when isVisible is false for
// every button.
void Tfrmmain::layoutTillButtons()
{
    // Hidden buttons leave no gaps: the visible ones close up, three to a row.
    auto grid = static_cast<QGridLayout *>(m_tillPanel->layout());
    // Removing all of them first leaves each button in at most one cell, and a hidden one in none.
    // removeWidget only takes a button out of the layout; the button stays a child of the till
    // frame.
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
