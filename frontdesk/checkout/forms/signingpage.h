#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

/** Texts of signing a bill to a credit customer. */
namespace SigningText {
extern const QString noRight; // "当前收款员没有签单权限！"
extern const QString chooseCustomer; // "请选择签单客户！"
extern const QString confirm; // "确定签单结账吗?" (dine-in)
} // namespace SigningText

/**
 * The page "签单挂账" of both checkout screens: the credit customer (only the customer picker
 * fills it), "签单确认" and "暂不结账"; the dine-in screen also offers "新增客户". The host signs.
 */
class SigningPage : public QWidget
{
    Q_OBJECT
public:
    SigningPage(bool dineIn, QPushButton *leave, QWidget *parent = nullptr);

    QLineEdit *edqdkh = nullptr; // "签单客户", disabled
    QPushButton *bqdkh = nullptr; // "选择签单客户"
    QPushButton *bqdqr = nullptr; // "签单确认"
    QPushButton *btnAdd = nullptr; // "新增客户" (dine-in only)

    /** "选择签单客户": the picker (tag "kc" or "zz"); a choice fills the customer. */
    void bqdkhClick();
    /** "新增客户": the add-customer dialog at once (tag "CheckOutzz"); the name just added. */
    void btnAddClick();

private:
    bool m_dineIn;
};
