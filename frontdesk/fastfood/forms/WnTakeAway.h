#pragma once

#include <frontdesk/tables/forms/orderingscreen.h>
#include <frontdesk/tables/forms/salelinegrid.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

struct FastFoodAddOutcome;
struct SetMealSwapLine;
class Query;
class QGridLayout;
struct BillTotals;
class QHBoxLayout;
class QLineEdit;
class QTableView;
class QTimer;
class Tfrmmain;
class TfrmTakeAway;
class TileGrid;

/**
 * The dialogs of a fast-food line that the bill screen's part builds (quantity, flavour,
 * set-meal swap, whole-order remark). Each entry shows its dialog modally for the screen, whose
 * line query qkcmx stands on the line; the screen reloads afterwards where it should. An empty
 * entry: the command does nothing.
 */
struct TakeAwayLineDialogs
{
    /** TfrmDishesNumChange on the current line; at: where the cashier touched. */
    std::function<void(TfrmTakeAway &, const QPoint &at)> quantity;
    /** tjkwfom (GstrOrderScreen "kc") on the current line. */
    std::function<void(TfrmTakeAway &)> flavour;
    /** tcghfom (GstrSetMealSwapCaller "kc") on the content line, with its set. */
    std::function<void(TfrmTakeAway &, const SetMealSwapLine &)> setMealSwap;
    /** zdbzfom on the bill (FstrOddNumbers: the bill number). */
    std::function<void(TfrmTakeAway &)> wholeOrderRemark;
    /** kcgbslfom on the current line: a new quantity typed on its keypad. */
    std::function<void(TfrmTakeAway &)> typedQuantity;
};

/** The one set of entries of the program. */
TakeAwayLineDialogs &takeAwayLineDialogs();

/** How many tiles the screen's panels take on a screen of that size in pixels. */
struct TakeAwayPanels
{
    int classRows = 1;
    int dishColumns = 1;
    int dishRows = 1; // of the set meals too
    int setMealColumns = 1;

    /**
     * From the width and height, at least one of each however small the screen; the class
     * column, with its page buttons, no taller than the dishes.
     */
    static TakeAwayPanels forScreen(const QSize &screen);
};

/**
 * "快餐外卖": the fast-food and takeaway selling screen. One sale, the bill in hand, is rung up
 * at a time: dishes and set meals found by class or by search (dl, sp, tc) go onto it as open
 * sale lines (xsmx); the lines are marked, deleted, returned, discounted and changed; "结帐"
 * hands the bill to the fast-food checkout (kcjzfom), which moves the screen to the next bill.
 * The rules live in FastFoodBills, FastFoodOrdering, FastFoodLines and HeldSales. One instance
 * (frmTakeAway) lives for the whole program; every show rebuilds its state.
 */
class TfrmTakeAway : public OrderingScreen, public TakeAwayScreen
{
    Q_OBJECT
public:
    explicit TfrmTakeAway(QWidget *parent = nullptr);
    ~TfrmTakeAway() override;

    /** The main window that opened the screen. */
    QPointer<Tfrmmain> FfrmmainForTakeAway;
    QString FstrSqlQc;

    // qkcmx (TakeAwayScreen): the bill's open lines, the grid's rows
    SaleLineGrid *d = nullptr;
    QWidget *panlzm = nullptr; // letter pad
    QWidget *panlsz = nullptr; // digit pad
    QPushButton *suiButton20 = nullptr; // "字母"
    QPushButton *suiButton56 = nullptr; // "数字"
    QPushButton *bjz = nullptr;
    QPushButton *suiButton13 = nullptr; // "删除"
    QPushButton *suiButton51 = nullptr; // "整单备注"
    QPushButton *suiButton55 = nullptr; // "修改数量"
    QPushButton *bjs = nullptr; // "单品优惠"

    QLineEdit *edtSearch = nullptr;
    QWidget *pnlrightMR = nullptr; // the class panel
    QPushButton *suiButtonBackOrExit = nullptr;
    QPushButton *suiButton61 = nullptr; // "会员"
    QPushButton *suiButton63 = nullptr; // "锁屏"
    QPushButton *suiButton65 = nullptr; // "网络订单"
    QPushButton *suiButton66 = nullptr; // "设置"
    QPushButton *bqd = nullptr; // "报表"
    QPushButton *bjb = nullptr; // "交班"
    QPushButton *bwmsc = nullptr; // "送餐", with the till's delivery service

