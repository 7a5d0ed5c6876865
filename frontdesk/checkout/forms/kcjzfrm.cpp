#include "kcjzfrm.h"

#include "discountpage.h"
#include "memberpage.h"

#include <frontdesk/checkout/checkoutmoney.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

Tkcjzfom *kcjzfom = nullptr;

namespace {

// The screen is built by another part of the program; a field it lacks is skipped.
void put(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

} // namespace

Tkcjzfom::Tkcjzfom(QWidget *parent)
    : CheckoutForm(Questions::YesNo,
                   // in the order of CheckoutForm::WidgetNames
                   {"edys",      "edss",  "edje",       "edyfje",  "edzl", "txtzl",
                    "DBGridEh1", "pmpay", "pnlOldSave", "checkfp", "r3",   "r1",
                    "btjfk",     "bjz",   "bqx",        "bjz3",    "bqx3", "bqx4",
                    "edyhje",    "edzkl", "bzdyh",      "bzdzk"},
                   parent)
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
    insertHeader(billRow);

    DBGridEh1->installEventFilter(this);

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
    for (const auto &keyCode : keyCodes) {
        const int code = keyCode.second;
        connect(addKey(keyCode.first), &QPushButton::clicked, this,
                [this, code] { SendKeyToWindow(code, edje, true); });
    }

    panlsz->show();
    m_amountHint->show();

    r2 = named(new QRadioButton(QStringLiteral("付款单预览")), "r2");
    r2->hide();
    m_printChoice->addButton(r2);
    m_optionsRow->insertWidget(3, r2);

    // Over the dialog rather than in a layout: shown for the moment of a settlement, it then
    // lays out nothing again.
    m_palHost = new QWidget(this);
    m_palHost->setAttribute(Qt::WA_TransparentForMouseEvents);
    pal = named(new QLabel(QStringLiteral("正在计算 请稍候..."), m_palHost), "pal");
    pal->setAlignment(Qt::AlignCenter);
    pal->setAutoFillBackground(true);
    pal->setFrameShape(QFrame::Box);
    pal->hide();

    bfkzl = touchButton("bfkzl", QStringLiteral("刷新"));
    bfkzl->hide();
    bskcl = touchButton("bskcl", QStringLiteral("刷储值卡后处理"));
    bskcl->hide();
    m_buttonRow->insertWidget(2, bfkzl);
    m_buttonRow->insertWidget(3, bskcl);
    connect(bfkzl, &QPushButton::clicked, this, &Tkcjzfom::bfkzlClick);
    connect(bskcl, &QPushButton::clicked, this, &Tkcjzfom::bskclClick);

    bjz3->setText(QStringLiteral("结账确认"));
    labyh = named(new QLabel(QStringLiteral("0"), TabSheet3), "labyh");
    labzk = named(new QLabel(QStringLiteral("1"), TabSheet3), "labzk");
    labyh->hide();
    labzk->hide();
}

Tkcjzfom::~Tkcjzfom()
{
    if (kcjzfom == this)
        kcjzfom = nullptr;
}

CheckoutBill Tkcjzfom::checkoutBill() const
{
    CheckoutBill b;
    b.kind = CheckoutKind::FastFood;
    b.oddNumbers = txtjzdh->text().trimmed();
    b.deskNo = txtjzdqzz->text().left(4);
    return b;
}

void Tkcjzfom::FormShow()
{
    GboolCheckoutOpen = true;
    FboolSettled = false;
    // A bill brought back after a checkout that was closed keeps what that one gave.
    RunRule([&] {
        const AdjustmentJournal::Given given = adjustments().journal().given(Database::main());
        showAdjustments(given.discountFactor, given.reductions);
    });
    // The keypad and the quick amounts are how a cashier without a keyboard pays.
    const bool debug = IsDebugMode();
    txtrls->setVisible(debug);
    checkfp->setVisible(debug);
    r3->setVisible(debug);
    r1->setVisible(debug);
    TabSheet2->setBill(checkoutBill());
    pal->hide();
    preparePaymentPage(FboolOneTimeCreate);
    FboolOneTimeCreate = false;
    selectPaymentMethod(1);
    if (FboolIsTakeAway)
        setWindowTitle(QStringLiteral("快餐结账"));
    // Centred on showing at the size of the fields shown now. A field hidden above frees its
    // room only as each level of panels lays out again, a posted round a level: the levels lay
    // out now, the innermost first, or the first sale's checkout opens at the width of every
    // field and the keypad moves under the finger from the second sale on.
    const QList<QWidget *> panels = findChildren<QWidget *>();
    for (auto panel = panels.crbegin(); panel != panels.crend(); ++panel) {
        (*panel)->updateGeometry();
        if ((*panel)->layout())
            (*panel)->layout()->activate();
    }
    layout()->activate();
    fitToScreen(this, sizeHint());
}

void Tkcjzfom::bfkzlClick()
{
    refreshPayments();
}

void Tkcjzfom::paymentsRefreshed()
{
    if (FfrmTakeAway)
        put(FfrmTakeAway->txtss, edss->text());
}

void Tkcjzfom::btjfkClick()
{
    addPayment();
}

void Tkcjzfom::showScreenTotals(const CheckoutTotals &totals)
{
    put(FfrmTakeAway->txtys, MoneyText(totals.due));
    put(FfrmTakeAway->txtss, MoneyText(totals.toCollect));
    put(FfrmTakeAway->txtzkyh, MoneyText(totals.reductions));
}

