// The widgets of the fast-food screen and their wiring; what they do is in WnTakeAway.cpp.
#include "WnTakeAway.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/letterkeypads.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/tilegrid.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>
#include <platform/db/query.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tiles large enough for a finger whatever their number.
const QSize classTile(64, touchHeight);
const QSize choiceTile(64, touchHeight);

QLabel *total(QGridLayout *grid, int index, const char *caption, QLabel *value)
{
    grid->addWidget(new QLabel(QString::fromUtf8(caption)), index / 2, (index % 2) * 2);
    grid->addWidget(value, index / 2, (index % 2) * 2 + 1);
    return value;
}

} // namespace

// Creates the four queries and a one-second timer owned by the form, so they are deleted with it.
// It then stacks the two halves over a status row and adds the hidden panels. The timer only gets
// its interval here; connectHandlers makes each tick write the time into rz3.
void TfrmTakeAway::buildUi()
{
    setObjectName(QStringLiteral("frmTakeAway"));
    setWindowTitle(QStringLiteral("快餐外卖"));
    qkcmx = new Query(this);
    qsp = new Query(this);
    qtc = new Query(this);
    qdl = new Query(this);
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 2);
    auto *halves = new QHBoxLayout;
    // Equal stretch gives each half the same width, which is what TakeAwayPanels::forScreen
    // assumes when it works from half the screen's width.
    halves->addWidget(buildBillHalf(), 1);
    halves->addWidget(buildChoicesHalf(), 1);
    page->addLayout(halves, 1);

    auto *status = new QHBoxLayout;
    rz1 = namedLabel("rz1");
    rz2 = namedLabel("rz2");
    rz3 = namedLabel("rz3");
    rz4 = namedLabel("rz4");
    // rz1 takes stretch 2 and the others 1, so rz1 gets two fifths of the row's spare width.
    for (QLabel *pane : {rz1, rz2, rz3, rz4})
        status->addWidget(pane, pane == rz1 ? 2 : 1);
    page->addLayout(status);
    // These widgets are created but never put in a layout, so fields and handlers that refer to
    // them have objects without using screen space.
    buildHiddenPanels();
}

