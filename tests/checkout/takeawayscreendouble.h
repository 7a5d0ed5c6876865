#pragma once

#include <frontdesk/tables/takeawayscreen.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

/**
 * The fast-food screen as the checkout writes into it: real labels and buttons, a count of
 * line-list reloads (with the bill number shown at the time), of totals refreshes and of
 * cash-drawer presses.
 */
class TakeAwayScreenDouble : public QWidget, public TakeAwayScreen
{
public:
    TakeAwayScreenDouble()
    {
        txtkcdh = new QLabel(this);
        txtrls = new QLabel(this);
        txtys = new QLabel(this);
        txtss = new QLabel(this);
        txtzkyh = new QLabel(this);
        labfk = new QLabel(this);
        txtxs = new QLabel(QStringLiteral("点菜"), this);
        bxs = new QPushButton(QStringLiteral("点菜"), this);
        labzh = new QLabel(QStringLiteral("0005"), this);
        labzm = new QLabel(QStringLiteral("外卖台"), this);
        edzh = new QLineEdit(QStringLiteral("0005"), this);
        bkqx = new QPushButton(QStringLiteral("开钱箱"), this);
        lblDishesNum = new QLabel(this);
        bkqx->hide(); // the screen hides it without a drawer port; a click still counts
        QObject::connect(bkqx, &QPushButton::clicked, this, [this] { ++drawerOpened; });
    }

    void refreshQryXsmxOnetimesTakeAway() override { reloadedFor << txtkcdh->text(); }
    void RefreshMoneyAndpaidInNewTakeAway() override { ++totalsRefreshed; }
    // As the screen moves to a bill: captions, desk and mode, then the lines.
    void moveToBill(const FastFoodBill &bill) override
    {
        txtkcdh->setText(bill.oddNumbers);
        txtrls->setText(bill.serial);
        labzh->setText(bill.deskNo);
        labzm->setText(bill.deskName);
        edzh->setText(bill.deskNo);
        txtxs->setText(QStringLiteral("销售"));
        bxs->setText(QStringLiteral("退菜"));
        refreshQryXsmxOnetimesTakeAway();
    }

    QStringList reloadedFor;
    int totalsRefreshed = 0;
    int drawerOpened = 0;
};
