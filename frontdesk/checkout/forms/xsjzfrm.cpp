/*
 * Builds the screen for settling open debts, plus the small credit-settings dialog that opens it.
 * A query checks the date range and search text with Debts::checkSearch and loads the matching
 * debts into m_list. It then copies them row for row into m_debts, so a grid row's index is also
 * its index in m_list, and each change of the selected row reloads that bill's sale lines into
 * m_lines. A full settlement runs at once with the chosen method. A partial one first opens
 * RzPanel2, filled from the current debt, and settles the amount typed there. Both query again
 * afterwards. Any change of dates or search mode empties the list through closeLists, so settling
 * and exporting always need a fresh query.
 */
#include "xsjzfrm.h"

#include "khxzfrm.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/paymentmethods.h>
#include <frontdesk/foundation/ui/exportplacedialog.h>
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/onscreenkeyboard.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/wnCommon.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// One shared instance, created by the "欠款金额结算" button the first time it is needed and reused on
// every later click.
Txsjzfom *xsjzfom = nullptr;
// Set by ShowCreditSettings and cleared again by the dialog's destructor, so a deleted dialog is
// rebuilt on the next call.
TfrmMoneyPay *frmMoneyPay = nullptr;

namespace {

// A touch-sized box for the search bar and the partial-settlement panel; read-only by default,
// since the panel only displays the chosen debt apart from its payment amount.
QLineEdit *panelBox(QWidget *parent, const char *name, bool readOnly = true)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setMinimumHeight(touchHeight);
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

// Builds the search bar, the action buttons, the two grids and the hidden partial-settlement
// panel, then wires them; the grids stay empty until a query fills them.
Txsjzfom::Txsjzfom(QWidget *parent)
    : GlobalForm(::xsjzfom, "xsjzfom", QStringLiteral("营业欠款结帐"), parent)
{
    m_debts = new QStandardItemModel(this);
    m_lines = new QStandardItemModel(this);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    dateFrom = named(new QDateEdit(this), "dateFrom");
    dateTo = named(new QDateEdit(this), "dateTo");
    for (QDateEdit *d : {dateFrom, dateTo}) {
        sizeForTouch(d);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setMinimumHeight(touchHeight);
    }
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->addItems(
        {QStringLiteral("查询全部"), QStringLiteral("单号"), QStringLiteral("客户")});
    Edit1 = panelBox(this, "Edit1", false);
    // A bill number or a customer's name, by finger.
    FieldKeyboards::attach(Edit1, FieldKeyboards::Keys::Text);
    Combfkfs = named(new QComboBox(this), "Combfkfs");
    for (QComboBox *c : {ComboBox1, Combfkfs})
        c->setMinimumHeight(touchHeight);
    bar->addWidget(new QLabel(QStringLiteral("日期范围")));
    bar->addWidget(dateFrom);
    bar->addWidget(dateTo);
    bar->addWidget(new QLabel(QStringLiteral("查询条件")));
    bar->addWidget(ComboBox1);
    bar->addWidget(Edit1, 1);
    bar->addWidget(new QLabel(QStringLiteral("付款方式")));
    bar->addWidget(Combfkfs);
    layout->addLayout(bar);
    auto *buttons = new QHBoxLayout;
    bcx = touchButton("bcx", QStringLiteral("查询欠款单"), this);
    bzd = touchButton("bzd", QStringLiteral("整单结款"), this);
    bbf = touchButton("bbf", QStringLiteral("部分结款"), this);
    bdc = touchButton("bdc", QStringLiteral("导出欠款单"), this);
    btc = touchButton("btc", QStringLiteral(" 退  出"), this);
    for (QPushButton *b : {bcx, bzd, bbf, bdc, btc})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto *body = new QHBoxLayout;
    auto *lists = new QVBoxLayout;
    grd = pickerGrid("grd", m_debts, this);
    lists->addWidget(grd, 3);
    lists->addWidget(new QLabel(QStringLiteral("销售明细")));
    detail = pickerGrid("detail", m_lines, this);
    lists->addWidget(detail, 2);
    body->addLayout(lists, 1);
    layout->addLayout(body, 1);

    // The panel sits beside the grids and stays hidden until bbfClick; while it is visible, the
    // query, full-settlement and partial buttons return at once.
    RzPanel2 = named(new QWidget(this), "RzPanel2");
    auto *panel = new QFormLayout(RzPanel2);
    panel->addRow(new QLabel(QStringLiteral("部分欠款结帐")));
    Eddh = panelBox(RzPanel2, "Eddh");
    Edkh = panelBox(RzPanel2, "Edkh");
    edzh = panelBox(RzPanel2, "edzh");
    edsj = panelBox(RzPanel2, "edsj");
    // A whole time, "yyyy-mm-dd hh:mm:ss", not its last characters.
    edsj->setMinimumWidth(
        edsj->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00"))
        + 2 * touchHeight / 3);
    Edqkje = panelBox(RzPanel2, "Edqkje");
    edfkfs = panelBox(RzPanel2, "edfkfs");
    edfkje = panelBox(RzPanel2, "edfkje", false);
    // Only digits and points get through; the pattern still lets "1.2.3" in, so bbfjkClick parses
    // the text with Money::fromText before anything is settled.
    edfkje->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edfkje));
    FieldKeyboards::attach(edfkje, FieldKeyboards::Keys::Text); // digits and the point
    panel->addRow(QStringLiteral("单号"), Eddh);
    panel->addRow(QStringLiteral("客户"), Edkh);
    panel->addRow(QStringLiteral("桌号"), edzh);
    panel->addRow(QStringLiteral("时间"), edsj);
    panel->addRow(QStringLiteral("欠款金额"), Edqkje);
    panel->addRow(QStringLiteral("付款方式"), edfkfs);
    panel->addRow(QStringLiteral("部分付款金额"), edfkje);
    auto *panelButtons = new QHBoxLayout;
    bbfjk = touchButton("bbfjk", QStringLiteral("部分结款"), RzPanel2);
    bfh = touchButton("bfh", QStringLiteral("返回"), RzPanel2);
    panelButtons->addWidget(bbfjk);
    panelButtons->addWidget(bfh);
    panel->addRow(panelButtons);
    body->addWidget(RzPanel2);
    RzPanel2->hide();
    grd->setMinimumHeight(4 * touchHeight);
    detail->setMinimumHeight(3 * touchHeight);
    resize(1000, 700);

    connect(bcx, &QPushButton::clicked, this, &Txsjzfom::bcxClick);
    connect(bzd, &QPushButton::clicked, this, &Txsjzfom::bzdClick);
    connect(bbf, &QPushButton::clicked, this, &Txsjzfom::bbfClick);
    connect(bdc, &QPushButton::clicked, this, &Txsjzfom::bdcClick);
    // Exit empties the lists first, so the single instance shows no stale query when it is opened
    // again.
    connect(btc, &QPushButton::clicked, this, [this] {
        closeLists();
        reject();
    });
    connect(bbfjk, &QPushButton::clicked, this, &Txsjzfom::bbfjkClick);
    connect(bfh, &QPushButton::clicked, this, &Txsjzfom::closePanel);
    // Enter in the search box only moves focus to the query button; it does not run the query.
    connect(Edit1, &QLineEdit::returnPressed, bcx, [this] { bcx->setFocus(); });
    connect(edfkje, &QLineEdit::returnPressed, bbfjk, [this] { bbfjk->setFocus(); });
    // A new search mode makes both the typed text and the listed result meaningless, so both go.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] {
        Edit1->clear();
        Edit1->setFocus();
        closeLists();
    });
    // Changing either date drops the list, so a settlement can never act on rows from another
    // range.
    connect(dateFrom, &QDateEdit::dateChanged, this, &Txsjzfom::closeLists);
    connect(dateTo, &QDateEdit::dateChanged, this, &Txsjzfom::closeLists);
    // Before a query, choosing a method only brings up the reminder; with the panel open, the
    // choice shows in its method box at once.
    connect(Combfkfs, qOverload<int>(&QComboBox::activated), this, [this] {
        if (!m_listOpen)
            ShowInfo(DebtText::queryFirst);
        else if (RzPanel2->isVisible())
            edfkfs->setText(Combfkfs->currentText());
    });
    // The sale lines follow the selected debt, and an open panel is refilled, so the panel always
    // shows the row that bbfjkClick would settle.
    connect(grd->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        showDetail();
        if (RzPanel2->isVisible())
            fillPanel();
    });
}

