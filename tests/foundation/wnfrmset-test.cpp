// The settings menu and the forms it opens.
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>

#include <common/GlobalVal.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <utility>

namespace {

// Swaps the program's SettingsMenuForms hooks for lambdas that append a form's name to opened, so
// a click can be checked by the list it leaves instead of by a real form; TearDown frees the menu
// and puts the saved hooks back.
class TfrmSetTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, before any widget of its tests is built.
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        // std::exchange keeps the program's hooks in m_saved and leaves an empty set in their
        // place, so every test starts from the same hooks and TearDown can restore the originals.
        m_saved = std::exchange(settingsMenuForms(), SettingsMenuForms());
        // The menu is built as from the main window unless a test sets this flag; TearDown clears
        // it again so it cannot leak into the next test.
        GboolTakeAwayOpen = false;
        SettingsMenuForms &forms = settingsMenuForms();
        // Each hook records only a name, in the order of the clicks, so a test can compare the
        // whole list against what it expects.
        forms.parameters = [this] { opened << QStringLiteral("csszfom"); };
        forms.soldOutDishes = [this] { opened << QStringLiteral("gqspfom"); };
        forms.creditSettings = [this] { opened << QStringLiteral("frmMoneyPay"); };
        // The hook also keeps the widget it was handed, so the fast-food test can check it is the
        // one set on the menu.
        forms.holdTakeAwayBill = [this](QWidget *takeAway) {
            opened << QStringLiteral("kcgzfom");
            heldFrom = takeAway;
        };
        forms.orderingDeviceData = [this] { opened << QStringLiteral("frmDataOutIpad"); };
        forms.templateEditing = [this] { opened << QStringLiteral("cfdyfom"); };
        // The recorded entry carries the chosen size, e.g. width "1024" and height "768" give
        // "shuangpingfom 1024x768"; screenShown is what secondScreenVisible reports back to the
        // menu.
        forms.showSecondScreen = [this](const QString &width, const QString &height) {
            opened << QStringLiteral("shuangpingfom ") + width + QLatin1Char('x') + height;
            screenShown = true;
        };
        forms.closeSecondScreen = [this] { screenShown = false; };
        forms.secondScreenVisible = [this] { return screenShown; };
    }

    void TearDown() override
    {
        // Frees the menu this test built before the hooks its buttons call are swapped back.
        FreeSettingsMenu();
        settingsMenuForms() = std::move(m_saved);
        GboolTakeAwayOpen = false;
    }

    // Shows the menu as the settings buttons do and lets the test act inside it.
    void showMenu(const std::function<void(TfrmSet &)> &inside)
    {
        // The hook takes the place of the modal loop: it shows frmSet so visibility and geometry
        // are real, runs the test's body, hides the menu and returns 0 as the dialog's result.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            EXPECT_EQ(dialog, frmSet);
            frmSet->show();
            inside(*frmSet);
            frmSet->hide();
            return 0;
        });
        // The hook runs inside this call, so the body has finished by the time it returns.
        ShowSettingsMenu();
    }

    // Form names in the order their hooks ran.
    QStringList opened;
    // The widget handed to holdTakeAwayBill, or null if that hook never ran.
    QWidget *heldFrom = nullptr;
    // Shared by showSecondScreen, closeSecondScreen and secondScreenVisible, so the menu sees the
    // state its own clicks produced.
    bool screenShown = false;
    // The hooks that were in place before SetUp, restored by TearDown.
    SettingsMenuForms m_saved;
};

TEST_F(TfrmSetTest, each_button_opens_its_form_and_the_menu_stays)
{
    // Member pointers to the buttons, paired with the name their hook records; menu.*b.first picks
    // that button on whichever menu is being shown.
    const std::pair<QPushButton * TfrmSet::*, const char *> buttons[] = {
        {&TfrmSet::bcssz, "csszfom"},
        {&TfrmSet::bgq, "gqspfom"},
        {&TfrmSet::suibtnPayOrGua, "frmMoneyPay"},
        {&TfrmSet::suiButton5, "cfdyfom"},
    };
    for (const auto &b : buttons) {
        // Each button gets a cleared list and its own showing of the menu, so one click's record
        // cannot count for another.
        opened.clear();
        bool stillOpen = false;
        showMenu([&](TfrmSet &menu) {
            (menu.*b.first)->click();
            // Read inside the body, because the hook hides the menu as soon as the body returns.
            stillOpen = menu.isVisible();
        });
        EXPECT_EQ(opened, QStringList {QString::fromLatin1(b.second)});
        EXPECT_TRUE(stillOpen) << b.second;
    }
}

// With GboolTakeAwayOpen false, the fourth button carries the credit-settings label.
TEST_F(TfrmSetTest, shows_its_title_and_the_credit_settings_from_the_main_window)
{
    showMenu([](TfrmSet &menu) {
        EXPECT_EQ(menu.windowTitle(), QStringLiteral("设置"));
        EXPECT_EQ(menu.suiForm1->text(), QStringLiteral("参数设置"));
        EXPECT_EQ(menu.suibtnPayOrGua->text(), QStringLiteral("欠款设置"));
    });
}

