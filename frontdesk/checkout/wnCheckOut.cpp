/*
 * Runs the dine-in checkout dialog, with four pages (payments, member consumption, discount and
 * reduction, credit) for the bill that FLstvDataCheckOut describes. Every payment action builds a
 * fresh PaymentEntry through entry(), changes the database, then calls btnbfkzlClick, which
 * reloads m_summary and m_rows and repaints the grid and amount boxes from them. Settling goes
 * through CheckoutSettlement; finishCheckout copies the new desk state to the desk data and main
 * list before accept. Every close passes through done(), which offers charged cards, then
 * FormCloseQuery drops provisional payments and FormClose puts a paid desk with open lines back to
 * occupied, unless the checkout succeeded.
 */
#include "wnCheckOut.h"

#include "checkoutmoney.h"
#include "memberpage.h"
#include "paymentmethods.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/namedwidget.h>
#include <frontdesk/foundation/showmodal.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/mainfrm.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/wnAccountDetails.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Caption of the fourth method button whenever no method from the menu is chosen.
const QString moreMethodsCaption = QStringLiteral("更多结账方式");
const QString cancelCheckoutQuestion = QStringLiteral("确定取消结账吗?");
// Shared caption of the three leave buttons; each of them ends in btnCancelAClick.
const QString notNow = QStringLiteral("暂不结账");

// The amount boxes only show values computed from the database; edtPay is the one box the cashier
// types in.
QLineEdit *readOnlyEdit(const char *name)
{
    auto *edit = named(new QLineEdit, name);
    edit->setReadOnly(true);
    return edit;
}