// Every showing starts from today's range, "查询全部", an empty search box, the panel hidden and an
// empty list.
void Txsjzfom::FormShow()
{
    const QDate today = QDate::currentDate();
    dateFrom->setDate(today);
    dateTo->setDate(today);
    ComboBox1->setCurrentIndex(0);
    Edit1->clear();
    RzPanel2->hide();
    Combfkfs->clear();
    // The debt method itself is left out: a debt is not paid off by running up another.
    RunRule([&] {
        for (const QString &m : ReceptionPaymentMethods(Database::main()))
            if (m != SettlementText::debtMethod)
                Combfkfs->addItem(m);
    });
    // No method is preselected, so bzdClick refuses until the cashier picks one.
    Combfkfs->setCurrentIndex(-1);
    closeLists();
}

// With m_listOpen false, full and partial settlement and the export refuse and ask for a query
// first.
void Txsjzfom::closeLists()
{
    m_list.clear();
    m_listOpen = false;
    m_debts->clear();
    m_lines->clear();
}

// Null when no row is current, or when the row lies past m_list, as after closeLists has emptied
// the list.
const Debt *Txsjzfom::currentDebt() const
{
    const QModelIndex current = grd->currentIndex();
    if (!current.isValid() || current.row() >= m_list.size())
        return nullptr;
    return &m_list.at(current.row());
}

