#pragma once

#include "checkoutform.h"
#include "discountpage.h"

class TakeAwayScreen;

/**
 * "快餐结账": settles the fast-food sale in hand (the open xsmx lines of the bill in txtjzdh).
 * Payments in the methods of fkfs for reception use go in as provisional rows of fkd
 * (PaymentEntry); "结账确认" hands them to CheckoutSettlement, which confirms them, closes the
 * lines and queues the slips; the fast-food screen (FfrmTakeAway) then gets the next bill.
 * Closing without settling drops the provisional rows. One instance (kcjzfom) lives for the
 * whole program; the popup of further methods is built on its first show only.
 */
class Tkcjzfom : public CheckoutForm
{
    Q_OBJECT
public:
    explicit Tkcjzfom(QWidget *parent = nullptr);
    ~Tkcjzfom() override;

    // Set by the fast-food screen before each show.
    TakeAwayScreen *FfrmTakeAway = nullptr;
    bool FboolIsTakeAway = false;

    bool FboolOneTimeCreate = true;
    /** Set once the sale is settled: nothing provisional is left to drop on closing. */
    bool FboolSettled = false;
    /** The whole-bill reductions the bill has received (its adjustment journal). */
    Money FdouYHje;

    QLabel *txtjzdh = nullptr; // bill number
    QLabel *txtrls = nullptr; // daily serial
    QLabel *txtjzdqzz = nullptr; // desk number "|" desk name, or empty
    // The shared page's widgets under this screen's names.
    QLineEdit *edys = m_due;
    QLineEdit *edss = m_toCollect;
    QLineEdit *edje = m_amount;
    QLineEdit *edyfje = m_paid;
    QLineEdit *edzl = m_difference;
    QLabel *txtzl = m_differenceCaption;
    QTableView *DBGridEh1 = m_grid;
    QMenu *pmpay = m_popup;
    QWidget *pnlOldSave = m_optionsPanel;
    QCheckBox *checkfp = m_invoice;
    QRadioButton *r3 = m_printSlip;
    QRadioButton *r1 = m_noSlip;
    QPushButton *b100 = m_quickAmounts.at(0);
    QPushButton *b50 = m_quickAmounts.at(1);
    QPushButton *b20 = m_quickAmounts.at(2);
    QPushButton *b10 = m_quickAmounts.at(3);
    QPushButton *btjfk = m_add;
    QPushButton *bjz = m_settle;
    QPushButton *bqx = m_leave;
    QPushButton *bjz3 = m_discountBack;
    QLineEdit *edyhje = TabSheet3->amount;
    QLineEdit *edzkl = TabSheet3->rate;
    QPushButton *bzdyh = TabSheet3->reduce;
    QPushButton *bzdzk = TabSheet3->discount;

    QRadioButton *r2 = nullptr;
    QLabel *pal = nullptr; // "正在计算 请稍候..."
    QPushButton *bfkzl = nullptr;
    QPushButton *bskcl = nullptr;
    QLabel *labyh = nullptr; // hidden: FdouYHje as text
    QLabel *labzk = nullptr; // hidden: the bill's compound discount factor

    void FormShow() override;
    // The shared page's routines under the names this screen's callers use.
    void btjfkClick(); // addPayment()
    void bfkzlClick(); // refreshPayments()
    void bjzClick(); // settleClicked()
    void bqxClick(); // cancelCheckout()
    /** Takes GdouVipPayExcess off the member-card payments. */
    void bskclClick();

protected:
    CheckoutBill checkoutBill() const override;
    void settle(bool ask) override;
    bool amountKey(const QKeyEvent &key) override;
    void paymentsRefreshed() override;
    void memberPaymentAdded() override;
    void paymentDeleted(Database db, const PaymentRow &payment) override;
    void wholeBillAdjusted(const WholeBillResult &result, bool discount) override;
    /** "整单已经折扣,要取消整单折扣吗?": "取消" keeps them. */
    bool keepWholeBillDiscounts() override;
    void adjustmentsTakenBack(const CancelResult &result) override;
    /** The discount's refusals in the information box. */
    void showAdjustmentRefusal(const QString &text, bool discount) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /** The fast-food screen's totals after the lines' money changed here. */
    void showScreenTotals(const CheckoutTotals &totals);
    /** FdouYHje, labyh and labzk as the bill's adjustments stand. */
    void showAdjustments(double discountFactor, Money reductions);
    void finishCheckout(const SettlementResult &result);

    QWidget *m_palHost = nullptr;
};

/** The fast-food checkout, created with the other global forms. */
extern Tkcjzfom *kcjzfom;
