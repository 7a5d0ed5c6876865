#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "网络订单送餐": sends the online takeaway order that the order list filled in out for
 * delivery with the deliverer the cashier picks (or none: the cashier's name), as a delivery
 * bill of this till (OnlineOrderDelivery); then the kitchen tickets, the delivery slips, and the
 * fast-food screen moves to its next bill.
 */
class Twlddscfom : public QDialog
{
    Q_OBJECT
public:
    explicit Twlddscfom(QWidget *parent = nullptr);

    void bscrClick();
    void bqdClick();

    QLabel *txtdh = nullptr;
    QLabel *txtss = nullptr;
    QLabel *txtkh = nullptr;
    QLabel *txtdhhm = nullptr;
    QLabel *txtdcsj = nullptr;
    QLabel *txtscsj = nullptr;
    QLabel *txtdz = nullptr;
    QLabel *txtyzm = nullptr;
    QLabel *txtscf = nullptr;
    QLabel *txtfp = nullptr;
    QLabel *txtscyq = nullptr;
    QLineEdit *edscr = nullptr;
    QLabel *labfwybh = nullptr;
    QPushButton *bscr = nullptr;
    QPushButton *bfh = nullptr;
    QPushButton *bqd = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
