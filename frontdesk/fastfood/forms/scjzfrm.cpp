/*
 * Collects the money for a delivered bill whose number sits in the txtjzdh label, so that label
 * must be set before the form shows. Each show reloads the payment methods and calls bfkzlClick,
 * which rebuilds the payment grid from Deliveries::payments and the four amount boxes from
 * Deliveries::summary. Adding a payment goes through Deliveries::addPayment, and deleting one goes
 * through a PaymentEntry; each success ends with a recompute. "送餐收款" settles through
 * Deliveries::collect, updates the screen and prints, while done() drops unsettled payments on
 * every close. The grid model and m_keys are filled together, so grid row i holds the payment
 * whose key is m_keys[i].
 */
#include "scjzfrm.h"

#include <frontdesk/fastfood/deliveries.h>

#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/checkout/paymentmethods.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/numberkeypad.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

Tscjzfom *scjzfom = nullptr;

namespace {

// Read-only boxes also get no focus, so focus never lands on a box that cannot be typed into.
QLineEdit *amountBox(QWidget *parent, const char *name, bool readOnly)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setMinimumHeight(touchHeight);
    e->setReadOnly(readOnly);
    if (readOnly)
        e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

Tscjzfom::Tscjzfom(QWidget *parent)
    : GlobalForm(::scjzfom, "scjzfom", QStringLiteral("送餐结账"), parent)
{
    m_payments = new QStandardItemModel(this);
    auto *layout = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    txtjzdh = namedLabel("txtjzdh");
    txtrls = namedLabel("txtrls");
    edys = amountBox(this, "edys", true);
    edss = amountBox(this, "edss", true);
    edyfje = amountBox(this, "edyfje", true);
    edzl = amountBox(this, "edzl", true);
    txtzl = namedLabel("txtzl", QStringLiteral("找零"));
    head->addWidget(new QLabel(QStringLiteral("单号")), 0, 0);
    head->addWidget(txtjzdh, 0, 1);
    head->addWidget(txtrls, 0, 2);
    head->addWidget(new QLabel(QStringLiteral("应收金额")), 1, 0);
    head->addWidget(edys, 1, 1);
    head->addWidget(new QLabel(QStringLiteral("实收金额")), 1, 2);
    head->addWidget(edss, 1, 3);
    head->addWidget(new QLabel(QStringLiteral("已付")), 2, 0);
    head->addWidget(edyfje, 2, 1);
    head->addWidget(txtzl, 2, 2);
    head->addWidget(edzl, 2, 3);
    layout->addLayout(head);

    auto *entry = new QHBoxLayout;
    Combfkfs = named(new QComboBox(this), "Combfkfs");
    Combfkfs->setMinimumHeight(touchHeight);
    edje = amountBox(this, "edje", false);
    // Only digits and dots can be typed here; whether the text is a usable amount is left to
    // Deliveries::addPayment, which answers with a refusal text.
    edje->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edje));
    btjfk = touchButton("btjfk", QStringLiteral("添加"), this);
    btjfk->setToolTip(QStringLiteral("添加付款方式"));
    bjsfk = touchButton("bjsfk", QStringLiteral("删除"), this);
    bjsfk->setToolTip(QStringLiteral("删除付款方式"));
    entry->addWidget(Combfkfs, 1);
    entry->addWidget(edje, 1);
    entry->addWidget(btjfk);
    entry->addWidget(bjsfk);
    layout->addLayout(entry);

    auto *middle = new QHBoxLayout;
    DBGridEh1 = pickerGrid("DBGridEh1", m_payments, this);
    middle->addWidget(DBGridEh1, 1);
    panlsz = new NumberKeypad(this);
    middle->addWidget(panlsz);
    layout->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    checkfp = named(new QCheckBox(QStringLiteral("发票已开"), this), "checkfp");
    checkfp->setMinimumHeight(touchHeight);
    checkfp->setFocusPolicy(Qt::NoFocus);
    bjz = touchButton("bjz", QStringLiteral("送餐收款"), this);
    bqx = touchButton("bqx", QStringLiteral("暂不收款"), this);
    buttons->addWidget(checkfp);
    buttons->addStretch(1);
    buttons->addWidget(bjz);
    buttons->addWidget(bqx);
    layout->addLayout(buttons);
    resize(820, 600);

    connect(btjfk, &QPushButton::clicked, this, &Tscjzfom::btjfkClick);
    // Pressing Enter in the amount box adds the payment, the same as the button.
    connect(edje, &QLineEdit::returnPressed, this, &Tscjzfom::btjfkClick);
    connect(bjsfk, &QPushButton::clicked, this, &Tscjzfom::bjsfkClick);
    connect(bjz, &QPushButton::clicked, this, &Tscjzfom::bjzClick);
    connect(bqx, &QPushButton::clicked, this, &Tscjzfom::bqxClick);
    // Picking a method moves to the amount box with its text selected, so the next digits replace
    // the old amount.
    connect(Combfkfs, qOverload<int>(&QComboBox::activated), this, [this] {
        edje->setFocus();
        edje->selectAll();
    });
}

