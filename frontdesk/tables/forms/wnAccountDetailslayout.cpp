// The widgets of the bill screen and their wiring; what they do is in wnAccountDetails.cpp.
#include "wnAccountDetails.h"

#include "tilegrid.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/tables/billscreen.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows that fit a 768-line screen with tiles large enough for a finger.
constexpr int classRows = 8;
constexpr int dishRows = 6;
// These sizes and row counts reach the ordering half only through the single buildChoices call.
// Changing them here resizes the class and dish tiles there.
const QSize classTile(84, touchHeight);
const QSize dishTile(84, 60);

} // namespace

// Creates every widget of the form and places the bill half on the left and the ordering half on
// the right. connectHandlers dereferences the widgets made here, so it can only run after this
// method.
void TfrmAccountDetails::buildUi()
{
    setObjectName(QStringLiteral("frmAccountDetails"));
    setWindowTitle(BillScreenText::title);
    // Single-shot, 50 ms: once started, its timeout (wired to reject in connectHandlers) ends the
    // form from the event loop after the current handler has returned. Starting it again before it
    // fires only moves the deadline.
    tmrCloseSelf = named(new QTimer(this), "tmrCloseSelf");
    tmrCloseSelf->setSingleShot(true);
    tmrCloseSelf->setInterval(50);
    qryXsmx = new Query(this);
    qsp = new Query(this);
    qtc = new Query(this);
    qdl = new Query(this);

    // Both halves get stretch 1, so spare width is shared equally between the bill side and the
    // ordering side.
    auto *halves = new QHBoxLayout(this);
    halves->setContentsMargins(6, 6, 6, 6);
    halves->addLayout(buildBillHalf(), 1);
    halves->addLayout(buildOrderingHalf(), 1);
}

