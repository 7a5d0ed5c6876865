/*
 * Provides the customer picker and the add-customer dialog it opens. A search asks
 * Customers::search for matches, keeps them in m_customers and mirrors them row for row into the
 * five-column model shown in the grid. Choosing a row copies that customer into m_chosen. When the
 * caller tag is "CheckOutzz", a chosen row is not handed back; only a customer added in this show
 * is, and then with just the name filled. PickCustomer sets the tag and the add-at-once flag on
 * the single instance, shows it modally and returns chosen() whether the dialog was accepted or
 * not.
 */
#include "khxzfrm.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/letterkeypads.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/GlobalVal.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

Tkhxzfom *khxzfom = nullptr;

Tkhxzfom::Tkhxzfom(QWidget *parent)
    : GlobalForm(::khxzfom, "khxzfom", QStringLiteral("客户选择"), parent)
{
    m_rows = new QStandardItemModel(this);
    auto *layout = new QVBoxLayout(this);
    auto *search = new QHBoxLayout;
    edcx = named(new QLineEdit(this), "edcx");
    edcx->setMinimumHeight(touchHeight);
    bcz = touchButton("bcz", QStringLiteral("查找"), this);
    search->addWidget(edcx, 1);
    search->addWidget(bcz);
    layout->addLayout(search);
    DBGridEh1 = pickerGrid("DBGridEh1", m_rows, this);
    layout->addWidget(DBGridEh1, 1);
    // Under the list, as on the fast-food screen: the keys get the form's width.
    keypads = new LetterKeypads({QStringLiteral("≮"), QStringLiteral("┗┛")}, this);
    keypads->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(keypads);
    auto *buttons = new QHBoxLayout;
    bxz = touchButton("bxz", QStringLiteral("选择"), this);
    btnAddCur = touchButton("btnAddCur", QStringLiteral("增加"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    buttons->addStretch(1);
    for (QPushButton *b : {bxz, btnAddCur, bfh})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(960, 680);

    connect(bcz, &QPushButton::clicked, this, &Tkhxzfom::bczClick);
    connect(edcx, &QLineEdit::returnPressed, this, &Tkhxzfom::bczClick);
    connect(bxz, &QPushButton::clicked, this, &Tkhxzfom::bxzClick);
    connect(DBGridEh1, &QTableView::doubleClicked, this, &Tkhxzfom::bxzClick);
    connect(btnAddCur, &QPushButton::clicked, this, &Tkhxzfom::btnAddCurClick);
    connect(bfh, &QPushButton::clicked, this, &Tkhxzfom::bfhClick);
}

void Tkhxzfom::FormShow()
{
    // Reset on every show, so going back after an earlier pick returns nothing.
    m_chosen.reset();
    keypads->showDigits();
    edcx->clear();
    edcx->setFocus();
    showCustomers(QString());
    // Because PickCustomer returns chosen() even after reject, a "CheckOutzz" customer added here
    // still comes back even though the picker closes by rejecting.
    if (fboolClickbtnAddCur) {
        btnAddCurClick();
        // Closing from inside the show would leave the show running; the next turn closes.
        QTimer::singleShot(50, this, [this] { reject(); });
    }
}

void Tkhxzfom::showCustomers(const QString &text)
{
    // clear() also removes the header labels, so they are set again each time.
    m_rows->clear();
    m_rows->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("电话"),
                                       QStringLiteral("手机"), QStringLiteral("地址"),
                                       QStringLiteral("备注")});
    // A failed search leaves an empty grid, never the rows of the previous search.
    if (!RunRule([&] { m_customers = Customers::search(Database::main(), text); }))
        m_customers.clear();
    for (const Customer &c : m_customers)
        m_rows->appendRow({new QStandardItem(c.name), new QStandardItem(c.tel),
                           new QStandardItem(c.mobileTel), new QStandardItem(c.address),
                           new QStandardItem(c.remarks)});
    // Making the first row current lets "选择" work without a tap.
    if (!m_customers.isEmpty())
        DBGridEh1->setCurrentIndex(m_rows->index(0, 0));
}

void Tkhxzfom::bczClick()
{
    // Text made only of spaces is refused. Text that passes is searched untrimmed.
    if (edcx->text().trimmed().isEmpty()) {
        edcx->setFocus();
        ShowMessageBox(CustomerText::enterSearch, QStringLiteral("系统提示"));
        return;
    }
    showCustomers(edcx->text());
}

