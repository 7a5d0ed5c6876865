#pragma once

#include <frontdesk/fastfood/deliveries.h>

#include <frontdesk/checkout/wholebilladjustments.h>

#include <frontdesk/foundation/ui/globalform.h>

class DiscountPage;
class NumberKeypad;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class RequestPicker;
class TakeAwayScreen;

/**
 * "送餐确认": the last step before the screen's bill goes out. The cashier may still give a
 * whole-bill discount or reduction (WholeBillAdjustments on the lines a delivery selects, within
 * his limits), add surcharge items (Surcharges) and set the order remark (BillRemark), then sends
 * it (Deliveries::send and the delivery slips) or puts it off, which takes back the last discount
 * given here. Every step works on the bill it was prepared for. One instance (scqrfom).
 */
class Tscqrfom : public GlobalForm<Tscqrfom>
{
    Q_OBJECT
public:
    explicit Tscqrfom(QWidget *parent = nullptr);

    QLabel *txtjzdh = nullptr; // "单号"
    QLabel *txtrls = nullptr;
    QLineEdit *edys = nullptr; // "应收金额", read-only
    QLineEdit *edss = nullptr; // "实收金额", read-only
    QLabel *labzk = nullptr; // hidden: the discount factor last given in this showing

    QTabWidget *pcjz = nullptr;
    DiscountPage *discountPage = nullptr;
    QLineEdit *edyhje = nullptr; // "优惠金额"
    QLineEdit *edzkl = nullptr; // "折扣率"
    QPushButton *bzdyh = nullptr; // "优惠"
    QPushButton *bzdzk = nullptr; // "折扣"
    QPushButton *bjz = nullptr; // "送出确认", below the pages, for every page
    QPushButton *bqx = nullptr; // "暂不送出", below the pages, for every page
    QComboBox *combjs = nullptr; // surcharge items "SerialNumber|ProjectName"
    QLineEdit *edjsje = nullptr; // "加收金额"
    QLineEdit *edjsbl = nullptr; // "加收比例"
    QPushButton *bjsxm = nullptr; // "添加" by amount
    QPushButton *bjsbl = nullptr; // "添加" by percentage
    RequestPicker *remarks = nullptr; // page "整单备注": labzdbz, grdzdbz, "清除", "确认"
    NumberKeypad *panlsz = nullptr;

    /** Sets the bill, its customer and deliverer, and the screen, before the show. */
    void prepare(const QString &bill, const QString &serial, const DeliveryInfo &info,
                 TakeAwayScreen *screen);

    void FormShow() override;
    void bzdyhClick();
    void bzdzkClick();
    void bjsxmClick();
    void bjsblClick();
    void remarkConfirmClick();
    void bjzClick();
    void bqxClick();

    /** Whether the last show sent the bill. */
    bool sent() const { return m_sent; }

private:
    void refreshTotals();
    void addSurcharge(bool byPercentage);
    QString bill() const;
    WholeBillAdjustments adjustmentsOfBill() const;

    DeliveryInfo m_info;
    TakeAwayScreen *m_screen = nullptr;
    bool m_discounted = false; // a discount was given in this showing
    bool m_sent = false;
};

/** The delivery confirmation, created with the other global forms. */
extern Tscqrfom *scqrfom;

/**
 * Asks the print service for the delivery slips of a bill just sent (bwmscd), printed at once
 * on the account printer, GintXtcsReceiptNumber times.
 */
void RequestDeliverySlips(const QString &oddNumbers);
