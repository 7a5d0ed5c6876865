/*
 * Runs the fast-food checkout dialog. Payments go in through a PaymentEntry built from
 * checkoutBill, and after each change bfkzlClick reads back the summary and the payment rows and
 * repaints the amounts, the grid and the change. Settlement hands the typed amount and the chosen
 * method to CheckoutSettlement together with the invoice and print choices. On success,
 * finishCheckout moves the global bill number and water number forward and resets the take-away
 * screen. Any other way out passes through done: there, OfferChargedCards can still settle or keep
 * the dialog open, and then FormCloseQuery drops the provisional payments and FormClose clears
 * GboolCheckoutOpen. The event filter keeps the amount box to digits and a point, and turns other
 * keys into commands.
 */
#include "kcjzfrm.h"

#include "checkoutmoney.h"
#include "memberpage.h"
#include "paymentmethods.h"
#include "takeawayscreen.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/namedwidget.h>
#include <frontdesk/foundation/untMouseKeyEvent.h>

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

// Global instance; the destructor clears it only when it still points to this dialog.
Tkcjzfom *kcjzfom = nullptr;

namespace {

// Shown on the fourth method button whenever one of the first three methods is chosen.
const QString moreMethodsCaption = QStringLiteral("更多结账方式");
const QString cancelCheckoutQuestion = QStringLiteral("确定取消结账吗?");
const QString notNow = QStringLiteral("暂不结账");
const QString noMethod = QStringLiteral("其它");

QLineEdit *readOnlyEdit(const char *name)
{
    auto *edit = named(new QLineEdit, name);
    edit->setReadOnly(true);
    return edit;
}

// No button becomes the dialog's default, so Enter is left to the amount box's event filter and
// does not press whichever button last had focus.
QPushButton *button(const QString &caption, const char *name)
{
    auto *b = named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

// The screen is built by another part of the program; a field it lacks is skipped.
void put(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

// These three characters settle the bill, both from the amount box and from the payment grid.
bool isSettleKey(QChar c)
{
    return c == QLatin1Char('g') || c == QLatin1Char('G') || c == QLatin1Char('\\');
}

} // namespace

Tkcjzfom::Tkcjzfom(QWidget *parent)
    : QDialog(parent)
    , strPaymentMoreiniCation(moreMethodsCaption)
{
    setObjectName(QStringLiteral("kcjzfom"));
    setWindowTitle(QStringLiteral("总结账"));

    txtjzdh = named(new QLabel, "txtjzdh");
    txtrls = named(new QLabel, "txtrls");
    txtjzdqzz = named(new QLabel, "txtjzdqzz");
    auto *billRow = new QHBoxLayout;
    billRow->addWidget(new QLabel(QStringLiteral("单号")));
    billRow->addWidget(txtjzdh);
    billRow->addWidget(txtrls);
    billRow->addWidget(txtjzdqzz);
    billRow->addStretch();

    edys = readOnlyEdit("edys");
    edss = readOnlyEdit("edss");
    edyfje = readOnlyEdit("edyfje");
    edzl = readOnlyEdit("edzl");
    // The event filter is installed on the amount box before any keys can reach it; it limits
    // typing and maps the command keys.
    edje = named(new QLineEdit(QStringLiteral("0")), "edje");
    edje->installEventFilter(this);
    txtzl = named(new QLabel(PaymentText::changeCaption), "txtzl");
    auto *amounts = new QGridLayout;
    amounts->addWidget(new QLabel(QStringLiteral("应收金额")), 0, 0);
    amounts->addWidget(edys, 0, 1);
    amounts->addWidget(new QLabel(QStringLiteral("实收金额")), 1, 0);
    amounts->addWidget(edss, 1, 1);
    amounts->addWidget(new QLabel(QStringLiteral("付款金额")), 2, 0);
    amounts->addWidget(edje, 2, 1);
    amounts->addWidget(new QLabel(QStringLiteral("已付")), 3, 0);
    amounts->addWidget(edyfje, 3, 1);
    amounts->addWidget(txtzl, 4, 0);
    amounts->addWidget(edzl, 4, 1);

    // Three columns: method, amount and the checkout flag; row i is always m_rows[i] after a
    // refresh.
    m_paymentRows = new QStandardItemModel(0, 3, this);
    m_paymentRows->setHorizontalHeaderLabels(
        {QStringLiteral("付款方式"), QStringLiteral("付款金额"), QStringLiteral("结算")});
    DBGridEh1 = named(new QTableView, "DBGridEh1");
    DBGridEh1->setModel(m_paymentRows);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->installEventFilter(this);

    btnPaymentMethod1 = button(QString(), "btnPaymentMethod1");
    btnPaymentMethod2 = button(QString(), "btnPaymentMethod2");
    btnPaymentMethod3 = button(QString(), "btnPaymentMethod3");
    btnPaymentMethodMore = button(moreMethodsCaption, "btnPaymentMethodMore");
    btnPaymentMethodMore->hide(); // until a fourth method shows up
    pmpay = named(new QMenu(this), "pmpay");
    Combfkfs = named(new QComboBox, "Combfkfs");
    Combfkfs->setPlaceholderText(noMethod);
    Combfkfs->hide();
    auto *methodRow = new QHBoxLayout;
    const QList<QPushButton *> methodButtons {btnPaymentMethod1, btnPaymentMethod2,
                                              btnPaymentMethod3, btnPaymentMethodMore};
    // Only the first three buttons select a method (index i + 1); the fourth just opens the popup.
    for (int i = 0; i < methodButtons.size(); ++i) {
        methodButtons[i]->setCheckable(true);
        methodRow->addWidget(methodButtons[i]);
        if (i < 3)
            connect(methodButtons[i], &QPushButton::clicked, this,
                    [this, i] { selectPaymentMethod(i + 1); });
    }
    connect(btnPaymentMethodMore, &QPushButton::clicked, this, [this] {
        // Clicking a checkable button toggles it, so its checked state is set back to whether a
        // popup method (index 4) is the one in use.
        btnPaymentMethodMore->setChecked(FintPaymentMethod == 4);
        pmpay->popup(btnPaymentMethodMore->mapToGlobal(QPoint(0, btnPaymentMethodMore->height())));
    });
    methodRow->addWidget(Combfkfs);

    panlsz = named(new QWidget, "panlsz");
    auto *keys = new QGridLayout(panlsz);
    // Fourteen keys at i / 3 and i % 3 give the rows 7 8 9, 4 5 6, 1 2 3, 0 · Del and ≮ ←┘; the
    // point is sent with the keypad modifier.
    const QList<QPair<QString, int>> keyCodes {
        {QStringLiteral("7"), Qt::Key_7},
        {QStringLiteral("8"), Qt::Key_8},
        {QStringLiteral("9"), Qt::Key_9},
        {QStringLiteral("4"), Qt::Key_4},
        {QStringLiteral("5"), Qt::Key_5},
        {QStringLiteral("6"), Qt::Key_6},
        {QStringLiteral("1"), Qt::Key_1},
        {QStringLiteral("2"), Qt::Key_2},
        {QStringLiteral("3"), Qt::Key_3},
        {QStringLiteral("0"), Qt::Key_0},
        {QStringLiteral("·"), Qt::Key_Period | Qt::KeypadModifier},
        {QStringLiteral("Del"), Qt::Key_Delete},
        {QStringLiteral("≮"), Qt::Key_Backspace},
        {QStringLiteral("←┘"), Qt::Key_Enter},
    };
    for (int i = 0; i < keyCodes.size(); ++i) {
        auto *key = new QPushButton(keyCodes[i].first);
        key->setObjectName(QStringLiteral("btnKey%1").arg(i));
        // Keys never take focus, so the amount box keeps the cursor while they are pressed.
        key->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(key, i / 3, i % 3);
        const int code = keyCodes[i].second;
        connect(key, &QPushButton::clicked, this,
                [this, code] { SendKeyToWindow(code, edje, true); });
    }

    pnlOldSave = named(new QWidget, "pnlOldSave");
    checkfp = named(new QCheckBox(QStringLiteral("发票已开")), "checkfp");
    r3 = named(new QRadioButton(QStringLiteral("打印付款单")), "r3");
    r1 = named(new QRadioButton(QStringLiteral("不打印付款单")), "r1");
    r2 = named(new QRadioButton(QStringLiteral("付款单预览")), "r2");
    r2->hide();
    // Makes the three radio buttons exclusive; r2 stays hidden, so only printing or not printing
    // the slip can be chosen.
    m_printChoice = new QButtonGroup(this);
    for (QRadioButton *r : {r3, r1, r2})
        m_printChoice->addButton(r);
    auto *oldSave = new QHBoxLayout(pnlOldSave);
    oldSave->addWidget(checkfp);
    oldSave->addWidget(r3);
    oldSave->addWidget(r1);
    oldSave->addWidget(r2);
    const auto selectAmount = [this] {
        edje->setFocus();
        edje->selectAll();
    };
    connect(checkfp, &QCheckBox::clicked, this, selectAmount);
    for (QRadioButton *r : {r3, r1, r2})
        connect(r, &QRadioButton::clicked, this, selectAmount);
    // Each quick key puts its amount in the box and adds it at once with the selected method; for
    // example, b50 sets "50" and calls btjfkClick.
    const auto quickAmount = [this, oldSave](int amount) {
        QPushButton *quick = button(QStringLiteral("￥%1").arg(amount),
                                    QStringLiteral("b%1").arg(amount).toLatin1().constData());
        oldSave->addWidget(quick);
        connect(quick, &QPushButton::clicked, this, [this, amount] {
            edje->setText(QString::number(amount));
            btjfkClick();
        });
        return quick;
    };
    b100 = quickAmount(100);
    b50 = quickAmount(50);
    b20 = quickAmount(20);
    b10 = quickAmount(10);

    pal = named(new QLabel(QStringLiteral("正在计算 请稍候...")), "pal");
    pal->setAlignment(Qt::AlignCenter);
    pal->hide();

    bjsfk = button(QStringLiteral("删除当前付款方式"), "bjsfk");
    btjfk = button(QStringLiteral("增加"), "btjfk");
    // These stay hidden but are still used from code: btjfk through Enter and the quick keys,
    // bfkzl after every change, and bskcl through bskclClick.
    btjfk->hide();
    bfkzl = button(QStringLiteral("刷新"), "bfkzl");
    bfkzl->hide();
    bskcl = button(QStringLiteral("刷储值卡后处理"), "bskcl");
    bskcl->hide();
    bjz = button(QStringLiteral("结账确认"), "bjz");
    bqx = button(notNow, "bqx");
    connect(bjsfk, &QPushButton::clicked, this, &Tkcjzfom::bjsfkClick);
    connect(btjfk, &QPushButton::clicked, this, &Tkcjzfom::btjfkClick);
    connect(bfkzl, &QPushButton::clicked, this, &Tkcjzfom::bfkzlClick);
    connect(bskcl, &QPushButton::clicked, this, &Tkcjzfom::bskclClick);
    connect(bjz, &QPushButton::clicked, this, &Tkcjzfom::bjzClick);
    connect(bqx, &QPushButton::clicked, this, &Tkcjzfom::bqxClick);
    connect(edje, &QLineEdit::textChanged, this, &Tkcjzfom::showSummary);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bjsfk);
    for (QPushButton *hidden : {btjfk, bfkzl, bskcl})
        buttons->addWidget(hidden);
    buttons->addStretch();
    buttons->addWidget(bjz);
    buttons->addWidget(bqx);

    auto *left = new QVBoxLayout;
    left->addLayout(amounts);
    left->addLayout(methodRow);
    left->addWidget(DBGridEh1);
    left->addWidget(pnlOldSave);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addWidget(panlsz, 1);
    auto *payPage = named(new QWidget, "TabSheet1");
    auto *payLayout = new QVBoxLayout(payPage);
    payLayout->addLayout(body);
    payLayout->addWidget(pal);
    payLayout->addLayout(buttons);

    // The other pages' "暂不结账" leave through the payment page's button.
    const auto leavePage = [this](QWidget *page, QPushButton *leave) {
        auto *layout = new QVBoxLayout(page);
        layout->addStretch();
        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(leave);
        layout->addLayout(row);
        connect(leave, &QPushButton::clicked, this, [this] {
            pcjz->setCurrentIndex(0);
            bqx->click();
        });
        return row;
    };
    // Built with an empty bill; FormShow gives it the real one with setBill. The paid amount it
    // reads is m_summary.paid as of the last refresh.
    TabSheet2 = named(new MemberPage(CheckoutBill()), "TabSheet2");
    TabSheet2->setPaidSource([this] { return m_summary.paid; });
    connect(TabSheet2, &MemberPage::pageRequested, this,
            [this](int page) { pcjz->setCurrentIndex(page); });
    connect(TabSheet2, &MemberPage::leaveRequested, this, [this] {
        pcjz->setCurrentIndex(0);
        bqx->click();
    });
    // After a member payment, the take-away screen's totals are updated from that payment's
    // totals, and the payment page is shown and reloaded.
    connect(TabSheet2, &MemberPage::paymentAdded, this, [this] {
        const MemberPaymentResult &paid = TabSheet2->lastPayment();
        if (FfrmTakeAway) {
            put(FfrmTakeAway->txtys, MoneyText(paid.totals.due));
            put(FfrmTakeAway->txtss, MoneyText(paid.totals.toCollect));
            put(FfrmTakeAway->txtzkyh, MoneyText(paid.totals.reductions));
            FfrmTakeAway->refreshQryXsmxOnetimesTakeAway();
        }
        pcjz->setCurrentIndex(0);
        bfkzlClick();
    });
    auto *discountPage = named(new QWidget, "TabSheet3");
    bjz3 = button(QStringLiteral("结账确认"), "bjz3");
    // leavePage returns the button row, so the confirm button goes in at position 1, after the
    // stretch and to the left of "暂不结账".
    leavePage(discountPage, button(notNow, "bqx3"))->insertWidget(1, bjz3);
    // The discount page's confirm button only switches back to the payment page; settling still
    // needs bjz there.
    connect(bjz3, &QPushButton::clicked, this, [this] { pcjz->setCurrentIndex(0); });
    auto *creditPage = named(new QWidget, "TabSheet4");
    leavePage(creditPage, button(notNow, "bqx4"));

    pcjz = named(new QTabWidget, "pcjz");
    pcjz->addTab(payPage, QStringLiteral("付款方式[F1]"));
    pcjz->addTab(TabSheet2, QStringLiteral("会员消费[F2]"));
    pcjz->addTab(discountPage, QStringLiteral("折扣优惠[F3]"));
    pcjz->addTab(creditPage, QStringLiteral("签单挂账"));
    // Every page change is passed to the member page; returning to the payment page selects the
    // amount for typing again.
    connect(pcjz, &QTabWidget::currentChanged, this, [this](int page) {
        TabSheet2->pageChanged(page);
        if (page == 0) {
            edje->setFocus();
            edje->selectAll();
        }
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(billRow);
    layout->addWidget(pcjz);
}

Tkcjzfom::~Tkcjzfom()
{
    if (kcjzfom == this)
        kcjzfom = nullptr;
}

// The desk number is the first four characters of the label; a label of "A012 大厅", for instance,
// gives "A012".
CheckoutBill Tkcjzfom::checkoutBill() const
{
    CheckoutBill b;
    b.kind = CheckoutKind::FastFood;
    b.oddNumbers = txtjzdh->text().trimmed();
    b.deskNo = txtjzdqzz->text().left(4);
    return b;
}

// Built fresh on each call, so it always uses the current labels and cashier globals.
PaymentEntry Tkcjzfom::entry() const
{
    return PaymentEntry(checkoutBill(), PaymentCashier::fromGlobals(CheckoutKind::FastFood));
}

void Tkcjzfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window brought back from the task bar is no new checkout.
    if (!event->spontaneous())
        FormShow();
}

// Resets the per-sale state on each showing. The slip radio follows GintJzddy (0 means print), and
// the serial, keypad and old option panel appear only in debug mode.
void Tkcjzfom::FormShow()
{
    m_closing = false;
    GboolCheckoutOpen = true;
    r3->setChecked(GintJzddy == 0);
    r1->setChecked(GintJzddy != 0);
    FdouYHje = 0.0;
    const bool debug = IsDebugMode();
    txtrls->setVisible(debug);
    panlsz->setVisible(debug);
    pnlOldSave->setVisible(debug);

    QStringList methods;
    // On a storage error the message is shown, and the list stays empty, which leaves all three
    // buttons blank.
    try {
        methods = ReceptionPaymentMethods(Database::main());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    const QList<QPushButton *> methodButtons {btnPaymentMethod1, btnPaymentMethod2,
                                              btnPaymentMethod3};
    for (int i = 0; i < methodButtons.size(); ++i)
        methodButtons[i]->setText(methods.value(i));
    // The popup is built only on the first showing, from that showing's methods; m_moreMethods
    // keeps them for the hidden combo.
    if (FboolOneTimeCreate) {
        buildPopup(methods);
        FboolOneTimeCreate = false;
    }
    // The hidden combo follows the popup, so Up and Down choose among the same methods on
    // every sale, not only on the first.
    Combfkfs->clear();
    Combfkfs->addItems(m_moreMethods);
    Combfkfs->setCurrentIndex(-1);

    checkfp->setChecked(false);
    TabSheet2->setBill(checkoutBill());
    pcjz->setCurrentIndex(0);
    edyfje->setText(QStringLiteral("0"));
    edzl->clear();
    edje->setText(QStringLiteral("0"));
    pal->hide();

    // Loads the amounts first; the first method is then selected, which also puts focus in the
    // amount box.
    bfkzlClick();
    edje->setFocus();
    edje->selectAll();
    // A blank second or third button cannot be chosen; the combo is off when there is no popup
    // method.
    btnPaymentMethod2->setEnabled(!btnPaymentMethod2->text().isEmpty());
    btnPaymentMethod3->setEnabled(!btnPaymentMethod3->text().isEmpty());
    Combfkfs->setEnabled(Combfkfs->count() > 0);
    selectPaymentMethod(1);
    if (FboolIsTakeAway)
        setWindowTitle(QStringLiteral("快餐结账"));
}

// Methods from index 3 onward go into the popup. With six methods, for example, items
// miPaymentMethod4mi to miPaymentMethod6mi are added and the more button appears; with three or
// fewer, nothing is added and the button stays hidden.
void Tkcjzfom::buildPopup(const QStringList &methods)
{
    for (int i = 3; i < methods.size(); ++i) {
        const QString method = methods[i];
        QAction *item = pmpay->addAction(method);
        item->setObjectName(QStringLiteral("miPaymentMethod%1mi").arg(i + 1));
        // The item itself names the method: no guessing from where the cursor was.
        connect(item, &QAction::triggered, this,
                [this, method] { selectPaymentMethod(4, method); });
        m_moreMethods << method;
        btnPaymentMethodMore->setVisible(true);
    }
}

// Reads the summary and rows in one pass; on a storage error it shows the message and returns
// before any widget changes, so the screen keeps its old values.
void Tkcjzfom::bfkzlClick()
{
    try {
        Database db = Database::main();
        const PaymentEntry e = entry();
        m_summary = e.summary(db);
        m_rows = e.rows(db);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    m_paymentRows->removeRows(0, m_paymentRows->rowCount());
    for (const PaymentRow &r : m_rows)
        m_paymentRows->appendRow({new QStandardItem(r.method),
                                  new QStandardItem(MoneyText(r.amount)),
                                  new QStandardItem(QString::number(r.checkout))});
    // The newest payment is selected, so the delete button targets it unless another row is
    // picked.
    if (!m_rows.isEmpty())
        DBGridEh1->selectRow(m_rows.size() - 1);
    edys->setText(MoneyText(m_summary.due));
    edss->setText(MoneyText(m_summary.toCollect));
    edyfje->setText(MoneyText(m_summary.paid));
    showSummary();
    if (FfrmTakeAway)
        put(FfrmTakeAway->txtss, edss->text());
}

// Counts the typed amount so the change updates while typing. With 30 paid, 20 typed and 45 to
// collect, the difference is RoundCents(30 + 20 - 45) = 5, and PaymentSummary supplies the caption
// and the value shown.
void Tkcjzfom::showSummary()
{
    // The amount still in the box counts, so the change shows while it is typed.
    PaymentSummary s = m_summary;
    s.difference = RoundCents(s.paid + entry().typedAmount(edje->text()) - s.toCollect);
    txtzl->setText(s.differenceCaption());
    edzl->setText(MoneyText(s.differenceShown()));
}

// Index 1 to 3 stands for the fixed buttons and 4 for a popup or combo method. Choosing a fixed
// button resets the combo to -1, so the next Down starts at its first entry.
void Tkcjzfom::selectPaymentMethod(int index, const QString &moreMethod)
{
    FintPaymentMethod = index;
    if (index == 4) {
        m_moreMethod = moreMethod;
        btnPaymentMethodMore->setText(moreMethod);
    } else {
        btnPaymentMethodMore->setText(strPaymentMoreiniCation);
        Combfkfs->setCurrentIndex(-1);
    }
    const QList<QPushButton *> buttons {btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3,
                                        btnPaymentMethodMore};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setChecked(i + 1 == index);
        buttons[i]->setStyleSheet(i + 1 == index ? QStringLiteral("color: red")
                                                 : QStringLiteral("color: black"));
    }
    edje->setFocus();
    edje->selectAll();
}

// Empty when no method index is set, and the empty name goes to addPayment and settle as it is.
QString Tkcjzfom::selectedMethod() const
{
    switch (FintPaymentMethod) {
    case 1:
        return btnPaymentMethod1->text().trimmed();
    case 2:
        return btnPaymentMethod2->text().trimmed();
    case 3:
        return btnPaymentMethod3->text().trimmed();
    case 4:
        return m_moreMethod.trimmed();
    default:
        return {};
    }
}

// An empty refusal means the payment went in; a storage error is shown the same way as a refusal.
void Tkcjzfom::btjfkClick()
{
    QString refusal;
    try {
        refusal = entry().addPayment(Database::main(), selectedMethod(), edje->text());
    } catch (const StorageError &e) {
        refusal = e.message();
    }
    if (!refusal.isEmpty()) {
        // The typed amount stays for the cashier to mend.
        ShowMessageBox(refusal, GstrMsgCaption);
        edje->setFocus();
        return;
    }
    bfkzlClick();
    // Cleared only after a successful add, and after the refresh, so the next entry starts from an
    // empty box.
    edje->clear();
}

// The row is copied before any call, because bfkzlClick later replaces m_rows. deleteRefusal is
// asked first, so no confirmation appears for a row that cannot be removed.
void Tkcjzfom::bjsfkClick()
{
    const int row = DBGridEh1->currentIndex().row();
    if (row < 0 || row >= m_rows.size())
        return;
    const PaymentRow payment = m_rows[row];
    try {
        Database db = Database::main();
        PaymentEntry e = entry();
        QString refusal = e.deleteRefusal(db, payment.zj);
        if (refusal.isEmpty()) {
            if (!AskYesNo(PaymentText::confirmDelete))
                return;
            refusal = e.deletePayment(db, payment.zj);
        }
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, GstrMsgCaption);
            return;
        }
        // A member payment's discount went back to the lines: the screen's totals follow.
        if (!payment.memberNo.trimmed().isEmpty() && payment.memberDiscount != 1.0
            && FfrmTakeAway) {
            const CheckoutTotals t = ReadCheckoutTotals(db, e.bill().oddNumbers);
            put(FfrmTakeAway->txtys, MoneyText(t.due));
            put(FfrmTakeAway->txtss, MoneyText(t.toCollect));
            put(FfrmTakeAway->txtzkyh, MoneyText(t.reductions));
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    bfkzlClick();
    edje->clear();
}

// Asks the entry to trim the member payments by GdouVipPayExcess and then reloads, even after a
// storage error.
void Tkcjzfom::bskclClick()
{
    try {
        entry().trimMemberPayments(Database::main(), GdouVipPayExcess);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    bfkzlClick();
}

void Tkcjzfom::bjzClick()
{
    // The keys reach here too: one settlement at a time.
    if (!bjz->isEnabled())
        return;
    bjz->setEnabled(false);
    // The guard switches the button back on however settle returns, even after a refusal.
    const auto enableAgain = qScopeGuard([this] { bjz->setEnabled(true); });
    settle();
}

// Called with ask false from done's charged-card offer, which then skips the confirmation. The
// typed amount is checked before the question, so an amount that is too large never reaches the
// confirmation.
void Tkcjzfom::settle(bool ask)
{
    SettlementSettings settings = SettlementSettings::fromGlobals(CheckoutKind::FastFood);
    settings.invoice = checkfp->isChecked();
    settings.printSlip = r3->isChecked();
    CheckoutSettlement settlement(checkoutBill(), settings);
    settlement.setMemberBookings(MemberBookingStepsFor(HTTPRIO1));
    const QString tooLarge = settlement.typedAmountRefusal(edje->text());
    if (!tooLarge.isEmpty()) {
        ShowMessageBox(tooLarge, GstrMsgCaption);
        edje->setFocus();
        edje->selectAll();
        return;
    }
    if (ask && !AskYesNo(SettlementText::confirm)) {
        pal->hide();
        return;
    }
    pal->show();
    // Repainted at once so that the "please wait" label shows before the settlement blocks the
    // event loop.
    pal->repaint();

    const QString typed = edje->text();
    double paidBefore = 0.0;
    SettlementResult result;
    try {
        // The paid sum before settling is kept so that a failure can tell whether the typed amount
        // already went in.
        paidBefore = RoundCents(entry().paidSum(Database::main()));
        FastFoodSale sale;
        sale.serial = txtrls->text().trimmed();
        sale.waterNo = GintFastBillWaterNo;
        result = settlement.settle(selectedMethod(), typed, sale);
    } catch (const StorageError &e) {
        result.refusal = e.message();
    }
    if (result.settled()) {
        finishCheckout(result);
        return;
    }
    pal->hide();
    ShowMessageBox(result.refusal, GstrMsgCaption);
    bfkzlClick();
    // The typed amount stays in the box only when it did not go in as a payment.
    if (m_summary.paid != paidBefore)
        edje->clear();
    else
        edje->setText(typed);
    edje->setFocus();
    edje->selectAll();
}

void Tkcjzfom::finishCheckout(const SettlementResult &result)
{
    txtrls->setText(result.serial);
    // The next bill's water number and number are stored before the dialog closes, so the
    // take-away screen and the next checkout use them.
    GintFastBillWaterNo = result.nextWaterNo;
    GstrFastBillOddNumbers = result.nextOddNumbers;
    TakeAwayScreen *screen = FfrmTakeAway;
    if (screen) {
        put(screen->txtkcdh, result.nextOddNumbers);
        screen->refreshQryXsmxOnetimesTakeAway();
        const QString zero = MoneyText(RoundTillMoney(0.0));
        put(screen->txtys, zero);
        put(screen->txtss, zero);
        // The discount given belonged to the sale just settled.
        put(screen->txtzkyh, QString());
        // When GintGzzOpenAccountBox is 1, the take-away screen's bkqx button is pressed as well.
        if (GintGzzOpenAccountBox == 1 && screen->bkqx)
            screen->bkqx->click();
    }
    pal->hide();
    // accept goes through done with Accepted, which skips the charged-card offer but still runs
    // FormCloseQuery and FormClose.
    accept();
    if (screen) {
        put(screen->labfk, result.labfk);
        if (screen->bxs)
            screen->bxs->setText(QStringLiteral("退菜"));
        put(screen->txtxs, QStringLiteral("销售"));
        put(screen->txtrls, result.nextSerial);
        put(screen->labzh, QString());
        put(screen->labzm, QString());
        if (screen->edzh)
            screen->edzh->clear();
    }
}

void Tkcjzfom::bqxClick()
{
    if (!AskYesNo(cancelCheckoutQuestion))
        return;
    reject();
}

// Only key presses on the amount box and the grid are handled here; the grid reacts only to the
// settle keys.
bool Tkcjzfom::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != edje && watched != DBGridEh1))
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    if (watched == DBGridEh1) {
        if (!text.isEmpty() && isSettleKey(text.at(0))) {
            bjzClick();
            return true;
        }
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btjfkClick();
        return true;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        // F1 to F3 pick pages 0 to 2 by their distance from F1, so F2 opens the member page.
        pcjz->setCurrentIndex(key->key() - Qt::Key_F1);
        return true;
    case Qt::Key_Escape:
        // Escape is swallowed, so the amount box cannot close the dialog; leaving goes through
        // "暂不结账".
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Steps through the popup methods in the hidden combo. From -1, Down picks entry 0; Up
        // from 0 would give -1 and is ignored.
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
    if (text.isEmpty() || !text.at(0).isPrint())
        return false; // Backspace, Delete and the arrows edit as usual
    const QChar c = text.at(0);
    if (isSettleKey(c)) {
        bjzClick();
        return true;
    }
    // Only an amount may be typed.
    return !(c.isDigit() || c == QLatin1Char('.'));
}

// Drops the provisional payment rows of this bill; a storage error is only reported, and closing
// goes on.
void Tkcjzfom::FormCloseQuery()
{
    try {
        entry().dropProvisional(Database::main());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

void Tkcjzfom::FormClose()
{
    GboolCheckoutOpen = false;
}

// m_closing makes the cleanup run once. For a rejection, OfferChargedCards can keep the dialog
// open by returning false, or it can settle through settle(false). Settling there ends in a nested
// done that does the cleanup itself, so the check afterwards returns without doing it a second
// time.
void Tkcjzfom::done(int result)
{
    if (!m_closing) {
        if (result != QDialog::Accepted
            && !OfferChargedCards(
                HTTPRIO1, checkoutBill().oddNumbers, [this] { settle(false); }, true))
            return;
        if (m_closing)
            return; // settled and closed meanwhile
        m_closing = true;
        FormCloseQuery();
        FormClose();
    }
    QDialog::done(result);
}
