#pragma once

class Query;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The fast-food selling screen as its checkout (kcjzfom) sees it: the totals it rewrites while
 * payments change, and after a settlement the next bill number with its reloaded lines (xsmx),
 * the next daily serial, the last sale's payment line, the mode captions and the emptied desk
 * fields. The cash-drawer button opens the drawer when the till asks for it after a sale.
 * The line dialogs it shares with the bill screen (frontdesk/tables) see its line query and
 * its totals.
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
    /** The open lines of the bill in txtkcdh; the line dialogs of the bill screen (quantity,
     *  flavours, set swap, remark) work on the line it stands on. */
    Query *qkcmx = nullptr;

    /** Reloads the bill grid with the open lines of the bill number in txtkcdh. */
    virtual void refreshQryXsmxOnetimesTakeAway() = 0;
    /** Shows the totals of the bill's open lines anew; the screen that shows them overrides. */
    virtual void RefreshMoneyAndpaidInNewTakeAway() { }
};
