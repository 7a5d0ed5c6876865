#pragma once

#include <frontdesk/checkout/customers.h>

#include <frontdesk/foundation/ui/globalform.h>

#include <optional>

class LetterKeypads;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

/**
 * "客户选择": picks a customer (kh) for a delivery or a signed bill, searched by name,
 * telephone, mobile or address; "增加" adds a credit customer (TfrmSignCust). The caller's tag
 * (GstrCustomerPickerCaller) only decides whether a customer just added is handed back
 * ("CheckOutzz"); the caller reads chosen() after the show. One instance (khxzfom).
 */
class Tkhxzfom : public GlobalForm<Tkhxzfom>
{
    Q_OBJECT
public:
    explicit Tkhxzfom(QWidget *parent = nullptr);

    QTableView *DBGridEh1 = nullptr; // 名称, 电话, 手机, 地址, 备注
    QLineEdit *edcx = nullptr; // search
    QPushButton *bcz = nullptr; // "查找"
    QPushButton *bxz = nullptr; // "选择"
    QPushButton *btnAddCur = nullptr; // "增加"
    QPushButton *bfh = nullptr; // "返回"
    LetterKeypads *keypads = nullptr; // the digits (panlsz) and letters (panlzm) for edcx

    /** Open the add-customer dialog at once and close after it. */
    bool fboolClickbtnAddCur = false;

    void FormShow() override;
    void bczClick();
    void bxzClick();
    void btnAddCurClick();
    void bfhClick();

    /** The customer chosen (or, for "CheckOutzz", added) in the last show. */
    const std::optional<Customer> &chosen() const { return m_chosen; }

private:
    void showCustomers(const QString &text);

    QStandardItemModel *m_rows = nullptr;
    QVector<Customer> m_customers;
    std::optional<Customer> m_chosen;
};

/** The customer picker, created with the other global forms. */
extern Tkhxzfom *khxzfom;

/**
 * Shows the customer picker for a caller (tag "sc", "kc", "zz", "CheckOutzz"); the customer
 * chosen, or nothing when the cashier went back. addAtOnce opens the add-customer dialog first.
 */
std::optional<Customer> PickCustomer(const QString &caller, bool addAtOnce = false);

/** "添加签单客户": adds a credit customer (Customers::add). */
class TfrmSignCust : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSignCust(QWidget *parent = nullptr);

    QLineEdit *edtName = nullptr; // "客户名称"
    QLineEdit *edtTel = nullptr; // "联系电话"
    QLineEdit *edtMobileTel = nullptr; // "手机", at most 11 characters
    QLineEdit *edtAddress = nullptr; // "地址"
    QLineEdit *edtremarks = nullptr; // "备注"
    QPushButton *bqd = nullptr; // "确定"
    QPushButton *bfh = nullptr; // "返回"

    /** The name just added; empty when nothing was added. */
    QString FstrbackName;

    void bqdClick();
};