void Txsjzfom::bcxClick()
{
    if (RzPanel2->isVisible())
        return;
    // The combo's index is taken directly as the DebtSearch value, so the order of its three items
    // must follow that enum.
    const auto by = static_cast<DebtSearch>(ComboBox1->currentIndex());
    const QString refusal = Debts::checkSearch(dateFrom->date(), dateTo->date(), by, Edit1->text());
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        // Only the "enter the search text" refusal puts the cursor back in the box; the other
        // refusals leave focus where it was.
        if (refusal == DebtText::enterSearch)
            Edit1->setFocus();
        return;
    }
    // The old list goes before the query runs, so a failed or empty query leaves nothing open to
    // settle.
    closeLists();
    const bool ran = RunRule([&] {
        m_list = Debts::list(Database::main(), dateFrom->date(), dateTo->date(), by, Edit1->text());
    });
    if (!ran)
        return;
    if (m_list.isEmpty()) {
        ShowInfo(DebtText::noneFound);
        return;
    }
    m_listOpen = true;
    m_debts->setHorizontalHeaderLabels({QStringLiteral("客户"), QStringLiteral("欠款金额"),
                                        QStringLiteral("单号"), QStringLiteral("日期时间"),
                                        QStringLiteral("桌号"), QStringLiteral("标志")});
    for (const Debt &d : m_list)
        m_debts->appendRow({new QStandardItem(d.customer), new QStandardItem(MoneyText(d.amount)),
                            new QStandardItem(d.oddNumbers), new QStandardItem(d.startTime),
                            new QStandardItem(d.deskNo), new QStandardItem(d.flag)});
    // The first debt becomes current at once, so the settle buttons have a target without a click.
    grd->setCurrentIndex(m_debts->index(0, 0));
    showDetail();
}

// Each text list from Debts::detail becomes one row under the nine headings; with no current debt,
// the grid stays empty.
void Txsjzfom::showDetail()
{
    m_lines->clear();
    const Debt *d = currentDebt();
    if (!d)
        return;
    m_lines->setHorizontalHeaderLabels(
        {QStringLiteral("单号"), QStringLiteral("桌帐编号"), QStringLiteral("菜品号"),
         QStringLiteral("品名"), QStringLiteral("数量"), QStringLiteral("单位"),
         QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("实收")});
    RunRule([&] {
        for (const QStringList &line : Debts::detail(Database::main(), d->oddNumbers)) {
            QList<QStandardItem *> row;
            for (const QString &text : line)
                row << new QStandardItem(text);
            m_lines->appendRow(row);
        }
    });
}

void Txsjzfom::bzdClick()
{
    // The method is checked before anything else, so the reminder appears even when the panel is
    // open or no query has run.
    if (Combfkfs->currentText().isEmpty()) {
        ShowInfo(DebtText::chooseMethod);
        return;
    }
    if (RzPanel2->isVisible())
        return;
    if (!m_listOpen) {
        ShowInfo(DebtText::queryFirst);
        return;
    }
    const Debt *d = currentDebt();
    if (!d) {
        ShowInfo(DebtText::noneLeft);
        return;
    }
    if (!AskOkCancel(DebtText::confirmFull, GstrMsgCaption))
        return;
    DebtSettlement r;
    const bool ran
        = RunRule([&] { r = Debts::settleFull(Database::main(), *d, Combfkfs->currentText()); });
    if (!ran)
        return;
    ShowInfo(r.settled() ? DebtText::fullDone : r.refusal);
    // Querying again drops the settled debt from the list or shows its new amount; if nothing is
    // left, bcxClick reports noneFound and the list stays closed.
    bcxClick();
}

void Txsjzfom::fillPanel()
{
    const Debt *d = currentDebt();
    if (!d)
        return;
    Eddh->setText(d->oddNumbers);
    Edkh->setText(d->customer);
    edzh->setText(d->deskNo);
    edsj->setText(d->startTime);
    Edqkje->setText(MoneyText(d->amount));
    // The payment amount starts at the whole debt, and bbfClick selects it so that typing replaces
    // it.
    edfkje->setText(MoneyText(d->amount));
    edfkfs->setText(Combfkfs->currentText());
    // A text wider than its box shows its beginning.
    for (QLineEdit *box : {Eddh, Edkh, edzh, edsj, Edqkje, edfkfs})
        box->setCursorPosition(0);
}

