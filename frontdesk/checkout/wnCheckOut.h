#pragma once

#include "checkoutsettlement.h"
#include "paymententry.h"

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/foundation/transferInfoService.h>

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class MemberPage;
class TfrmAccountDetails;
class Tfrmmain;

/**
 * "正餐结账": settles the open bill (xsmx) of one desk. Payments in the methods of fkfs for
 * reception use go in as provisional rows of fkd (PaymentEntry); "结账确认" hands them to
 * CheckoutSettlement, which confirms them, closes the lines and frees the desk (zzgl). Closing
 * without settling drops the provisional rows. Created for one modal use.
 */
class TfrmCheckOut : public QDialog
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
    int FintPaymentMethod = 1;
    QString FstrBz9;
    QString FstrOrderTime;
    int FintOrderTimes = 1;

    QTabWidget *pcjz = nullptr;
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
    QPushButton *btnPaymentMethod1 = nullptr;
    QPushButton *btnPaymentMethod2 = nullptr;
    QPushButton *btnPaymentMethod3 = nullptr;
    QPushButton *btnPaymentMethodMore = nullptr;
    QMenu *pmPay = nullptr;
    QComboBox *Combfkfs = nullptr;
    QWidget *pnlpayopera = nullptr;
    QRadioButton *rbPrintingPaid = nullptr;
    QRadioButton *rbNoPrintingPaid = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QWidget *panlsz = nullptr;
    QPushButton *bjsfk = nullptr;
    QPushButton *btnIncMoney = nullptr;
    QPushButton *btnCheckout = nullptr;
    QPushButton *btnCancelA = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnCancel = nullptr;
    MemberPage *TabSheet2 = nullptr; // "会员消费[F2]"
    /** The member service: card payments are booked with it at settlement. */
    TTransferInfoService HTTPRIO1;

    void FormShow();
    /** Payment-page initialisation. */
    void btninFrmiCheckClick();
    /** Payment summary refresh: totals, paid, change or amount owed. */
    void btnbfkzlClick();
    /** Selects method 1 to 3 by its button, or 4 for the popup's method. */
    void selectPaymentMethod(int index, const QString &moreMethod = QString());
    /** Adds the amount in edtPay as a payment in the selected method. */
    void btnIncMoneyClick();
    /** Deletes the payment row under the grid's cursor, after the question. */
    void bjsfkClick();
    /** "结账确认". */
    void btnCheckoutClick();
    /** "暂不结账": closes without settling, after the question. */
    void btnCancelAClick();
    /** A keypad key: a digit, ".", "C" (empty) or "←" (take back one). */
    void keypadPress(const QString &key);

    /** The selected method's name; empty when none. */
    QString selectedMethod() const;
    /** The payment rows in the grid's order. */
    const QVector<PaymentRow> &paymentRows() const { return m_rows; }

    /** Every way of closing passes here: the provisional rows go, the desk is put right. */
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CheckoutBill checkoutBill() const;
    PaymentEntry entry() const;
    void showSummary();
    void FormCloseQuery();
    void FormClose();
    /** Settles; the question first unless asked already. False when refused. */
    bool settleBill(bool ask);
    void finishCheckout(const SettlementResult &result);

    QStringList m_methods;
    QString m_moreMethod;
    QVector<PaymentRow> m_rows;
    PaymentSummary m_summary;
    QStandardItemModel *m_paymentRows = nullptr;
    bool m_shown = false;
    bool m_closing = false;
};

/** The bill screen's "结账": shows TfrmCheckOut for it and returns whether it settled. */
bool ShowCheckOut(TfrmAccountDetails &details);
