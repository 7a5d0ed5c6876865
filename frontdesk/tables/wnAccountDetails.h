#pragma once

#include <frontdesk/foundation/fkddata.h>
#include <frontdesk/foundation/lstvdata.h>

#include <QDialog>
#include <QPointer>

#include <functional>

struct LineServiceOutcome;
class Query;
class QComboBox;
class QLabel;
class QLayout;
class QStackedWidget;
class QLineEdit;
class QAction;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;
class Tfrmmain;
class TfrmKeyBoardmin;
class TileGrid;

/**
 * "桌帐明细": the open bill of one desk (xsmx) and its ordering panels (dl, sp, tc). The
 * rules live in BillOrdering, SendOrder and LineServices; the grid is read-only.
 */
class TfrmAccountDetails : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAccountDetails(QWidget *parent = nullptr);
    ~TfrmAccountDetails() override;

    TLstvData *FLstvDataAccDetFrm = nullptr;
    TfkdData FfkdData; // held for the checkout's callers; the screen sets none of it
    Tfrmmain *FfrmMain = nullptr;
    QString FstrSqlRefreshXSMx;
    bool FboolCheckChange = false;
    qint64 FintShowTime = 0;
    QString FstrOrderTime;
    int FintOrderTimes = 1;
    QString FstrBz9;
    int FintZj = 0;
    bool FboolIsCheckout = false;

    Query *qryXsmx = nullptr;
    Query *qsp = nullptr;
    Query *qtc = nullptr;
    Query *qdl = nullptr;

    QLabel *Label1 = nullptr;
    QLabel *lblGuestNumber = nullptr;
    QLabel *LabelOddNumbers = nullptr;
    QLabel *lblCurDateWater = nullptr;
    QLabel *lblDishesNum = nullptr;
    QLabel *lblMoney = nullptr;
    QLabel *lblPaidIn = nullptr;
    QLabel *lblYHMoney = nullptr;
    QLabel *Label15 = nullptr;
    QLabel *Label21 = nullptr;
    QLabel *Label17 = nullptr;
    QLabel *Label23 = nullptr;
    QLabel *Label19 = nullptr;
    QTableView *dbgrdhDishes = nullptr;
    TileGrid *grddl = nullptr;
    TileGrid *grdsp = nullptr;
    TileGrid *grdtc = nullptr;

    // Shown only in debug mode; otherwise a touch orders one, served normally.
    QWidget *pnlleftT = nullptr;
    QWidget *pnlDeskInfo = nullptr;
    QWidget *pnlDishesBOpera = nullptr;
    QWidget *pnlrightB = nullptr;
    QWidget *pnlrightBUp = nullptr;
    QLineEdit *edtcx = nullptr;
    QLineEdit *Edsl = nullptr;
    QLineEdit *edtProductNo = nullptr;
    QComboBox *combsc = nullptr;
    QComboBox *cbbServiceMark = nullptr;
    QPushButton *btc = nullptr;
    QPushButton *bxz = nullptr;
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
    QPushButton *btnClassUp = nullptr;
    QPushButton *btnClassDown = nullptr;
    QPushButton *btnOrder = nullptr;
    QPushButton *btnPlaceOrder = nullptr;
    QPushButton *SpeedButton4 = nullptr;
    QPushButton *SpeedButton3 = nullptr;
    QPushButton *SpeedButton5 = nullptr;
    QPushButton *bxd = nullptr;
    QPushButton *suiButton24 = nullptr;
    QPushButton *btnOpenKB = nullptr; // keyboard for edtProductNo
    QPushButton *sbtOpenKB = nullptr; // keyboard for edtcx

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

    void refreshQryXsmx();
    void refreshQryXsmxOnetimes();
    void RefreshMoneyAndPaidIn();
    /** The key (xsmx.zj) of the grid's current line, 0 when none. */
    qint64 currentLineKey() const;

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
    QString bill() const;
    QString desk() const;
    /** "加人数" (+1) and "减人数" (-1). */
    void changeGuestCount(int delta);
    void showLines();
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

    QStandardItemModel *m_lines = nullptr;
    QStackedWidget *m_choices = nullptr; // the dishes with their classes, or the set meals
    bool m_setMealsShown = false;
    bool m_closing = false;
};

/**
 * The dine-in checkout's entry: shows TfrmCheckOut for the screen and returns whether the bill
 * was settled. Empty until the checkout is built; "结账" then only sends.
 */
std::function<bool(TfrmAccountDetails &)> &accountDetailsCheckout();

/** Shows the bill screen of the desk modally (the main window's accountDetails entry). */
void ShowAccountDetails(Tfrmmain &main, TLstvData *desk);