// In a QDialog an auto-default button can take Enter. Enter in edtPay must reach the event filter,
// which adds a payment, so no button here may become the default.
QPushButton *button(const QString &caption, const char *name)
{
    auto *b = named(new QPushButton(caption), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmCheckOut::TfrmCheckOut(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCheckOut"));
    setWindowTitle(QStringLiteral("正餐结账"));

    Label1 = named(new QLabel, "Label1");
    RzPanel1 = named(new QLabel, "RzPanel1");
    RzPanel3 = named(new QLabel, "RzPanel3");
    RzFieldStatus10 = named(new QLabel(QStringLiteral("单号")), "RzFieldStatus10");
    RzPanel5 = named(new QLabel, "RzPanel5");
    lblCurDateWater = named(new QLabel, "lblCurDateWater");
    auto *deskRow = new QHBoxLayout;
    for (QLabel *label : {RzPanel1, RzPanel3, RzFieldStatus10, RzPanel5, lblCurDateWater})
        deskRow->addWidget(label);

    edtMoney = readOnlyEdit("edtMoney");
    edtPaidIn = readOnlyEdit("edtPaidIn");
    edtyfje = readOnlyEdit("edtyfje");
    edtshowPay = readOnlyEdit("edtshowPay");
    edtPay = named(new QLineEdit(QStringLiteral("0")), "edtPay");
    // eventFilter turns keys typed here into payment, delete, settle and page commands.
    edtPay->installEventFilter(this);
    rzpnltxtzl = named(new QLabel(PaymentText::changeCaption), "rzpnltxtzl");
    auto *amounts = new QGridLayout;
    amounts->addWidget(new QLabel(QStringLiteral("应收金额")), 0, 0);
    amounts->addWidget(edtMoney, 0, 1);
    amounts->addWidget(new QLabel(QStringLiteral("实收金额")), 1, 0);
    amounts->addWidget(edtPaidIn, 1, 1);
    amounts->addWidget(new QLabel(QStringLiteral("付款金额")), 2, 0);
    amounts->addWidget(edtPay, 2, 1);
    amounts->addWidget(new QLabel(QStringLiteral("已付")), 3, 0);
    amounts->addWidget(edtyfje, 3, 1);
    amounts->addWidget(rzpnltxtzl, 4, 0);
    amounts->addWidget(edtshowPay, 4, 1);

    // The model's rows are filled only by btnbfkzlClick, in the order of m_rows. bjsfkClick relies
    // on that order by indexing m_rows with the grid row.
    m_paymentRows = new QStandardItemModel(0, 3, this);
    m_paymentRows->setHorizontalHeaderLabels(
        {QStringLiteral("付款方式"), QStringLiteral("付款金额"), QStringLiteral("结算")});
    dbgrdhMoneyM = named(new QTableView, "dbgrdhMoneyM");
    dbgrdhMoneyM->setModel(m_paymentRows);
    dbgrdhMoneyM->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrdhMoneyM->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrdhMoneyM->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgrdhMoneyM->verticalHeader()->hide();

    btnPaymentMethod1 = button(QString(), "btnPaymentMethod1");
    btnPaymentMethod2 = button(QString(), "btnPaymentMethod2");
    btnPaymentMethod3 = button(QString(), "btnPaymentMethod3");
    btnPaymentMethodMore = button(moreMethodsCaption, "btnPaymentMethodMore");
    pmPay = named(new QMenu(this), "pmPay");
    Combfkfs = named(new QComboBox, "Combfkfs");
    // Hidden, but it holds the menu methods in menu order, and Up/Down in edtPay step through it.
    Combfkfs->hide();
    auto *methodRow = new QHBoxLayout;
    const QList<QPushButton *> methodButtons {btnPaymentMethod1, btnPaymentMethod2,
                                              btnPaymentMethod3, btnPaymentMethodMore};
    // Buttons 1 to 3 select method indices 1 to 3. The fourth only opens the menu, and choosing
    // from the menu selects index 4.
    for (int i = 0; i < methodButtons.size(); ++i) {
        methodButtons[i]->setCheckable(true);
        methodRow->addWidget(methodButtons[i]);
        if (i < 3)
            connect(methodButtons[i], &QPushButton::clicked, this,
                    [this, i] { selectPaymentMethod(i + 1); });
    }
    connect(btnPaymentMethodMore, &QPushButton::clicked, this, [this] {
        // A checkable button toggles on click. This resets it so it stays checked only while a
        // menu method is the current one.
        btnPaymentMethodMore->setChecked(FintPaymentMethod == 4);
        pmPay->popup(btnPaymentMethodMore->mapToGlobal(QPoint(0, btnPaymentMethodMore->height())));
    });
    methodRow->addWidget(Combfkfs);

    panlsz = named(new QWidget, "panlsz");
    auto *keys = new QGridLayout(panlsz);
    // The keys sit at row i/3 and column i%3. For example "0" (i=9) goes to row 3, column 0, and
    // "C" (i=12) to row 4, column 0.
    const QStringList keyTexts {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "←", "C"};
    for (int i = 0; i < keyTexts.size(); ++i) {
        auto *key = new QPushButton(keyTexts[i]);
        key->setObjectName(QStringLiteral("btnKey%1").arg(i));
        // Without focus the keys leave the caret in edtPay, where keypadPress writes.
        key->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(key, i / 3, i % 3);
        const QString text = keyTexts[i];
        connect(key, &QPushButton::clicked, this, [this, text] { keypadPress(text); });
    }

    // The print choice follows sn.ini jzddy; its panel is never shown on this screen.
    pnlpayopera = named(new QWidget, "pnlpayopera");
    rbPrintingPaid = named(new QRadioButton(QStringLiteral("打印付款单")), "rbPrintingPaid");
    rbNoPrintingPaid = named(new QRadioButton(QStringLiteral("不打印付款单")), "rbNoPrintingPaid");
    CheckBox1 = named(new QCheckBox(QStringLiteral("发票已开")), "CheckBox1");
    auto *payOpera = new QHBoxLayout(pnlpayopera);
    payOpera->addWidget(rbPrintingPaid);
    payOpera->addWidget(rbNoPrintingPaid);
    payOpera->addWidget(CheckBox1);
    // Each quick amount puts its value in the box and adds it at once with the selected method.
    for (const int amount : {100, 50, 20, 10}) {
        auto *quick = button(QStringLiteral("￥%1").arg(amount),
                             QStringLiteral("b%1").arg(amount).toLatin1().constData());
        payOpera->addWidget(quick);
        connect(quick, &QPushButton::clicked, this, [this, amount] {
            edtPay->setText(QString::number(amount));
            btnIncMoneyClick();
        });
    }
    pnlpayopera->hide();

    bjsfk = button(QStringLiteral("删除当前付款方式"), "bjsfk");
    btnIncMoney = button(QStringLiteral("增加"), "btnIncMoney");
    // Payments are added by Enter in edtPay or by the quick amounts, which call btnIncMoneyClick
    // directly.
    btnIncMoney->hide();
    btnCheckout = button(QStringLiteral("结账确认"), "btnCheckout");
    btnCancelA = button(notNow, "btnCancelA");
    connect(bjsfk, &QPushButton::clicked, this, &TfrmCheckOut::bjsfkClick);
    connect(btnIncMoney, &QPushButton::clicked, this, &TfrmCheckOut::btnIncMoneyClick);
    connect(btnCheckout, &QPushButton::clicked, this, &TfrmCheckOut::btnCheckoutClick);
    connect(btnCancelA, &QPushButton::clicked, this, &TfrmCheckOut::btnCancelAClick);
    // Recomputes the change on every keystroke, before anything is saved.
    connect(edtPay, &QLineEdit::textChanged, this, &TfrmCheckOut::showSummary);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bjsfk);
    buttons->addStretch();
    buttons->addWidget(btnCheckout);
    buttons->addWidget(btnCancelA);

    auto *left = new QVBoxLayout;
    left->addLayout(amounts);
    left->addLayout(methodRow);
    left->addWidget(dbgrdhMoneyM);
    left->addWidget(pnlpayopera);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addWidget(panlsz, 1);
    auto *payPage = named(new QWidget, "TabSheet1");
    auto *payLayout = new QVBoxLayout(payPage);
    payLayout->addLayout(body);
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
            // Goes back to the payment page, then clicks btnCancelA, so the same confirmation and
            // reject path runs.
            pcjz->setCurrentIndex(0);
            btnCancelA->click();
        });
        return layout;
    };
    // Starts with an empty bill; FormShow hands it the real bill and desk once the form is shown.
    TabSheet2 = named(new MemberPage(CheckoutBill()), "TabSheet2");
    // Read on demand, so the member page always sees the paid amount of the latest btnbfkzlClick.
    TabSheet2->setPaidSource([this] { return m_summary.paid; });
    connect(TabSheet2, &MemberPage::pageRequested, this,
            [this](int page) { pcjz->setCurrentIndex(page); });
    connect(TabSheet2, &MemberPage::leaveRequested, this, [this] {
        pcjz->setCurrentIndex(0);
        btnCancelA->click();
    });
    // After a member payment the account details and this page's totals are reloaded from the
    // database.
    connect(TabSheet2, &MemberPage::paymentAdded, this, [this] {
        pcjz->setCurrentIndex(0);
        if (FfrmAccountDetailsForCheckOut)
            FfrmAccountDetailsForCheckOut->refreshQryXsmx();
        btnbfkzlClick();
    });
    auto *discountPage = named(new QWidget, "TabSheet3");
    btnBack = button(QStringLiteral("返回付款"), "btnBack");
    btnCancel = button(notNow, "btnCancel");
    // Inserted at index 0, the back button comes before the stretch, at the top of the discount
    // page.
    leavePage(discountPage, btnCancel)->insertWidget(0, btnBack);
    connect(btnBack, &QPushButton::clicked, this, [this] { pcjz->setCurrentIndex(0); });
    auto *creditPage = named(new QWidget, "TabSheet4");
    leavePage(creditPage, button(notNow, "btnCancel4"));

    pcjz = named(new QTabWidget, "pcjz");
    pcjz->addTab(payPage, QStringLiteral("付款方式[F1]"));
    pcjz->addTab(TabSheet2, QStringLiteral("会员消费[F2]"));
    pcjz->addTab(discountPage, QStringLiteral("折扣优惠[F3]"));
    pcjz->addTab(creditPage, QStringLiteral("签单挂账"));
    // The member page hears of every page switch; back on the payment page the box is focused and
    // selected for typing.
    connect(pcjz, &QTabWidget::currentChanged, this, [this](int page) {
        TabSheet2->pageChanged(page);
        if (page == 0) {
            edtPay->setFocus();
            edtPay->selectAll();
        }
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(deskRow);
    layout->addWidget(pcjz);
}

TfrmCheckOut::~TfrmCheckOut() = default;

// Without desk data this stays a dine-in bill whose number, desk, guest, member and start time are
// empty.
CheckoutBill TfrmCheckOut::checkoutBill() const
{
    CheckoutBill b;
    b.kind = CheckoutKind::DineIn;
    if (FLstvDataCheckOut) {
        b.oddNumbers = FLstvDataCheckOut->strOddNumbers;
        b.deskNo = FLstvDataCheckOut->strSerialNumber;
        b.guestInfo = FLstvDataCheckOut->strGuestInfo;
        b.memberNo = FLstvDataCheckOut->strMemberNo;
        b.startTime = FLstvDataCheckOut->strStartTime;
    }
    return b;
}

// Built anew on each call, so it always reflects the current desk data and the cashier globals.
PaymentEntry TfrmCheckOut::entry() const
{
    return PaymentEntry(checkoutBill(), PaymentCashier::fromGlobals(CheckoutKind::DineIn));
}

// m_shown makes FormShow run on the first show only; showing the form again resets nothing.
void TfrmCheckOut::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Sets the checkout globals and loads the bill. A storage error while opening the bill is shown,
// and the form still goes on with the payment setup.
void TfrmCheckOut::FormShow()
{
    FboolCheckOutOk = false;
    GintKeyTargetHandle = nullptr;
    GboolCheckoutOpen = true;
    GstrDishPickerCaller = QStringLiteral("dc");
    Label1->setVisible(IsDebugMode());
    FboolIsCheckout = false;
    GboolTerminalCommand = false;
    Companions::startPrinterMonitor();
    if (FLstvDataCheckOut) {
        const TLstvData &d = *FLstvDataCheckOut;
        const QString deskCaption = d.strSerialNumber + QLatin1Char('|') + d.strDeskName;
        Label1->setText(deskCaption);
        RzPanel1->setText(deskCaption);
        RzPanel3->setText(QString::number(d.intGuestNumber));
        RzPanel5->setText(d.strOddNumbers);
        try {
            const BillOrdering::Opening opening = BillOrdering::openBill(Database::main(), d);
            FintOrderTimes = opening.orderTimes;
            FstrOrderTime = opening.orderTime;
            FstrBz9 = opening.serial;
            lblCurDateWater->setText(FstrBz9);
        } catch (const StorageError &e) {
            ShowInfo(e.message());
        }
    }
    if (FfrmAccountDetailsForCheckOut)
        FfrmAccountDetailsForCheckOut->RefreshMoneyAndPaidIn();
    // The member page gets the bill only after openBill has run.
    TabSheet2->setBill(checkoutBill());
    TabSheet2->setDesk(FLstvDataCheckOut);
    btninFrmiCheckClick();
    btnPaymentMethodMore->setText(moreMethodsCaption);
    // Starts on the first method and puts the caret in edtPay.
    selectPaymentMethod(1);
}

// Clears the method lists, then reloads them. If the reload fails, m_methods stays empty and all
// three method buttons end up disabled.
void TfrmCheckOut::btninFrmiCheckClick()
{
    pcjz->setCurrentIndex(0);
    edtyfje->setText(QStringLiteral("0"));
    edtshowPay->clear();
    m_methods.clear();
    pmPay->clear();
    Combfkfs->clear();
    try {
        m_methods = ReceptionPaymentMethods(Database::main());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    const QList<QPushButton *> buttons {btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3};
    for (int i = 0; i < buttons.size(); ++i) {
        // value(i) is an empty string past the end of the list, and such a button is disabled on
        // the next line.
        buttons[i]->setText(m_methods.value(i));
        buttons[i]->setEnabled(i < m_methods.size());
    }
    // Methods from the fourth on go to both the menu and the hidden combo, in the same order.
    // Their actions are named miPaymentMethod4mi, miPaymentMethod5mi and so on.
    for (int i = 3; i < m_methods.size(); ++i) {
        const QString method = m_methods[i];
        QAction *item = pmPay->addAction(method);
        item->setObjectName(QStringLiteral("miPaymentMethod%1mi").arg(i + 1));
        // The item itself names the method: no guessing from where the cursor was.
        connect(item, &QAction::triggered, this,
                [this, method] { selectPaymentMethod(4, method); });
        Combfkfs->addItem(method);
    }
    // No current item, so the first Down in edtPay selects the first menu method.
    Combfkfs->setCurrentIndex(-1); // "其它"
    btnPaymentMethodMore->setVisible(m_methods.size() > 3);
    Combfkfs->setEnabled(Combfkfs->count() > 0);
    // A GintJzddy of 0 means the slip is printed; settleBill reads this choice.
    rbPrintingPaid->setChecked(GintJzddy == 0);
    rbNoPrintingPaid->setChecked(GintJzddy != 0);
    edtPay->setText(QStringLiteral("0"));
    btnbfkzlClick();
}

// Reloads the summary and payment rows. On a storage error the message is shown and the grid and
// boxes keep their old values.
void TfrmCheckOut::btnbfkzlClick()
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
    // The last row is selected, so delete and '-' act on the newest payment unless the cashier
    // picks another.
    if (!m_rows.isEmpty())
        dbgrdhMoneyM->selectRow(m_rows.size() - 1);
    edtMoney->setText(MoneyText(m_summary.due));
    edtPaidIn->setText(MoneyText(m_summary.toCollect));
    edtyfje->setText(MoneyText(m_summary.paid));
    if (FfrmAccountDetailsForCheckOut) {
        FfrmAccountDetailsForCheckOut->lblMoney->setText(edtMoney->text());
        FfrmAccountDetailsForCheckOut->lblPaidIn->setText(edtPaidIn->text());
        FfrmAccountDetailsForCheckOut->lblDishesNum->setText(
            QString::number(m_summary.dishCount, 'f', 0));
    }
    // Clears the rounding left by an earlier settle; finishCheckout sets these globals from the
    // settlement result.
    GdouRoundingDiff = 0.0;
    GintRoundingLineZj = 0;
    edtPay->clear();
    showSummary();
    edtPay->selectAll();
    if (pcjz->currentIndex() == 0)
        edtPay->setFocus();
}

void TfrmCheckOut::showSummary()
{
    // The amount still in the box counts, so the change shows while it is typed.
    PaymentSummary s = m_summary;
    // The difference is paid plus typed minus the amount to collect, rounded to the cent. For
    // example, to collect 88.50 with 50 paid and 50 typed gives 11.50; the summary chooses the
    // caption and the shown amount from its sign.
    s.difference = RoundCents(s.paid + entry().typedAmount(edtPay->text()) - s.toCollect);
    rzpnltxtzl->setText(s.differenceCaption());
    edtshowPay->setText(MoneyText(s.differenceShown()));
}

// Index 1 to 3 is a fixed button; index 4 is a menu method named by moreMethod. Picking a fixed
// method drops the menu choice and the combo's selection.
void TfrmCheckOut::selectPaymentMethod(int index, const QString &moreMethod)
{
    FintPaymentMethod = index;
    if (index == 4) {
        m_moreMethod = moreMethod;
        btnPaymentMethodMore->setText(moreMethod);
    } else {
        btnPaymentMethodMore->setText(moreMethodsCaption);
        Combfkfs->setCurrentIndex(-1);
    }
    const QList<QPushButton *> buttons {btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3,
                                        btnPaymentMethodMore};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setChecked(i + 1 == index);
        buttons[i]->setStyleSheet(i + 1 == index ? QStringLiteral("color: red")
                                                 : QStringLiteral("color: black"));
    }
    edtPay->setFocus();
    edtPay->selectAll();
}

