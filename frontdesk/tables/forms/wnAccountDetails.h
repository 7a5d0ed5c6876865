#pragma once

#include "orderingscreen.h"
#include "salelinegrid.h"

#include <frontdesk/foundation/fkddata.h>
#include <frontdesk/foundation/lstvdata.h>

#include <QPointer>

#include <functional>
#include <optional>

enum class LinePriceMode;
struct LineServiceOutcome;
class Query;
class QComboBox;
class QLabel;
class QLayout;
class QModelIndex;
class QLineEdit;
class QAction;
class QMenu;
class QPushButton;
class QTimer;
class Tfrmmain;
class TfrmKeyBoardmin;
class TileGrid;

/**
 * "桌帐明细": the open bill of one desk (xsmx) and its ordering panels (dl, sp, tc). The
 * rules live in BillOrdering, SendOrder, LineServices and, for the ticks, deletes, returns and
 * line dialogs, LineTicks, LineReturns, LineFlavours, LinePricing, SetMealSwap, BillRemark and
 * LineMove; the grid is read-only, its ticks and quantity and flavour columns open by a touch.
 */
class TfrmAccountDetails : public OrderingScreen
{
    Q_OBJECT
public:
    explicit TfrmAccountDetails(QWidget *parent = nullptr);
    ~TfrmAccountDetails() override;

    TLstvData *FLstvDataAccDetFrm = nullptr;
    TfkdData FfkdData; // held for the checkout's callers; the screen sets none of it
    Tfrmmain *FfrmMain = nullptr;
    QString FstrSqlRefreshXSMx;
    qint64 FintShowTime = 0;
    QString FstrOrderTime;
    int FintOrderTimes = 1;
    QString FstrBz9;
    int FintZj = 0;
    bool FboolIsCheckout = false;

    Query *qryXsmx = nullptr;

    QLabel *Label1 = nullptr;
    QLabel *lblGuestNumber = nullptr;
    QLabel *LabelOddNumbers = nullptr;
    QLabel *lblCurDateWater = nullptr;
    QLabel *lblDishesNum = nullptr;
    QLabel *lblMoney = nullptr;
    QLabel *lblPaidIn = nullptr;
    QLabel *Label15 = nullptr;
    QLabel *Label21 = nullptr;
    QLabel *Label17 = nullptr;
    QLabel *Label23 = nullptr;
    QLabel *Label19 = nullptr;
    SaleLineGrid *dbgrdhDishes = nullptr;

    // Shown only in debug mode; otherwise a touch orders one, served normally.
    QWidget *pnlleftT = nullptr;
    QWidget *pnlDeskInfo = nullptr;
    QWidget *pnlDishesBOpera = nullptr;
    QWidget *pnlrightB = nullptr;
    QWidget *pnlrightBUp = nullptr;
    QLineEdit *edtcx = nullptr;
    QLineEdit *edtProductNo = nullptr;
    QComboBox *combsc = nullptr;
    QComboBox *cbbServiceMark = nullptr;
    QPushButton *bja = nullptr;
    QPushButton *bjn = nullptr;
    QPushButton *sljia = nullptr;
    QPushButton *sljian = nullptr;
    QPushButton *bbf = nullptr;
    QPushButton *bxgscbz = nullptr;
    QPushButton *suiButton53 = nullptr;
    QPushButton *suiButton28 = nullptr;
    QPushButton *btnSearchDishes = nullptr;
    QPushButton *btnCheckOutok = nullptr;
    QPushButton *suiButton1 = nullptr;
    QPushButton *suiButton21 = nullptr;
    QPushButton *suiButton22 = nullptr;
    QPushButton *btnOrder = nullptr;
    QPushButton *btnPlaceOrder = nullptr;
    QPushButton *SpeedButton4 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    QPushButton *SpeedButton5 = nullptr;
    QPushButton *bxd = nullptr;
    QPushButton *suiButton24 = nullptr;
    QPushButton *btnOpenKB = nullptr; // keyboard for edtProductNo
    QPushButton *sbtOpenKB = nullptr; // keyboard for edtcx
    QPushButton *btnRetreatFood = nullptr; // "退菜[&-]"
    QPushButton *suiButton25 = nullptr; // "退菜", hidden
    QPushButton *SpeedButton2 = nullptr; // "折扣优惠"
    QPushButton *bzdbz = nullptr; // "整单备注"
    QPushButton *suibtnClear = nullptr; // "删除"
    QPushButton *suiButton26 = nullptr; // "单品优惠"
    QPushButton *suiButton27 = nullptr; // "整单备注"

    /** The small keyboard while one is open; one at a time. */
    QPointer<TfrmKeyBoardmin> frmkeyboardminForAccDeltails;

    /** Closes the screen 50 ms after a checkout of the main window's checkout button. */
    QTimer *tmrCloseSelf = nullptr;

    QMenu *PMenu2 = nullptr;
    QAction *N12 = nullptr;
    QAction *N10 = nullptr;
    QAction *N14 = nullptr;
    QAction *N16 = nullptr;
    QAction *N18 = nullptr;
    QAction *N40 = nullptr; // "单品转台"
    QMenu *pmYH = nullptr;
    QAction *N1 = nullptr; // "单品变价"
    QAction *N3 = nullptr; // "单品折扣"
    QAction *N5 = nullptr; // "单品优惠"
    QAction *N7 = nullptr; // "单品赠送"
    QAction *N28 = nullptr; // "执行原价"
    QMenu *pfchz = nullptr;
    QAction *N31 = nullptr;

