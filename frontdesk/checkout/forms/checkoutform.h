#pragma once

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/checkout/wholebilladjustments.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <QDialog>
#include <QList>
#include <QStringList>

class DiscountPage;
class MemberPage;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class SigningPage;

/**
 * The payment page both checkout screens show (TfrmCheckOut, Tkcjzfom): the pages of pcjz with
 * their "暂不结账" buttons and the member page, the bill's amounts, the methods of fkfs for
 * reception use (three buttons, "更多结账方式" with its popup and the hidden Combfkfs), the
 * provisional payment rows of fkd (PaymentEntry) with the change or amount owed, and the keys
 * of the amount edit. Each screen names these widgets its own way and brings what differs: the
 * bill, its header, the settlement, and the other screen it keeps up to date.
 */
class CheckoutForm : public QDialog
{
    Q_OBJECT
public:
    /** Which box asks the cashier. */
    enum class Questions {
        OkCancel, // an OK/Cancel box captioned GstrMsgCaption
        YesNo, // the shared yes/no box
    };

    ~CheckoutForm() override;

    int FintPaymentMethod = 1;
    QString strPaymentMoreiniCation; // "更多结账方式", put back when a button's method is chosen

    QTabWidget *pcjz = nullptr;
    QPushButton *btnPaymentMethod1 = nullptr;
    QPushButton *btnPaymentMethod2 = nullptr;
    QPushButton *btnPaymentMethod3 = nullptr;
    QPushButton *btnPaymentMethodMore = nullptr;
    QComboBox *Combfkfs = nullptr;
    QWidget *panlsz = nullptr;
    QPushButton *bjsfk = nullptr;
    MemberPage *TabSheet2 = nullptr; // "会员消费[F2]"
    DiscountPage *TabSheet3 = nullptr; // "折扣优惠[F3]"
    SigningPage *TabSheet4 = nullptr; // "签单挂账"
    /** The member service: card payments are booked with it at settlement. */
    TTransferInfoService HTTPRIO1;

    /** Runs on every show the program asks for. */
    virtual void FormShow() = 0;
    /** Selects method 1 to 3 by its button, or 4 for a method of the popup. */
    void selectPaymentMethod(int index, const QString &moreMethod = QString());
    /** The selected method's name; empty when none. */
    QString selectedMethod() const;
    /** "签单确认": settles the bill with what is left to pay as the customer's debt. */
    void signBill();
    /** Deletes the payment row under the grid's cursor, after the question. */
    void bjsfkClick();
    /** The payment rows in the grid's order. */
    const QVector<PaymentRow> &paymentRows() const { return m_rows; }

    /**
     * Every way of closing passes here: card payments already taken are settled or given back
     * first, then FormCloseQuery and FormClose run once.
     */
    void done(int result) override;

protected:
    /** What a screen calls the shared widgets: their object names, for findChild. */
    struct WidgetNames
    {
        const char *due;
        const char *toCollect;
        const char *amount;
        const char *paid;
        const char *difference;
        const char *differenceCaption;
        const char *grid;
        const char *popup;
        const char *optionsPanel;
        const char *invoice;
        const char *printSlip;
        const char *noSlip;
        const char *add;
        const char *settle;
        const char *leave;
        const char *discountBack;
        const char *discountLeave;
        const char *creditLeave;
        // TabSheet3's boxes and buttons
        const char *reductionAmount;
        const char *discountRate;
        const char *reduce;
        const char *discount;
    };

    CheckoutForm(Questions questions, const WidgetNames &names, QWidget *parent);

    /** The bill on the screen. */
    virtual CheckoutBill checkoutBill() const = 0;
    /** Settles; the question first unless asked already. */
    virtual void settle(bool ask) = 0;
    /** Closing, in this order: the provisional payment rows go unless the bill was settled,
     *  and the checkout is no longer open (GboolCheckoutOpen); then what the screen adds. */
    virtual void FormCloseQuery();
    virtual void FormClose() { }
    /** The settlement went through: closing keeps the payment rows. Until the next show. */
    void markSettled() { m_settled = true; }
    /** A key of the amount edit that this screen handles itself; true when it did. */
    virtual bool amountKey(const QKeyEvent &key) = 0;
    /** After the totals and payment rows were read again. */
    virtual void paymentsRefreshed() { }
    /** After the member page added its payments, before the payment page comes back. */
    virtual void memberPaymentAdded() { }
    /** Inside the deletion, after the payment row went. */
    virtual void paymentDeleted(Database /*db*/, const PaymentRow & /*payment*/) { }
    /**
     * After a whole-bill discount or reduction, before the payment page comes back: what this
     * screen shows of it and keeps up to date elsewhere.
     */
    virtual void wholeBillAdjusted(const WholeBillResult &result, bool discount) = 0;
    /** "暂不结账" on a bill with whole-bill discounts: whether they stay (a question, or no). */
    virtual bool keepWholeBillDiscounts() { return false; }
    /** After "暂不结账" took the adjustments back, before the screen closes. */
    virtual void adjustmentsTakenBack(const CancelResult &result) = 0;
    /** How this screen shows a refusal of the discount page. */
    virtual void showAdjustmentRefusal(const QString &text, bool discount);

