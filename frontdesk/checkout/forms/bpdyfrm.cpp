/*
 * A reprint dialog for sales slips. A grid of sale lines sits beside a bill-number field, a
 * desk-or-dish field, a number keypad and buttons. Every showing reloads the grid from
 * SlipReprint::fastFoodSales and clears both fields. Desk and dish searches reload it from other
 * SlipReprint queries, and moving to a row copies that row's bill and serial number into the
 * fields. Confirm checks that the bill exists, then drives the print form cfdyfom with the bill in
 * print mode "dy" and closes. One dialog is kept in bpdyfom and reused by ShowSlipReprint.
 */
#include "bpdyfrm.h"

#include <frontdesk/checkout/slipreprint.h>

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/money/money.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// Created on the first ShowSlipReprint call and reused after that.
Tbpdyfom *bpdyfom = nullptr;

namespace {

// field is the query column read, title is the grid header, and money makes the value show with
// two decimals.
struct GridColumn
{
    const char *field;
    const char *title;
    bool money;
};

// These define the grid's columns in order. rowChanged reads column 0 as the bill and column 1 as
// the serial number, so those two must stay first.
const GridColumn kColumns[] = {
    {"OddNumbers", "单号", false},
    {"SerialNumber", "桌帐编号", false},
    {"DeskName", "桌帐名称", false},
    {"ProductName", "品名", false},
    {"Unit", "单位", false},
    {"Price", "单价", true},
    {"Number", "数量", false},
    {"PaidIn", "实收", true},
    {"Flavor", "口味", false},
    {"StartTime", "开台时间", false},
    {"CheckoutTime", "结账时间", false},
};

} // namespace

Tbpdyfom::Tbpdyfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("bpdyfom"));
    setWindowTitle(QStringLiteral("补票打印"));
    QFont big = font();
    big.setPixelSize(20);
    setFont(big);

    eddh = named(new QLineEdit, "eddh");
    // Accepts only digits; the field may also be empty.
    eddh->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), eddh));
    eddh->setMinimumHeight(touchHeight);
    Edzh = named(new QLineEdit, "Edzh");
    Edzh->setMinimumHeight(touchHeight);
    Edzh->setPlaceholderText(QStringLiteral("桌号 / 菜号"));
    lines = new QStandardItemModel(this);
    QStringList titles;
    for (const GridColumn &c : kColumns)
        titles << QString::fromUtf8(c.title);
    // The header titles come from kColumns, so the model has one column per entry.
    lines->setHorizontalHeaderLabels(titles);
    // In the window from the start: a header set up before the grid has its window keeps the
    // program's face.
    grid = named(new QTableView(this), "grid");
    grid->setModel(lines);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row is picked by finger; row numbers would only add a corner too small to tap.
    grid->verticalHeader()->hide();
    // Rows are touchHeight tall, so a finger can pick one.
    grid->verticalHeader()->setDefaultSectionSize(touchHeight);
    grid->horizontalHeader()->setStretchLastSection(false);
    keypad = named(new NumberKeypad, "panlsz");
    bzhcz = touchButton("bzhcz", QStringLiteral("桌号查找"));
    bchcz = touchButton("bchcz", QStringLiteral("菜号查找"));
    bdy = touchButton("bdy", QStringLiteral("确定"));
    bfh = touchButton("bfh", QStringLiteral("返回"));

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("请输入要补票打印的单号")));
    side->addWidget(eddh);
    side->addWidget(Edzh);
    auto *search = new QHBoxLayout;
    search->addWidget(bzhcz);
    search->addWidget(bchcz);
    side->addLayout(search);
    side->addWidget(keypad);
    auto *ends = new QHBoxLayout;
    ends->addWidget(bdy);
    ends->addWidget(bfh);
    side->addLayout(ends);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(grid, 3);
    layout->addLayout(side, 1);

    // Enter in the bill field confirms, and Enter in the desk field runs a desk search.
    connect(eddh, &QLineEdit::returnPressed, this, &Tbpdyfom::bdyClick);
    connect(Edzh, &QLineEdit::returnPressed, this, &Tbpdyfom::bzhczClick);
    connect(bzhcz, &QPushButton::clicked, this, &Tbpdyfom::bzhczClick);
    connect(bchcz, &QPushButton::clicked, this, &Tbpdyfom::bchczClick);
    connect(bdy, &QPushButton::clicked, this, &Tbpdyfom::bdyClick);
    connect(bfh, &QPushButton::clicked, this, &QDialog::reject);
    // Fires for taps and keyboard moves alike.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { rowChanged(current.row()); });
}

