/*
 * Lists open online orders on three tabs, one per OnlineOrderKind. Each tab has an order grid, a
 * line grid for the current order and a hidden details panel. Every tab owns a Query: refresh and
 * search reopen it with a statement from OnlineOrderList and copy its rows into the order grid.
 * The current row then drives the line grid, the detail labels and the values copied into the
 * conversion forms. A one-second timer counts idle ticks, which user actions reset, and on the
 * tenth tick it refreshes the visible tab if that tab's auto-refresh box is checked; reject and
 * the three conversion buttons refresh their tab afterwards.
 */
#include "wlddfrm.h"

#include "wlddjcfrm.h"
#include "wlddscfrm.h"

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <platform/db/query.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Pairs a query field name with the caption shown for it. The same field names key the lookups in
// shown() and current().
struct Column
{
    const char *field;
    const char *title;
};

const Column onlineColumns[]
    = {{"orderNum", "网络订单号"},    {"status", "状态"},        {"customerName", "客户姓名"},
       {"customerPhone", "客户电话"}, {"orderTime", "点餐时间"}, {"payOff", "支付状态"},
       {"orderSource", "订单来源"}};
const Column selfColumns[]
    = {{"orderNum", "订单号"},     {"status", "状态"},        {"tableNumber", "桌号"},
       {"loginName", "点餐人"},    {"orderTime", "点餐时间"}, {"orderType", "点餐标志"},
       {"orderSource", "订单来源"}};
const Column lineColumns[] = {{"orderNum", "网络订单号"},   {"materialCode", "菜品编号"},
                              {"materialName", "菜品名称"}, {"materialUnit", "单位"},
                              {"materialNum", "数量"},      {"materialPrice", "单价"},
                              {"materialCost", "金额"},     {"remark", "备注"}};

// Detail panel rows. Each field name becomes a label's objectName, which showLines reads back to
// fetch the value, so a field the query lacks shows an empty label.
const Column reservationDetails[] = {
    {"orderNum", "网络订单号:"},    {"status", "状态:"},          {"customerName", "客户姓名:"},
    {"customerPhone", "客户电话:"}, {"orderTime", "点餐时间:"},   {"deliveryTime", "预计到店时间:"},
    {"totalPrice", "总金额:"},      {"remark", "备注:"},          {"orderType", "订单类型:"},
    {"peopleNum", "人数:"},         {"orderSource", "订单来源:"}, {"captcha", "验证码:"}};
const Column takeawayDetails[] = {
    {"orderNum", "网络订单号:"},    {"status", "状态:"},        {"customerName", "客户姓名:"},
    {"customerPhone", "客户电话:"}, {"orderTime", "点餐时间:"}, {"deliveryTime", "要求送餐时间:"},
    {"totalPrice", "总金额:"},      {"remark", "备注:"},        {"orderType", "订单类型:"},
    {"orderSource", "订单来源:"},   {"captcha", "验证码:"},     {"deliveryAddress", "送餐地址:"},
    {"requirements", "送餐要求:"},  {"invoice", "发票抬头:"},   {"freight", "送餐费:"}};
const Column selfDetails[]
    = {{"orderNum", "订单号:"},      {"status", "状态:"},        {"loginName", "点餐客户:"},
       {"orderTime", "点餐时间:"},   {"auditTime", "审核时间:"}, {"totalPrice", "总金额:"},
       {"remark", "备注:"},          {"orderType", "点餐标志:"}, {"peopleNum", "人数:"},
       {"orderSource", "订单来源:"}, {"tableNumber", "桌号:"}};

// Copies a fixed array into a QVector; for example, the 7 entries of onlineColumns become a
// 7-element vector.
template<size_t N>
QVector<Column> columns(const Column (&c)[N])
{
    return QVector<Column>(std::begin(c), std::end(c));
}

