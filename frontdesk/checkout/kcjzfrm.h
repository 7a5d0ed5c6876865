#pragma once

#include "checkoutsettlement.h"
#include "paymententry.h"

#include <frontdesk/foundation/transferInfoService.h>

#include <QDialog>
#include <QStringList>

class MemberPage;
class QButtonGroup;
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
class TakeAwayScreen;

/**
 * "快餐结账": settles the fast-food sale in hand (the open xsmx lines of the bill in txtjzdh).
 * Payments in the methods of fkfs for reception use go in as provisional rows of fkd
 * (PaymentEntry); "结账确认" hands them to CheckoutSettlement, which confirms them, closes the
 * lines and queues the slips; the fast-food screen (FfrmTakeAway) then gets the next bill.
 * Closing without settling drops the provisional rows. One instance (kcjzfom) lives for the
 * whole program; the popup of further methods is built on its first show only.
 */
class Tkcjzfom : public QDialog
{
    Q_OBJECT
public:
    explicit Tkcjzfom(QWidget *parent = nullptr);
    ~Tkcjzfom() override;

    // Set by the fast-food screen before each show.
    TakeAwayScreen *FfrmTakeAway = nullptr;
    bool FboolIsTakeAway = false;

    int FintPaymentMethod = 1;
    QString strPaymentMoreiniCation;
    bool FboolOneTimeCreate = true;
    double FdouYHje = 0.0;

    QTabWidget *pcjz = nullptr;
    QLabel *txtjzdh = nullptr; // bill number
    QLabel *txtrls = nullptr; // daily serial
    QLabel *txtjzdqzz = nullptr; // desk number "|" desk name, or empty
    QLineEdit *edys = nullptr;
    QLineEdit *edss = nullptr;
    QLineEdit *edje = nullptr;
    QLineEdit *edyfje = nullptr;
    QLineEdit *edzl = nullptr;
    QLabel *txtzl = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QPushButton *btnPaymentMethod1 = nullptr;
    QPushButton *btnPaymentMethod2 = nullptr;
    QPushButton *btnPaymentMethod3 = nullptr;
    QPushButton *btnPaymentMethodMore = nullptr;
    QMenu *pmpay = nullptr;
    QComboBox *Combfkfs = nullptr;
    QCheckBox *checkfp = nullptr;
    QRadioButton *r1 = nullptr;
    QRadioButton *r2 = nullptr;
    QRadioButton *r3 = nullptr;
    QWidget *pnlOldSave = nullptr;
    QPushButton *b100 = nullptr;
    QPushButton *b50 = nullptr;
    QPushButton *b20 = nullptr;
    QPushButton *b10 = nullptr;
    QWidget *panlsz = nullptr;
    QLabel *pal = nullptr; // "正在计算 请稍候..."
    MemberPage *TabSheet2 = nullptr; // "会员消费[F2]"
    /** The member service: card payments are booked with it at settlement. */
    TTransferInfoService HTTPRIO1;
    QPushButton *btjfk = nullptr;
    QPushButton *bjsfk = nullptr;
    QPushButton *bfkzl = nullptr;
    QPushButton *bskcl = nullptr;
    QPushButton *bjz = nullptr;
    QPushButton *bqx = nullptr;
    QPushButton *bjz3 = nullptr;

    void FormShow();
    /** Adds the amount in edje as a payment in the selected method. */
    void btjfkClick();
    /** Deletes the payment row under the grid's cursor, after the question. */
    void bjsfkClick();
    /** Payment summary refresh: totals, paid, change or amount owed. */
    void bfkzlClick();
    /** Takes GdouVipPayExcess off the member-card payments. */
    void bskclClick();
    /** "结账确认". */
    void bjzClick();
    /** "暂不结账": closes without settling, after the question. */
    void bqxClick();
    /** Selects method 1 to 3 by its button, or 4 for a method of the popup. */
    void selectPaymentMethod(int index, const QString &moreMethod = QString());

    /** The selected method's name; empty when none. */
    QString selectedMethod() const;
    /** The payment rows in the grid's order. */
    const QVector<PaymentRow> &paymentRows() const { return m_rows; }

    /** Every way of closing passes here: the provisional rows go. */
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CheckoutBill checkoutBill() const;
    PaymentEntry entry() const;
    void buildPopup(const QStringList &methods);
    void showSummary();
    /** "结账确认"; the question first unless asked already. */
    void settle(bool ask = true);
    void finishCheckout(const SettlementResult &result);
    void FormCloseQuery();
    void FormClose();

    QStringList m_moreMethods; // the popup's, read on the first show
    QString m_moreMethod;
    QVector<PaymentRow> m_rows;
    PaymentSummary m_summary;
    QStandardItemModel *m_paymentRows = nullptr;
    QButtonGroup *m_printChoice = nullptr;
    bool m_closing = false;
};

/** The fast-food checkout, created with the other global forms. */
extern Tkcjzfom *kcjzfom;