QWidget *TfrmTakeAway::buildBillHalf()
{
    auto *half = named(new QWidget(this), "pnlLeft");
    auto *left = new QVBoxLayout(half);
    left->setContentsMargins(0, 0, 0, 0);

    auto *head = new QHBoxLayout;
    txtxs = namedLabel("txtxs");
    txtkcdh = namedLabel("txtkcdh");
    txtrls = namedLabel("txtrls");
    // One font is built from txtkcdh's own font, at 18 px and bold, and then given to all three
    // header labels.
    QFont big = txtkcdh->font();
    big.setPixelSize(18);
    big.setBold(true);
    for (QLabel *l : {txtxs, txtkcdh, txtrls})
        l->setFont(big);
    head->addWidget(txtxs);
    head->addWidget(new QLabel(QStringLiteral("单号")));
    head->addWidget(txtkcdh);
    head->addWidget(txtrls);
    head->addStretch(1);
    // The desk of the sale, offered where the store checks out fast food by desk only.
    m_deskRow = named(new QWidget(half), "pnlDesk");
    auto *desk = new QHBoxLayout(m_deskRow);
    desk->setContentsMargins(0, 0, 0, 0);
    edzh = named(new QLineEdit(m_deskRow), "edzh");
    edzh->setMinimumHeight(touchHeight);
    // At touch height but at most 90 px wide, so the desk number box does not push labzm out of
    // the header.
    edzh->setMaximumWidth(90);
    labzm = namedLabel("labzm", QString(), m_deskRow);
    desk->addWidget(new QLabel(QStringLiteral("桌号")));
    desk->addWidget(edzh);
    desk->addWidget(labzm);
    head->addWidget(m_deskRow);
    left->addLayout(head);

    using C = SaleLineColumn;
    // The column list chooses which sale-line columns the grid shows.
    d = named(
        new SaleLineGrid({C::Selected, C::RunningNumber, C::Name, C::Flag, C::Quantity, C::Price,
                          C::PaidIn, C::Flavour, C::Amount, C::Unit, C::OrderRemark},
                         half),
        "d");
    // The search box keeps the keyboard while lines are touched.
    d->setFocusPolicy(Qt::NoFocus);
    // Without clickable sections the header would not emit sectionClicked, which connectHandlers
    // routes to dTitleClick.
    d->horizontalHeader()->setSectionsClickable(true);
    left->addWidget(d, 1);

    auto *totals = new QGridLayout;
    // total() puts index 0 and 1 on row 0 and index 2 and 3 on row 1, each as a caption and value
    // pair, so the four sums fill columns 0 to 3. txtzkyh then spans both rows in column 4.
    lblDishesNum = total(totals, 0, "数量合计：", namedLabel("lblDishesNum"));
    txtys = total(totals, 1, "金额合计：", namedLabel("txtys"));
    txtss = total(totals, 2, "实收合计：", namedLabel("txtss"));
    lblYHMoney = total(totals, 3, "优惠合计：", namedLabel("lblYHMoney"));
    txtzkyh = namedLabel("txtzkyh");
    totals->addWidget(txtzkyh, 0, 4, 2, 1);
    left->addLayout(totals);

    auto *commands = new QHBoxLayout;
    bjz = touchButton("bjz", QStringLiteral("结帐"), half);
    QFont settle = bjz->font();
    settle.setPixelSize(24);
    settle.setBold(true);
    bjz->setFont(settle);
    // The vertical Expanding policy lets "结帐" grow to the full height of the two button rows
    // beside it.
    bjz->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    suiButton13 = touchButton("suiButton13", QStringLiteral("删除"), half);
    bxs = touchButton("bxs", QStringLiteral("退菜"), half);
    suiButton51 = touchButton("suiButton51", QStringLiteral("整单备注"), half);
    suiButton55 = touchButton("suiButton55", QStringLiteral("修改数量"), half);
    bjs = touchButton("bjs", QStringLiteral("单品优惠"), half);
    tcgh = touchButton("tcgh", QStringLiteral("套餐更换"), half);
    // tcgh is hidden but stays in the grid below, in the last of its six cells.
    tcgh->hide();
    // Two rows beside "结帐", so the dish tiles keep their width.
    auto *lineCommands = new QGridLayout;
    lineCommands->setContentsMargins(0, 0, 0, 0);
    const QList<QPushButton *> lineButtons {suiButton13, bxs, suiButton51, suiButton55, bjs, tcgh};
    // i / 3 and i % 3 give two rows of three. suiButton13, bxs and suiButton51 go in row 0, and
    // suiButton55, bjs and tcgh in row 1.
    for (int i = 0; i < lineButtons.size(); ++i)
        lineCommands->addWidget(lineButtons.at(i), i / 3, i % 3);
    commands->addWidget(bjz, 1);
    // Stretch 1 against 3 gives "结帐" a quarter of the row and the line commands three quarters.
    commands->addLayout(lineCommands, 3);
    left->addLayout(commands);
    left->addWidget(buildKeypads());
    return half;
}

QWidget *TfrmTakeAway::buildKeypads()
{
    auto *pads = new LetterKeypads({QStringLiteral("←"), QString()}, this);
    pads->setObjectName(QStringLiteral("pnlKeypads"));
    // The form keeps the keypads' panels and buttons under its own field names. The letter and
    // digit buttons are renamed so connectHandlers can wire suiButton20 and suiButton56.
    panlzm = pads->panlzm;
    panlsz = pads->panlsz;
    suiButton20 = named(pads->letters, "suiButton20");
    suiButton56 = named(pads->digits, "suiButton56");
    return pads;
}