void Tkcjzfom::memberPaymentAdded()
{
    if (!FfrmTakeAway)
        return;
    showScreenTotals(TabSheet2->lastPayment().totals);
    FfrmTakeAway->refreshQryXsmxOnetimesTakeAway();
}

void Tkcjzfom::paymentDeleted(Database db, const PaymentRow &payment)
{
    // A member payment's discount went back to the lines: the screen's totals follow.
    if (!payment.memberNo.trimmed().isEmpty() && payment.memberDiscount != 1.0 && FfrmTakeAway)
        showScreenTotals(ReadCheckoutTotals(db, checkoutBill().oddNumbers));
}

void Tkcjzfom::showAdjustments(double discountFactor, Money reductions)
{
    FdouYHje = reductions;
    labyh->setText(MoneyText(reductions));
    labzk->setText(QuantityText(discountFactor));
}

void Tkcjzfom::showAdjustmentRefusal(const QString &text, bool discount)
{
    if (discount)
        ShowInfo(text);
    else
        CheckoutForm::showAdjustmentRefusal(text, discount);
}

void Tkcjzfom::wholeBillAdjusted(const WholeBillResult &result, bool /*discount*/)
{
    showAdjustments(result.discountFactor, result.reductions);
    if (FfrmTakeAway)
        showScreenTotals(result.totals);
    // The card paid for a bill that now costs less: it pays what is left.
    if (result.memberExcess.isPositive()) {
        GdouVipPayExcess = result.memberExcess;
        bskcl->click();
    }
    if (FfrmTakeAway)
        FfrmTakeAway->refreshQryXsmxOnetimesTakeAway();
}

bool Tkcjzfom::keepWholeBillDiscounts()
{
    bool discounted = false;
    RunRule([&] {
        discounted = adjustments().journal().has(Database::main(), AdjustmentCodes::kDiscount);
    });
    return discounted && !AskYesNo(WholeBillText::takeBackDiscount);
}

void Tkcjzfom::adjustmentsTakenBack(const CancelResult &result)
{
    showAdjustments(result.discountFactor, result.reductions);
    if (!FfrmTakeAway)
        return;
    showScreenTotals(result.totals);
    FfrmTakeAway->refreshQryXsmxOnetimesTakeAway();
}

void Tkcjzfom::bskclClick()
{
    RunRule([&] { entry().trimMemberPayments(Database::main(), GdouVipPayExcess); });
    bfkzlClick();
}

void Tkcjzfom::bjzClick()
{
    settleClicked();
}

void Tkcjzfom::settle(bool ask)
{
    CheckoutSettlement settlement = newSettlement();
    const QString tooLarge = settlement.typedAmountRefusal(edje->text());
    if (!tooLarge.isEmpty()) {
        ShowMessageBox(tooLarge, GstrMsgCaption);
        edje->setFocus();
        edje->selectAll();
        return;
    }
    if (ask && !confirm(SettlementText::confirm)) {
        pal->hide();
        return;
    }
    pal->show();
    pal->repaint();

    const QString typed = edje->text();
    // As the form last read it: the typed amount went in when the refusal reads another sum.
    const Money paidBefore = paymentSummary().paid;
    SettlementResult result;
    try {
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
    if (paymentSummary().paid != paidBefore)
        edje->clear();
    else
        edje->setText(typed);
    edje->setFocus();
    edje->selectAll();
}

void Tkcjzfom::finishCheckout(const SettlementResult &result)
{
    FboolSettled = true;
    markSettled();
    txtrls->setText(result.serial);
    GintFastBillWaterNo = result.nextWaterNo;
    GstrFastBillOddNumbers = result.nextOddNumbers;
    TakeAwayScreen *screen = FfrmTakeAway;
    if (screen) {
        FastFoodBill next;
        next.oddNumbers = result.nextOddNumbers;
        next.waterNo = result.nextWaterNo;
        next.serial = result.nextSerial;
        next.fresh = result.nextBillEmpty;
        screen->moveToBill(next);
        const QString zero = MoneyText(RoundTillMoney(Money()));
        put(screen->txtys, zero);
        put(screen->txtss, zero);
        // The discount given belonged to the sale just settled.
        put(screen->txtzkyh, QString());
        if (GintGzzOpenAccountBox == 1 && screen->bkqx)
            screen->bkqx->click();
    }
    pal->hide();
    accept();
    if (screen)
        put(screen->labfk, result.labfk);
}

void Tkcjzfom::bqxClick()
{
    cancelCheckout();
}

bool Tkcjzfom::amountKey(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        pcjz->setCurrentIndex(key.key() - Qt::Key_F1);
        return true;
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

bool Tkcjzfom::eventFilter(QObject *watched, QEvent *event)
{
    // The settle keys work in the payment grid too.
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (!text.isEmpty() && isSettleKey(text.at(0))) {
            bjzClick();
            return true;
        }
        return false;
    }
    return CheckoutForm::eventFilter(watched, event);
}

void Tkcjzfom::resizeEvent(QResizeEvent *event)
{
    CheckoutForm::resizeEvent(event);
    const int h = pal->sizeHint().height() * 3;
    m_palHost->setGeometry(0, (height() - h) / 2, width(), h);
    pal->setGeometry(m_palHost->rect().adjusted(width() / 4, 0, -width() / 4, 0));
    m_palHost->raise();
}
