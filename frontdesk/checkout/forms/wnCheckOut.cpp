/*
 * Implements the dine-in checkout dialog on top of CheckoutForm. It builds the desk header and
 * keypad, fills the bill from the desk row it is given, and answers the base form's hooks for
 * refreshed payments, settlement, discounts and member payments. ShowCheckOut hands over the desk
 * row, the account-details form and the main form before showing it modally; FormShow then opens
 * the bill and prepares the payment page. On success, settle() passes the result to
 * finishCheckout, which writes the desk's new flag, status and cleared adjustments back to the
 * desk row and the main form's list. Closing without settling may mark a paid desk occupied again.
 */
#include "wnCheckOut.h"

#include "givebackwriteoff.h"

#include "discountpage.h"
#include "memberpage.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>
#include <frontdesk/tables/paiddesk.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString keypadEnter = QStringLiteral("←┘");

} // namespace

TfrmCheckOut::TfrmCheckOut(QWidget *parent)
    : CheckoutForm(Questions::OkCancel,
                   // in the order of CheckoutForm::WidgetNames
                   {"edtMoney",
                    "edtPaidIn",
                    "edtPay",
                    "edtyfje",
                    "edtshowPay",
                    "rzpnltxtzl",
                    "dbgrdhMoneyM",
                    "pmPay",
                    "pnlpayopera",
                    "CheckBox1",
                    "rbPrintingPaid",
                    "rbNoPrintingPaid",
                    "btnIncMoney",
                    "btnCheckout",
                    "btnCancelA",
                    "btnBack",
                    "btnCancel",
                    "btnCancel4",
                    "edtDiscountYHMoney",
                    "edtDiscountMoney",
                    "btnZdyh",
                    "btnZdzk"},
                   parent)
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
    auto *header = new QVBoxLayout;
    header->addWidget(Label1);
    header->addLayout(deskRow);
    insertHeader(header);

    // "←┘" adds the amount as Enter does: a cashier without a keyboard pays in several methods.
    const QStringList keyTexts {"7", "8", "9", "4", "5", "6", "1",
                                "2", "3", "0", ".", "←", "C", keypadEnter};
    // Each key passes its own text to keypadPress, which acts on that text alone.
    for (const QString &text : keyTexts)
        connect(addKey(text), &QPushButton::clicked, this, [this, text] { keypadPress(text); });
    m_amountHint->show();

    // The print choice follows sn.ini jzddy; its panel is never shown on this screen.
    pnlpayopera->hide();

    btnBack->setText(QStringLiteral("返回付款"));
}

TfrmCheckOut::~TfrmCheckOut() = default;