// Builds the left half from top to bottom and returns its layout unparented, so that buildUi can
// add it. Only the dish grid gets stretch, so spare height goes to the sale lines.
QLayout *TfrmAccountDetails::buildBillHalf()
{
    // Tool bar, desk, lines, line operations, totals.
    pnlleftT = named(new QWidget(this), "pnlleftT");
    btnOrder = touchButton("btnOrder", QStringLiteral("点菜[&/]"), pnlleftT);
    btnRetreatFood = touchButton("btnRetreatFood", QStringLiteral("退菜[&-]"), pnlleftT);
    btnPlaceOrder = touchButton("btnPlaceOrder", QStringLiteral("下单[&*]"), pnlleftT);
    SpeedButton4 = touchButton("SpeedButton4", QStringLiteral("预结账单[&,]"), pnlleftT);
    SpeedButton3 = touchButton("SpeedButton3", QStringLiteral("划菜单[&=]"), pnlleftT);
    SpeedButton2 = touchButton("SpeedButton2", QStringLiteral("折扣优惠"), pnlleftT);
    SpeedButton5 = touchButton("SpeedButton5", QStringLiteral("菜品操作"), pnlleftT);
    // Two rows: seven captions side by side would widen the screen past 1024.
    auto *toolBar = new QGridLayout(pnlleftT);
    toolBar->setContentsMargins(0, 0, 0, 0);
    int tool = 0;
    for (QPushButton *b : {btnOrder, btnRetreatFood, btnPlaceOrder, SpeedButton4, SpeedButton3,
                           SpeedButton2, SpeedButton5}) {
        // Four buttons per row: SpeedButton3 (tool 4) lands at row 1, column 0, and SpeedButton5
        // (tool 6) at row 1, column 2.
        toolBar->addWidget(b, tool / 4, tool % 4);
        ++tool;
    }

    // These menus' actions are wired one by one in connectHandlers. pfchz is the menu that pops up
    // from the grid's context-menu request.
    PMenu2 = named(new QMenu(this), "PMenu2");
    N12 = named(PMenu2->addAction(QStringLiteral("整单催菜")), "N12");
    N10 = named(PMenu2->addAction(QStringLiteral("单品催菜")), "N10");
    N14 = named(PMenu2->addAction(QStringLiteral("单品叫起")), "N14");
    N16 = named(PMenu2->addAction(QStringLiteral("整单叫起")), "N16");
    N18 = named(PMenu2->addAction(QStringLiteral("单品预结单")), "N18");
    N40 = named(PMenu2->addAction(QStringLiteral("单品转台")), "N40");
    pmYH = named(new QMenu(this), "pmYH");
    N1 = named(pmYH->addAction(QStringLiteral("单品变价")), "N1");
    N3 = named(pmYH->addAction(QStringLiteral("单品折扣")), "N3");
    N5 = named(pmYH->addAction(QStringLiteral("单品优惠")), "N5");
    N7 = named(pmYH->addAction(QStringLiteral("单品赠送")), "N7");
    N28 = named(pmYH->addAction(QStringLiteral("执行原价")), "N28");
    pfchz = named(new QMenu(this), "pfchz");
    N31 = named(pfchz->addAction(QStringLiteral("分次汇总")), "N31");
    for (QMenu *menu : {PMenu2, pmYH, pfchz})
        sizeForTouch(menu);

    pnlDeskInfo = named(new QWidget(this), "pnlDeskInfo");
    Label1 = namedLabel("Label1", QString(), pnlDeskInfo);
    lblGuestNumber = namedLabel("lblGuestNumber", QString(), pnlDeskInfo);
    LabelOddNumbers = namedLabel("LabelOddNumbers", QString(), pnlDeskInfo);
    lblCurDateWater = namedLabel("lblCurDateWater", QString(), pnlDeskInfo);
    bja = touchButton("bja", QStringLiteral("加人数"), pnlDeskInfo);
    bjn = touchButton("bjn", QStringLiteral("减人数"), pnlDeskInfo);
    auto *deskInfo = new QHBoxLayout(pnlDeskInfo);
    deskInfo->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : std::initializer_list<QWidget *> {Label1, lblGuestNumber, bja, bjn,
                                                        LabelOddNumbers, lblCurDateWater})
        deskInfo->addWidget(w);

    auto *pnlleftTinfo = named(new QWidget(this), "pnlleftTinfo");
    auto *info = new QGridLayout(pnlleftTinfo);
    info->setContentsMargins(0, 0, 0, 0);
    // Captions and the fields they head are paired by index with infoFields. Both arrays must keep
    // the same order and five entries each to match the loop bound.
    const std::pair<const char *, const char *> infoLabels[] = {{"Label15", "桌帐："},
                                                                {"Label21", "单号："},
                                                                {"Label17", "状态："},
                                                                {"Label23", "时间："},
                                                                {"Label19", "人数："}};
    QLabel **infoFields[] = {&Label15, &Label21, &Label17, &Label23, &Label19};
    // Three caption/value pairs per row: i / 3 picks the row, and (i % 3) * 2 picks the caption
    // column, with the value one column to its right. For example, Label23 (i = 3) gets its
    // caption at (1, 0) and its value at (1, 1).
    for (int i = 0; i < 5; ++i) {
        // Caption labels get no object name and are not kept; only the value labels are stored,
        // through the pointers in infoFields.
        info->addWidget(namedLabel(nullptr, QString::fromUtf8(infoLabels[i].second), pnlleftTinfo),
                        i / 3, (i % 3) * 2);
        *infoFields[i] = namedLabel(infoLabels[i].first, QString(), pnlleftTinfo);
        info->addWidget(*infoFields[i], i / 3, (i % 3) * 2 + 1);
    }

    using C = SaleLineColumn;
    dbgrdhDishes
        = named(new SaleLineGrid({C::Selected, C::Name, C::OrderState, C::Quantity, C::Price,
                                  C::PaidIn, C::Flavour, C::Amount, C::Unit, C::ServiceMark},
                                 this),
                "dbgrdhDishes");
    // CustomContextMenu makes a right-click emit customContextMenuRequested instead of showing a
    // default menu; connectHandlers answers it with pfchz.
    dbgrdhDishes->setContextMenuPolicy(Qt::CustomContextMenu);

    pnlDishesBOpera = named(new QWidget(this), "pnlDishesBOpera");
    cbbServiceMark = named(new QComboBox(pnlDishesBOpera), "cbbServiceMark");
    edtProductNo = named(new QLineEdit(pnlDishesBOpera), "edtProductNo");
    btnSearchDishes = touchButton("btnSearchDishes", QStringLiteral("快速查询"), pnlDishesBOpera);
    sljia = touchButton("sljia", QStringLiteral("数量+"), pnlDishesBOpera);
    sljian = touchButton("sljian", QStringLiteral("数量-"), pnlDishesBOpera);
    bbf = touchButton("bbf", QStringLiteral("半份"), pnlDishesBOpera);
    bxgscbz = touchButton("bxgscbz", QStringLiteral("修改上菜标志"), pnlDishesBOpera);
    suiButton53 = touchButton("suiButton53", QStringLiteral("清除口味"), pnlDishesBOpera);
    btnOpenKB = touchButton("btnOpenKB", QStringLiteral("键盘"), pnlDishesBOpera);
    suiButton52 = touchButton("suiButton52", QStringLiteral("添加口味"), pnlDishesBOpera);
    bzdbz = touchButton("bzdbz", QStringLiteral("整单备注"), pnlDishesBOpera);
    for (QWidget *box : std::initializer_list<QWidget *> {cbbServiceMark, edtProductNo})
        box->setMinimumHeight(touchHeight);
    auto *opera = new QGridLayout(pnlDishesBOpera);
    opera->setContentsMargins(0, 0, 0, 0);
    int col = 0;
    for (QWidget *w : std::initializer_list<QWidget *> {
             cbbServiceMark, edtProductNo, btnSearchDishes, sljia, sljian, bbf, bxgscbz,
             suiButton52, suiButton53, bzdbz, btnOpenKB}) {
        // Eleven widgets at four per row: rows 0 and 1 are full, and btnOpenKB (index 10) ends at
        // row 2, column 2. The order of this list, not the order of creation, sets the screen
        // order, so suiButton52 comes before suiButton53.
        opera->addWidget(w, col / 4, col % 4);
        ++col;
    }

    auto *pnlDishesB = named(new QWidget(this), "pnlDishesB");
    lblDishesNum = namedLabel("lblDishesNum", QString(), pnlDishesB);
    lblMoney = namedLabel("lblMoney", QString(), pnlDishesB);
    lblPaidIn = namedLabel("lblPaidIn", QString(), pnlDishesB);
    lblYHMoney = namedLabel("lblYHMoney", QString(), pnlDishesB);
    suibtnClear = touchButton("suibtnClear", QStringLiteral("删除"), pnlDishesB);
    suiButton26 = touchButton("suiButton26", QStringLiteral("单品优惠"), pnlDishesB);
    suiButton27 = touchButton("suiButton27", QStringLiteral("整单备注"), pnlDishesB);
    tcgh = touchButton("tcgh", QStringLiteral("套餐更换"), pnlDishesB);
    tcgh->hide();
    suiButton28 = touchButton("suiButton28", QStringLiteral("下单"), pnlDishesB);
    btnCheckOutok = touchButton("btnCheckOutok", QStringLiteral("结账"), pnlDishesB);
    suiButton25 = touchButton("suiButton25", QStringLiteral("退菜"), pnlDishesB);
    suiButton25->hide();
    auto *totals = new QGridLayout(pnlDishesB);
    totals->setContentsMargins(0, 0, 0, 0);
    // Each caption is paired with the label that shows the total it names.
    const std::pair<const char *, QLabel *> sums[] = {{"数量合计：", lblDishesNum},
                                                      {"金额合计：", lblMoney},
                                                      {"实收合计：", lblPaidIn},
                                                      {"优惠合计：", lblYHMoney}};
    // Two totals per row: lblPaidIn (i = 2) gets its caption at row 1, column 0 and its value at
    // column 1. Columns 0 to 3 are filled, which leaves columns 4 and 5 for the two large buttons.
    for (int i = 0; i < 4; ++i) {
        totals->addWidget(namedLabel(nullptr, QString::fromUtf8(sums[i].first), pnlDishesB), i / 2,
                          (i % 2) * 2);
        totals->addWidget(sums[i].second, i / 2, (i % 2) * 2 + 1);
    }
    // Spanning rows 0 and 1, the place-order and checkout buttons stand beside both rows of
    // totals.
    totals->addWidget(suiButton28, 0, 4, 2, 1);
    totals->addWidget(btnCheckOutok, 0, 5, 2, 1);
    for (QPushButton *b : {suiButton28, btnCheckOutok})
        b->setMinimumSize(96, 56);
    // The line buttons under the totals; "套餐更换" keeps its place while hidden.
    auto *lineButtons = new QHBoxLayout;
    for (QPushButton *b : {suibtnClear, suiButton26, suiButton27, tcgh}) {
        keepRoomWhenHidden(b);
        lineButtons->addWidget(b);
    }
    // Row 2 spans all six columns, so the line buttons run under the totals and under both large
    // buttons.
    totals->addLayout(lineButtons, 2, 0, 1, 6);

    auto *left = new QVBoxLayout;
    left->addWidget(pnlleftT);
    left->addWidget(pnlDeskInfo);
    left->addWidget(pnlleftTinfo);
    left->addWidget(dbgrdhDishes, 1);
    left->addWidget(pnlDishesBOpera);
    left->addWidget(pnlDishesB);
    return left;
}