QWidget *TfrmTakeAway::buildChoicesHalf()
{
    auto *half = named(new QWidget(this), "pnlRight");
    auto *right = new QVBoxLayout(half);
    right->setContentsMargins(0, 0, 0, 0);

    auto *search = new QHBoxLayout;
    edtSearch = buildSearchBox("edtSearch", half);
    // The tooltip repeats the placeholder, so the hint is still there once typed text hides the
    // placeholder.
    edtSearch->setToolTip(edtSearch->placeholderText());
    btc = touchButton("btc", BillScreenText::showSetMeals, half);
    search->addWidget(new QLabel(QStringLiteral("搜索")));
    search->addWidget(edtSearch, 1);
    search->addWidget(btc);
    right->addLayout(search);

    // One tile each until the screen's size is known (layoutPanels).
    right->addWidget(buildChoices(half, {classTile, choiceTile}), 1);
    pnlrightMR = named(m_classPanel, "pnlrightMR");

    auto *paging = new QHBoxLayout;
    m_pageUp = touchButton("btnPageUp", QStringLiteral("上一页"), half);
    m_pageDown = touchButton("btnPageDown", QStringLiteral("下一页"), half);
    paging->addWidget(m_pageUp);
    paging->addWidget(m_pageDown);
    // Beside the paging keys the reminder costs the tiles no height.
    m_noticeRoom = named(new QWidget(half), "noticeRoom");
    // The room has the same noticeWidth by noticeHeight that Tddtxfom fixes for itself, so the
    // reminder fits it exactly.
    m_noticeRoom->setFixedSize(noticeWidth, noticeHeight);
    paging->addWidget(m_noticeRoom);
    right->addLayout(paging);

    auto *commands = new QGridLayout;
    suiButtonBackOrExit = touchButton("suiButtonBackOrExit", QStringLiteral("返回正餐"), half);
    suiButton61 = touchButton("suiButton61", QStringLiteral("会员"), half);
    suiButton63 = touchButton("suiButton63", QStringLiteral("锁屏"), half);
    suiButton65 = touchButton("suiButton65", QStringLiteral("网络订单"), half);
    suiButton66 = touchButton("suiButton66", QStringLiteral("设置"), half);
    bqd = touchButton("bqd", QStringLiteral("报表"), half);
    bkqx = touchButton("bkqx", QStringLiteral("开钱箱"), half);
    bkqx->setToolTip(QStringLiteral("必须为并口打印机才可以开钱箱"));
    bjb = touchButton("bjb", QStringLiteral("交班"), half);
    bwmsc = touchButton("bwmsc", QStringLiteral("送餐"), half);
    // The grid and the button order are kept so arrangeCommands can lay the commands out again
    // whenever buttons are hidden or shown.
    m_commands = commands;
    m_commandButtons = {suiButton61, suiButton63, suiButton65, suiButton66,        bqd,
                        bkqx,        bjb,         bwmsc,       suiButtonBackOrExit};
    arrangeCommands();
    right->addLayout(commands);
    return half;
}

// Takes every command out of the grid and adds back only those not hidden, four per row in
// m_commandButtons order. With all nine shown, the first eight fill rows 0 and 1 and
// suiButtonBackOrExit sits alone at row 2, column 0. If bkqx is hidden, bjb moves up to row 1,
// column 1, and the eight that remain fill two full rows. isHidden is used rather than isVisible,
// so this works before the form is shown.
void TfrmTakeAway::arrangeCommands()
{
    // A command the store does without leaves no gap among the others.
    int i = 0;
    for (QPushButton *b : std::as_const(m_commandButtons)) {
        m_commands->removeWidget(b);
        if (!b->isHidden())
            m_commands->addWidget(b, i / 4, i % 4), ++i;
    }
}