void Tbpdyfom::showEvent(QShowEvent *event)
{
    // Calls FormShow on each showing, so a reused dialog starts fresh.
    QDialog::showEvent(event);
    FormShow();
}

void Tbpdyfom::list(const QString &sql, const QVariantList &values)
{
    // The rows are cleared before the query runs, so the old rows are gone even when the query
    // yields none.
    lines->removeRows(0, lines->rowCount());
    RunRule([&] {
        Query q(Database::main());
        q.setSql(sql, values);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QList<QStandardItem *> row;
            for (const GridColumn &c : kColumns) {
                const QString field = QString::fromLatin1(c.field);
                // Money columns go through asMoney with two decimals; every other column is read
                // as text.
                row << new QStandardItem(c.money ? q.asMoney(field).toString(2)
                                                 : q.asString(field));
            }
            lines->appendRow(row);
        }
    });
    // Each column as wide as its texts: bills told apart by their whole number; the grid
    // scrolls sideways to the later columns.
    grid->resizeColumnsToContents();
}

void Tbpdyfom::FormShow()
{
    const SlipReprint::Search s = SlipReprint::fastFoodSales();
    list(s.sql, s.values);
    Edzh->clear();
    eddh->clear();
    // Leaves focus in the bill field for keypad entry.
    eddh->setFocus();
}

void Tbpdyfom::rowChanged(int row)
{
    // Guards against an invalid index, whose row is -1, and rows outside the model.
    if (row < 0 || row >= lines->rowCount())
        return;
    Edzh->setText(lines->item(row, 1)->text());
    eddh->setText(lines->item(row, 0)->text());
}

void Tbpdyfom::bzhczClick()
{
    // The text that SlipReprint::deskNumber returns replaces the field before it is searched on.
    // Unlike the dish search, this one also runs on empty text.
    Edzh->setText(SlipReprint::deskNumber(Edzh->text()));
    const SlipReprint::Search s = SlipReprint::byDesk(Edzh->text());
    list(s.sql, s.values);
    Edzh->selectAll();
    Edzh->setFocus();
}

void Tbpdyfom::bchczClick()
{
    // A blank dish search is ignored and leaves the grid as it was.
    const QString text = Edzh->text().trimmed();
    if (text.isEmpty())
        return;
    const SlipReprint::Search s = SlipReprint::byDish(text);
    list(s.sql, s.values);
    Edzh->selectAll();
    Edzh->setFocus();
}

void Tbpdyfom::bdyClick()
{
    // An empty bill number does nothing.
    const QString bill = eddh->text().trimmed();
    if (bill.isEmpty())
        return;
    const bool ran = RunRule([&] {
        // An unknown bill shows a message, reselects the field and returns false, which keeps the
        // dialog open.
        if (!SlipReprint::billExists(Database::main(), bill)) {
            ShowMessageBox(QStringLiteral("无此销售单号！"), GstrMsgCaption);
            eddh->setFocus();
            eddh->selectAll();
            return false;
        }
        // The print service is installed only when cfdyfom does not exist yet.
        if (!cfdyfom)
            InstallPrintService();
        cfdyfom->edkd = GstrGzzAccountWidth;
        cfdyfom->eddh = bill;
        // The global print mode is set before the print form's handler runs.
        GstrPrintMode = QStringLiteral("dy");
        cfdyfom->bkcjzdClick();
        return true;
    });
    // The dialog closes only when the print path ran and returned true.
    if (!ran)
        return;
    accept();
}

void ShowSlipReprint()
{
    if (!bpdyfom) {
        bpdyfom = new Tbpdyfom;
        // Sized to fit the screen once, at creation; later showings keep that size.
        fitToScreen(bpdyfom, QSize(1000, 680));
    }
    ShowModal(bpdyfom);
}
