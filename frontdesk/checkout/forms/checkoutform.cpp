/*
 * Builds the payment dialog that both checkout screens share, and runs it while the bill is open.
 * The constructor lays out four pages in pcjz: payment, member, discount and signing. The payment
 * page has the amount boxes, the method buttons with their popup, the payment grid and the keypad
 * panel. PaymentEntry, built fresh from checkoutBill() on each call, adds, deletes and reads the
 * provisional payments; refreshPayments copies its summary and rows into the grid and boxes. Pure
 * virtuals let each screen supply the bill, the settlement and its own keys. Closing always passes
 * through done(), which uses m_closing, m_cancelling and m_settled, reset on each non-spontaneous
 * show.
 */
#include "checkoutform.h"

#include "discountpage.h"
#include "givebackwriteoff.h"
#include "memberpage.h"
#include "signingpage.h"

#include <frontdesk/checkout/checkoutmoney.h>
#include <frontdesk/checkout/paymentmethods.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/members/memberbookings.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Used twice: as the More button's first caption, and as strPaymentMoreiniCation, which
// selectPaymentMethod puts back when a method 1 to 3 is chosen.
const QString moreMethodsCaption = QStringLiteral("更多结账方式");
const QString cancelCheckoutQuestion = QStringLiteral("确定取消结账吗?");
const QString notNow = QStringLiteral("暂不结账");
const QString noMethod = QStringLiteral("其它");

