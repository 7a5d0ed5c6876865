#include "wnAccountDetails.h"

#include "billnumbers.h"
#include "billscreen.h"
#include "lineservices.h"
#include "salelines.h"
#include "sendorder.h"
#include "tilegrid.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/showmodal.h>
#include <frontdesk/foundation/untKeyBoardmin.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/mainfrm.h>
#include <frontdesk/members/memberbookings.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QComboBox>
#include <QDateTime>
#include <QTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

template<typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Rows that fit a 768-line screen with large enough tiles for a finger.
constexpr int classRows = 8;
constexpr int dishRows = 6;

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
    tmrCloseSelf = new QTimer(this);
    tmrCloseSelf->setObjectName(QStringLiteral("tmrCloseSelf"));
    tmrCloseSelf->setSingleShot(true);
    tmrCloseSelf->setInterval(50);
    connect(tmrCloseSelf, &QTimer::timeout, this, &QDialog::reject);

    setObjectName(QStringLiteral("frmAccountDetails"));
    setWindowTitle(BillScreenText::title);
    qryXsmx = new Query(this);
    qsp = new Query(this);
    qtc = new Query(this);
    qdl = new Query(this);
    m_lines = new QStandardItemModel(this);

    // Left half: tool bar, desk, lines, line operations, totals.
    pnlleftT = named(new QWidget(this), "pnlleftT");
    btnOrder = button(pnlleftT, "btnOrder", QStringLiteral("点菜[&/]"));
    btnPlaceOrder = button(pnlleftT, "btnPlaceOrder", QStringLiteral("下单[&*]"));
    SpeedButton4 = button(pnlleftT, "SpeedButton4", QStringLiteral("预结账单[&,]"));
    SpeedButton3 = button(pnlleftT, "SpeedButton3", QStringLiteral("划菜单[&=]"));
    SpeedButton5 = button(pnlleftT, "SpeedButton5", QStringLiteral("菜品操作"));
    auto *toolBar = new QHBoxLayout(pnlleftT);
    toolBar->setContentsMargins(0, 0, 0, 0);
    for (QPushButton *b : {btnOrder, btnPlaceOrder, SpeedButton4, SpeedButton3, SpeedButton5})
        toolBar->addWidget(b);

    PMenu2 = named(new QMenu(this), "PMenu2");
    N12 = named(PMenu2->addAction(QStringLiteral("整单催菜")), "N12");
    N10 = named(PMenu2->addAction(QStringLiteral("单品催菜")), "N10");
    N14 = named(PMenu2->addAction(QStringLiteral("单品叫起")), "N14");
    N16 = named(PMenu2->addAction(QStringLiteral("整单叫起")), "N16");
    N18 = named(PMenu2->addAction(QStringLiteral("单品预结单")), "N18");
    pfchz = named(new QMenu(this), "pfchz");
    N31 = named(pfchz->addAction(QStringLiteral("分次汇总")), "N31");

    pnlDeskInfo = named(new QWidget(this), "pnlDeskInfo");
    Label1 = named(new QLabel(pnlDeskInfo), "Label1");
    lblGuestNumber = named(new QLabel(pnlDeskInfo), "lblGuestNumber");
    LabelOddNumbers = named(new QLabel(pnlDeskInfo), "LabelOddNumbers");
    lblCurDateWater = named(new QLabel(pnlDeskInfo), "lblCurDateWater");
    bja = button(pnlDeskInfo, "bja", QStringLiteral("加人数"));
    bjn = button(pnlDeskInfo, "bjn", QStringLiteral("减人数"));
    auto *deskInfo = new QHBoxLayout(pnlDeskInfo);
    deskInfo->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, lblGuestNumber, bja, bjn,
                                                       LabelOddNumbers, lblCurDateWater})
        deskInfo->addWidget(w);

    auto *pnlleftTinfo = named(new QWidget(this), "pnlleftTinfo");
    auto *info = new QGridLayout(pnlleftTinfo);
    info->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char *, const char *> infoLabels[] = {
        {"Label15", "桌帐："}, {"Label21", "单号："}, {"Label17", "状态："},
        {"Label23", "时间："}, {"Label19", "人数："}};
    QLabel **infoFields[] = {&Label15, &Label21, &Label17, &Label23, &Label19};
    for (int i = 0; i < 5; ++i) {
        info->addWidget(new QLabel(QString::fromUtf8(infoLabels[i].second), pnlleftTinfo),
                        i / 3, (i % 3) * 2);
        *infoFields[i] = named(new QLabel(pnlleftTinfo), infoLabels[i].first);
        info->addWidget(*infoFields[i], i / 3, (i % 3) * 2 + 1);
    }

    dbgrdhDishes = named(new QTableView(this), "dbgrdhDishes");
    dbgrdhDishes->setModel(m_lines);
    dbgrdhDishes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrdhDishes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrdhDishes->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgrdhDishes->verticalHeader()->setDefaultSectionSize(25);
    dbgrdhDishes->setContextMenuPolicy(Qt::CustomContextMenu);

    pnlDishesBOpera = named(new QWidget(this), "pnlDishesBOpera");
    cbbServiceMark = named(new QComboBox(pnlDishesBOpera), "cbbServiceMark");
    edtProductNo = named(new QLineEdit(pnlDishesBOpera), "edtProductNo");
    btnSearchDishes = button(pnlDishesBOpera, "btnSearchDishes", QStringLiteral("快速查询"));
    sljia = button(pnlDishesBOpera, "sljia", QStringLiteral("数量+"));
    sljian = button(pnlDishesBOpera, "sljian", QStringLiteral("数量-"));
    bbf = button(pnlDishesBOpera, "bbf", QStringLiteral("半份"));
    bxgscbz = button(pnlDishesBOpera, "bxgscbz", QStringLiteral("修改上菜标志"));
    suiButton53 = button(pnlDishesBOpera, "suiButton53", QStringLiteral("清除口味"));
    btnOpenKB = button(pnlDishesBOpera, "btnOpenKB", QStringLiteral("键盘"));
    auto *opera = new QGridLayout(pnlDishesBOpera);
    opera->setContentsMargins(0, 0, 0, 0);
    int col = 0;
    for (QWidget *w : std::initializer_list<QWidget *>{cbbServiceMark, edtProductNo,
                                                       btnSearchDishes, sljia, sljian, bbf,
                                                       bxgscbz, suiButton53, btnOpenKB}) {
        opera->addWidget(w, col / 4, col % 4);
        ++col;
    }

    auto *pnlDishesB = named(new QWidget(this), "pnlDishesB");
    lblDishesNum = named(new QLabel(pnlDishesB), "lblDishesNum");
    lblMoney = named(new QLabel(pnlDishesB), "lblMoney");
    lblPaidIn = named(new QLabel(pnlDishesB), "lblPaidIn");
    lblYHMoney = named(new QLabel(pnlDishesB), "lblYHMoney");
    suiButton28 = button(pnlDishesB, "suiButton28", QStringLiteral("下单"));
    btnCheckOutok = button(pnlDishesB, "btnCheckOutok", QStringLiteral("结账"));
    auto *totals = new QGridLayout(pnlDishesB);
    totals->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char *, QLabel *> sums[] = {{"数量合计：", lblDishesNum},
                                                      {"金额合计：", lblMoney},
                                                      {"实收合计：", lblPaidIn},
                                                      {"优惠合计：", lblYHMoney}};
    for (int i = 0; i < 4; ++i) {
        totals->addWidget(new QLabel(QString::fromUtf8(sums[i].first), pnlDishesB), i / 2,
                          (i % 2) * 2);
        totals->addWidget(sums[i].second, i / 2, (i % 2) * 2 + 1);
    }
    totals->addWidget(suiButton28, 0, 4, 2, 1);
    totals->addWidget(btnCheckOutok, 0, 5, 2, 1);
    for (QPushButton *b : {suiButton28, btnCheckOutok})
        b->setMinimumSize(96, 56);

    auto *left = new QVBoxLayout;
    left->addWidget(pnlleftT);
    left->addWidget(pnlDeskInfo);
    left->addWidget(pnlleftTinfo);
    left->addWidget(dbgrdhDishes, 1);
    left->addWidget(pnlDishesBOpera);
    left->addWidget(pnlDishesB);

    // Right half: search, classes beside dishes or set meals, paging, ordering details.
    auto *pnlrightT = named(new QWidget(this), "pnlrightT");
    edtcx = named(new QLineEdit(pnlrightT), "edtcx");
    edtcx->setPlaceholderText(QStringLiteral("输入菜品编号或名称首字母查找"));
    edtcx->setMinimumHeight(40);
    btc = button(pnlrightT, "btc", BillScreenText::showSetMeals);
    suiButton1 = button(pnlrightT, "suiButton1", QStringLiteral("返回"));
    auto *rightTop = new QHBoxLayout(pnlrightT);
    rightTop->setContentsMargins(0, 0, 0, 0);
    rightTop->addWidget(new QLabel(QStringLiteral("搜索"), pnlrightT));
    rightTop->addWidget(edtcx, 1);
    rightTop->addWidget(btc);
    rightTop->addWidget(suiButton1);
    for (QPushButton *b : {btc, suiButton1})
        b->setMinimumSize(80, 40);

    grddl = named(new TileGrid(1, classRows, QSize(84, 44), this), "grddl");
    grdsp = named(new TileGrid(4, dishRows, QSize(84, 60), this), "grdsp");
    grdtc = named(new TileGrid(4, dishRows, QSize(84, 60), this), "grdtc");
    grdtc->hide();
    btnClassUp = button(this, "btnClassUp", QStringLiteral("▲"));
    btnClassDown = button(this, "btnClassDown", QStringLiteral("▼"));
    auto *classes = new QVBoxLayout;
    classes->addWidget(btnClassUp);
    classes->addWidget(grddl, 1);
    classes->addWidget(btnClassDown);
    auto *panels = new QHBoxLayout;
    panels->addLayout(classes);
    panels->addWidget(grdsp, 1);
    panels->addWidget(grdtc, 1);

    // Paging stays on screen outside debug mode too: a touch screen has no other way to page.
    suiButton22 = button(this, "suiButton22", QStringLiteral("下一页"));
    suiButton21 = button(this, "suiButton21", QStringLiteral("上一页"));
    auto *paging = new QHBoxLayout;
    paging->addWidget(suiButton21);
    paging->addWidget(suiButton22);
    pnlrightBUp = named(new QWidget(this), "pnlrightBUp");
    bxz = button(pnlrightBUp, "bxz", QStringLiteral("选  择"));
    bxz->hide();
    (new QHBoxLayout(pnlrightBUp))->addWidget(bxz);
    for (QPushButton *b : {suiButton21, suiButton22, btnClassUp, btnClassDown})
        b->setMinimumHeight(44);

    pnlrightB = named(new QWidget(this), "pnlrightB");
    combsc = named(new QComboBox(pnlrightB), "combsc");
    Edsl = named(new QLineEdit(QStringLiteral("1"), pnlrightB), "Edsl");
    // Typed characters are digits and the point only; Backspace, Enter and Escape work on.
    Edsl->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9.]*")), Edsl));
    bxd = button(pnlrightB, "bxd", QStringLiteral("下  单"));
    suiButton24 = button(pnlrightB, "suiButton24", QStringLiteral("半  份"));
    sbtOpenKB = button(pnlrightB, "sbtOpenKB", QStringLiteral("键盘"));
    auto *ordering = new QHBoxLayout(pnlrightB);
    ordering->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w :
         std::initializer_list<QWidget *>{combsc, Edsl, suiButton24, bxd, sbtOpenKB})
        ordering->addWidget(w);
    for (QComboBox *c : {combsc, cbbServiceMark})
        c->addItems({BillScreenText::normalMark, BillScreenText::holdMark});

    auto *right = new QVBoxLayout;
    right->addWidget(pnlrightT);
    right->addLayout(panels, 1);
    right->addLayout(paging);
    right->addWidget(pnlrightBUp);
    right->addWidget(pnlrightB);

    auto *halves = new QHBoxLayout(this);
    halves->setContentsMargins(6, 6, 6, 6);
    halves->addLayout(left, 1);
    halves->addLayout(right, 1);

    connect(bxz, &QPushButton::clicked, this, &TfrmAccountDetails::bxzClick);
    for (TileGrid *g : {grdsp, grdtc})
        connect(g, &TileGrid::touched, this, [this] {
            if (GintGzzOrderMode == 0)
                bxz->click();
        });
    connect(grddl, &TileGrid::touched, this, &TfrmAccountDetails::grddlClick);
    connect(btnClassUp, &QPushButton::clicked, grddl, &TileGrid::pageUp);
    connect(btnClassDown, &QPushButton::clicked, grddl, &TileGrid::pageDown);
    connect(suiButton21, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton21Click);
    connect(suiButton22, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton22Click);
    connect(Edsl, &QLineEdit::returnPressed, this, &TfrmAccountDetails::bxzClick);
    connect(btnSearchDishes, &QPushButton::clicked, this,
            &TfrmAccountDetails::btnSearchDishesClick);
    connect(edtProductNo, &QLineEdit::returnPressed, this,
            &TfrmAccountDetails::btnSearchDishesClick);
    // Every change of the text searches (typed, pasted or from an input method), and Enter.
    connect(edtcx, &QLineEdit::textEdited, this, &TfrmAccountDetails::bcxClick);
    connect(edtcx, &QLineEdit::returnPressed, this, &TfrmAccountDetails::bcxClick);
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
    connect(dbgrdhDishes, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        pfchz->popup(dbgrdhDishes->viewport()->mapToGlobal(at));
    });
    connect(sljia, &QPushButton::clicked, this, &TfrmAccountDetails::sljiaClick);
    connect(sljian, &QPushButton::clicked, this, &TfrmAccountDetails::sljianClick);
    for (QPushButton *b : {bbf, suiButton24})
        connect(b, &QPushButton::clicked, this, &TfrmAccountDetails::bbfClick);
    connect(bxgscbz, &QPushButton::clicked, this, &TfrmAccountDetails::bxgscbzClick);
    connect(suiButton53, &QPushButton::clicked, this, &TfrmAccountDetails::suiButton53Click);
    connect(btnCheckOutok, &QPushButton::clicked, this,
            &TfrmAccountDetails::btnCheckOutokClick);
    connect(suiButton1, &QPushButton::clicked, this, &QDialog::close);
    resize(1024, 768);
}

