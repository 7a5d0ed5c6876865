#pragma once

#include "deskicons.h"

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/main/classstrip.h>
#include <frontdesk/main/deskrecords.h>
#include <frontdesk/main/dispatchrules.h>

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class DeskPanel;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class SnIni;
class TfrmKeyBoardForNum;

/**
 * The main window: the dining room with every desk (zzgl) as a tile, the classes, state
 * filters and search, the panel of the selected desk with its bill (xsmx), and the start of
 * every table and till operation. Table forms get a desk's record (FLstvDataList) and call
 * UpdateLstvItem and RefreshLstvtoRightStatus2 after changing it.
 */
class Tfrmmain : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

    // The dining room, as the table, bill and terminal parts use it
    TLstvData *GetLstvData(const QString &astrSerialNumber) const;
    QString GetSerialNumberFromLstv(const QString &aLstvCaption) const;
    TLstvData *GetLstvDataFromLstvCaption(const QString &aLstvCaption) const;
    QListWidgetItem *GetLstvItemsfromLstvData(const TLstvData *aLstvData) const;
    void UpdateLstvItem(QListWidgetItem *aItem, int aintStatus);
    void RefreshLstvtoRightStatus2(QListWidgetItem *aItem);
    void EnabledFunctionKeysStatus(const TLstvData *aCurLstvData);
    /** Reloads the list: all desks for an empty value, else the desks of that Flag. */
    void ShowDesksByFlag(const QString &value = QString());
    void ShowDesksOfClass();
    void loadDeskAccount(int AOwnerID);
    void loadDeskType();
    void CloseNumKeyboard();
    /** The selected desk item, or nullptr. */
    QListWidgetItem *selectedItem() const;

    // Operations on one desk
    void showOpenAccount(TLstvData *aLstvData);
    void showAccountDetails(TLstvData *aLstvData);
    void showScheduleAccount(TLstvData *aLstvData);
    void showChangeorMergeAccount(TLstvData *aLstvData, int aintChangeOrMergeOrCopy);
    void ClearDesk(TLstvData *aLstvData);

    // Start-up and end
    void FormCreate();
    void FormShow();
    void LoadSystemParameters();
    void RunInterfaceProgram();
    void ClosePrinter();

    // Handlers
    void SpeedButtonOAClick();
    void SpeedButtonClearAClick();
    void SpeedButtonCAClick();
    void SpeedButtonMAClick();
    void SpeedButtonSAClick();
    void SpeedButtonPreCheckClick();
    void SpeedButtonHCDClick();
    void SpeedButtonBackMoneyClick();
    void sbtnCheckOutClick();
    void SpeedButtonCloseClick();
    void lstvdeskClick();
    void lstvdeskDblClick();
    void lstvdeskKeyUp();
    void V2Click();
    void W2Click();
    void X2Click();
    void Y2Click();
    void Z2Click();
    void Z3Click();
    void N12Click();
    void btnAllClick();
    void btnWaitClick();
    void btnUsedClick();
    void btnRefreshClick();
    void btnSearchClick();
    void grddlClick(int column);
    void bfl1Click();
    void bfl2Click();
    void btnTakeAwayClick();
    void btnReportClick();
    void suiImageButton3Click();
    void bjbClick();
    void btnLockClick();
    void bkqxClick();
    void bwlddClick();
    void suiImageButton4Click();
    void btnBpdyClick();
    void Label1Click();
    void Label2Click();
    /** The online-order reminder, every 10 s while the till handles online orders. */
    void TimddtxTimer();
    void U1Click();
    void V1Click();
    void W1Click();
    void X1Click();
    void Y1Click();
    void Z1Click();
    // Developer tools (debug mode only)
    void btnClearAllTableClick();
    void Button2Click();
    void Button4Click();
    void btndataClick();
    void Button5Click();
    void Button6Click();
    void btnTestClick();

    // Top bar
    QLabel *lblTitle = nullptr;
    QFrame *pnlOperat = nullptr;
    QPushButton *SpeedButtonOA = nullptr;
    QPushButton *SpeedButtonCA = nullptr;
    QPushButton *SpeedButtonMA = nullptr;
    QPushButton *SpeedButtonSA = nullptr;
    QPushButton *SpeedButtonPreCheck = nullptr;
    QPushButton *SpeedButtonHCD = nullptr;
    QPushButton *sbtnCheckOut = nullptr;
    QPushButton *SpeedButtonBackMoney = nullptr;
    QPushButton *SpeedButtonClearA = nullptr;
    QPushButton *SpeedButtonClose = nullptr;

    // Dining room
    QListWidget *lstvdesk = nullptr;
    QFrame *grddl = nullptr;
    QPushButton *DBlab[ClassStrip::columns] = {};
    QPushButton *bfl1 = nullptr;
    QPushButton *bfl2 = nullptr;
    QPushButton *btnAll = nullptr;
    QPushButton *btnWait = nullptr;
    QPushButton *btnUsed = nullptr;
    QPushButton *btnRefresh = nullptr;
    QLineEdit *edtSearch = nullptr;
    QPushButton *btnSearch = nullptr;

    // Desk panel (the widgets of m_deskPanel)
    QLabel *lblDeskName = nullptr;
    QLabel *lblDeskStatus = nullptr;
    QLabel *labrs = nullptr;
    QLabel *lblGuestNum = nullptr;
    QLabel *labdh = nullptr;
    QLabel *lblDeskDanHao = nullptr;
    QLabel *labsj = nullptr;
    QLabel *lblDeskStartTime = nullptr;
    QTreeWidget *lstb = nullptr;
    QLabel *lblNumbers = nullptr;
    QLabel *lblMoneys = nullptr;
    QLabel *lblPaidIns = nullptr;
    QLabel *pnlBeforeBill = nullptr;
    QLabel *txtjs = nullptr;

    // Till buttons
    QPushButton *btnTakeAway = nullptr;
    QPushButton *btnReport = nullptr;
    QPushButton *suiImageButton3 = nullptr;
    QPushButton *bjb = nullptr;
    QPushButton *btnLock = nullptr;
    QPushButton *bkqx = nullptr;
    QPushButton *bwldd = nullptr;
    QPushButton *suiImageButton4 = nullptr;
    QPushButton *btnBpdy = nullptr;

    // Status bar
    QLabel *rz1 = nullptr;
    QLabel *rz2 = nullptr;
    QLabel *rz3 = nullptr;
    QLabel *rz4 = nullptr;
    QLabel *rz5 = nullptr;
    QPushButton *Label1 = nullptr;
    QPushButton *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // Operations menu
    QMenu *pmOperat = nullptr;
    QAction *V2 = nullptr;
    QAction *W2 = nullptr;
    QAction *X2 = nullptr;
    QAction *Y2 = nullptr;
    QAction *Z2 = nullptr;
    QAction *Z3 = nullptr;
    QAction *N12 = nullptr;

    // Desk filters menu
    QMenu *pmShowDesk = nullptr;
    QAction *U1 = nullptr;
    QAction *V1 = nullptr;
    QAction *W1 = nullptr;
    QAction *X1 = nullptr;
    QAction *Y1 = nullptr;
    QAction *Z1 = nullptr;

    // Developer tools, shown in debug mode only
    QFrame *pnlShowDesktest = nullptr;
    QPushButton *suiImageButton2 = nullptr;
    QPushButton *suiImageButton1 = nullptr;
    QPushButton *btnBpdy0 = nullptr;
    QPushButton *btnClearAllTable = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *btndata = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *btnTest = nullptr;

    QTimer *tmrUpdateXsmx = nullptr;
    QTimer *Timddtx = nullptr;
    QTimer *TimerOnetime = nullptr;

    DeskRecordList FLstvDataList;
    std::unique_ptr<SnIni> FIniSet;
    int FintSender = 0;
    bool boolIsDoFormResize = false;
    QPointer<TfrmKeyBoardForNum> FfrmKeyBoardForNum;

    /** The class strip's state (which classes show, which one is current). */
    const ClassStrip &classStrip() const { return m_strip; }
    /**
     * The room the status line keeps free at its left for the online-order reminder, in screen
     * coordinates; empty while the status line is hidden.
     */
    QRect noticeSpot() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** Runs an operation on the selected desk (or none); a database error is shown. */
    void onSelectedDesk(const std::function<void(TLstvData *)> &action);
    // Building the widgets (mainfrmlayout.cpp)
    void buildUi();
    QWidget *buildTopBar();
    QWidget *buildDiningRoom();
    /** The desk panel, the status panes and the till buttons. */
    QWidget *buildRightColumn();
    void buildStatusBar();
    void buildMenu();
    void connectHandlers();
    // The reminder, the desk filters and the developer tools (mainfrmtools.cpp)
    void buildDeveloperTools();
    void connectDeveloperTools();
    void showDeveloperTools(bool debugMode);
    /** No reminder while a window that shows orders or bills is up. */
    bool reminderQuiet() const;
    /** The withdrawal test of one sale line or payment: asks for its key. */
    void withdrawOne(bool payments);
    /** On the network edition, asks again naming the server database; true to go on. */
    bool confirmOnServer(const QString &what);

    void ShowTitleAndStatusBar();
    void layoutTillButtons();
    void finishFirstShow();
    void fillDeskList(const DeskListings &desks, bool longForReserved);
    QListWidgetItem *addDeskItem(const DeskListing &listing, bool longForReserved);
    void followPanelDesk();
    void showClassStrip();
    void setActiveStateButton(QPushButton *button);
    void focusSearchText();
    void openNumKeyboard(const QPoint &globalPos);
    void searchDesks(const QString &text);

    /** Shows the verdict's message; true when its action is to be carried out. */
    bool proceedWith(const DeskVerdict &verdict);
    void clearSelectedDesk(TLstvData *record);
    void printFromMenu(DeskVerdict verdict, TLstvData *record, const QString &button,
                       bool checkOffList);
    void showMessage(const QString &message);
    /** Releases the desk; a mark that stays is shown, as it keeps the other tills out. */
    void releaseDesk(TLstvData *record);

    DeskPanel *m_deskPanel = nullptr;
    /** The desk number the panel shows; empty when it shows none. */
    QString m_panelDesk;
    DeskRoom m_room;
    DispatchRules m_rules;
    DeskIcons m_icons;
    ClassStrip m_strip;
    QTimer m_resizeTimer;
    QTimer m_clock;
    QFrame *m_tillPanel = nullptr;
    QWidget *m_noticeRoom = nullptr;
    QList<QPushButton *> m_tillButtons;
    bool m_firstShowDone = false;
    bool m_closeConfirmed = false;
};

/** The main window of the program. */
extern Tfrmmain *frmmain;