// The amount boxes only show computed values; m_amount is the one edit the cashier types into.
QLineEdit *readOnlyEdit()
{
    auto *edit = new QLineEdit;
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// Builds and wires every widget first. Giving each screen's object names is the last step, so
// those names override the ones set by named() and touchButton() for the widgets in the table.
CheckoutForm::CheckoutForm(Questions questions, const WidgetNames &names, QWidget *parent)
    : QDialog(parent)
    , strPaymentMoreiniCation(moreMethodsCaption)
    , m_questions(questions)
{
    m_due = readOnlyEdit();
    m_toCollect = readOnlyEdit();
    m_paid = readOnlyEdit();
    m_difference = readOnlyEdit();
    m_amount = new QLineEdit(QStringLiteral("0"));
    // Keys typed in the amount box reach eventFilter first, which handles Enter, Up/Down, the
    // settle keys and the digit-only rule.
    m_amount->installEventFilter(this);
    m_differenceCaption = new QLabel(PaymentText::changeCaption);
    auto *amounts = new QGridLayout;
    amounts->addWidget(new QLabel(QStringLiteral("应收金额")), 0, 0);
    amounts->addWidget(m_due, 0, 1);
    amounts->addWidget(new QLabel(QStringLiteral("实收金额")), 1, 0);
    amounts->addWidget(m_toCollect, 1, 1);
    amounts->addWidget(new QLabel(QStringLiteral("付款金额")), 2, 0);
    amounts->addWidget(m_amount, 2, 1);
    // Shown with the keypad: its "←┘" is how a finger adds the payment line.
    m_amountHint = new QLabel(QStringLiteral("按 ←┘ 加入付款"));
    m_amountHint->setObjectName(QStringLiteral("lblAmountHint"));
    m_amountHint->hide();
    amounts->addWidget(m_amountHint, 2, 2);
    amounts->addWidget(new QLabel(QStringLiteral("已付")), 3, 0);
    amounts->addWidget(m_paid, 3, 1);
    amounts->addWidget(m_differenceCaption, 4, 0);
    amounts->addWidget(m_difference, 4, 1);

    // Grid rows are rebuilt from m_rows in the same order, so a grid row index is also an index
    // into m_rows, which bjsfkClick relies on.
    m_paymentRows = new QStandardItemModel(0, 3, this);
    m_paymentRows->setHorizontalHeaderLabels(
        {QStringLiteral("付款方式"), QStringLiteral("付款金额"), QStringLiteral("结算")});
    m_grid = new QTableView;
    m_grid->setModel(m_paymentRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // A payment row is picked by finger before "删除当前付款方式".
    m_grid->verticalHeader()->setDefaultSectionSize(touchHeight);

    // Captions stay empty until loadPaymentMethods writes the method names into them.
    btnPaymentMethod1 = touchButton("btnPaymentMethod1", QString());
    btnPaymentMethod2 = touchButton("btnPaymentMethod2", QString());
    btnPaymentMethod3 = touchButton("btnPaymentMethod3", QString());
    btnPaymentMethodMore = touchButton("btnPaymentMethodMore", moreMethodsCaption);
    btnPaymentMethodMore->hide(); // until a fourth method shows up
    m_popup = new QMenu(this);
    sizeForTouch(m_popup);
    Combfkfs = named(new QComboBox, "Combfkfs");
    Combfkfs->setPlaceholderText(noMethod);
    Combfkfs->hide();
    auto *methodRow = new QHBoxLayout;
    const QList<QPushButton *> methodButtons {btnPaymentMethod1, btnPaymentMethod2,
                                              btnPaymentMethod3, btnPaymentMethodMore};
    // All four buttons are checkable, but only the first three send their click to methodTapped,
    // with index i + 1 (i = 0 gives method 1). The More button opens the popup instead.
    for (int i = 0; i < methodButtons.size(); ++i) {
        methodButtons[i]->setCheckable(true);
        methodRow->addWidget(methodButtons[i]);
        if (i < 3)
            connect(methodButtons[i], &QPushButton::clicked, this,
                    [this, i] { methodTapped(i + 1, QString()); });
    }
    connect(btnPaymentMethodMore, &QPushButton::clicked, this, [this] {
        // The click has already toggled the button's check. This sets it back to match whether a
        // popup method is current, and a popup item then makes the real choice.
        btnPaymentMethodMore->setChecked(FintPaymentMethod == 4);
        m_popup->popup(
            btnPaymentMethodMore->mapToGlobal(QPoint(0, btnPaymentMethodMore->height())));
    });
    methodRow->addWidget(Combfkfs);

    panlsz = named(new QWidget, "panlsz");
    m_keys = new QGridLayout(panlsz);

    m_optionsPanel = new QWidget;
    m_invoice = new QCheckBox(QStringLiteral("发票已开"));
    m_printSlip = new QRadioButton(QStringLiteral("打印付款单"));
    m_noSlip = new QRadioButton(QStringLiteral("不打印付款单"));
    m_printChoice = new QButtonGroup(this);
    m_printChoice->addButton(m_printSlip);
    m_printChoice->addButton(m_noSlip);
    m_optionsRow = new QHBoxLayout(m_optionsPanel);
    m_optionsRow->addWidget(m_invoice);
    m_optionsRow->addWidget(m_printSlip);
    m_optionsRow->addWidget(m_noSlip);
    // After the invoice box or a print choice is tapped, focus goes back to the amount, so the
    // digits that follow are typed there.
    const auto selectAmount = [this] {
        m_amount->setFocus();
        m_amount->selectAll();
    };
    connect(m_invoice, &QCheckBox::clicked, this, selectAmount);
    connect(m_printChoice, &QButtonGroup::buttonClicked, this, selectAmount);
    // Each quick button writes its amount and adds it at once in the selected method. For example,
    // ￥50 sets the text to "50" and calls addPayment.
    for (const int amount : {100, 50, 20, 10}) {
        auto *quick = touchButton(nullptr, QStringLiteral("￥%1").arg(amount));
        quick->setObjectName(QStringLiteral("b%1").arg(amount));
        m_optionsRow->addWidget(quick);
        connect(quick, &QPushButton::clicked, this, [this, amount] {
            m_amount->setText(QString::number(amount));
            addPayment();
        });
        m_quickAmounts << quick;
    }

    bjsfk = touchButton("bjsfk", QStringLiteral("删除当前付款方式"));
    m_add = touchButton(nullptr, QStringLiteral("增加"));
    m_add->hide(); // Enter and the quick amounts add
    m_settle = touchButton(nullptr, QStringLiteral("结账确认"));
    m_leave = touchButton(nullptr, notNow);
    connect(bjsfk, &QPushButton::clicked, this, &CheckoutForm::bjsfkClick);
    connect(m_add, &QPushButton::clicked, this, &CheckoutForm::addPayment);
    connect(m_settle, &QPushButton::clicked, this, &CheckoutForm::settleClicked);
    connect(m_leave, &QPushButton::clicked, this, &CheckoutForm::cancelCheckout);
    connect(m_amount, &QLineEdit::textChanged, this, &CheckoutForm::showSummary);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addWidget(bjsfk);
    m_buttonRow->addWidget(m_add);
    m_buttonRow->addStretch();
    m_buttonRow->addWidget(m_settle);
    m_buttonRow->addWidget(m_leave);

    auto *left = new QVBoxLayout;
    left->addLayout(amounts);
    left->addLayout(methodRow);
    left->addWidget(m_grid);
    left->addWidget(m_optionsPanel);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addWidget(panlsz, 1);
    auto *payPage = named(new QWidget, "TabSheet1");
    m_payLayout = new QVBoxLayout(payPage);
    m_payLayout->addLayout(body);
    m_payLayout->addLayout(m_buttonRow);

    // The other pages' "暂不结账" leave through the payment page's button.
    TabSheet2 = named(new MemberPage(CheckoutBill()), "TabSheet2");
    // The lambda reads m_summary.paid when it is called, so the member page sees the total from
    // the latest refreshPayments.
    TabSheet2->setPaidSource([this] { return m_summary.paid; });
    connect(TabSheet2, &MemberPage::pageRequested, this,
            [this](int page) { pcjz->setCurrentIndex(page); });
    connect(TabSheet2, &MemberPage::leaveRequested, this, &CheckoutForm::leaveThroughPaymentPage);
    // The order is: the screen's hook, then the payment page, then a fresh read of the rows, so
    // the grid shows the member payments as soon as the page is back.
    connect(TabSheet2, &MemberPage::paymentAdded, this, [this] {
        memberPaymentAdded();
        pcjz->setCurrentIndex(0);
        refreshPayments();
    });
    // The fast-food screen asks in the yes/no box, and its boxes take the fast-food keys.
    TabSheet3
        = named(new DiscountPage(m_questions == Questions::YesNo ? DiscountPage::Keys::FastFood
                                                                 : DiscountPage::Keys::DineIn),
                "TabSheet3");
    // Kept as members so the table of screen names below can name them.
    m_discountLeave = TabSheet3->leave;
    m_discountBack = TabSheet3->back;
    connect(m_discountLeave, &QPushButton::clicked, this, &CheckoutForm::leaveThroughPaymentPage);
    connect(m_discountBack, &QPushButton::clicked, this, [this] { pcjz->setCurrentIndex(0); });
    connect(TabSheet3, &DiscountPage::pageRequested, this,
            [this](int page) { pcjz->setCurrentIndex(page); });
    connect(TabSheet3->reduce, &QPushButton::clicked, this, &CheckoutForm::giveReduction);
    connect(TabSheet3->discount, &QPushButton::clicked, this, &CheckoutForm::giveDiscount);
    // The member page is handed the discount page's reduction box.
    TabSheet2->setReductionEdit(TabSheet3->amount);
    m_creditLeave = touchButton(nullptr, notNow);
    connect(m_creditLeave, &QPushButton::clicked, this, &CheckoutForm::leaveThroughPaymentPage);
    // The flag is true for the OK/Cancel screen; the page's own leave button is m_creditLeave,
    // wired above.
    TabSheet4 = new SigningPage(m_questions == Questions::OkCancel, m_creditLeave);
    connect(TabSheet4->bqdqr, &QPushButton::clicked, this, &CheckoutForm::signBill);

    pcjz = named(new QTabWidget, "pcjz");
    pcjz->addTab(payPage, QStringLiteral("付款方式[F1]"));
    pcjz->addTab(TabSheet2, QStringLiteral("会员消费[F2]"));
    pcjz->addTab(TabSheet3, QStringLiteral("折扣优惠[F3]"));
    pcjz->addTab(TabSheet4, QStringLiteral("签单挂账"));
    // The member page hears every page change. Page 0 and page 2 each put focus in their amount
    // box for typing.
    connect(pcjz, &QTabWidget::currentChanged, this, [this](int page) {
        TabSheet2->pageChanged(page);
        if (page == 0) {
            m_amount->setFocus();
            m_amount->selectAll();
        } else if (page == 2) {
            TabSheet3->amount->setFocus();
        }
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcjz);

    // Pairs each shared widget with the name the screen gives it. A widget missing from the table,
    // such as m_amountHint, keeps the name set earlier.
    const std::pair<QObject *, const char *> screenNames[] = {
        {m_due, names.due},
        {m_toCollect, names.toCollect},
        {m_amount, names.amount},
        {m_paid, names.paid},
        {m_difference, names.difference},
        {m_differenceCaption, names.differenceCaption},
        {m_grid, names.grid},
        {m_popup, names.popup},
        {m_optionsPanel, names.optionsPanel},
        {m_invoice, names.invoice},
        {m_printSlip, names.printSlip},
        {m_noSlip, names.noSlip},
        {m_add, names.add},
        {m_settle, names.settle},
        {m_leave, names.leave},
        {m_discountBack, names.discountBack},
        {m_discountLeave, names.discountLeave},
        {m_creditLeave, names.creditLeave},
        {TabSheet3->amount, names.reductionAmount},
        {TabSheet3->rate, names.discountRate},
        {TabSheet3->reduce, names.reduce},
        {TabSheet3->discount, names.discount},
    };
    for (const auto &[widget, name] : screenNames)
        widget->setObjectName(QLatin1String(name));
}

CheckoutForm::~CheckoutForm() = default;

// Typing one of these in the amount box settles the bill (see eventFilter).
bool CheckoutForm::isSettleKey(QChar c)
{
    return c == QLatin1Char('g') || c == QLatin1Char('G') || c == QLatin1Char('\\');
}

void CheckoutForm::insertHeader(QLayout *header)
{
    // Assumes layout() is the QVBoxLayout built in the constructor; index 0 puts the header above
    // pcjz.
    static_cast<QVBoxLayout *>(layout())->insertLayout(0, header);
}

QPushButton *CheckoutForm::addKey(const QString &caption)
{
    // Keys fill the grid three to a row in the order they are added. The count before adding is
    // the new key's index, so the fifth key (index 4) goes to row 1, column 1.
    const int index = m_keys->count();
    auto *key = touchButton(nullptr, caption);
    key->setObjectName(QStringLiteral("btnKey%1").arg(index));
    m_keys->addWidget(key, index / 3, index % 3);
    return key;
}

PaymentEntry CheckoutForm::entry() const
{
    // Nothing is cached: each call builds the bill and cashier anew from the screen and the
    // globals for that bill kind.
    const CheckoutBill bill = checkoutBill();
    return PaymentEntry(bill, PaymentCashier::fromGlobals(bill.kind));
}

void CheckoutForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window brought back from the task bar is no new checkout.
    if (event->spontaneous())
        return;
    // Clears the previous checkout's flags before FormShow. Otherwise done() would skip the
    // closing steps, or closing would keep unsettled payment rows.
    m_closing = false;
    m_settled = false;
    FormShow();
}

void CheckoutForm::FormCloseQuery()
{
    // Closing without a settlement removes the provisional payment rows this checkout added.
    if (!m_settled)
        dropProvisionalPayments();
    GboolCheckoutOpen = false;
}

void CheckoutForm::preparePaymentPage(bool buildPopup)
{
    pcjz->setCurrentIndex(0);
    m_paid->setText(QStringLiteral("0"));
    m_difference->clear();
    loadPaymentMethods(buildPopup);
    m_invoice->setChecked(false);
    // The slip is printed by default when GintJzddy is zero, and not printed otherwise.
    m_printSlip->setChecked(GintJzddy == 0);
    m_noSlip->setChecked(GintJzddy != 0);
    // Set before refreshPayments so that showSummary, run inside it, counts this amount text
    // rather than one left from the last checkout.
    m_amount->setText(QStringLiteral("0"));
    TabSheet3->clear();
    refreshPayments();
}

void CheckoutForm::loadPaymentMethods(bool buildPopup)
{
    m_methods.clear();
    // Cleared first, so that if the lambda does not complete the assignment, the buttons show
    // empty and disabled rather than the old list.
    RunRule([&] { m_methods = ReceptionPaymentMethods(Database::main()); });
    const QList<QPushButton *> buttons {btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3};
    for (int i = 0; i < buttons.size(); ++i) {
        // value() gives an empty string past the end of the list, so with two methods the third
        // button is blank and disabled.
        buttons[i]->setText(m_methods.value(i));
        buttons[i]->setEnabled(!buttons[i]->text().isEmpty());
    }
    // With buildPopup false, the popup items and m_moreMethods from an earlier call stay as they
    // were.
    if (buildPopup) {
        m_popup->clear();
        // Methods from the fourth on go to the popup; their object names count from 4
        // (miPaymentMethod4mi, 5, …).
        m_moreMethods = m_methods.mid(3);
        for (int i = 0; i < m_moreMethods.size(); ++i) {
            const QString method = m_moreMethods[i];
            QAction *item = m_popup->addAction(method);
            item->setObjectName(QStringLiteral("miPaymentMethod%1mi").arg(i + 4));
            // The item itself names the method: no guessing from where the cursor was.
            connect(item, &QAction::triggered, this, [this, method] { methodTapped(4, method); });
        }
        btnPaymentMethodMore->setVisible(!m_moreMethods.isEmpty());
    }
    // The hidden combo follows the popup, so Up and Down choose among the same methods on
    // every checkout, also where the popup is kept from the first.
    Combfkfs->clear();
    Combfkfs->addItems(m_moreMethods);
    // Index -1 means no selection, so the first Down in the amount box picks index 0.
    Combfkfs->setCurrentIndex(-1);
    Combfkfs->setEnabled(Combfkfs->count() > 0);
}

void CheckoutForm::refreshPayments()
{
    try {
        Database db = Database::main();
        const PaymentEntry e = entry();
        m_summary = e.summary(db);
        m_rows = e.rows(db);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    } catch (const MoneyRangeError &) {
        // No amount to show rather than a wrong one: the settlement refuses the bill as well.
        ShowInfo(SettlementText::pastRange);
        for (QLineEdit *shown : {m_due, m_toCollect, m_paid, m_difference})
            shown->clear();
        return;
    }
    // The rows are rebuilt in full, and the last one is selected, so "删除当前付款方式" targets the newest
    // payment unless another row is picked.
    m_paymentRows->removeRows(0, m_paymentRows->rowCount());
    for (const PaymentRow &r : m_rows)
        m_paymentRows->appendRow({new QStandardItem(r.method),
                                  new QStandardItem(MoneyText(r.amount)),
                                  new QStandardItem(QString::number(r.checkout))});
    if (!m_rows.isEmpty())
        m_grid->selectRow(m_rows.size() - 1);
    m_due->setText(MoneyText(m_summary.due));
    m_toCollect->setText(MoneyText(m_summary.toCollect));
    m_paid->setText(MoneyText(m_summary.paid));
    showSummary();
    paymentsRefreshed();
}

void CheckoutForm::showSummary()
{
    // The amount still in the box counts, so the change shows while it is typed.
    PaymentSummary s = m_summary;
    // The difference is paid plus the typed amount minus the amount to collect, rounded to cents.
    // Example: toCollect 86.50, paid 50, typed "40" gives 3.50. The summary's caption and shown
    // value are taken from this.
    s.difference = RoundCents(s.paid + entry().typedAmount(m_amount->text()) - s.toCollect);
    m_differenceCaption->setText(s.differenceCaption());
    m_difference->setText(MoneyText(s.differenceShown()));
}

void CheckoutForm::selectPaymentMethod(int index, const QString &moreMethod)
{
    // selectedMethod reads this value: 1 to 3 index into m_methods, and 4 uses m_moreMethod.
    FintPaymentMethod = index;
    if (index == 4) {
        m_moreMethod = moreMethod;
        btnPaymentMethodMore->setText(moreMethod);
    } else {
        // Choosing a button method puts back the More caption and clears the combo, so Up/Down
        // start again from the first popup method.
        btnPaymentMethodMore->setText(strPaymentMoreiniCation);
        Combfkfs->setCurrentIndex(-1);
    }
    const QList<QPushButton *> buttons {btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3,
                                        btnPaymentMethodMore};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setChecked(i + 1 == index);
        // A style sheet set again re-styles the button even when it is the same.
        const QString sheet
            = i + 1 == index ? QStringLiteral("color: red") : QStringLiteral("color: black");
        if (buttons[i]->styleSheet() != sheet)
            buttons[i]->setStyleSheet(sheet);
    }
    m_amount->setFocus();
    m_amount->selectAll();
}

void CheckoutForm::methodTapped(int index, const QString &moreMethod)
{
    // Popup methods come as item text, trimmed; button methods are looked up in m_methods by
    // position.
    const QString method = index == 4 ? moreMethod.trimmed() : m_methods.value(index - 1);
    if (PaymentEntry::isCardMethod(method)) {
        // A card pays on its own page once it is read; the method chosen before stays for
        // whatever the card leaves to pay.
        const QList<QPushButton *> buttons {btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3,
                                            btnPaymentMethodMore};
        // Puts back the checks for the method current before the tap, undoing the toggle the tap
        // made on the card's button.
        for (int i = 0; i < buttons.size(); ++i)
            buttons[i]->setChecked(i + 1 == FintPaymentMethod);
        pcjz->setCurrentIndex(1);
        return;
    }
    selectPaymentMethod(index, moreMethod);
}

QString CheckoutForm::selectedMethod() const
{
    // Returns an empty name when there is no method at that position, for example
    // FintPaymentMethod 1 with no methods loaded.
    if (FintPaymentMethod == 4)
        return m_moreMethod.trimmed();
    return m_methods.value(FintPaymentMethod - 1);
}

void CheckoutForm::addPayment()
{
    QString refusal;
    try {
        // An empty refusal means the payment was added. Exceptions are turned into refusal text,
        // so they take the same message path.
        refusal = entry().addPayment(Database::main(), selectedMethod(), m_amount->text());
    } catch (const StorageError &e) {
        refusal = e.message();
    } catch (const MoneyRangeError &) {
        refusal = SettlementText::pastRange;
    }
    if (!refusal.isEmpty()) {
        // The typed amount stays for the cashier to mend.
        ShowMessageBox(refusal, GstrMsgCaption);
        m_amount->setFocus();
        return;
    }
    // Refresh comes first: clearing the amount fires textChanged, and showSummary then works on
    // the new summary.
    refreshPayments();
    m_amount->clear();
}

void CheckoutForm::bjsfkClick()
{
    // The row is -1 when nothing is current; the bounds check uses m_rows, which the grid mirrors
    // row for row.
    const int row = m_grid->currentIndex().row();
    if (row < 0 || row >= m_rows.size())
        return;
    // A copy is taken because refreshPayments replaces m_rows.
    const PaymentRow payment = m_rows[row];
    const bool ran = RunRule([&] {
        Database db = Database::main();
        PaymentEntry e = entry();
        // A refusal is shown without asking. A declined question returns false, and the grid and
        // the amount stay as they are.
        QString refusal = e.deleteRefusal(db, payment.zj);
        if (refusal.isEmpty()) {
            if (!confirm(e.deleteQuestion(db, payment.zj)))
                return false;
            refusal = e.deletePayment(db, payment.zj);
        }
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, GstrMsgCaption);
            return false;
        }
        // Runs inside the same rule with the same db, before the grid is read again.
        paymentDeleted(db, payment);
        return true;
    });
    if (!ran)
        return;
    refreshPayments();
    m_amount->clear();
}