// Builds the right half: the search row, the shared choice area with all spare height, paging, the
// hidden select button and the ordering row. Returns the layout unparented for buildUi.
QLayout *TfrmAccountDetails::buildOrderingHalf()
{
    // Search, classes beside dishes or set meals, paging, ordering details.
    auto *pnlrightT = named(new QWidget(this), "pnlrightT");
    edtcx = buildSearchBox("edtcx", pnlrightT);
    // Its "键盘" buttons show in debug mode only: touched, the box opens its own keyboard.
    FieldKeyboards::attach(edtcx, FieldKeyboards::Keys::Text);
    btc = touchButton("btc", BillScreenText::showSetMeals, pnlrightT);
    suiButton1 = touchButton("suiButton1", QStringLiteral("返回"), pnlrightT);
    // The 80-pixel minimum keeps both buttons wide enough to touch beside a search box that takes
    // all other width (stretch 1).
    for (QPushButton *b : {btc, suiButton1})
        b->setMinimumWidth(80);
    auto *rightTop = new QHBoxLayout(pnlrightT);
    rightTop->setContentsMargins(0, 0, 0, 0);
    rightTop->addWidget(namedLabel(nullptr, QStringLiteral("搜索"), pnlrightT));
    rightTop->addWidget(edtcx, 1);
    rightTop->addWidget(btc);
    rightTop->addWidget(suiButton1);

    // The dishes with their classes and the set meals take turns in one place, so showing the
    // set meals never widens the screen.
    buildChoices(this, {classTile, dishTile, classRows, 4, dishRows});

    // Paging stays on screen outside debug mode too: a touch screen has no other way to page.
    suiButton22 = touchButton("suiButton22", QStringLiteral("下一页"), this);
    suiButton21 = touchButton("suiButton21", QStringLiteral("上一页"), this);
    auto *paging = new QHBoxLayout;
    // Previous is added before next, so the two read left to right whatever order they were
    // created in.
    paging->addWidget(suiButton21);
    paging->addWidget(suiButton22);
    pnlrightBUp = named(new QWidget(this), "pnlrightBUp");
    bxz = touchButton("bxz", QStringLiteral("选  择"), pnlrightBUp);
    // bxz stays hidden, but its handler bxzClick also runs on Enter in Edsl, so ordering by
    // quantity works without the button.
    bxz->hide();
    (new QHBoxLayout(pnlrightBUp))->addWidget(bxz);

    pnlrightB = named(new QWidget(this), "pnlrightB");
    combsc = named(new QComboBox(pnlrightB), "combsc");
    Edsl = named(new QLineEdit(QStringLiteral("1"), pnlrightB), "Edsl");
    // Typed characters are digits and the point only; Backspace, Enter and Escape work on.
    Edsl->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), Edsl));
    for (QWidget *box : std::initializer_list<QWidget *> {combsc, Edsl})
        box->setMinimumHeight(touchHeight);
    bxd = touchButton("bxd", QStringLiteral("下  单"), pnlrightB);
    suiButton24 = touchButton("suiButton24", QStringLiteral("半  份"), pnlrightB);
    sbtOpenKB = touchButton("sbtOpenKB", QStringLiteral("键盘"), pnlrightB);
    auto *ordering = new QHBoxLayout(pnlrightB);
    ordering->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : std::initializer_list<QWidget *> {combsc, Edsl, suiButton24, bxd, sbtOpenKB})
        ordering->addWidget(w);
    // Both boxes get the same two marks in the same order, so an index read from one means the
    // same mark in the other: 0 is normalMark and 1 is holdMark.
    for (QComboBox *c : {combsc, cbbServiceMark})
        c->addItems({BillScreenText::normalMark, BillScreenText::holdMark});

    auto *right = new QVBoxLayout;
    right->addWidget(pnlrightT);
    // m_choices must be set by this point; of the calls above, only buildChoices is handed the
    // form. It takes all spare height with stretch 1.
    right->addWidget(m_choices, 1);
    right->addLayout(paging);
    right->addWidget(pnlrightBUp);
    right->addWidget(pnlrightB);
    return right;
}