// Every database call of the form goes through this, so all of them act on whatever bill number
// the label shows.
QString Tscjzfom::bill() const
{
    return txtjzdh->text().trimmed();
}

void Tscjzfom::FormShow()
{
    // The methods are reloaded on each show, so changes made since the last show appear; the first
    // method is preselected only when the list has any.
    RunRule([&] {
        Combfkfs->clear();
        Combfkfs->addItems(ReceptionPaymentMethods(Database::main()));
        if (Combfkfs->count() > 0)
            Combfkfs->setCurrentIndex(0);
    });
    checkfp->setChecked(false);
    // Fills the grid and the totals before the cashier starts typing.
    bfkzlClick();
    edje->clear();
    edje->setFocus();
}

void Tscjzfom::showPayments()
{
    // clear() also drops the header labels, so they are set again; m_keys is rebuilt in the same
    // order as the rows.
    m_payments->clear();
    m_keys.clear();
    m_payments->setHorizontalHeaderLabels(
        {QStringLiteral("付款方式"), QStringLiteral("付款金额"), QStringLiteral("结算")});
    // A prepayment of an online order is listed too: it is why less, or nothing, is to collect.
    for (const PaymentRow &row : Deliveries::payments(Database::main(), bill(), GstrMachineNo)) {
        m_payments->appendRow({new QStandardItem(row.method),
                               new QStandardItem(MoneyText(row.amount)),
                               new QStandardItem(QString::number(row.checkout))});
        m_keys.append(row.zj);
    }
    // Widths are applied after the rows, because clearing the model rebuilt its columns.
    DBGridEh1->setColumnWidth(0, 128);
    DBGridEh1->setColumnWidth(1, 90);
    DBGridEh1->setColumnWidth(2, 60);
}

void Tscjzfom::bfkzlClick()
{
    RunRule([&] {
        showPayments();
        // A negative difference is shown as "欠款" with its absolute value, otherwise as "找零". For
        // example, a difference of -20.00 reads 欠款 20.00. All shown amounts except the due amount
        // pass through RoundTillMoney.
        const CollectionSummary s = Deliveries::summary(Database::main(), bill(), GstrMachineNo);
        edys->setText(MoneyText(s.due));
        edss->setText(MoneyText(RoundTillMoney(s.paidIn)));
        edyfje->setText(MoneyText(RoundTillMoney(s.paidSoFar())));
        txtzl->setText(s.difference.isNegative() ? QStringLiteral("欠款") : QStringLiteral("找零"));
        edzl->setText(MoneyText(RoundTillMoney(s.difference.abs())));
    });
}