bool CheckoutForm::confirm(const QString &question) const
{
    // The choice fixed at construction picks the box: the shared yes/no box, or OK/Cancel with
    // GstrMsgCaption.
    if (m_questions == Questions::YesNo)
        return AskYesNo(question);
    return AskOkCancel(question, GstrMsgCaption);
}

void CheckoutForm::settleClicked()
{
    // The keys reach here too: one settlement at a time.
    if (!m_settle->isEnabled())
        return;
    m_settle->setEnabled(false);
    // The guard turns the button back on when this method leaves, even through an exception, so
    // the next settlement is possible.
    const auto enableAgain = qScopeGuard([this] { m_settle->setEnabled(true); });
    settle(true);
    // A card charge taken off a bill, made late by the cloud, whose give-back the cloud then
    // refused: owed to the customer until a manager settles it another way.
    QStringList owing;
    // Checked after every settle attempt; each bill found is offered for write-off, one after
    // another.
    RunRule([&] { owing = MemberBookings::refusedTakenOffBills(Database::main()); });
    for (const QString &oddNumbers : owing)
        OfferGiveBackWriteOff(Database::main(), oddNumbers);
}

CheckoutSettlement CheckoutForm::newSettlement()
{
    const CheckoutBill bill = checkoutBill();
    // The settings come from the globals; the form's invoice and print choices then override them.
    SettlementSettings settings = SettlementSettings::fromGlobals(bill.kind);
    settings.invoice = m_invoice->isChecked();
    settings.printSlip = m_printSlip->isChecked();
    CheckoutSettlement settlement(bill, settings);
    settlement.setMemberBookings(MemberBookingStepsFor(HTTPRIO1));
    // m_signing is empty except while signBill runs, so an ordinary settlement carries no signing
    // customer.
    settlement.setSigning(m_signing);
    return settlement;
}

