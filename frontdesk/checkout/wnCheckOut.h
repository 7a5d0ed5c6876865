#pragma once

#include "checkoutsettlement.h"

#include <frontdesk/foundation/lstvdata.h>

#include <QDialog>
#include <QStringList>
#include <QVector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class TfrmAccountDetails;
class Tfrmmain;

/**
 * "正餐结账": settles the open bill (xsmx) of one desk. Shows the amount due, takes payments in
 * the methods of fkfs for reception use, and on "结账" hands them to CheckoutSettlement, which
 * writes fkd, closes the lines and frees the desk (zzgl). Created for one modal use.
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

    QLabel *Label1 = nullptr;
    QLabel *RzPanel1 = nullptr;
    QLabel *RzPanel3 = nullptr;
    QLabel *RzPanel5 = nullptr;
    QLabel *RzFieldStatus10 = nullptr;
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
    QRadioButton *rbPrintingPaid = nullptr;
    QRadioButton *rbNoPrintingPaid = nullptr;
    QWidget *panlsz = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancelA = nullptr;

    void FormShow();
    /** Selects method 1 to 3 by its button, or 4 for the popup's method. */
    void selectPaymentMethod(int index, const QString &moreMethod = QString());
    /** Adds the amount in edtPay as a payment in the selected method and empties the box. */
    void addPayment();
    /** A keypad key: a digit, ".", "C" (empty) or "←" (take back one). */
    void keypadPress(const QString &key);
    void btnOkClick();

    /** The selected method's name; empty when none. */
    QString selectedMethod() const;
    const QVector<CheckoutPayment> &payments() const { return m_payments; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString bill() const;
    QString desk() const;
    double typedAmount() const;
    void showPayments();
    void finishCheckout(const SettlementResult &result);

    QStringList m_methods;
    QString m_moreMethod;
    QVector<CheckoutPayment> m_payments;
    QStandardItemModel *m_paymentRows = nullptr;
    double m_due = 0.0;
    bool m_shown = false;
};

/** The bill screen's "结账": shows TfrmCheckOut for it and returns whether it settled. */
bool ShowCheckOut(TfrmAccountDetails &details);