TEST_F(TfrmSetTest, from_the_fast_food_window_the_fourth_button_holds_its_bill)
{
    QWidget takeAway;
    GboolTakeAwayOpen = true;
    // The menu is created first so FfrmTakeAwayforSet can be set on the very menu that showMenu
    // then shows.
    CreateSettingsMenu();
    frmSet->FfrmTakeAwayforSet = &takeAway;
    showMenu([](TfrmSet &menu) {
        // With the fast-food flag set, the same button takes another label and calls
        // holdTakeAwayBill instead of creditSettings.
        EXPECT_EQ(menu.suibtnPayOrGua->text(), QStringLiteral("挂账"));
        menu.suibtnPayOrGua->click();
    });
    EXPECT_EQ(opened, QStringList {QStringLiteral("kcgzfom")});
    EXPECT_EQ(heldFrom, &takeAway);
}

TEST_F(TfrmSetTest, ordering_device_data_closes_the_menu_and_back_closes_it)
{
    // Both buttons hide the menu, but only suiButton4 calls a hook, so after the loop opened holds
    // one name.
    for (QPushButton *TfrmSet::*button : {&TfrmSet::suiButton4, &TfrmSet::btc}) {
        bool stillOpen = true;
        showMenu([&](TfrmSet &menu) {
            (menu.*button)->click();
            stillOpen = menu.isVisible();
        });
        EXPECT_FALSE(stillOpen);
    }
    EXPECT_EQ(opened, QStringList {QStringLiteral("frmDataOutIpad")});
}

TEST_F(TfrmSetTest, a_form_not_in_this_build_does_nothing)
{
    // Every hook unset: each click below must leave the menu shown and record nothing.
    settingsMenuForms() = SettingsMenuForms();
    showMenu([](TfrmSet &menu) {
        for (QPushButton *b :
             {menu.bcssz, menu.bgq, menu.suibtnPayOrGua, menu.suiButton4, menu.suiButton5}) {
            b->click();
            EXPECT_TRUE(menu.isVisible()) << b->objectName().toStdString();
        }
    });
}

TEST_F(TfrmSetTest, the_second_screen_opens_in_the_chosen_size_and_closes_again)
{
    bool stillOpen = true;
    showMenu([&](TfrmSet &menu) {
        EXPECT_EQ(menu.btnShuangping->text(), QStringLiteral("显示双屏"));
        EXPECT_FALSE(menu.pnlShuangping->isVisible());
        menu.btnShuangping->click();
        EXPECT_TRUE(menu.pnlShuangping->isVisible());
        // The size panel starts at 800 by 600; because the width list is not editable,
        // setCurrentText only selects items that already exist, so 1024 and 768 must be among the
        // choices.
        EXPECT_EQ(menu.combWidth->currentText(), QStringLiteral("800"));
        EXPECT_EQ(menu.combHeight->currentText(), QStringLiteral("600"));
        EXPECT_FALSE(menu.combWidth->isEditable());
        menu.combWidth->setCurrentText(QStringLiteral("1024"));
        menu.combHeight->setCurrentText(QStringLiteral("768"));
        menu.btnShow->click();
        stillOpen = menu.isVisible();
    });
    // Showing the second screen closes the menu.
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(opened, QStringList {QStringLiteral("shuangpingfom 1024x768")});

    // Second showing: secondScreenVisible now returns true, so the button offers to close the
    // screen; clicking it calls closeSecondScreen, restores the label and hides the panel.
    showMenu([&](TfrmSet &menu) {
        EXPECT_EQ(menu.btnShuangping->text(), QStringLiteral("关闭双屏"));
        menu.btnShuangping->click();
        EXPECT_EQ(menu.btnShuangping->text(), QStringLiteral("显示双屏"));
        EXPECT_FALSE(menu.pnlShuangping->isVisible());
    });
    EXPECT_FALSE(screenShown);
}

// A cashier taps where the buttons were a moment ago.
TEST_F(TfrmSetTest, the_menu_keeps_its_size_and_buttons_in_place_once_the_second_screen_row_showed)
{
    // Returns the menu's frame first, then the global rectangle of each visible button in
    // findChildren order, so two results compare equal only if nothing moved or resized.
    const auto places = [](TfrmSet &menu) {
        QList<QRect> rects {menu.frameGeometry()};
        for (QPushButton *b : menu.findChildren<QPushButton *>()) {
            if (b->isVisible())
                rects << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
        }
        return rects;
    };
    QList<QRect> before;
    showMenu([&](TfrmSet &menu) {
        // Lets pending layout and show events settle before anything is measured.
        QCoreApplication::processEvents();
        before = places(menu);
        menu.btnShuangping->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu.pnlShuangping->isVisible());
        // Showing the panel must not resize the menu's frame.
        EXPECT_EQ(menu.frameGeometry(), before[0]);
        menu.btnShuangping->click();
        QCoreApplication::processEvents();
        // Once the panel is hidden again, every button must be back in its first place.
        EXPECT_EQ(places(menu), before);
        // Leaves the panel open as the menu closes, so the next showing checks that it starts
        // hidden and unmoved.
        menu.btnShuangping->click();
    });
    showMenu([&](TfrmSet &menu) {
        QCoreApplication::processEvents();
        EXPECT_FALSE(menu.pnlShuangping->isVisible());
        EXPECT_EQ(places(menu), before);
    });
}

} // namespace