void TfrmTakeAway::buildHiddenPanels()
{
    pnlMiddle = named(new QWidget(this), "pnlMiddle");
    bxz = touchButton("bxz", QStringLiteral("选择"), pnlMiddle);
    bcx = touchButton("bcx", QStringLiteral("快速查找"), pnlMiddle);
    suiButton52 = touchButton("suiButton52", QStringLiteral("添加口味"), pnlMiddle);
    suiButton60 = touchButton("suiButton60", QStringLiteral("刷新"), pnlMiddle);
    bwldd = touchButton("bwldd", QStringLiteral("网络订单"), pnlMiddle);
    // Edsl starts at "1" and Edjg is read-only; the whole panel is hidden and is never added to a
    // layout.
    Edsl = named(new QLineEdit(QStringLiteral("1"), pnlMiddle), "Edsl");
    Edjg = named(new QLineEdit(pnlMiddle), "Edjg");
    Edjg->setReadOnly(true);
    pnlMiddle->hide();

    pnlrightB = named(new QWidget(this), "pnlrightB");
    labzh = namedLabel("labzh", QString(), pnlrightB);
    labfk = namedLabel("labfk", QString(), pnlrightB);
    pnlrightB->hide();
}

// For a 1920×1080 screen: dishColumns = (960−95)/100 = 8 and dishRows = (1080−150)/90 = 10.
// setMealColumns = (960−10)/100 = 9, and classRows = min(1293/70 = 18, 10−2 = 8) = 8. For a
// 1024×768 screen this gives 4 dish columns, 6 rows, 5 set-meal columns and 4 class rows. std::max
// keeps every count at least 1 on very small screens.
TakeAwayPanels TakeAwayPanels::forScreen(const QSize &screen)
{
    // The class panel is one column beside the dishes; the set meals take its place too.
    const int w = screen.width();
    TakeAwayPanels p;
    // The choices have half the width; a column about 100 px wide shows a dish's usual pinyin
    // whole at the screen's font.
    p.dishColumns = std::max(1, (w / 2 - 95) / 100);
    p.dishRows = std::max(1, (screen.height() - 150) / 90);
    p.setMealColumns = std::max(1, (w / 2 - 10) / 100);
    // With its two page buttons the class column is no taller than the dishes beside it: on a
    // wide but low screen the width alone would give it more rows than fit.
    p.classRows = std::max(1, std::min((w - 627) / 70, p.dishRows - 2));
    return p;
}

// Keeps the grid when both its page size and its stored column count match; page size alone cannot
// tell 3×4 from 4×3. Otherwise it builds a grid with the same name and parent and swaps it into
// the parent's layout. It then deletes the layout item returned by replaceWidget and the old grid.
// Callers must store the returned pointer, because the old one is gone.
TileGrid *TfrmTakeAway::replaceGrid(TileGrid *grid, int columns, int rows)
{
    if (grid->pageSize() == columns * rows && grid->property("columns").toInt() == columns)
        return grid;
    // Only the class grid grddl gets classTile; the dish and set-meal grids get choiceTile.
    auto *fresh
        = new TileGrid(columns, rows, grid == grddl ? classTile : choiceTile, grid->parentWidget());
    fresh->setObjectName(grid->objectName());
    fresh->setProperty("columns", columns);
    delete grid->parentWidget()->layout()->replaceWidget(grid, fresh);
    delete grid;
    return fresh;
}

void TfrmTakeAway::layoutPanels(const QSize &screen)
{
    // Runs again only when the screen size changes.
    if (screen == m_laidOutFor)
        return;
    m_laidOutFor = screen;
    const TakeAwayPanels panels = TakeAwayPanels::forScreen(screen);
    grddl = replaceGrid(grddl, 1, panels.classRows);
    grdsp = replaceGrid(grdsp, panels.dishColumns, panels.dishRows);
    grdtc = replaceGrid(grdtc, panels.setMealColumns, panels.dishRows);
    // UniqueConnection stops a kept grid, already connected, from calling its handler twice. A
    // fresh grid gets its first connection here.
    connect(grddl, &TileGrid::touched, this, &TfrmTakeAway::DataSource1DataChange,
            Qt::UniqueConnection);
    for (TileGrid *g : {grdsp, grdtc}) {
        connect(g, &TileGrid::touched, this, &TfrmTakeAway::choiceTouched, Qt::UniqueConnection);
        // Every dish and set-meal tile button sends its events through this form's eventFilter.
        for (int i = 0; i < g->pageSize(); ++i)
            g->button(i)->installEventFilter(this);
    }
}