void Tscjzfom::btjfkClick()
{
    // An empty refusal means the payment was added. On a refusal the typed amount and the focus
    // stay, so it can be corrected. bjzClick relies on this box being cleared only after a
    // success.
    const bool ran = RunRule([&] {
        const QString refusal = Deliveries::addPayment(Database::main(), bill(), GstrMachineNo,
                                                       Combfkfs->currentText(), edje->text(),
                                                       DeliverySettings::fromGlobals());
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            edje->setFocus();
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    bfkzlClick();
    edje->clear();
}

void Tscjzfom::bjsfkClick()
{
    const QModelIndex current = DBGridEh1->currentIndex();
    // Does nothing when there are no payments, no row is selected, or the selected row has no key.
    if (m_keys.isEmpty() || !current.isValid() || current.row() >= m_keys.size())
        return;
    // The PaymentEntry works on a fast-food bill carrying only this bill number. Deletion runs in
    // three steps: its refusal check, the user's yes/no, then the delete.
    CheckoutBill b;
    b.kind = CheckoutKind::FastFood;
    b.oddNumbers = bill();
    PaymentEntry entry(b);
    const bool ran = RunRule([&] {
        Database db = Database::main();
        const qint64 zj = m_keys.at(current.row());
        QString refusal = entry.deleteRefusal(db, zj);
        if (!refusal.isEmpty()) {
            ShowInfo(refusal);
            return false;
        }
        if (!AskYesNo(entry.deleteQuestion(db, zj)))
            return false;
        // A refusal from the delete itself is shown, but the lambda still returns true, so the
        // grid and totals are reloaded either way.
        refusal = entry.deletePayment(db, zj);
        if (!refusal.isEmpty())
            ShowInfo(refusal);
        return true;
    });
    if (!ran)
        return;
    bfkzlClick();
    edje->clear();
}

void Tscjzfom::bjzClick()
{
    if (!AskYesNo(DeliveryText::confirmCollect))
        return;
    // An amount still typed is added first. If the box is not empty afterwards, btjfkClick refused
    // it, because it clears the box only on success, and so nothing is collected.
    if (!edje->text().trimmed().isEmpty()) {
        btjfkClick();
        if (!edje->text().trimmed().isEmpty())
            return; // the amount was refused
    }
    CollectResult r;
    const bool ran = RunRule([&] {
        DeliverySettings settings = DeliverySettings::fromGlobals();
        // The invoice flag comes from the checkbox instead of the global settings.
        settings.invoice = checkfp->isChecked();
        r = Deliveries::collect(Database::main(), bill(), settings);
    });
    if (!ran)
        return;
    // On a refusal the form stays open and recomputes, so the grid and totals show the state after
    // the attempt.
    if (!r.collected()) {
        ShowMessageBox(r.refusal, GstrMsgCaption);
        bfkzlClick();
        edje->setFocus();
        return;
    }
    // The screen is optional. Its bkqx button is clicked only when GintGzzOpenAccountBox is 1, and
    // its labfk caption takes the text returned by collect.
    if (FfrmTakeAwayForScjz) {
        if (GintGzzOpenAccountBox == 1 && FfrmTakeAwayForScjz->bkqx)
            FfrmTakeAwayForScjz->bkqx->click();
        if (FfrmTakeAwayForScjz->labfk)
            FfrmTakeAwayForScjz->labfk->setText(r.labfk);
    }
    // accept() passes through done(), so unsettled payments are dropped here, after collect has
    // settled the rest. Printing comes after that.
    accept();
    // Prints only when GintJzddy is 0 and a print form exists, once per GintXtcsReceiptNumber; a
    // count of 0 or less prints nothing.
    if (GintJzddy == 0 && cfdyfom) {
        GstrPrintMode = QStringLiteral("dy");
        for (int i = 0; i < GintXtcsReceiptNumber; ++i) {
            cfdyfom->eddh = bill();
            cfdyfom->bkcjzdClick();
        }
    }
}

void Tscjzfom::bqxClick()
{
    if (!AskYesNo(DeliveryText::confirmCancelCollect))
        return;
    reject();
}

void Tscjzfom::done(int result)
{
    // However the form closes, payments entered and not settled go with it.
    RunRule([&] { Deliveries::dropPayments(Database::main(), bill(), GstrMachineNo); });
    // Dropping comes before the base call while the label still names the bill; accept, reject and
    // Esc all pass through here.
    QDialog::done(result);
}