void CheckoutForm::signBill()
{
    if (GintSkySigning == 0) {
        ShowMessageBox(SigningText::noRight, GstrMsgCaption);
        return;
    }
    if (TabSheet4->edqdkh->text().trimmed().isEmpty()) {
        ShowMessageBox(SigningText::chooseCustomer, GstrMsgCaption);
        return;
    }
    // The dine-in screen asks its signing question here and settles without a further question.
    // The fast-food screen skips this question and lets settle(true) ask.
    const bool dineIn = m_questions == Questions::OkCancel;
    if (dineIn && !confirm(SigningText::confirm))
        return;
    m_signing = TabSheet4->edqdkh->text().trimmed();
    // Cleared once settle returns, whatever happened, so a later settlement is not signed to this
    // customer.
    const auto done = qScopeGuard([this] { m_signing.clear(); });
    pcjz->setCurrentIndex(0);
    settle(!dineIn);
}

void CheckoutForm::cancelCheckout()
{
    if (!confirm(cancelCheckoutQuestion))
        return;
    // Set only while reject() runs; done(), reached from reject, reads it to take the adjustments
    // back.
    m_cancelling = true;
    const auto done = qScopeGuard([this] { m_cancelling = false; });
    reject();
}

void CheckoutForm::takeBackAdjustments()
{
    CancelResult result;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        // A card still charged for the bill as it stands keeps the bill so: nothing to ask.
        if (!MemberBookings::unsettled(db, checkoutBill().oddNumbers).isEmpty())
            return false;
        WholeBillAdjustments rules = adjustments();
        // keepWholeBillDiscounts defaults to false, which takes the whole-bill discounts back too.
        result = rules.cancel(db, keepWholeBillDiscounts());
        return true;
    });
    if (!ran)
        return;
    // When cards were charged, the member page and the screen hook are left as they are.
    if (result.cardsCharged)
        return;
    TabSheet2->setBill(checkoutBill());
    adjustmentsTakenBack(result);
}