// For 1 to 3 this is m_methods[index-1], or empty if no such method loaded; for 4 it is the
// remembered menu method.
QString TfrmCheckOut::selectedMethod() const
{
    if (FintPaymentMethod == 4)
        return m_moreMethod;
    return m_methods.value(FintPaymentMethod - 1);
}

// A refusal and a storage error are shown the same way. Only on success is the screen reloaded,
// which also clears the box.
void TfrmCheckOut::btnIncMoneyClick()
{
    QString refusal;
    try {
        refusal = entry().addPayment(Database::main(), selectedMethod(), edtPay->text());
    } catch (const StorageError &e) {
        refusal = e.message();
    }
    if (!refusal.isEmpty()) {
        // The typed amount stays for the cashier to mend.
        ShowMessageBox(refusal, GstrMsgCaption);
        edtPay->setFocus();
        return;
    }
    btnbfkzlClick();
}

void TfrmCheckOut::bjsfkClick()
{
    // With no valid current row nothing happens.
    const int row = dbgrdhMoneyM->currentIndex().row();
    if (row < 0 || row >= m_rows.size())
        return;
    const qint64 zj = m_rows[row].zj;
    try {
        Database db = Database::main();
        PaymentEntry e = entry();
        // The refusal is checked before the cashier is asked. deletePayment can still refuse after
        // confirmation, and that refusal is shown too.
        QString refusal = e.deleteRefusal(db, zj);
        if (refusal.isEmpty()) {
            if (!AskOkCancel(PaymentText::confirmDelete, GstrMsgCaption))
                return;
            refusal = e.deletePayment(db, zj);
        }
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, GstrMsgCaption);
            return;
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    btnbfkzlClick();
}