    void FormShow();
    bool FormCloseQuery();
    void bxzClick();
    void btnSearchDishesClick();
    void btcClick();
    void bcxClick();
    void grddlClick();
    void bjaClick();
    void bjnClick();
    void btnPlaceOrderClick();
    void sljiaClick();
    void sljianClick();
    void bbfClick();
    void bxgscbzClick();
    void suiButton53Click();
    void N12Click();
    void N14Click();
    void N16Click();
    void N18Click();
    void N31Click();
    void SpeedButton4Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void suiButton21Click();
    void suiButton22Click();
    void btnCheckOutokClick();
    void btnOpenKBClick();
    void sbtOpenKBClick();
    /** Up and Down move to the previous or next dish or set meal; true when taken. */
    bool edtcxKeyDown(int key);

    /**
     * A touch in the grid, 2 seconds after the screen showed: "全选" ticks the line (a set
     * header its set), "数量" opens the quantity dialog, "口味" the flavours.
     */
    void dbgrdhDishesCellClick(const QModelIndex &index);
    /** "全选" ticks every line, then reads "反选", which clears them. */
    void dbgrdhDishesTitleClick(int column);
    /** The current line changed: "套餐更换" only on an unsent set content line. */
    void dsXsmxDataChange();
    void suibtnClearClick();
    void btnRetreatFoodClick();
    void SpeedButton2Click();
    void N1Click();
    void N3Click();
    void N5Click();
    void N7Click();
    void N28Click();
    void suiButton26Click();
    void suiButton52Click();
    void tcghClick();
    void bzdbzClick();
    void N40Click();
    /** "删除"'s change: ticked unsent lines deleted, ticked sent lines returned with the reason. */
    void RefreshRetreat(const QString &astrRetreatValues);
    /** The return dialog for a sent line of the bill, for what is left of it. */
    void returnSentLine(qint64 zj);

    void refreshQryXsmx();
    void refreshQryXsmxOnetimes();
    void RefreshMoneyAndPaidIn();
    /** The totals of every open line of the bill. */
    void RefreshMoneyAndpaidInNew();
    /** The key (xsmx.zj) of the grid's current line, 0 when none. */
    qint64 currentLineKey() const;
    /** Makes the line current in the grid and in qryXsmx; false when it is not shown. */
    bool selectLine(qint64 zj);
    QString bill() const;
    QString desk() const;

    /** Every way of closing (accept, reject, Escape, the window's close) passes here. */
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Building the widgets (wnAccountDetailslayout.cpp)
    void buildUi();
    QLayout *buildBillHalf();
    QLayout *buildOrderingHalf();
    void connectHandlers();

    /** Sizes and places the screen within its screen. */
    void fitScreen();
    /** "加人数" (+1) and "减人数" (-1). */
    void changeGuestCount(int delta);
    void showLines();
    /** The lines an order wrote read alone, the totals moved by them, the last line picked. */
    void showOrderedLines(const QVector<qint64> &keys);
    void showTotalLabels(const BillTotalsText &totals);
    /** Clears the totals and tells the cashier why the bill could not be read. */
    void showRefreshFailure(const QString &why);
    void showPanels();
    enum class AfterService { ShowLines, KeepLines };
    /**
     * Runs a service of the bill (a send, a slip, a kitchen request) and shows the message it
     * returns (a refusal or an answer) or its database error; then the bill's lines anew, the
     * line the cashier picked still picked.
     */
    void runBillService(const std::function<QString()> &service,
                        AfterService after = AfterService::ShowLines);
    /** Runs a service on the current line as runBillService; nothing without a line. */
    void runLineService(const std::function<LineServiceOutcome(qint64 zj)> &service);
    void openKeyboard(QWidget *target);
    /** "单品变价", "单品折扣", "单品优惠", "单品赠送" of the current line. */
    void openLinePricing(LinePriceMode mode);
    void openQuantityDialog(qint64 zj);
    /** After a line dialog: the lines and totals anew, the line current again. */
    void afterLineDialog(qint64 zj);
    /** qryXsmx on the grid's current line; nullptr when there is none. */
    Query *currentLine();

    bool m_closing = false;
    std::optional<BillTotals> m_totals; // of the lines shown; none when they could not be read
};

/**
 * The dine-in checkout's entry: shows TfrmCheckOut for the screen and returns whether the bill
 * was settled. Empty until the checkout is built; "结账" then only sends.
 */
std::function<bool(TfrmAccountDetails &)> &accountDetailsCheckout();

/**
 * The per-line discount dialog's entry (Tkczkyhfom of the checkout): caption, dish number and
 * name, the screen's lines and the line's key. Empty until the checkout is built; "单品优惠"
 * then only offers to cancel gifts.
 */
std::function<void(const QString &caption, const QString &productNo, const QString &productName,
                   Query *lines, qint64 zj)> &
accountDetailsLineAdjustment();

/** Shows the bill screen of the desk modally (the main window's accountDetails entry). */
void ShowAccountDetails(Tfrmmain &main, TLstvData *desk);