void CheckoutForm::giveReduction()
{
    giveAdjustment(false);
}

void CheckoutForm::giveDiscount()
{
    giveAdjustment(true);
}

void CheckoutForm::showAdjustmentRefusal(const QString &text, bool /*discount*/)
{
    ShowMessageBox(text, GstrMsgCaption);
}

void CheckoutForm::giveAdjustment(bool discount)
{
    // The discount reads the rate box and the reduction reads the amount box; the same box gets
    // focus or is cleared below.
    QLineEdit *box = discount ? TabSheet3->rate : TabSheet3->amount;
    const QString typed = box->text();
    WholeBillAdjustments rules = adjustments();
    WholeBillResult result;
    const bool ran = RunRule([&] {
        Database db = Database::main();
        const WholeBillCheck check
            = discount ? rules.checkDiscount(db, typed) : rules.checkReduction(db, typed);
        result.refusal = check.refusal;
        if (check.ok()) {
            if (!confirm(discount ? WholeBillText::confirmDiscount
                                  : WholeBillText::confirmReduction))
                return false;
            // Checked again inside the change: another till may have given one meanwhile.
            result = discount ? rules.discount(db, typed) : rules.reduce(db, typed);
        }
        return true;
    });
    if (!ran)
        return;
    // On a refusal, focus goes back to the box only if the discount page is still showing.
    if (!result.given()) {
        showAdjustmentRefusal(result.refusal, discount);
        if (pcjz->currentIndex() == 2)
            box->setFocus();
        return;
    }
    // On success the order is: the screen's hook, clear the box, back to page 0, read the totals
    // again, then focus the amount.
    wholeBillAdjusted(result, discount);
    box->clear();
    pcjz->setCurrentIndex(0);
    refreshPayments();
    m_amount->setFocus();
}

