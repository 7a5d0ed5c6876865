#pragma once

#include <frontdesk/foundation/ui/globalform.h>

class QLabel;
class QLineEdit;
class QPushButton;
class TakeAwayScreen;

/**
 * "送餐信息": customer, address and deliverer of a delivery. In mode "送餐" (txtbz) it leads to
 * the confirmation of the screen's bill (scqrfom); in mode "修改" it corrects a bill already sent
 * (Deliveries::updateInfo). A new customer name is added to kh. One instance (scxxfom).
 */
class Tscxxfom : public GlobalForm<Tscxxfom>
{
    Q_OBJECT
public:
    explicit Tscxxfom(QWidget *parent = nullptr);

    QLabel *txtdh = nullptr; // "送餐单号"
    QLabel *txtrls = nullptr; // daily serial
    QLabel *txtys = nullptr; // "应收"
    QLabel *txtss = nullptr; // "实收"
    QLabel *txtbz = nullptr; // hidden mode: "送餐" or "修改"
    QLabel *labfwybh = nullptr; // hidden: the deliverer's job number
    QLineEdit *edkh = nullptr; // "订餐客户"
    QLineEdit *eddh = nullptr; // "联系电话"
    QLineEdit *edsj = nullptr; // "手机", at most 11 characters
    QLineEdit *eddz = nullptr; // "地址"
    QLineEdit *edscr = nullptr; // "送餐人", read-only
    QPushButton *bxzkh = nullptr; // "选择客户"
    QPushButton *bscr = nullptr; // "选择送餐人"
    QPushButton *bqd = nullptr; // "确定"
    QPushButton *bfh = nullptr; // "返回"

    /** The screen whose bill is sent (mode "送餐"). */
    TakeAwayScreen *FfrmTakeAwayForSCXX = nullptr;

    void FormShow() override;
    void bxzkhClick();
    void bscrClick();
    void bqdClick();
    void bfhClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/** The delivery information form, created with the other global forms. */
extern Tscxxfom *scxxfom;
