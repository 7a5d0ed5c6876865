/*
 * Builds the settings menu dialog and sends each button to an entry in the shared
 * SettingsMenuForms table, so the menu opens no form itself. Each time the dialog is shown,
 * FormShow rereads GboolTakeAwayOpen and the second-screen state to set the two changing captions
 * and fold away the size panel. The dialog lives in frmSet, which ShowSettingsMenu creates on
 * first use and FreeSettingsMenu deletes.
 */
#include "wnfrmSet.h"

#include "formwidgets.h"
#include "secondscreensize.h"
#include "settingscombos.h"
#include "showmodal.h"

#include <common/GlobalVal.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TfrmSet *frmSet = nullptr;

// A function-local static: the one table is built on first use, and every caller, including the
// parts that fill it, gets the same object.
SettingsMenuForms &settingsMenuForms()
{
    static SettingsMenuForms forms;
    return forms;
}

namespace {

const QString payCaption = QStringLiteral("欠款设置");
const QString holdCaption = QStringLiteral("挂账");
const QString showScreenCaption = QStringLiteral("显示双屏");
const QString closeScreenCaption = QStringLiteral("关闭双屏");

// Calling an empty std::function throws std::bad_function_call, so this check turns a form missing
// from this build into a button that does nothing.
void run(const std::function<void()> &entry)
{
    if (entry)
        entry();
}

} // namespace

TfrmSet::TfrmSet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("设置"));
    auto *layout = new QVBoxLayout(this);
    suiForm1 = new QLabel(QStringLiteral("设置"));
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    QFont titleFont = suiForm1->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    suiForm1->setFont(titleFont);
    suiForm1->setAlignment(Qt::AlignCenter);
    layout->addWidget(suiForm1);

    auto *buttons = new QGridLayout;
    // Each member pointer is paired with its object name and caption, so one loop can create, name
    // and place all six buttons and store them back.
    const std::pair<QPushButton **, std::pair<const char *, const char *>> made[] = {
        {&bcssz, {"bcssz", "参数设置"}},
        {&bgq, {"bgq", "菜品估清"}},
        {&suibtnPayOrGua, {"suibtnPayOrGua", "欠款设置"}},
        {&suiButton4, {"suiButton4", "点菜机菜单下载"}},
        {&suiButton5, {"suiButton5", "编辑票样"}},
        {&btc, {"btc", "返  回"}},
    };
    int i = 0;
    for (const auto &m : made) {
        auto *b = new QPushButton(QString::fromUtf8(m.second.second));
        b->setObjectName(QString::fromLatin1(m.second.first));
        b->setAutoDefault(false);
        b->setMinimumSize(160, 72);
        // Three columns: index i goes to row i/3, column i%3. For example, suiButton5 at i = 4
        // lands in row 1, column 1.
        buttons->addWidget(b, i / 3, i % 3);
        *m.first = b;
        ++i;
    }
    layout->addLayout(buttons);

    btnShuangping = touchButton("btnShuangping", showScreenCaption);
    layout->addWidget(btnShuangping);
    pnlShuangping = named(new QWidget, "pnlShuangping");
    auto *sizes = new QHBoxLayout(pnlShuangping);
    combWidth = SettingsCombos::make("combWidth", SecondScreenSize::widths());
    combWidth->setCurrentText(QStringLiteral("800"));
    combHeight = SettingsCombos::make("combHeight", SecondScreenSize::heights());
    combHeight->setCurrentText(QStringLiteral("600"));
    btnShow = touchButton("btnShow", QStringLiteral("显  示"));
    sizes->addWidget(new QLabel(QStringLiteral("双屏宽度")));
    sizes->addWidget(combWidth);
    sizes->addWidget(new QLabel(QStringLiteral("双屏高度")));
    sizes->addWidget(combHeight);
    sizes->addWidget(btnShow);
    // Its room is kept while hidden: the menu never grows or moves its buttons under a finger.
    keepRoomWhenHidden(pnlShuangping);
    pnlShuangping->hide();
    layout->addWidget(pnlShuangping);
    connect(btnShuangping, &QPushButton::clicked, this, &TfrmSet::btnShuangpingClick);
    connect(btnShow, &QPushButton::clicked, this, &TfrmSet::btnShowClick);

    connect(bcssz, &QPushButton::clicked, this, &TfrmSet::bcsszClick);
    connect(bgq, &QPushButton::clicked, this, &TfrmSet::bgqClick);
    connect(suibtnPayOrGua, &QPushButton::clicked, this, &TfrmSet::suibtnPayOrGuaClick);
    connect(suiButton4, &QPushButton::clicked, this, &TfrmSet::suiButton4Click);
    connect(suiButton5, &QPushButton::clicked, this, &TfrmSet::suiButton5Click);
    connect(btc, &QPushButton::clicked, this, &TfrmSet::btcClick);
}