    /** The whole-bill adjustments of the bill on the screen. */
    WholeBillAdjustments adjustments() const { return WholeBillAdjustments(checkoutBill()); }
    /** The discount page's "优惠": the checks, the question, the reduction. */
    void giveReduction();
    /** The discount page's "折扣": the checks, the question, the discount. */
    void giveDiscount();

    PaymentEntry entry() const;
    /** Page 0, the methods, the print choice and the totals as a checkout starts. */
    void preparePaymentPage(bool buildPopup);
    /** Reads the totals and payment rows and shows them. */
    void refreshPayments();
    /** Adds the typed amount as a payment in the selected method. */
    void addPayment();
    /** The settle button and keys: one settlement at a time. */
    void settleClicked();
    /** "暂不结账": closes without settling, after the question. */
    void cancelCheckout();
    bool confirm(const QString &question) const;
    /** A settlement of the bill with the print and invoice choice and the member bookings. */
    CheckoutSettlement newSettlement();
    void dropProvisionalPayments();
    const PaymentSummary &paymentSummary() const { return m_summary; }

    /** Puts the header above the pages. */
    void insertHeader(QLayout *header);
    /** The next key of the keypad panlsz. */
    QPushButton *addKey(const QString &caption);
    static bool isSettleKey(QChar c);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Named by each screen (WidgetNames).
    QLineEdit *m_due = nullptr; // "应收金额"
    QLineEdit *m_toCollect = nullptr; // "实收金额"
    QLineEdit *m_amount = nullptr; // "付款金额"
    QLabel *m_amountHint = nullptr;
    QLineEdit *m_paid = nullptr; // "已付"
    QLabel *m_differenceCaption = nullptr; // "找零" or "欠款"
    QLineEdit *m_difference = nullptr;
    QTableView *m_grid = nullptr;
    QMenu *m_popup = nullptr;
    QWidget *m_optionsPanel = nullptr; // invoice, print choice, quick amounts
    QCheckBox *m_invoice = nullptr;
    QRadioButton *m_printSlip = nullptr;
    QRadioButton *m_noSlip = nullptr;
    QButtonGroup *m_printChoice = nullptr;
    QList<QPushButton *> m_quickAmounts; // "￥100", "￥50", "￥20", "￥10"
    QPushButton *m_add = nullptr;
    QPushButton *m_settle = nullptr;
    QPushButton *m_leave = nullptr; // page 0's "暂不结账"
    QPushButton *m_discountBack = nullptr; // TabSheet3's way back to the payment page
    QPushButton *m_discountLeave = nullptr;
    QPushButton *m_creditLeave = nullptr;

    QVBoxLayout *m_payLayout = nullptr;
    QHBoxLayout *m_optionsRow = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;

private:
    void loadPaymentMethods(bool buildPopup);
    /** A method button or popup item: a member card's method leads to the member page. */
    void methodTapped(int index, const QString &moreMethod);
    void showSummary();
    void leaveThroughPaymentPage();
    void giveAdjustment(bool discount);
    /** "暂不结账" past the card payments: every adjustment of the checkout taken back. */
    void takeBackAdjustments();

    Questions m_questions;
    QStringList m_methods;
    QStringList m_moreMethods; // the popup's
    QString m_moreMethod;
    QVector<PaymentRow> m_rows;
    PaymentSummary m_summary;
    QStandardItemModel *m_paymentRows = nullptr;
    QGridLayout *m_keys = nullptr;
    bool m_closing = false;
    bool m_cancelling = false;
    bool m_settled = false;
    QString m_signing; // the customer a settlement under way signs to
};