QVector<Column> detailsOf(OnlineOrderKind kind)
{
    // SelfService, and any value the switch doesn't name, falls through to selfDetails.
    switch (kind) {
    case OnlineOrderKind::Reservation:
        return columns(reservationDetails);
    case OnlineOrderKind::Takeaway:
        return columns(takeawayDetails);
    case OnlineOrderKind::SelfService:
        break;
    }
    return columns(selfDetails);
}

// A field the query lacks gives an empty string rather than an error. Money fields are matched
// after lowercasing, so "totalPrice" and "TOTALPRICE" both go through Money with 2 decimals; every
// other field is plain variant text.
QString shown(const Query &q, int row, const QString &field)
{
    const int c = q.fieldIndex(field);
    if (c < 0)
        return QString();
    const QString f = field.toLower();
    if (f == QLatin1String("materialprice") || f == QLatin1String("materialcost")
        || f == QLatin1String("totalprice") || f == QLatin1String("freight"))
        return Money::fromVariant(q.valueAt(row, c)).toString(2);
    return q.valueAt(row, c).toString();
}

// Rebuilds every cell. The row count follows the query and column c takes cols[c].field, so cols
// must be in the same order as the headers set in grid().
void fill(QTableWidget *grid, const Query &q, const QVector<Column> &cols)
{
    grid->setRowCount(q.recordCount());
    for (int r = 0; r < q.recordCount(); ++r) {
        for (int c = 0; c < cols.size(); ++c)
            grid->setItem(r, c,
                          new QTableWidgetItem(shown(q, r, QString::fromLatin1(cols[c].field))));
    }
}

// Builds a read-only table with single-row selection whose header captions come from cols in
// order.
QTableWidget *grid(QWidget *parent, const char *name, const QVector<Column> &cols)
{
    auto *g = named(new QTableWidget(0, cols.size(), parent), name);
    QStringList titles;
    for (const Column &c : cols)
        titles << QString::fromUtf8(c.title);
    g->setHorizontalHeaderLabels(titles);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are tapped to pick an order; without row numbers the grid has no corner button
    // too small for a finger.
    g->verticalHeader()->setDefaultSectionSize(touchHeight);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    // Mouse tracking makes cellEntered fire on hover, which buildTab uses to reset the idle count.
    g->setMouseTracking(true);
    return g;
}

} // namespace

Twlddfom::Twlddfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("wlddfom"));
    setWindowTitle(QStringLiteral("网络订单"));
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    // Kinds are set before buildTab, because buildTab reads kind to choose the columns and detail
    // rows.
    tabs[0].kind = OnlineOrderKind::Reservation;
    tabs[1].kind = OnlineOrderKind::Takeaway;
    tabs[2].kind = OnlineOrderKind::SelfService;
    // Per tab: page, order grid, line grid, panel, close, back, convert, details, refresh,
    // reject, search edit, combo, search button, auto refresh.
    static const char *const names[3][14]
        = {{"TabSheet1", "DBGridEh1", "DBGridEh2", "panl", "bgb", "b4", "b1", "b2", "b3", "b1jd",
            "edcx", "comb", "bcx", "check1"},
           {"TabSheet2", "DBGridEh3", "DBGridEh4", "panl2", "suiImageButton2", "b8", "b5", "b6",
            "b7", "b2jd", "edcx2", "comb2", "bcx2", "check2"},
           {"TabSheet3", "DBGridEh6", "DBGridEh5", "panl3", "bgb3", "b12", "b9", "b10", "b11",
            "b3jd", "edcx3", "Comb3", "bcx3", "check3"}};
    // Tab order in PageControl1 matches the tabs[] indices, which FormShow and timTimer rely on
    // when they compare with currentIndex.
    buildTab(0, names[0], QStringLiteral("预订点餐"));
    buildTab(1, names[1], QStringLiteral("外卖送餐"));
    buildTab(2, names[2], QStringLiteral("自助点餐"));

    // The conversion forms are created after the tabs and linked to them so timTimer can skip a
    // tab whose form is on screen. Tab 1 uses wlddscfom and tab 2 uses zzddjcfom.
    wlddjcfom = new Twlddjcfom(this);
    zzddjcfom = new Tzzddjcfom(this);
    wlddscfom = new Twlddscfom(this);
    tabs[0].converter = wlddjcfom;
    tabs[1].converter = wlddscfom;
    tabs[2].converter = zzddjcfom;

    tim = named(new QTimer(this), "tim");
    // The timer starts only in FormShow; each tick counts as one idle second in timTimer.
    tim->setInterval(1000);
    connect(tim, &QTimer::timeout, this, &Twlddfom::timTimer);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    fitToScreen(this, QSize(1000, 700));
}