TfrmAccountDetails::~TfrmAccountDetails() = default;

QString TfrmAccountDetails::bill() const
{
    return FLstvDataAccDetFrm ? FLstvDataAccDetFrm->strOddNumbers.trimmed() : QString();
}

QString TfrmAccountDetails::desk() const
{
    return FLstvDataAccDetFrm ? FLstvDataAccDetFrm->strSerialNumber : QString();
}

void TfrmAccountDetails::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAccountDetails::FormShow()
{
    if (!FLstvDataAccDetFrm)
        return;
    FboolCheckChange = true;
    GintKeyTargetHandle = nullptr;
    GstrDishPickerCaller = QStringLiteral("dc");
    const bool debug = IsDebugMode();
    for (QWidget *w : {pnlleftT, pnlDishesBOpera, pnlrightB, pnlrightBUp, pnlDeskInfo})
        w->setVisible(debug);
    FboolIsCheckout = false;
    GboolTerminalCommand = false;
    TLstvData &d = *FLstvDataAccDetFrm;
    Label1->setText(d.strSerialNumber + QLatin1Char('|') + d.strDeskName);
    lblGuestNumber->setText(QString::number(d.intGuestNumber));
    LabelOddNumbers->setText(d.strOddNumbers);
    Companions::startPrinterMonitor();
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
    FstrSqlRefreshXSMx = lines.sql;
    qryXsmx->setSql(lines.sql, lines.values);
    try {
        qryXsmx->open();
    } catch (const StorageError &e) {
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
    m_lines->clear();
    m_lines->setHorizontalHeaderLabels(captions);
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
        row.first()->setData(qryXsmx->value(QStringLiteral("zj")), Qt::UserRole);
        QColor colour;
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
}

qint64 TfrmAccountDetails::currentLineKey() const
{
    const QModelIndex index = dbgrdhDishes->currentIndex();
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
            if (out.refusal == BillScreenText::noQuantity)
                Edsl->setFocus();
            return;
        }
        lblCurDateWater->setText(out.serial);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    Edsl->setText(QStringLiteral("1"));
    edtcx->selectAll();
    edtcx->setFocus();
    GintKeyTargetHandle = edtcx;
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::btnSearchDishesClick()
{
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
    edtProductNo->clear();
    refreshQryXsmxOnetimes();
}

void TfrmAccountDetails::btcClick()
{
    m_setMealsShown = !m_setMealsShown;
    grdtc->setVisible(m_setMealsShown);
    grdsp->setVisible(!m_setMealsShown);
    grddl->setVisible(!m_setMealsShown);
    btnClassUp->setVisible(!m_setMealsShown);
    btnClassDown->setVisible(!m_setMealsShown);
    btc->setText(m_setMealsShown ? BillScreenText::hideSetMeals : BillScreenText::showSetMeals);
}

void TfrmAccountDetails::bcxClick()
{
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
    try {
        SendOrder::send(bill(), desk());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::afterLineService(const LineServiceOutcome &outcome, qint64 zj)
{
    // A sent line is taken back through the return button and its dialog: here only asked.
    if (!outcome.question.isEmpty()) {
        AskYesNo(outcome.question);
        return;
    }
    if (!outcome.ok())
        ShowInfo(outcome.refusal);
    refreshQryXsmx();
    for (int r = 0; r < m_lines->rowCount(); ++r)
        if (m_lines->item(r, 0)->data(Qt::UserRole).toLongLong() == zj)
            dbgrdhDishes->selectRow(r);
}

void TfrmAccountDetails::runLineService(
    const std::function<LineServiceOutcome(qint64 zj)> &service)
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        afterLineService(service(zj), zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::sljiaClick()
{
    runLineService(
        [&](qint64 zj) { return LineServices::plusOne(Database::main(), bill(), zj); });
}

void TfrmAccountDetails::sljianClick()
{
    runLineService([&](qint64 zj) {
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
    try {
        const LineServiceOutcome out = LineServices::rushBill(Database::main(), bill());
        if (!out.ok())
            ShowInfo(out.refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::N14Click()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        const LineServiceOutcome out = LineServices::releaseLine(Database::main(), bill(), zj);
        if (!out.ok()) {
            ShowInfo(out.refusal);
            return;
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::N18Click()
{
    const qint64 zj = currentLineKey();
    if (!zj)
        return;
    try {
        LineServices::preBill(bill(), desk(), zj);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::N31Click()
{
    try {
        const QString text = LineServices::amountsByOrdering(Database::main(), bill());
        if (!text.isEmpty())
            ShowInfo(text);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void TfrmAccountDetails::SpeedButton4Click()
{
    try {
        // Cancel still prints: the guest asked for the bill of what was sent.
        if (BillOrdering::unsentLineCount(Database::main(), bill()) > 0
            && AskYesNo(BillScreenText::unsentLinesQuestion))
            SendOrder::send(bill(), desk());
        LineServices::preBill(bill(), desk());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::SpeedButton3Click()
{
    try {
        const LineServiceOutcome out
            = LineServices::servingList(Database::main(), bill(), desk());
        if (!out.ok()) {
            ShowInfo(out.refusal);
            return;
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::SpeedButton5Click()
{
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
    try {
        const LineServiceOutcome out = LineServices::releaseBill(Database::main(), bill());
        if (!out.ok())
            ShowInfo(out.refusal);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    refreshQryXsmx();
}

void TfrmAccountDetails::btnCheckOutokClick()
{
    try {
        Database db = Database::main();
        if (BillOrdering::openLineCount(db, bill()) == 0)
            return;
        if (GintSkyIsAllowed == 0) {
            ShowInfo(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName
                     + BillScreenText::noCheckoutRight);
            return;
        }
        if (BillOrdering::unsentLineCount(db, bill(), desk()) > 0) {
            if (!AskYesNo(BillScreenText::unsentLinesQuestion))
                return;
            SendOrder::send(bill(), desk());
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    refreshQryXsmxOnetimes();
    auto &checkout = accountDetailsCheckout();
    if (checkout && checkout(*this)) {
        FboolIsCheckout = true;
        accept();
    }
}

bool TfrmAccountDetails::FormCloseQuery()
{
    try {
        Database db = Database::main();
        if (BillOrdering::unsentLineCount(db, bill()) > 0 && !GboolDirectCheckout
            && AskYesNo(BillScreenText::unsentLinesQuestion))
            SendOrder::send(bill(), desk());
        // Payments entered but not settled go with the screen; a card already charged stays.
        MemberBookings::dropUnbookedProvisional(db, bill());
        if (BillOrdering::openLineCount(db, bill()) > 0)
            db.exec(QStringLiteral("update zzgl set Flag=1, Status=? where SerialNumber=? and "
                                   "Flag=4"),
                    {QStringLiteral("占用"), desk()});
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    return true;
}

bool TfrmAccountDetails::eventFilter(QObject *watched, QEvent *event)
{
    // Keys of the on-screen keyboard follow the box the cashier touched last.
    if (event->type() == QEvent::MouseButtonPress
        && (watched == Edsl || watched == edtcx || watched == edtProductNo))
        GintKeyTargetHandle = static_cast<QWidget *>(watched);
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
    if (grid->current() >= 0)
        grid->setCurrent(grid->current() + (key == Qt::Key_Up ? -1 : 1));
    return true;
}

void TfrmAccountDetails::openKeyboard(QWidget *target)
{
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
    static std::function<bool(TfrmAccountDetails &)> entry;
    return entry;
}

void ShowAccountDetails(Tfrmmain &main, TLstvData *desk)
{
    TfrmAccountDetails form;
    form.FLstvDataAccDetFrm = desk;
    form.FfrmMain = &main;
    ShowModal(&form);
}