void TfrmCheckOut::btnCheckoutClick()
{
    settleBill(true);
}

// The button stays disabled while the settlement runs, so a second click cannot start another one;
// it is enabled again whatever the outcome.
bool TfrmCheckOut::settleBill(bool ask)
{
    if (ask && !AskOkCancel(SettlementText::confirm, GstrMsgCaption))
        return false;
    btnCheckout->setEnabled(false);
    SettlementSettings settings = SettlementSettings::fromGlobals(CheckoutKind::DineIn);
    settings.printSlip = rbPrintingPaid->isChecked();
    CheckoutSettlement settlement(checkoutBill(), settings);
    settlement.setMemberBookings(MemberBookingStepsFor(HTTPRIO1));
    SettlementResult result;
    try {
        result = settlement.settle(selectedMethod(), edtPay->text());
    } catch (const StorageError &e) {
        result.refusal = e.message();
    }
    btnCheckout->setEnabled(true);
    if (!result.settled()) {
        ShowMessageBox(result.refusal, GstrMsgCaption);
        // After a refusal the screen is reloaded, so it shows the database as it is after the
        // attempt.
        btnbfkzlClick();
        return false;
    }
    finishCheckout(result);
    return true;
}

// The success flags are set before accept, so done skips the card offer and FormCloseQuery keeps
// the payments.
void TfrmCheckOut::finishCheckout(const SettlementResult &result)
{
    GdouRoundingDiff = result.rounding.diff;
    GintRoundingLineZj = int(result.rounding.lineZj);
    if (FLstvDataCheckOut) {
        FLstvDataCheckOut->intFlag = result.deskFlag;
        FLstvDataCheckOut->strStatus = result.deskStatus;
    }
    if (FfrmMainForCheckOut) {
        if (FfrmMainForCheckOut->pnlBeforeBill)
            FfrmMainForCheckOut->pnlBeforeBill->setText(result.pnlBeforeBill);
        QListWidgetItem *item = FfrmMainForCheckOut->selectedItem();
        FfrmMainForCheckOut->UpdateLstvItem(item, result.deskFlag);
        FfrmMainForCheckOut->RefreshLstvtoRightStatus2(item);
    }
    FboolIsCheckout = true;
    FboolCheckOutOk = true;
    accept();
}