void Txsjzfom::bbfClick()
{
    if (RzPanel2->isVisible())
        return;
    if (!m_listOpen) {
        ShowInfo(DebtText::queryFirst);
        return;
    }
    if (!currentDebt()) {
        ShowInfo(DebtText::noneLeftPart);
        return;
    }
    fillPanel();
    RzPanel2->show();
    edfkje->setFocus();
    // The whole debt stands in the box: what the cashier types replaces it.
    edfkje->selectAll();
    FieldKeyboards::open(edfkje);
}

void Txsjzfom::bbfjkClick()
{
    // Returns without a word when no debt is current, such as when the list was emptied under the
    // open panel.
    const Debt *d = currentDebt();
    if (!d)
        return;
    if (edfkfs->text().isEmpty()) {
        ShowInfo(DebtText::chooseMethodPart);
        return;
    }
    const std::optional<Money> typed = Money::fromText(edfkje->text().trimmed());
    if (!typed || !typed->isPositive()) {
        ShowInfo(DebtText::enterPart);
        edfkje->setFocus();
        return;
    }
    if (!AskOkCancel(DebtText::confirmPart, GstrMsgCaption))
        return;
    DebtSettlement r;
    const bool ran = RunRule(
        [&] { r = Debts::settlePart(Database::main(), *d, edfkfs->text(), edfkje->text()); });
    if (!ran)
        return;
    // The two success messages differ only by a trailing "!", which is chosen by r.whole.
    ShowInfo(r.settled() ? (r.whole ? DebtText::partDone : DebtText::partDone + QStringLiteral("!"))
                         : r.refusal);
    // The panel must be hidden before the new query, because bcxClick does nothing while the panel
    // is visible.
    closePanel();
    bcxClick();
}

void Txsjzfom::closePanel()
{
    // The amount's keyboard goes with the panel: nothing types into a hidden box.
    OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(this);
    if (keyboard && keyboard->FHandleParentFocusDef == edfkje)
        keyboard->close();
    RzPanel2->hide();
}

void Txsjzfom::bdcClick()
{
    if (!m_listOpen) {
        ShowInfo(DebtText::exportQueryFirst);
        return;
    }
    QString file;
    // A replacement set with setExportFileAsk takes the place of the dialog; otherwise the
    // suggested name is "欠款单" followed by a yyyyMMdd_HHmmss stamp.
    if (m_askFile) {
        file = m_askFile();
    } else {
        ExportPlaceDialog place(
            ExportPlaceDialog::tillPlaces(),
            QStringLiteral("欠款单")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")),
            this);
        if (ShowModal(&place) != QDialog::Accepted)
            return;
        file = place.filePath();
    }
    // An empty path, from a cancelled dialog or the replacement, ends the export without a
    // message.
    if (file.isEmpty())
        return;
    file = ExportPlaceDialog::workbookName(file);
    if (ExportGridToExcel(grd, file))
        ShowInfo(DebtText::exportDone);
}

TfrmMoneyPay::TfrmMoneyPay(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMoneyPay"));
    setWindowTitle(QStringLiteral("欠款设置"));
    auto *layout = new QVBoxLayout(this);
    bjs = touchButton("bjs", QStringLiteral("欠款金额结算"), this);
    bkh = touchButton("bkh", QStringLiteral("欠款客户设置"), this);
    bqx = touchButton("bqx", QStringLiteral("取消"), this);
    for (QPushButton *b : {bjs, bkh, bqx})
        layout->addWidget(b);
    resize(360, 260);
    // The debt form is created without a parent on first use and then kept for later clicks.
    connect(bjs, &QPushButton::clicked, this, [] {
        if (!xsjzfom)
            xsjzfom = new Txsjzfom;
        ShowModal(xsjzfom);
    });
    connect(bkh, &QPushButton::clicked, this, [] { PickCustomer(QStringLiteral("zz")); });
    connect(bqx, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmMoneyPay::~TfrmMoneyPay()
{
    if (frmMoneyPay == this)
        frmMoneyPay = nullptr;
}

// Creates the dialog only when the global is null, so repeated calls show the same dialog.
void ShowCreditSettings()
{
    if (!frmMoneyPay)
        frmMoneyPay = new TfrmMoneyPay;
    ShowModal(frmMoneyPay);
}