void Tkhxzfom::bxzClick()
{
    const QModelIndex current = DBGridEh1->currentIndex();
    // m_customers and the model rows share indexes. This check guards against no rows, no current
    // cell, or a row past the list.
    if (m_customers.isEmpty() || !current.isValid() || current.row() >= m_customers.size())
        return;
    if (!AskYesNo(CustomerText::confirmChoice))
        return;
    // For "CheckOutzz" the selection only closes the dialog, and m_chosen stays as it was: empty,
    // or the customer added earlier in this show.
    if (GstrCustomerPickerCaller != QStringLiteral("CheckOutzz"))
        m_chosen = m_customers.at(current.row());
    accept();
}

void Tkhxzfom::btnAddCurClick()
{
    // A new add dialog for each click, freed when the method returns; the name is read from it
    // before then.
    TfrmSignCust add(this);
    ShowModal(&add);
    if (GstrCustomerPickerCaller == QStringLiteral("CheckOutzz") && !add.FstrbackName.isEmpty()) {
        Customer c;
        c.name = add.FstrbackName;
        m_chosen = c;
    }
    // The flag is cleared after one use. PickCustomer sets it again before every show.
    fboolClickbtnAddCur = false;
    // The search is repeated with the current text, so the new customer can appear if it matches.
    showCustomers(edcx->text());
}

void Tkhxzfom::bfhClick()
{
    reject();
}

std::optional<Customer> PickCustomer(const QString &caller, bool addAtOnce)
{
    if (!khxzfom)
        khxzfom = new Tkhxzfom;
    // The tag and the flag are set before the show, because FormShow, bxzClick and btnAddCurClick
    // all read them.
    GstrCustomerPickerCaller = caller;
    khxzfom->fboolClickbtnAddCur = addAtOnce;
    ShowModal(khxzfom);
    return khxzfom->chosen();
}

TfrmSignCust::TfrmSignCust(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSignCust"));
    setWindowTitle(QStringLiteral("添加签单客户"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const auto edit = [this](const char *name) {
        auto *e = named(new QLineEdit(this), name);
        e->setMinimumHeight(touchHeight);
        return e;
    };
    edtName = edit("edtName");
    edtTel = edit("edtTel");
    edtMobileTel = edit("edtMobileTel");
    // Limits typed mobile numbers to 11 characters.
    edtMobileTel->setMaxLength(11);
    edtAddress = edit("edtAddress");
    edtremarks = edit("edtremarks");
    FieldKeyboards::attach({edtName, edtAddress, edtremarks}, FieldKeyboards::Keys::Text);
    FieldKeyboards::attach({edtTel, edtMobileTel}, FieldKeyboards::Keys::Number);
    form->addRow(QStringLiteral("客户名称"), edtName);
    form->addRow(QStringLiteral("联系电话"), edtTel);
    form->addRow(QStringLiteral("手机"), edtMobileTel);
    form->addRow(QStringLiteral("地址"), edtAddress);
    form->addRow(QStringLiteral("备注"), edtremarks);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    bqd = touchButton("bqd", QStringLiteral("确定"), this);
    bfh = touchButton("bfh", QStringLiteral("返回"), this);
    buttons->addStretch(1);
    buttons->addWidget(bqd);
    buttons->addWidget(bfh);
    layout->addLayout(buttons);
    resize(520, 400);
    connect(bqd, &QPushButton::clicked, this, &TfrmSignCust::bqdClick);
    connect(bfh, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSignCust::bqdClick()
{
    Customer c;
    c.name = edtName->text();
    c.tel = edtTel->text();
    c.mobileTel = edtMobileTel->text();
    c.address = edtAddress->text();
    c.remarks = edtremarks->text();
    QString refusal;
    // If the rule fails to run, the dialog stays open with the typed fields kept.
    if (!RunRule([&] { refusal = Customers::add(Database::main(), c); }))
        return;
    if (!refusal.isEmpty()) {
        // A refusal selects the name for retyping and keeps the dialog open.
        edtName->setFocus();
        edtName->selectAll();
        ShowInfo(refusal);
        return;
    }
    // Customers::add got the untyped-trimmed name, but the name handed back to the picker is
    // trimmed.
    FstrbackName = c.name.trimmed();
    accept();
}