CheckoutBill TfrmCheckOut::checkoutBill() const
{
    // Without a desk row the bill is an empty dine-in bill; only kind is set.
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

void TfrmCheckOut::FormShow()
{
    // Reset on every show, so a dialog that closes without settling reports failure to
    // ShowCheckOut and lets FormClose act.
    FboolCheckOutOk = false;
    GintKeyTargetHandle = nullptr;
    GboolCheckoutOpen = true;
    GstrDishPickerCaller = QStringLiteral("dc");
    // The debug label appears only in debug mode; RzPanel1 carries the same caption otherwise.
    Label1->setVisible(IsDebugMode());
    FboolIsCheckout = false;
    GboolTerminalCommand = false;
    Companions::startPrinterMonitor();
    if (FLstvDataCheckOut) {
        const TLstvData &d = *FLstvDataCheckOut;
        // Serial and name joined by a bar, e.g. "A01" and "Hall" give "A01|Hall".
        const QString deskCaption = d.strSerialNumber + QLatin1Char('|') + d.strDeskName;
        Label1->setText(deskCaption);
        RzPanel1->setText(deskCaption);
        RzPanel3->setText(QString::number(d.intGuestNumber));
        RzPanel5->setText(d.strOddNumbers);
        // Inside RunRule, so a failed openBill leaves the order times, order time and serial as
        // they were.
        RunRule([&] {
            const BillOrdering::Opening opening = BillOrdering::openBill(Database::main(), d);
            FintOrderTimes = opening.orderTimes;
            FstrOrderTime = opening.orderTime;
            FstrBz9 = opening.serial;
            lblCurDateWater->setText(FstrBz9);
        });
    }
    if (FfrmAccountDetailsForCheckOut)
        FfrmAccountDetailsForCheckOut->RefreshMoneyAndPaidIn();
    // The member page gets the bill and the desk before the payment page is prepared, so its
    // dine-in checks and its zero-balance desk update use this desk.
    TabSheet2->setBill(checkoutBill());
    TabSheet2->setDesk(FLstvDataCheckOut);
    btninFrmiCheckClick();
    selectPaymentMethod(1);
}

void TfrmCheckOut::btninFrmiCheckClick()
{
    preparePaymentPage(true);
}

void TfrmCheckOut::btnbfkzlClick()
{
    refreshPayments();
}

void TfrmCheckOut::paymentsRefreshed()
{
    if (FfrmAccountDetailsForCheckOut) {
        FfrmAccountDetailsForCheckOut->lblMoney->setText(edtMoney->text());
        FfrmAccountDetailsForCheckOut->lblPaidIn->setText(edtPaidIn->text());
        FfrmAccountDetailsForCheckOut->lblDishesNum->setText(
            QString::number(paymentSummary().dishCount, 'f', 0));
    }
    // The rounding globals are cleared on every refresh; only finishCheckout sets them from a
    // settlement.
    GdouRoundingDiff = Money();
    GintRoundingLineZj = 0;
    edtPay->clear();
    edtPay->selectAll();
    // Focus moves to the amount only on the payment page (index 0), so a refresh while another
    // page is open does not pull focus away.
    if (pcjz->currentIndex() == 0)
        edtPay->setFocus();
}

void TfrmCheckOut::memberPaymentAdded()
{
    if (FfrmAccountDetailsForCheckOut)
        FfrmAccountDetailsForCheckOut->refreshQryXsmx();
}

void TfrmCheckOut::btnIncMoneyClick()
{
    addPayment();
}

void TfrmCheckOut::settle(bool ask)
{
    // With ask false, the settlement runs without the confirmation box.
    if (ask && !confirm(SettlementText::confirm))
        return;
    CheckoutSettlement settlement = newSettlement();
    SettlementResult result;
    // A storage error becomes a refusal and takes the same path as a settlement the rules refused.
    try {
        result = settlement.settle(selectedMethod(), edtPay->text());
    } catch (const StorageError &e) {
        result.refusal = e.message();
    }
    if (!result.settled()) {
        ShowMessageBox(result.refusal, GstrMsgCaption);
        // A give-back the cloud refused for good would lock the bill: a manager may settle it.
        OfferGiveBackWriteOff(Database::main(), checkoutBill().oddNumbers);
        // Payments are reloaded so the screen shows what the failed attempt left.
        btnbfkzlClick();
        return;
    }
    finishCheckout(result);
}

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
        // The main form's selected item is taken as this desk's item; its flag and right-hand
        // status are redrawn from the result.
        QListWidgetItem *item = FfrmMainForCheckOut->selectedItem();
        FfrmMainForCheckOut->UpdateLstvItem(item, result.deskFlag);
        FfrmMainForCheckOut->RefreshLstvtoRightStatus2(item);
    }
    FboolIsCheckout = true;
    FboolCheckOutOk = true;
    markSettled();
    // The settlement set the desk's row back to no discount and no reduction.
    if (FLstvDataCheckOut) {
        FLstvDataCheckOut->douCurDiscounted = 1.0;
        FLstvDataCheckOut->douCurDiscountYHed = Money();
    }
    // accept() comes last, after the desk row and main form are updated; ShowCheckOut then returns
    // FboolCheckOutOk as true.
    accept();
}

void TfrmCheckOut::btnCancelAClick()
{
    cancelCheckout();
}

