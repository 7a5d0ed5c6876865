#include "wnCheckOut.h"

#include "checkoutmoney.h"
#include "paymentmethods.h"

#include <frontdesk/foundation/messageboxes.h>
#include <frontdesk/foundation/showmodal.h>
#include <frontdesk/main/mainfrm.h>
#include <frontdesk/tables/wnAccountDetails.h>

#include <common/GlobalVal.h>
#include <platform/db/storageerror.h>

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString moreMethodsCaption = QStringLiteral("更多结账方式");

template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit *readOnlyEdit(const char *name)
{
    auto *edit = named(new QLineEdit, name);
    edit->setReadOnly(true);
    return edit;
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
    Label1->hide(); // the desk-information strip is for debug mode only
    auto *deskRow = new QHBoxLayout;
    for (QLabel *label : {RzPanel1, RzPanel3, RzFieldStatus10, RzPanel5})
        deskRow->addWidget(label);

    edtMoney = readOnlyEdit("edtMoney");
    edtPaidIn = readOnlyEdit("edtPaidIn");
    edtyfje = readOnlyEdit("edtyfje");
    edtshowPay = readOnlyEdit("edtshowPay");
    edtPay = named(new QLineEdit(QStringLiteral("0")), "edtPay");
    rzpnltxtzl = named(new QLabel(QStringLiteral("找零")), "rzpnltxtzl");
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

    m_paymentRows = new QStandardItemModel(0, 3, this);
    m_paymentRows->setHorizontalHeaderLabels(
        {QStringLiteral("付款方式"), QStringLiteral("付款金额"), QStringLiteral("结算")});
    dbgrdhMoneyM = named(new QTableView, "dbgrdhMoneyM");
    dbgrdhMoneyM->setModel(m_paymentRows);
    dbgrdhMoneyM->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgrdhMoneyM->verticalHeader()->hide();

    btnPaymentMethod1 = named(new QPushButton, "btnPaymentMethod1");
    btnPaymentMethod2 = named(new QPushButton, "btnPaymentMethod2");
    btnPaymentMethod3 = named(new QPushButton, "btnPaymentMethod3");
    btnPaymentMethodMore = named(new QPushButton(moreMethodsCaption), "btnPaymentMethodMore");
    pmPay = named(new QMenu(this), "pmPay");
    Combfkfs = named(new QComboBox, "Combfkfs");
    Combfkfs->hide();
    auto *methodRow = new QHBoxLayout;
    const QList<QPushButton *> methodButtons{btnPaymentMethod1, btnPaymentMethod2,
                                             btnPaymentMethod3, btnPaymentMethodMore};
    for (int i = 0; i < methodButtons.size(); ++i) {
        methodButtons[i]->setCheckable(true);
        methodRow->addWidget(methodButtons[i]);
        if (i < 3)
            connect(methodButtons[i], &QPushButton::clicked, this,
                    [this, i] { selectPaymentMethod(i + 1); });
    }
    connect(btnPaymentMethodMore, &QPushButton::clicked, this, [this] {
        btnPaymentMethodMore->setChecked(FintPaymentMethod == 4);
        pmPay->popup(btnPaymentMethodMore->mapToGlobal(QPoint(0, btnPaymentMethodMore->height())));
    });
    methodRow->addWidget(Combfkfs);

    panlsz = named(new QWidget, "panlsz");
    auto *keys = new QGridLayout(panlsz);
    const QStringList keyTexts{"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "←", "C"};
    for (int i = 0; i < keyTexts.size(); ++i) {
        auto *key = new QPushButton(keyTexts[i]);
        key->setObjectName(QStringLiteral("btnKey%1").arg(i));
        key->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(key, i / 3, i % 3);
        const QString text = keyTexts[i];
        connect(key, &QPushButton::clicked, this, [this, text] { keypadPress(text); });
    }

    rbPrintingPaid = named(new QRadioButton(QStringLiteral("打印付款单")), "rbPrintingPaid");
    rbNoPrintingPaid = named(new QRadioButton(QStringLiteral("不打印付款单")), "rbNoPrintingPaid");
    btnOk = named(new QPushButton(QStringLiteral("结账")), "btnOk");
    btnCancelA = named(new QPushButton(QStringLiteral("暂不结账")), "btnCancelA");
    btnOk->setAutoDefault(false);
    btnCancelA->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TfrmCheckOut::btnOkClick);
    connect(btnCancelA, &QPushButton::clicked, this, &QDialog::reject);
    connect(edtPay, &QLineEdit::returnPressed, this, &TfrmCheckOut::addPayment);
    connect(edtPay, &QLineEdit::textChanged, this, &TfrmCheckOut::showPayments);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(rbPrintingPaid);
    buttons->addWidget(rbNoPrintingPaid);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancelA);

    auto *left = new QVBoxLayout;
    left->addLayout(amounts);
    left->addLayout(methodRow);
    left->addWidget(dbgrdhMoneyM);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addWidget(panlsz, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(deskRow);
    layout->addLayout(body);
    layout->addLayout(buttons);
}

TfrmCheckOut::~TfrmCheckOut() = default;

QString TfrmCheckOut::bill() const
{
    return FLstvDataCheckOut ? FLstvDataCheckOut->strOddNumbers : QString();
}