void TfrmSet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The captions and the panel are reset on every show of the reused dialog, not only when it is
    // built.
    FormShow();
}

void TfrmSet::FormShow()
{
    suibtnPayOrGua->setText(GboolTakeAwayOpen ? holdCaption : payCaption);
    // When no secondScreenVisible entry is set, it counts as no screen shown, so the toggle offers
    // to show one.
    const bool screenShown
        = settingsMenuForms().secondScreenVisible && settingsMenuForms().secondScreenVisible();
    btnShuangping->setText(screenShown ? closeScreenCaption : showScreenCaption);
    pnlShuangping->hide();
}

void TfrmSet::btnShuangpingClick()
{
    // While a screen is up, this button closes it. Only when no screen is up does it fold or
    // unfold the size panel.
    if (settingsMenuForms().secondScreenVisible && settingsMenuForms().secondScreenVisible()) {
        run(settingsMenuForms().closeSecondScreen);
        btnShuangping->setText(showScreenCaption);
        return;
    }
    pnlShuangping->setVisible(!pnlShuangping->isVisible());
}

void TfrmSet::btnShowClick()
{
    // The combo texts are passed as they stand, "800" and "600" by default. The menu closes even
    // when no entry is set.
    if (settingsMenuForms().showSecondScreen)
        settingsMenuForms().showSecondScreen(combWidth->currentText(), combHeight->currentText());
    close();
}

void TfrmSet::bcsszClick()
{
    run(settingsMenuForms().parameters);
}

void TfrmSet::bgqClick()
{
    run(settingsMenuForms().soldOutDishes);
}

void TfrmSet::suibtnPayOrGuaClick()
{
    if (!GboolTakeAwayOpen) {
        run(settingsMenuForms().creditSettings);
        return;
    }
    if (settingsMenuForms().holdTakeAwayBill)
        settingsMenuForms().holdTakeAwayBill(FfrmTakeAwayforSet);
}

void TfrmSet::suiButton4Click()
{
    // With no entry, the click leaves the menu open; it closes only after the download entry has
    // run.
    if (!settingsMenuForms().orderingDeviceData)
        return;
    settingsMenuForms().orderingDeviceData();
    close();
}

void TfrmSet::suiButton5Click()
{
    run(settingsMenuForms().templateEditing);
}

void TfrmSet::btcClick()
{
    close();
}

void CreateSettingsMenu()
{
    if (!frmSet)
        frmSet = new TfrmSet;
}

void FreeSettingsMenu()
{
    // std::exchange clears frmSet before the delete, so a later CreateSettingsMenu builds a new
    // dialog.
    delete std::exchange(frmSet, nullptr);
}

void ShowSettingsMenu()
{
    CreateSettingsMenu();
    // The title is set on every call, replacing any text another caller left in suiForm1.
    frmSet->suiForm1->setText(QStringLiteral("参数设置"));
    ShowModal(frmSet);
}
