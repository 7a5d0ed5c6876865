#pragma once

#include "checkoutform.h"

#include <frontdesk/foundation/lstvdata.h>

class TfrmAccountDetails;
class Tfrmmain;

/**
 * "正餐结账": settles the open bill (xsmx) of one desk. Payments in the methods of fkfs for
 * reception use go in as provisional rows of fkd (PaymentEntry); "结账确认" hands them to
 * CheckoutSettlement, which confirms them, closes the lines and frees the desk (zzgl). Closing
 * without settling drops the provisional rows. Created for one modal use.
 */
class TfrmCheckOut : public CheckoutForm
{
    Q_OBJECT
public:
    explicit TfrmCheckOut(QWidget *parent = nullptr);
    ~TfrmCheckOut() override;

    bool FboolCheckOutOk = false;
    bool FboolIsCheckout = false;
    TLstvData *FLstvDataCheckOut = nullptr;
    TfrmAccountDetails *FfrmAccountDetailsForCheckOut = nullptr;
    Tfrmmain *FfrmMainForCheckOut = nullptr;
    QString FstrBz9;
    QString FstrOrderTime;
    int FintOrderTimes = 1;

    QLabel *Label1 = nullptr;
    QLabel *RzPanel1 = nullptr;
    QLabel *RzPanel3 = nullptr;
    QLabel *RzPanel5 = nullptr;
    QLabel *RzFieldStatus10 = nullptr;
    QLabel *lblCurDateWater = nullptr;
    QLabel *rzpnltxtzl = nullptr;
    QLineEdit *edtMoney = nullptr;
    QLineEdit *edtPaidIn = nullptr;
    QLineEdit *edtPay = nullptr;
    QLineEdit *edtyfje = nullptr;
    QLineEdit *edtshowPay = nullptr;
    QTableView *dbgrdhMoneyM = nullptr;
    QMenu *pmPay = nullptr;
    QWidget *pnlpayopera = nullptr;
    QRadioButton *rbPrintingPaid = nullptr;
    QRadioButton *rbNoPrintingPaid = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *btnIncMoney = nullptr;
    QPushButton *btnCheckout = nullptr;
    QPushButton *btnCancelA = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnCancel = nullptr;
    // "折扣优惠[F3]"
    QLineEdit *edtDiscountYHMoney = nullptr; // reduction amount
    QLineEdit *edtDiscountMoney = nullptr; // discount rate
    QPushButton *btnZdyh = nullptr;
    QPushButton *btnZdzk = nullptr;

    void FormShow() override;
    /** Payment-page initialisation; the popup is built anew, as the form is. */
    void btninFrmiCheckClick();
    // The shared page's routines under the names this screen's callers use.
    void btnbfkzlClick(); // refreshPayments()
    void btnIncMoneyClick(); // addPayment()
    void btnCheckoutClick(); // settleClicked()
    void btnCancelAClick(); // cancelCheckout()
    void btnZdyhClick(); // giveReduction()
    void btnZdzkClick(); // giveDiscount()
    /** A keypad key: a digit, ".", "C" (empty), "←" (take back one) or "←┘" (add, as Enter). */
    void keypadPress(const QString &key);

protected:
    CheckoutBill checkoutBill() const override;
    void settle(bool ask) override;
    /** The desk is put right. */
    void FormClose() override;
    bool amountKey(const QKeyEvent &key) override;
    void paymentsRefreshed() override;
    void memberPaymentAdded() override;
    void wholeBillAdjusted(const WholeBillResult &result, bool discount) override;
    void adjustmentsTakenBack(const CancelResult &result) override;

private:
    void finishCheckout(const SettlementResult &result);
    /** The desk record and the bill screen as the bill's adjustments stand. */
    void showAdjustments(double discountFactor, Money reductions);
};

/** The bill screen's "结账": shows TfrmCheckOut for it and returns whether it settled. */
bool ShowCheckOut(TfrmAccountDetails &details);