QString TfrmCheckOut::desk() const
{
    return FLstvDataCheckOut ? FLstvDataCheckOut->strSerialNumber : QString();
}

void TfrmCheckOut::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmCheckOut::FormShow()
{
    FboolCheckOutOk = false;
    FboolIsCheckout = false;
    GintKeyTargetHandle = nullptr;
    GboolCheckoutOpen = true;
    GstrDishPickerCaller = QStringLiteral("dc");
    rbPrintingPaid->setChecked(GintJzddy == 0);
    rbNoPrintingPaid->setChecked(GintJzddy != 0);
    if (FLstvDataCheckOut) {
        const QString deskCaption = desk() + QLatin1Char('|') + FLstvDataCheckOut->strDeskName;
        Label1->setText(deskCaption);
        RzPanel1->setText(deskCaption);
        RzPanel3->setText(QString::number(FLstvDataCheckOut->intGuestNumber));
        RzPanel5->setText(bill());
    }
    m_methods.clear();
    pmPay->clear();
    Combfkfs->clear();
    try {
        Database db = Database::main();
        const CheckoutTotals totals = ReadCheckoutTotals(db, bill(), desk());
        m_due = totals.toCollect;
        edtMoney->setText(MoneyText(totals.due));
        edtPaidIn->setText(MoneyText(totals.toCollect));
        m_methods = ReceptionPaymentMethods(db);
    } catch (const StorageError &e) {
        ShowInfo(e.message());
    }
    const QList<QPushButton *> buttons{btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setText(m_methods.value(i));
        buttons[i]->setEnabled(i < m_methods.size());
    }
    for (int i = 3; i < m_methods.size(); ++i) {
        const QString method = m_methods[i];
        QAction *item = pmPay->addAction(method);
        item->setObjectName(QStringLiteral("miPaymentMethod%1mi").arg(i + 1));
        connect(item, &QAction::triggered, this, [this, method] { selectPaymentMethod(4, method); });
        Combfkfs->addItem(method);
    }
    btnPaymentMethodMore->setVisible(m_methods.size() > 3);
    Combfkfs->setEnabled(Combfkfs->count() > 0);
    btnPaymentMethodMore->setText(moreMethodsCaption);
    m_payments.clear();
    edtPay->setText(QStringLiteral("0"));
    selectPaymentMethod(1);
    showPayments();
    edtPay->setFocus();
    edtPay->selectAll();
}

void TfrmCheckOut::selectPaymentMethod(int index, const QString &moreMethod)
{
    FintPaymentMethod = index;
    if (index == 4) {
        m_moreMethod = moreMethod;
        btnPaymentMethodMore->setText(moreMethod);
    } else {
        btnPaymentMethodMore->setText(moreMethodsCaption);
    }
    const QList<QPushButton *> buttons{btnPaymentMethod1, btnPaymentMethod2, btnPaymentMethod3,
                                       btnPaymentMethodMore};
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setChecked(i + 1 == index);
    edtPay->setFocus();
}

QString TfrmCheckOut::selectedMethod() const
{
    if (FintPaymentMethod == 4)
        return m_moreMethod;
    return m_methods.value(FintPaymentMethod - 1);
}

double TfrmCheckOut::typedAmount() const
{
    return RoundCents(edtPay->text().toDouble());
}

void TfrmCheckOut::addPayment()
{
    const double amount = typedAmount();
    if (amount == 0.0)
        return;
    m_payments.append({selectedMethod(), amount});
    edtPay->setText(QStringLiteral("0"));
    showPayments();
}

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

void TfrmCheckOut::showPayments()
{
    m_paymentRows->removeRows(0, m_paymentRows->rowCount());
    double paid = 0.0;
    for (const CheckoutPayment &p : m_payments) {
        paid += p.amount;
        m_paymentRows->appendRow({new QStandardItem(p.method),
                                  new QStandardItem(MoneyText(p.amount)),
                                  new QStandardItem(QStringLiteral("0"))});
    }
    edtyfje->setText(MoneyText(RoundCents(paid)));
    // The amount still in the box counts, so the change shows while it is typed.
    const double balance = RoundCents(paid + typedAmount() - m_due);
    rzpnltxtzl->setText(balance >= 0 ? QStringLiteral("找零") : QStringLiteral("欠款"));
    edtshowPay->setText(MoneyText(qAbs(balance)));
}

void TfrmCheckOut::btnOkClick()
{
    QVector<CheckoutPayment> payments = m_payments;
    if (typedAmount() != 0.0)
        payments.append({selectedMethod(), typedAmount()});
    SettlementSettings settings = SettlementSettings::fromGlobals();
    settings.printSlip = rbPrintingPaid->isChecked();
    SettlementResult result;
    try {
        result = CheckoutSettlement(settings).settleDineIn(bill(), desk(), payments,
                                                           selectedMethod());
    } catch (const StorageError &e) {
        ShowInfo(e.message());
        return;
    }
    if (!result.settled()) {
        ShowInfo(result.refusal);
        return;
    }
    m_payments = payments;
    finishCheckout(result);
}

void TfrmCheckOut::finishCheckout(const SettlementResult &result)
{
    FboolCheckOutOk = true;
    FboolIsCheckout = true;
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
    accept();
}

void TfrmCheckOut::done(int result)
{
    GboolCheckoutOpen = false;
    QDialog::done(result);
}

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