Twlddfom::~Twlddfom() = default;

void Twlddfom::buildTab(int index, const char *const names[], const QString &caption)
{
    Tab &t = tabs[index];
    const bool self = t.kind == OnlineOrderKind::SelfService;
    t.page = named(new QWidget, names[0]);
    // Each tab keeps its own Query, parented to the dialog. current() reads the kept rows rather
    // than the grid text.
    t.query = new Query(this);
    t.orders = grid(t.page, names[1], self ? columns(selfColumns) : columns(onlineColumns));
    t.lines = grid(t.page, names[2], columns(lineColumns));
    t.panel = named(new QFrame(t.page), names[3]);
    t.panel->setFrameShape(QFrame::Box);
    auto *panelLayout = new QFormLayout(t.panel);
    // Each detail label's objectName is its field name, which showLines uses as the lookup key.
    for (const Column &c : detailsOf(t.kind)) {
        auto *value = new QLabel(t.panel);
        value->setObjectName(QString::fromLatin1(c.field));
        t.details << value;
        panelLayout->addRow(QString::fromUtf8(c.title), value);
    }
    QPushButton *close = touchButton(names[4], QStringLiteral("关闭"), t.panel);
    panelLayout->addRow(close);
    // Closing only hides the panel; showLines keeps its labels updated with the current row.
    connect(close, &QPushButton::clicked, t.panel, &QWidget::hide);
    t.panel->hide();

    QPushButton *back = touchButton(names[5], QStringLiteral("返  回"), t.page);
    const QString convertCaption = index == 0 ? QStringLiteral("安排就餐")
        : index == 1                          ? QStringLiteral("安排送餐")
                                              : QStringLiteral("下单");
    QPushButton *convert = touchButton(names[6], convertCaption, t.page);
    QPushButton *details = touchButton(names[7], QStringLiteral("查看详情"), t.page);
    QPushButton *refreshButton = touchButton(names[8], QStringLiteral("刷新"), t.page);
    QPushButton *rejectButton = touchButton(names[9], QStringLiteral("拒单"), t.page);
    t.search = named(new QLineEdit(t.page), names[10]);
    t.search->setMinimumHeight(touchHeight);
    // An order number or a telephone, by finger.
    FieldKeyboards::attach(t.search, FieldKeyboards::Keys::Text);
    t.combo = named(new QComboBox(t.page), names[11]);
    t.combo->setMinimumHeight(touchHeight);
    t.combo->addItems(self ? QStringList {QStringLiteral("查询全部"), QStringLiteral("订单号"),
                                          QStringLiteral("点餐人"), QStringLiteral("桌号"),
                                          QStringLiteral("状态")}
                           : QStringList {QStringLiteral("查询全部"), QStringLiteral("网络订单号"),
                                          QStringLiteral("客户姓名"), QStringLiteral("客户电话"),
                                          QStringLiteral("订单来源")});
    QPushButton *searchButton = touchButton(names[12], QStringLiteral("查询"), t.page);
    t.autoRefresh = named(new QCheckBox(QStringLiteral("自动刷新"), t.page), names[13]);
    t.autoRefresh->setMinimumHeight(touchHeight);

    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    connect(details, &QPushButton::clicked, this, [this, index] { showDetails(index); });
    connect(t.orders, &QTableWidget::cellDoubleClicked, this,
            [this, index] { showDetails(index); });
    connect(refreshButton, &QPushButton::clicked, this, [this, index] {
        // Manual actions reset idleCount, so an automatic refresh never comes within ten ticks of
        // a refresh tap, search edit, combo change, hover or any button handled below.
        idleCount = 0;
        refresh(index);
    });
    connect(rejectButton, &QPushButton::clicked, this, [this, index] { reject(index); });
    connect(searchButton, &QPushButton::clicked, this, [this, index] { search(index); });
    connect(t.search, &QLineEdit::returnPressed, this, [this, index] { search(index); });
    connect(t.search, &QLineEdit::textEdited, this, [this] { idleCount = 0; });
    // Changing the search field selects the old text so the next typing replaces it.
    connect(t.combo, &QComboBox::currentIndexChanged, this, [this, index] {
        idleCount = 0;
        tabs[index].search->selectAll();
        tabs[index].search->setFocus();
    });
    connect(t.orders, &QTableWidget::currentCellChanged, this, [this, index] { showLines(index); });
    connect(t.orders, &QTableWidget::cellEntered, this, [this] { idleCount = 0; });
    // Indexed by tab: 0 is b1Click, 1 is b5Click, 2 is b9Click.
    void (Twlddfom::*converters[])() = {&Twlddfom::b1Click, &Twlddfom::b5Click, &Twlddfom::b9Click};
    connect(convert, &QPushButton::clicked, this, converters[index]);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(t.combo);
    searchRow->addWidget(t.search, 1);
    searchRow->addWidget(searchButton);
    searchRow->addWidget(t.autoRefresh);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {convert, details, refreshButton, rejectButton, back})
        buttons->addWidget(b);
    auto *grids = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(t.orders, 3);
    left->addWidget(t.lines, 2);
    grids->addLayout(left, 1);
    grids->addWidget(t.panel);
    auto *layout = new QVBoxLayout(t.page);
    layout->addLayout(searchRow);
    layout->addLayout(grids, 1);
    layout->addLayout(buttons);
    PageControl1->addTab(t.page, caption);
}

void Twlddfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Twlddfom::FormShow()
{
    // Each show resets the panel, auto-refresh, combo and search on all tabs, then reloads all
    // three, including tabs that end up hidden.
    for (Tab &t : tabs) {
        t.panel->hide();
        t.autoRefresh->setChecked(false);
        t.combo->setCurrentIndex(0);
        t.search->clear();
    }
    idleCount = 0;
    tim->start();
    for (int i = 0; i < 3; ++i)
        refresh(i);
    // With neither reservation nor takeaway switched on, the reservation switch is forced to 1 in
    // the global itself, so it stays on after this dialog closes.
    if (GintWebservSchedule == 0 && GintWebservTakeAway == 0)
        GintWebservSchedule = 1;
    const int switches[3] = {GintWebservSchedule, GintWebservTakeAway, GintWebservSelfhelp};
    // Walking down from 2 to 0 leaves the lowest enabled tab current. For example, switches {0, 1,
    // 1} select tab 2, then tab 1, ending on takeaway.
    for (int i = 2; i >= 0; --i) {
        PageControl1->setTabVisible(i, switches[i] == 1);
        if (switches[i] == 1)
            PageControl1->setCurrentIndex(i);
    }
}

void Twlddfom::timTimer()
{
    // The work happens only on the tenth consecutive tick without a reset.
    if (++idleCount < 10)
        return;
    for (int i = 0; i < 3; ++i) {
        const Tab &t = tabs[i];
        // Only the tab on screen refreshes, and not while its conversion form is visible.
        if (t.autoRefresh->isChecked() && PageControl1->currentIndex() == i
            && !(t.converter && t.converter->isVisible()))
            refresh(i);
    }
    // Reset even when nothing refreshed, so the next attempt comes ten ticks later.
    idleCount = 0;
}