    // Panels never shown; their controls run from code and hold state.
    QWidget *pnlMiddle = nullptr;
    QWidget *pnlrightB = nullptr;
    QPushButton *bcx = nullptr; // search
    QPushButton *suiButton60 = nullptr; // reload the lists
    QPushButton *bwldd = nullptr; // "网络订单" from code: the new-order reminder
    QLineEdit *Edjg = nullptr; // price under the cursor

    QLabel *rz1 = nullptr;
    QLabel *rz2 = nullptr;
    QLabel *rz3 = nullptr;
    QLabel *rz4 = nullptr;

    void FormCreate();
    void FormShow();
    void FormClose();

    void refreshQryXsmxOnetimesTakeAway() override;
    void RefreshMoneyAndpaidInNewTakeAway() override;
    void moveToBill(const FastFoodBill &bill) override;
    /** The bill in hand. */
    const FastFoodBill &currentBill() const { return m_bill; }

    // Adding (the panels)
    void bxzClick();
    void bcxClick();
    void btcClick();
    void DataSource1DataChange();
    void suiButton60Click();

    // Line operations
    void dCellClick(int row, int column);
    void dTitleClick(int column);
    void suiButton13Click();
    void suiButton14Click(); // bxs: return mode
    void bjsClick();
    void suiButton51Click();
    void suiButton55Click();
    void tcghClick();
    void suiButton52Click();

    // Commands
    void bjzClick();
    void suiButton66Click();
    void bkqxClick();
    void suiButtonBackOrExitClick();
    void suiButton61Click();
    void suiButton63Click();
    void suiButton65Click();
    void bwlddClick();
    void bqdClick();
    void bjbClick();
    void bwmscClick(); // wmscfrm.cpp
    void suiButton20Click();
    void suiButton56Click();
    /** Enter in the desk entry edzh. */
    void edzhEnter();

    // The dialogs of the bill screen's part, one function each (TakeAwayLineDialogs).
    void showQuantityDialog(const QPoint &at);
    void showFlavourDialog();
    void showSetMealSwapDialog(const SetMealSwapLine &line);
    void showWholeOrderRemarkDialog();

    /** The key (xsmx.zj) of the current line, 0 without one; qkcmx stands on it. */
    qint64 currentLineKey();
    /** How a forced end of the program ends it (tests replace it). */
    void setProgramEnd(std::function<void()> end) { m_endProgram = std::move(end); }

    /** Escape and the window's close leave as "返回正餐" does, question included. */
    void reject() override;
    /** Every way of closing passes here. */
    void done(int result) override;
    /**
     * The room the status row keeps free at its left for the online-order reminder, in screen
     * coordinates.
     */
    QRect noticeSpot() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_noticeRoom = nullptr;

    // Building (WnTakeAwaylayout.cpp)
    void buildUi();
    QWidget *buildBillHalf();
    QWidget *buildChoicesHalf();
    QWidget *buildKeypads();
    void buildHiddenPanels();
    void arrangeCommands();
    void connectHandlers();
    /** Lays the class, dish and set-meal tiles out for the screen size (TakeAwayPanels). */
    void layoutPanels(const QSize &screen);
    TileGrid *replaceGrid(TileGrid *grid, int columns, int rows);

    QString bill() const { return m_bill.oddNumbers.trimmed(); }
    void ReloadOpenLines();
    void RefreshBillTotals();
    void showBillTotals(const BillTotals &totals);
    void showLists();
    void followCursor();
    void choiceCursorMoved() override { followCursor(); }
    /**
     * The add's result on screen: a refusal, or the serial, quantity 1, the lines it wrote read
     * alone and the totals moved by them.
     */
    void showAdded(const FastFoodAddOutcome &outcome);
    /** Puts the grid (and qkcmx) back on the line with this key, else on the last line. */
    void goToLine(qint64 zj);
    void endProgram();
    /** The screen's own part of a storage error, once it is said: the lines and totals afresh. */
    void reloadAfterFailure();

    FastFoodBill m_bill;
    std::optional<BillTotals> m_totals; // as shown; none when they could not be read
    QWidget *m_deskRow = nullptr; // edzh with the desk's name, where the store wants desks
    QGridLayout *m_commands = nullptr;
    QList<QPushButton *> m_commandButtons;
    QPushButton *m_pageUp = nullptr;
    QPushButton *m_pageDown = nullptr;
    QTimer *m_clock = nullptr;
    QSize m_laidOutFor;
    bool m_leaving = false;
    std::function<void()> m_endProgram;
};

/** The fast-food screen, created with the other global forms. */
extern TfrmTakeAway *frmTakeAway;

/** "外  卖" of the main window: the screen modally and maximised for the window. */
void ShowTakeAway(Tfrmmain &main);