// Wires every signal and reads widgets that buildUi made, so it must run after it. Several
// controls share one handler: suiButton28, bxd and btnPlaceOrder all run btnPlaceOrderClick, bbf
// and suiButton24 run bbfClick, and bzdbz and suiButton27 run bzdbzClick.
void TfrmAccountDetails::connectHandlers()
{
    // reject gives the dialog a rejected result, so a self-close through the timer looks to the
    // caller like a cancel.
    connect(tmrCloseSelf, &QTimer::timeout, this, &QDialog::reject);
    connect(bxz, &QPushButton::clicked, this, &TfrmAccountDetails::bxzClick);
    // Touches on grdsp and grdtc share choiceTouched, while grddl has its own handler; all three
    // grids must exist when this runs.
    for (TileGrid *g : {grdsp, grdtc})
        connect(g, &TileGrid::touched, this, &TfrmAccountDetails::choiceTouched);
    connect(grddl, &TileGrid::touched, this, &TfrmAccountDetails::grddlClick);
    connect(suiButton21, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton21Click);
    connect(suiButton22, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton22Click);
    // Enter in the quantity box runs the same handler as the hidden select button. returnPressed
    // fires only when the validator accepts the text, and an empty text does match [0-9.]*.
    connect(Edsl, &QLineEdit::returnPressed, this, &TfrmAccountDetails::bxzClick);
    connect(btnSearchDishes, &QPushButton::clicked, this,
            &TfrmAccountDetails::btnSearchDishesClick);
    connect(edtProductNo, &QLineEdit::returnPressed, this,
            &TfrmAccountDetails::btnSearchDishesClick);
    // Every change of the text searches (typed, pasted or from an input method), and Enter.
    connect(edtcx, &QLineEdit::textEdited, this, &TfrmAccountDetails::bcxClick);
    // textEdited is not emitted by setText, so filling the box from code never starts a search;
    // Enter searches again with the text as it is.
    connect(edtcx, &QLineEdit::returnPressed, this, &TfrmAccountDetails::bcxClick);
    // Key presses in these three boxes reach this form's eventFilter before the boxes themselves
    // see them.
    for (QLineEdit *e : {Edsl, edtcx, edtProductNo})
        e->installEventFilter(this);
    connect(btnOpenKB, &QPushButton::clicked, this, &TfrmAccountDetails::btnOpenKBClick);
    connect(sbtOpenKB, &QPushButton::clicked, this, &TfrmAccountDetails::sbtOpenKBClick);
    connect(btc, &QPushButton::clicked, this, &TfrmAccountDetails::btcClick);
    connect(bja, &QPushButton::clicked, this, &TfrmAccountDetails::bjaClick);
    connect(bjn, &QPushButton::clicked, this, &TfrmAccountDetails::bjnClick);
    for (QPushButton *b : {suiButton28, bxd, btnPlaceOrder})
        connect(b, &QPushButton::clicked, this, &TfrmAccountDetails::btnPlaceOrderClick);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmAccountDetails::SpeedButton4Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmAccountDetails::SpeedButton3Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmAccountDetails::SpeedButton5Click);
    connect(N12, &QAction::triggered, this, &TfrmAccountDetails::N12Click);
    connect(N14, &QAction::triggered, this, &TfrmAccountDetails::N14Click);
    connect(N16, &QAction::triggered, this, &TfrmAccountDetails::N16Click);
    connect(N18, &QAction::triggered, this, &TfrmAccountDetails::N18Click);
    connect(N31, &QAction::triggered, this, &TfrmAccountDetails::N31Click);
    // For a table view the signal's position is in viewport coordinates. It is therefore mapped
    // from the viewport, not from the table, so that the menu opens where the touch was.
    connect(dbgrdhDishes, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pfchz->popup(dbgrdhDishes->viewport()->mapToGlobal(at)); });
    connect(sljia, &QPushButton::clicked, this, &TfrmAccountDetails::sljiaClick);
    connect(sljian, &QPushButton::clicked, this, &TfrmAccountDetails::sljianClick);
    for (QPushButton *b : {bbf, suiButton24})
        connect(b, &QPushButton::clicked, this, &TfrmAccountDetails::bbfClick);
    connect(bxgscbz, &QPushButton::clicked, this, &TfrmAccountDetails::bxgscbzClick);
    connect(suiButton53, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton53Click);
    connect(btnCheckOutok, &QPushButton::clicked, this, &TfrmAccountDetails::btnCheckOutokClick);
    // close on a shown dialog goes through QDialog's close handling, which calls reject, so Return
    // also ends with a rejected result.
    connect(suiButton1, &QPushButton::clicked, this, &QDialog::close);

    // Ticks, deletes, returns and the line dialogs.
    connect(dbgrdhDishes, &QTableView::clicked, this, &TfrmAccountDetails::dbgrdhDishesCellClick);
    // A header click passes the section (column) index, not a row, to dbgrdhDishesTitleClick.
    connect(dbgrdhDishes->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmAccountDetails::dbgrdhDishesTitleClick);
    // selectionModel is null until the view has a model, so the grid must already have one here;
    // otherwise this connect fails and dsXsmxDataChange never runs.
    connect(dbgrdhDishes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmAccountDetails::dsXsmxDataChange);
    connect(suibtnClear, &QPushButton::clicked, this, &TfrmAccountDetails::suibtnClearClick);
    // btnRetreatFood and the hidden suiButton25 both return dishes through one handler.
    for (QPushButton *b : {btnRetreatFood, suiButton25})
        connect(b, &QPushButton::clicked, this, &TfrmAccountDetails::btnRetreatFoodClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmAccountDetails::SpeedButton2Click);
    connect(N1, &QAction::triggered, this, &TfrmAccountDetails::N1Click);
    connect(N3, &QAction::triggered, this, &TfrmAccountDetails::N3Click);
    connect(N5, &QAction::triggered, this, &TfrmAccountDetails::N5Click);
    connect(N7, &QAction::triggered, this, &TfrmAccountDetails::N7Click);
    connect(N28, &QAction::triggered, this, &TfrmAccountDetails::N28Click);
    connect(N40, &QAction::triggered, this, &TfrmAccountDetails::N40Click);
    connect(suiButton26, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton26Click);
    connect(suiButton52, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton52Click);
    connect(tcgh, &QPushButton::clicked, this, &TfrmAccountDetails::tcghClick);
    for (QPushButton *b : {bzdbz, suiButton27})
        connect(b, &QPushButton::clicked, this, &TfrmAccountDetails::bzdbzClick);
}
