#pragma once

#include <frontdesk/foundation/ui/globalform.h>

class NumberKeypad;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TakeAwayScreen;

/**
 * "送餐结账": collects the money of a bill that came back from delivery. Payments are entered
 * row by row (fkd); "送餐收款" settles through Deliveries::collect, opens the drawer, writes the
 * screen's last-sale caption and prints the fast-food payment slip; payments not settled never
 * outlive the form. One instance (scjzfom).
 */
class Tscjzfom : public GlobalForm<Tscjzfom>
{
    Q_OBJECT
public:
    explicit Tscjzfom(QWidget *parent = nullptr);

    QLabel *txtjzdh = nullptr; // "单号"
    QLabel *txtrls = nullptr;
    QLineEdit *edys = nullptr; // "应收金额"
    QLineEdit *edss = nullptr; // "实收金额"
    QComboBox *Combfkfs = nullptr;
    QLineEdit *edje = nullptr; // payment amount
    QPushButton *btjfk = nullptr; // "添加付款方式"
    QPushButton *bjsfk = nullptr; // "删除付款方式"
    QTableView *DBGridEh1 = nullptr; // 付款方式, 付款金额, 结算
    QLineEdit *edyfje = nullptr; // "已付"
    QLabel *txtzl = nullptr; // "找零" or "欠款"
    QLineEdit *edzl = nullptr;
    QCheckBox *checkfp = nullptr; // "发票已开": the payments settled carry "(发票已开)"
    QPushButton *bjz = nullptr; // "送餐收款"
    QPushButton *bqx = nullptr; // "暂不收款"
    NumberKeypad *panlsz = nullptr;

    /** The screen whose captions take the result. */
    TakeAwayScreen *FfrmTakeAwayForScjz = nullptr;

    void FormShow() override;
    void bfkzlClick(); // recompute
    void btjfkClick();
    void bjsfkClick();
    void bjzClick();
    void bqxClick();

    void done(int result) override;

private:
    QString bill() const;
    void showPayments();

    QStandardItemModel *m_payments = nullptr;
    QVector<qint64> m_keys;
};

/** The delivery collection, created with the other global forms. */
extern Tscjzfom *scjzfom;