// reject reaches done, which carries out the close steps.
void TfrmCheckOut::btnCancelAClick()
{
    if (!AskOkCancel(cancelCheckoutQuestion, GstrMsgCaption))
        return;
    reject();
}

// C clears, ← removes the last character, a second '.' is ignored, and a lone "0" is replaced by a
// digit. So "0" then "5" gives "5", "0" then "." gives "0.", and an emptied box shows "0".
void TfrmCheckOut::keypadPress(const QString &key)
{
    QString text = edtPay->text();
    if (key == QLatin1String("C"))
        text.clear();
    else if (key == QStringLiteral("←"))
        text.chop(1);
    else if (key == QLatin1String(".") && text.contains(QLatin1Char('.')))
        return;
    else if (text == QLatin1String("0") && key != QLatin1String("."))
        text = key;
    else
        text += key;
    edtPay->setText(text.isEmpty() ? QStringLiteral("0") : text);
}

bool TfrmCheckOut::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in edtPay are handled here; everything else goes the usual way.
    if (watched != edtPay || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnIncMoneyClick();
        return true;
    case Qt::Key_Escape:
        btnCancelAClick();
        return true;
    case Qt::Key_F2:
        pcjz->setCurrentIndex(1);
        return true;
    case Qt::Key_F3:
        pcjz->setCurrentIndex(2);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Steps the hidden combo and selects that menu method; a step past either end changes
        // nothing. From index -1, Down gives 0 and Up gives -2, which is ignored.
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
    // '-' deletes the selected payment; 'g', 'G' and '\' settle with confirmation.
    if (c == QLatin1Char('-')) {
        bjsfkClick();
        return true;
    }
    if (c == QLatin1Char('g') || c == QLatin1Char('G') || c == QLatin1Char('\\')) {
        btnCheckoutClick();
        return true;
    }
    // Only an amount may be typed.
    return !(c.isDigit() || c == QLatin1Char('.'));
}