// Mirrors the current discount factor and reductions into the desk row, then reloads the detail
// form's lines and totals.
void TfrmCheckOut::showAdjustments(double discountFactor, Money reductions)
{
    if (FLstvDataCheckOut) {
        FLstvDataCheckOut->douCurDiscounted = discountFactor;
        FLstvDataCheckOut->douCurDiscountYHed = reductions;
    }
    if (FfrmAccountDetailsForCheckOut) {
        FfrmAccountDetailsForCheckOut->refreshQryXsmx();
        FfrmAccountDetailsForCheckOut->RefreshMoneyAndPaidIn();
    }
}

void TfrmCheckOut::wholeBillAdjusted(const WholeBillResult &result, bool discount)
{
    showAdjustments(result.discountFactor, result.reductions);
    ShowMessageBox(discount ? WholeBillText::discountDone : WholeBillText::reductionDone,
                   GstrMsgCaption);
}

void TfrmCheckOut::adjustmentsTakenBack(const CancelResult &result)
{
    showAdjustments(result.discountFactor, result.reductions);
    // The amount due changed, so the payment summary is reloaded.
    btnbfkzlClick();
}

void TfrmCheckOut::keypadPress(const QString &key)
{
    if (key == keypadEnter) {
        btnIncMoneyClick();
        return;
    }
    // As in any text field, a key replaces the highlighted amount (a method button highlights it).
    if (key == QLatin1String("C")) {
        edtPay->clear();
    } else if (key == QStringLiteral("←")) {
        edtPay->backspace();
    } else {
        QString rest = edtPay->text();
        // The highlighted part is removed from a copy first, so the checks below judge the text as
        // it will be once the key replaces the selection.
        if (edtPay->hasSelectedText())
            rest.remove(edtPay->selectionStart(), edtPay->selectedText().size());
        // A second decimal point is ignored: with "12.5" shown, "." does nothing.
        if (key == QLatin1String(".") && rest.contains(QLatin1Char('.')))
            return;
        // A lone zero is replaced, not extended: "0" then "7" gives "7", while "0" then "." gives
        // "0."; an empty box then "." also gives "0.".
        if (rest == QLatin1String("0") && key != QLatin1String("."))
            edtPay->clear();
        edtPay->insert(rest.isEmpty() && key == QLatin1String(".") ? QStringLiteral("0.") : key);
    }
    // An emptied box shows "0", e.g. "←" on "5" or "C" leaves "0".
    if (edtPay->text().isEmpty())
        edtPay->setText(QStringLiteral("0"));
}

bool TfrmCheckOut::amountKey(const QKeyEvent &key)
{
    switch (key.key()) {
    // Returning true marks the key as handled; false leaves it to the base form.
    case Qt::Key_Escape:
        btnCancelAClick();
        return true;
    case Qt::Key_F2:
        pcjz->setCurrentIndex(1);
        return true;
    case Qt::Key_F3:
        pcjz->setCurrentIndex(2);
        return true;
    default:
        break;
    }
    // Any key whose text begins with "-" runs bjsfkClick instead of going into the amount.
    if (key.text().startsWith(QLatin1Char('-'))) {
        bjsfkClick();
        return true;
    }
    return false;
}

void TfrmCheckOut::FormClose()
{
    // Nothing to undo after a successful settlement or without a desk row.
    if (FboolCheckOutOk || !FLstvDataCheckOut)
        return;
    // A paid desk that got new dishes is occupied again while those are open.
    RunRule([&] {
        const CheckoutBill b = checkoutBill();
        // The row is set to occupied only when ReoccupyPaidDesk reports a change, which keeps the
        // in-memory row in step with it.
        if (ReoccupyPaidDesk(Database::main(), b.deskNo, b.oddNumbers)) {
            FLstvDataCheckOut->intFlag = DeskState::Occupied;
            FLstvDataCheckOut->strStatus = DeskState::statusText(DeskState::Occupied);
        }
    });
}

bool ShowCheckOut(TfrmAccountDetails &details)
{
    // The account-details form is the parent and supplies the desk row and main form; the dialog
    // lives on the stack for this call only.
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
