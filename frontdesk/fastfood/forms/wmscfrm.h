#pragma once

#include <frontdesk/fastfood/deliveries.h>

#include <frontdesk/foundation/ui/globalform.h>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TakeAwayScreen;

/**
 * "外卖送餐": this till's bills out for delivery and not yet collected (Deliveries::pending),
 * with "本单送餐" for the screen's bill, "信息修改" and "送餐收款" for the listed bill.
 * One instance (wmscfom).
 */
class Twmscfom : public GlobalForm<Twmscfom>
{
    Q_OBJECT
public:
    explicit Twmscfom(QWidget *parent = nullptr);

    QLabel *txtkcdh = nullptr; // "当前单号": the screen's bill
    QLabel *txtrls = nullptr; // its daily serial
    QTableView *DBGridEh1 = nullptr;
    QPushButton *suiButton1 = nullptr; // "送餐收款"
    QPushButton *btg = nullptr; // "信息修改"
    QPushButton *bgz = nullptr; // "本单送餐"
    QPushButton *bfh = nullptr; // "返回"

    /** The screen that opened the list. */
    TakeAwayScreen *FfrmTakeAwayForwmsc = nullptr;

    void FormShow() override;
    void bgzClick();
    void btgClick();
    void suiButton1Click();
    void bfhClick();

private:
    void showList(bool onLast);
    const PendingDelivery *currentDelivery() const;

    QStandardItemModel *m_rows = nullptr;
    QVector<PendingDelivery> m_list;
};

/** The delivery list, created with the other global forms. */
extern Twmscfom *wmscfom;

/** "送餐" of the fast-food screen: the delivery list for its bill. */
void ShowDeliveryList(TakeAwayScreen &screen);