void TfrmTakeAway::connectHandlers()
{
    connect(m_clock, &QTimer::timeout, this,
            [this] { rz3->setText(QDateTime::currentDateTime().toString(TimeText::format)); });
    connect(bxz, &QPushButton::clicked, this, &TfrmTakeAway::bxzClick);
    connect(bcx, &QPushButton::clicked, this, &TfrmTakeAway::bcxClick);
    connect(suiButton60, &QPushButton::clicked, this, &TfrmTakeAway::suiButton60Click);
    connect(suiButton52, &QPushButton::clicked, this, &TfrmTakeAway::suiButton52Click);
    connect(btc, &QPushButton::clicked, this, &TfrmTakeAway::btcClick);
    // Every change of the search text searches, and Enter.
    connect(edtSearch, &QLineEdit::textEdited, this, &TfrmTakeAway::bcxClick);
    connect(edtSearch, &QLineEdit::returnPressed, this, &TfrmTakeAway::bcxClick);
    edtSearch->installEventFilter(this);
    connect(edzh, &QLineEdit::returnPressed, this, &TfrmTakeAway::edzhEnter);
    connect(m_pageUp, &QPushButton::clicked, this, &TfrmTakeAway::pageChoicesUp);
    connect(m_pageDown, &QPushButton::clicked, this, &TfrmTakeAway::pageChoicesDown);

    // The clicked index is split into a row and a column for dCellClick.
    connect(d, &QTableView::clicked, this,
            [this](const QModelIndex &index) { dCellClick(index.row(), index.column()); });
    connect(d->horizontalHeader(), &QHeaderView::sectionClicked, this, &TfrmTakeAway::dTitleClick);
    connect(suiButton13, &QPushButton::clicked, this, &TfrmTakeAway::suiButton13Click);
    // "退菜" runs suiButton14Click.
    connect(bxs, &QPushButton::clicked, this, &TfrmTakeAway::suiButton14Click);
    connect(bjs, &QPushButton::clicked, this, &TfrmTakeAway::bjsClick);
    connect(suiButton51, &QPushButton::clicked, this, &TfrmTakeAway::suiButton51Click);
    connect(suiButton55, &QPushButton::clicked, this, &TfrmTakeAway::suiButton55Click);
    connect(tcgh, &QPushButton::clicked, this, &TfrmTakeAway::tcghClick);

    connect(bjz, &QPushButton::clicked, this, &TfrmTakeAway::bjzClick);
    connect(suiButton66, &QPushButton::clicked, this, &TfrmTakeAway::suiButton66Click);
    connect(bkqx, &QPushButton::clicked, this, &TfrmTakeAway::bkqxClick);
    connect(suiButtonBackOrExit, &QPushButton::clicked, this,
            &TfrmTakeAway::suiButtonBackOrExitClick);
    connect(suiButton61, &QPushButton::clicked, this, &TfrmTakeAway::suiButton61Click);
    connect(suiButton63, &QPushButton::clicked, this, &TfrmTakeAway::suiButton63Click);
    connect(suiButton65, &QPushButton::clicked, this, &TfrmTakeAway::suiButton65Click);
    // There are two "网络订单" buttons with separate handlers: suiButton65 in the command grid and
    // bwldd in the hidden panel.
    connect(bwldd, &QPushButton::clicked, this, &TfrmTakeAway::bwlddClick);
    connect(bqd, &QPushButton::clicked, this, &TfrmTakeAway::bqdClick);
    connect(bjb, &QPushButton::clicked, this, &TfrmTakeAway::bjbClick);
    connect(bwmsc, &QPushButton::clicked, this, &TfrmTakeAway::bwmscClick);
    connect(suiButton20, &QPushButton::clicked, this, &TfrmTakeAway::suiButton20Click);
    connect(suiButton56, &QPushButton::clicked, this, &TfrmTakeAway::suiButton56Click);
}
