#pragma once

#include <QString>

class Query;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The fast-food bill in hand: its number (GstrFastBillOddNumbers), water number
 * (GintFastBillWaterNo), daily serial (xsmx.bz9) and, where the sale has one, its desk.
 */
struct FastFoodBill
{
    QString oddNumbers; // "0000" + machine number + water number
    int waterNo = 0;
    QString serial; // five digits
    QString deskNo; // labzh
    QString deskName; // labzm
    bool fresh = false; // just numbered and known to hold no lines: nothing to read
};

/**
 * The fast-food selling screen as its checkout (kcjzfom), the hold and the delivery see it: the
 * totals they rewrite while payments change, the bill they move it to afterwards (moveToBill)
 * and the last sale's payment line. The cash-drawer button opens the drawer when the till asks
 * for it after a sale. The line dialogs it shares with the bill screen (frontdesk/tables) see
 * its line query and its totals.
 */
class TakeAwayScreen
{
public:
    virtual ~TakeAwayScreen() = default;

    QLabel *txtkcdh = nullptr; // bill number
    QLabel *txtrls = nullptr; // daily serial
    QLabel *txtys = nullptr; // amount of the open lines
    QLabel *txtss = nullptr; // amount to collect
    QLabel *txtzkyh = nullptr; // discount given on the bill
    QLabel *labfk = nullptr; // last sale's payment and change
    QLabel *txtxs = nullptr; // mode: "销售", "退菜", "点菜"
    QPushButton *bxs = nullptr; // return mode on or off
    QLabel *labzh = nullptr; // desk number
    QLabel *labzm = nullptr; // desk name
    QLineEdit *edzh = nullptr; // desk entry
    QPushButton *bkqx = nullptr; // "开钱箱"
    QLabel *lblDishesNum = nullptr; // quantity of the open lines
    /** The open lines of the bill in txtkcdh; the line dialogs shared with the bill screen
     *  (quantity, flavours, set swap, remark) work on the line it stands on. */
    Query *qkcmx = nullptr;

    /** Reloads the bill grid with the open lines of the bill number in txtkcdh. */
    virtual void refreshQryXsmxOnetimesTakeAway() = 0;
    /** Reloads the lines and rewrites the totals (txtys, txtss, the reduction, lblDishesNum). */
    virtual void RefreshMoneyAndpaidInNewTakeAway() = 0;
    /**
     * Makes the bill the one in hand, after a settlement, a hold, a recall or a delivery: the
     * shared bill globals, the number and serial captions, the desk fields, sale mode and
     * quantity 1, then its lines and totals.
     */
    virtual void moveToBill(const FastFoodBill &bill) = 0;
};