void CheckoutForm::leaveThroughPaymentPage()
{
    // Every page's "暂不结账" ends in m_leave's click, so cancelCheckout's question and flag apply the
    // same way everywhere.
    pcjz->setCurrentIndex(0);
    m_leave->click();
}

bool CheckoutForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the amount box are handled here; everything else goes to QDialog.
    if (watched != m_amount || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The screen's own keys come first and can take any key, including Enter.
    if (amountKey(*key))
        return true;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        addPayment();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Up steps back and Down steps on through the popup methods; a step out of range is
        // ignored but the key is still consumed. Example: index 0 with Up gives -1, so nothing
        // changes.
        const int next = Combfkfs->currentIndex() + (key->key() == Qt::Key_Up ? -1 : 1);
        if (next >= 0 && next < Combfkfs->count()) {
            Combfkfs->setCurrentIndex(next);
            selectPaymentMethod(4, Combfkfs->currentText());
        }
        return true;
    }
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false; // Backspace, Delete and the arrows edit as usual
    const QChar c = text.at(0);
    if (isSettleKey(c)) {
        settleClicked();
        return true;
    }
    // Only an amount may be typed.
    return !(c.isDigit() || c == QLatin1Char('.'));
}

void CheckoutForm::dropProvisionalPayments()
{
    RunRule([&] { entry().dropProvisional(Database::main()); });
}

void CheckoutForm::done(int result)
{
    // Only the first pass runs the closing steps; later calls, including re-entrant ones, go
    // straight to QDialog::done.
    if (!m_closing) {
        // For any result but Accepted, card payments already taken are offered first, with
        // settle(false) as the way to settle them. A false return keeps the dialog open.
        if (result != QDialog::Accepted
            && !OfferChargedCards(
                HTTPRIO1, checkoutBill().oddNumbers, [this] { settle(false); },
                m_questions == Questions::YesNo))
            return;
        // The settle(false) call above may have settled and closed the dialog through a nested
        // done(); that pass set m_closing and already ran the closing steps.
        if (m_closing)
            return; // settled and closed meanwhile
        m_closing = true;
        // Adjustments are taken back only when "暂不结账" drove the close.
        if (m_cancelling)
            takeBackAdjustments();
        FormCloseQuery();
        FormClose();
    }
    QDialog::done(result);
}
