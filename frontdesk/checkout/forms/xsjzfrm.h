#pragma once

#include <frontdesk/checkout/debts.h>

#include <frontdesk/foundation/ui/globalform.h>

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

/**
 * "营业欠款结帐": the open debts of a range, the sale lines of the selected debt's bill, full
 * and partial settlement (Debts) and the export of the list to a workbook. One instance
 * (xsjzfom).
 */
class Txsjzfom : public GlobalForm<Txsjzfom>
{
    Q_OBJECT
public:
    explicit Txsjzfom(QWidget *parent = nullptr);

    QDateEdit *dateFrom = nullptr;
    QDateEdit *dateTo = nullptr;
    QComboBox *ComboBox1 = nullptr; // "查询全部", "单号", "客户"
    QLineEdit *Edit1 = nullptr;
    QComboBox *Combfkfs = nullptr;
    QPushButton *bcx = nullptr; // "查询欠款单"
    QPushButton *bzd = nullptr; // "整单结款"
    QPushButton *bbf = nullptr; // "部分结款"
    QPushButton *bdc = nullptr; // "导出欠款单"
    QPushButton *btc = nullptr; // " 退  出"
    QTableView *grd = nullptr; // the debts
    QTableView *detail = nullptr; // "销售明细"
    QWidget *RzPanel2 = nullptr; // "部分欠款结帐"
    QLineEdit *Eddh = nullptr;
    QLineEdit *Edkh = nullptr;
    QLineEdit *edzh = nullptr;
    QLineEdit *edsj = nullptr;
    QLineEdit *Edqkje = nullptr;
    QLineEdit *edfkfs = nullptr;
    QLineEdit *edfkje = nullptr; // "部分付款金额"
    QPushButton *bbfjk = nullptr; // "部分结款"
    QPushButton *bfh = nullptr; // "返回"

    void FormShow() override;
    void bcxClick();
    void bzdClick();
    void bbfClick();
    void bbfjkClick();
    void bdcClick();

    /** The file name the export asks for; a save dialog by default (tests replace it). */
    void setExportFileAsk(std::function<QString()> ask) { m_askFile = std::move(ask); }

private:
    void closeLists();
    void showDetail();
    const Debt *currentDebt() const;
    void fillPanel();
    /** Hides the part settlement's panel with its keyboard. */
    void closePanel();

    QStandardItemModel *m_debts = nullptr;
    QStandardItemModel *m_lines = nullptr;
    QVector<Debt> m_list;
    bool m_listOpen = false;
    std::function<QString()> m_askFile;
};

extern Txsjzfom *xsjzfom;

/** "欠款设置": the debt form and the credit customers. One instance (frmMoneyPay). */
class TfrmMoneyPay : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMoneyPay(QWidget *parent = nullptr);
    ~TfrmMoneyPay() override;

    QPushButton *bjs = nullptr; // "欠款金额结算"
    QPushButton *bkh = nullptr; // "欠款客户设置"
    QPushButton *bqx = nullptr; // "取消"
};

extern TfrmMoneyPay *frmMoneyPay;

/** settingsMenuForms().creditSettings: the credit settings, created when not there yet. */
void ShowCreditSettings();