void Twlddfom::refresh(int index)
{
    // The unfiltered statement for the tab's kind; search() differs only in passing the combo
    // index and search text.
    const OnlineOrderList::Statement s = OnlineOrderList::orders(tabs[index].kind);
    Tab &t = tabs[index];
    const bool ran = RunRule([&] {
        t.query->setSql(s.sql, s.values);
        t.query->open();
    });
    // On failure, fill isn't reached and the grid keeps its previous rows.
    if (!ran)
        return;
    fill(t.orders, *t.query,
         t.kind == OnlineOrderKind::SelfService ? columns(selfColumns) : columns(onlineColumns));
    // The first row is selected after each reload. showLines is called directly so the lines and
    // details follow the new rows even if no current-cell signal fires.
    if (t.query->recordCount() > 0)
        t.orders->selectRow(0);
    showLines(index);
}

void Twlddfom::search(int index)
{
    Tab &t = tabs[index];
    const OnlineOrderList::Statement s
        = OnlineOrderList::orders(t.kind, t.combo->currentIndex(), t.search->text());
    const bool ran = RunRule([&] {
        t.query->setSql(s.sql, s.values);
        t.query->open();
    });
    if (!ran)
        return;
    fill(t.orders, *t.query,
         t.kind == OnlineOrderKind::SelfService ? columns(selfColumns) : columns(onlineColumns));
    if (t.query->recordCount() > 0)
        t.orders->selectRow(0);
    showLines(index);
}

bool Twlddfom::hasRow(int index) const
{
    // An inactive query counts as having no row, as does an open one with zero records.
    return tabs[index].query->isActive() && tabs[index].query->recordCount() > 0;
}

QString Twlddfom::current(int index, const char *field) const
{
    const Tab &t = tabs[index];
    if (!hasRow(index))
        return QString();
    // currentRow is -1 when there is no current cell; the clamp maps that to row 0 and a row past
    // the end to the last one. For example, currentRow 7 with 3 records reads row 2.
    const int row = qBound(0, t.orders->currentRow(), t.query->recordCount() - 1);
    return shown(*t.query, row, QString::fromLatin1(field));
}

void Twlddfom::showLines(int index)
{
    Tab &t = tabs[index];
    if (!hasRow(index)) {
        t.lines->setRowCount(0);
        return;
    }
    // Lines are looked up by the current row's order number and order type.
    const OnlineOrderList::Statement s
        = OnlineOrderList::lines(t.kind, current(index, "orderNum"), current(index, "orderType"));
    // A fresh query per call, unlike the tab's order query, since only the grid copy of the lines
    // is used.
    Query lines(Database::main());
    const bool ran = RunRule([&] {
        lines.setSql(s.sql, s.values);
        lines.open();
    });
    if (!ran)
        return;
    fill(t.lines, lines, columns(lineColumns));
    // Detail labels are refreshed here, so they follow the current row whether or not the panel is
    // shown.
    for (QLabel *value : t.details)
        value->setText(current(index, value->objectName().toLatin1().constData()));
}

void Twlddfom::showDetails(int index)
{
    idleCount = 0;
    if (hasRow(index))
        tabs[index].panel->show();
}

void Twlddfom::reject(int index)
{
    idleCount = 0;
    if (!hasRow(index))
        return;
    const Tab &t = tabs[index];
    const bool self = t.kind == OnlineOrderKind::SelfService;
    if (!AskOkCancel(self ? QStringLiteral("此订单已经被服务员接单,确定要拒单吗?")
                          : QStringLiteral("此订单已经被客户下单并确认,确定要拒单吗?"),
                     GstrMsgCaption))
        return;
    QString refusal;
    RunRule([&] {
        // orderType is passed only for self-service. A non-empty returned text is a refusal and is
        // shown. The tab is refreshed afterwards even if the rule failed.
        refusal = OnlineOrderList::reject(Database::main(), t.kind, current(index, "orderNum"),
                                          self ? current(index, "orderType") : QString(),
                                          GstrCashierName, QDateTime::currentDateTime());
    });
    if (!refusal.isEmpty())
        ShowMessageBox(refusal, GstrMsgCaption);
    refresh(index);
}