// Unless the checkout succeeded, the bill's provisional payments are dropped. GboolCheckoutOpen is
// cleared either way.
void TfrmCheckOut::FormCloseQuery()
{
    if (!FboolCheckOutOk) {
        try {
            entry().dropProvisional(Database::main());
        } catch (const StorageError &e) {
            ShowInfo(e.message());
        }
    }
    GboolCheckoutOpen = false;
}

void TfrmCheckOut::FormClose()
{
    if (FboolCheckOutOk || !FLstvDataCheckOut)
        return;
    // A paid desk that got new dishes is occupied again while those are open.
    try {
        Database db = Database::main();
        const CheckoutBill b = checkoutBill();
        // Counts the lines of this bill that are still open (Checkout=0).
        const int open = db.scalar(QStringLiteral("select count(*) from xsmx where SerialNumber=? "
                                                  "and OddNumbers=? and Checkout=0"),
                                   {b.deskNo, b.oddNumbers})
                             .toInt();
        // Only a desk whose flag is still Paid is updated. The local desk data follows only when a
        // row actually changed.
        if (open > 0
            && db.exec(QStringLiteral("update zzgl set Flag=?, Status=? where SerialNumber=? "
                                      "and Flag=?"),
                       {DeskState::Occupied, DeskState::statusText(DeskState::Occupied), b.deskNo,
                        DeskState::Paid})
                > 0) {
            FLstvDataCheckOut->intFlag = DeskState::Occupied;
            FLstvDataCheckOut->strStatus = DeskState::statusText(DeskState::Occupied);
        }
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
}

// m_closing lets the close steps run once. OfferChargedCards returning false keeps the dialog
// open. If its callback settles, finishCheckout's accept re-enters done with the success flag set,
// runs the close steps there and closes, and the check below then returns.
void TfrmCheckOut::done(int result)
{
    if (!m_closing) {
        if (!FboolCheckOutOk
            && !OfferChargedCards(
                HTTPRIO1, checkoutBill().oddNumbers, [this] { settleBill(false); }, false))
            return;
        if (m_closing)
            return; // settled and closed meanwhile
        m_closing = true;
        FormCloseQuery();
        FormClose();
    }
    QDialog::done(result);
}

// Wires the form to the details form's desk data and main form, shows it modally and returns
// whether the bill was settled.
bool ShowCheckOut(TfrmAccountDetails &details)
{
    TfrmCheckOut form(&details);
    form.FboolCheckOutOk = false;
    form.FLstvDataCheckOut = details.FLstvDataAccDetFrm;
    form.FfrmAccountDetailsForCheckOut = &details;
    form.FfrmMainForCheckOut = details.FfrmMain;
    ShowModal(&form);
    // A hook that never showed the form still leaves the flag as it found it.
    GboolCheckoutOpen = false;
    return form.FboolCheckOutOk;
}
