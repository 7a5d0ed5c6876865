#pragma once

#include "checkoutform.h"
#include "discountpage.h"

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
    // The shared page's widgets under this screen's names.
    QLabel *rzpnltxtzl = m_differenceCaption;
    QLineEdit *edtMoney = m_due;
    QLineEdit *edtPaidIn = m_toCollect;
    QLineEdit *edtPay = m_amount;
    QLineEdit *edtyfje = m_paid;
    QLineEdit *edtshowPay = m_difference;
    QTableView *dbgrdhMoneyM = m_grid;
    QMenu *pmPay = m_popup;
    QWidget *pnlpayopera = m_optionsPanel;
    QRadioButton *rbPrintingPaid = m_printSlip;
    QRadioButton *rbNoPrintingPaid = m_noSlip;
    QCheckBox *CheckBox1 = m_invoice;
    QPushButton *btnIncMoney = m_add;
    QPushButton *btnCheckout = m_settle;
    QPushButton *btnCancelA = m_leave;
    QPushButton *btnBack = m_discountBack;
    QPushButton *btnCancel = m_discountLeave;
    QLineEdit *edtDiscountYHMoney = TabSheet3->amount;
    QLineEdit *edtDiscountMoney = TabSheet3->rate;
    QPushButton *btnZdyh = TabSheet3->reduce;
    QPushButton *btnZdzk = TabSheet3->discount;

    void FormShow() override;
    /** Payment-page initialisation; the popup is built anew, as the form is. */
    void btninFrmiCheckClick();
    // The shared page's routines under the names this screen's callers use.
    void btnbfkzlClick(); // refreshPayments()
    void btnIncMoneyClick(); // addPayment()
    void btnCancelAClick(); // cancelCheckout()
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