void Twlddfom::b1Click()
{
    idleCount = 0;
    if (!hasRow(0))
        return;
    // Copies the current row into the seating form's labels before showing it; bthtqrClick there
    // builds its request from labddh.
    wlddjcfom->labddh->setText(current(0, "orderNum"));
    wlddjcfom->labdh->setText(current(0, "customerPhone"));
    wlddjcfom->labxm->setText(current(0, "customerName"));
    wlddjcfom->labje->setText(current(0, "totalPrice"));
    wlddjcfom->labyzm->setText(current(0, "captcha"));
    wlddjcfom->labdcsj->setText(current(0, "orderTime"));
    wlddjcfom->labrs->setText(current(0, "peopleNum"));
    wlddjcfom->labddsj->setText(current(0, "deliveryTime"));
    wlddjcfom->lably->setText(current(0, "orderSource"));
    // Passes the main window's refresh on, so seatOrder can call it after a desk is seated.
    wlddjcfom->FfrmmainForWlddjc = FfrmmainForWldd;
    ShowModal(wlddjcfom);
    // Refreshed whether the form was accepted or cancelled.
    refresh(0);
}

void Twlddfom::b5Click()
{
    idleCount = 0;
    // An unset takeAwayBusy counts as not busy. This check comes before the row check, so the
    // message shows even on an empty tab.
    if (takeAwayBusy && takeAwayBusy()) {
        ShowMessageBox(QStringLiteral("请先结算完成本单以后再操作网络订单！"), GstrMsgCaption);
        return;
    }
    if (!hasRow(1))
        return;
    const struct
    {
        QLabel *label;
        const char *field;
    } captions[] = {{wlddscfom->txtdh, "orderNum"},        {wlddscfom->txtss, "totalPrice"},
                    {wlddscfom->txtkh, "customerName"},    {wlddscfom->txtdhhm, "customerPhone"},
                    {wlddscfom->txtdcsj, "orderTime"},     {wlddscfom->txtyzm, "captcha"},
                    {wlddscfom->txtscsj, "deliveryTime"},  {wlddscfom->txtscf, "freight"},
                    {wlddscfom->txtdz, "deliveryAddress"}, {wlddscfom->txtfp, "invoice"},
                    {wlddscfom->txtscyq, "requirements"}};
    for (const auto &c : captions)
        c.label->setText(current(1, c.field));
    // The deliverer fields are cleared so one chosen for an earlier order doesn't carry over.
    wlddscfom->edscr->clear();
    wlddscfom->labfwybh->clear();
    ShowModal(wlddscfom);
    refresh(1);
}

void Twlddfom::b9Click()
{
    idleCount = 0;
    if (!hasRow(2))
        return;
    // The desk number comes from the order itself and is checked before the form opens, since
    // zzddjcfom shows it in a label that can't be edited.
    const QString table = current(2, "tableNumber");
    // The missing-desk message is shown from inside the rule; the form opens only when RunRule
    // returns true.
    const bool ran = RunRule([&] {
        if (!OnlineOrderSeating::deskExists(Database::main(), table)) {
            ShowMessageBox(QStringLiteral("此桌号不存在!"), GstrMsgCaption);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    zzddjcfom->labddh->setText(current(2, "orderNum"));
    zzddjcfom->labxm->setText(current(2, "loginName"));
    zzddjcfom->labje->setText(current(2, "totalPrice"));
    zzddjcfom->labdcsj->setText(current(2, "orderTime"));
    zzddjcfom->labrs->setText(current(2, "peopleNum"));
    // The order type goes into a hidden label that Tzzddjcfom sends as the turn.
    zzddjcfom->labcs->setText(current(2, "orderType"));
    zzddjcfom->txtzh->setText(table);
    zzddjcfom->FfrmmainForZzddjc = FfrmmainForWldd;
    ShowModal(zzddjcfom);
    refresh(2);
}
