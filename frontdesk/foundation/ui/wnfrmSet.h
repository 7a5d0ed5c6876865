#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

/**
 * The forms the settings menu opens, which other parts of the front desk build. Each entry
 * shows its form modally and returns when it closes; the part that builds a form sets its
 * entry once at start-up. An empty entry means the form is not in this build: its button then
 * does nothing.
 */
struct SettingsMenuForms
{
    std::function<void()> parameters; // csszfom
    std::function<void()> soldOutDishes; // gqspfom
    std::function<void()> creditSettings; // frmMoneyPay
    /** kcgzfom on the current bill of the fast-food window (FfrmTakeAwayforSet). */
    std::function<void(QWidget *takeAway)> holdTakeAwayBill;
    std::function<void()> orderingDeviceData; // frmDataOutIpad
    std::function<void()> templateEditing; // cfdyfom's template editing
    /** The customer second screen (shuangpingfom) in the size the boxes hold. */
    std::function<void(const QString &width, const QString &height)> showSecondScreen;
    std::function<void()> closeSecondScreen;
    std::function<bool()> secondScreenVisible;
};

/** The one set of entries of the program. */
SettingsMenuForms &settingsMenuForms();

/**
 * "设置": the maintenance functions in large buttons. The fourth reads "挂账" and holds the
 * fast-food bill while the fast-food window is open (GboolTakeAwayOpen), otherwise it reads
 * "欠款设置" and opens the credit settings. Created once at start-up (frmSet).
 */
class TfrmSet : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSet(QWidget *parent = nullptr);

    /** The fast-food window; set by it each time it opens the menu. */
    QPointer<QWidget> FfrmTakeAwayforSet;

    QLabel *suiForm1 = nullptr; // the title strip; callers set "参数设置"
    QPushButton *bcssz = nullptr;
    QPushButton *bgq = nullptr;
    QPushButton *suibtnPayOrGua = nullptr;
    QPushButton *suiButton4 = nullptr;
    QPushButton *suiButton5 = nullptr;
    QPushButton *btc = nullptr;

    // The second screen: the toggle, and the size panel it opens
    QPushButton *btnShuangping = nullptr; // "显示双屏" / "关闭双屏"
    QWidget *pnlShuangping = nullptr;
    QComboBox *combWidth = nullptr; // "双屏宽度"
    QComboBox *combHeight = nullptr; // "双屏高度"
    QPushButton *btnShow = nullptr; // "显  示"

    void FormShow();
    void bcsszClick();
    void bgqClick();
    void suibtnPayOrGuaClick();
    void suiButton4Click();
    void suiButton5Click();
    void btcClick();
    void btnShuangpingClick();
    void btnShowClick();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfrmSet *frmSet;

/** Creates frmSet if it does not exist yet. */
void CreateSettingsMenu();
/** Deletes it (program end). */
void FreeSettingsMenu();
/** Shows frmSet modally under the title "参数设置" (the settings buttons of the main and the
 *  fast-food window, after their back-office check). */
void ShowSettingsMenu();
