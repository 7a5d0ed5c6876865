/*
 * Drives the on-screen number pad and small keyboard through their buttons and checks where the
 * typed text lands. It also checks where each keyboard is placed: fixed cases go through the
 * static helpers placeFor, placeBeside and placeClear, and real forms on every till screen go
 * through FieldKeyboards. The global GintKeyTargetHandle names the box that receives keys. A
 * keyboard adopts that box on open unless the opener already set one, and forms change it when
 * another box is touched. Further tests show that a keyboard closes when its box can no longer
 * take typing, follows the focus to another box that has a keyboard, and never opens under a
 * message box.
 */
#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untKeyBoardForNum.h>
#include <frontdesk/foundation/ui/untKeyBoardmin.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <common/GlobalVal.h>
#include <tests/support/fingertyping.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

// The form that opens a keyboard: two edit boxes, Enter counted on the first.
class Opener : public QWidget
{
public:
    // The form shows itself, becomes the active window and focuses its first box, so every test
    // starts with focus on first.
    Opener()
    {
        auto layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        layout->addWidget(first);
        layout->addWidget(second);
        // Counts Enter on the first box only, so a count of 1 proves that the pad's Enter key
        // reached that box.
        QObject::connect(first, &QLineEdit::returnPressed, this, [this] { ++enters; });
        show();
        QApplication::setActiveWindow(this);
        first->setFocus();
    }

    QLineEdit *first;
    QLineEdit *second;
    int enters = 0;
};

// The member opener is built fresh for each test, before SetUp runs.
class KeyboardsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    // Both the key target and caps lock are global, so they are reset on each side of a test and
    // nothing leaks between tests.
    void SetUp() override
    {
        GintKeyTargetHandle = nullptr;
        SetCapsLockOn(false);
    }
    void TearDown() override
    {
        GintKeyTargetHandle = nullptr;
        SetCapsLockOn(false);
    }

    // Touches a key of the page (captions repeat across the pages of the small keyboard).
    static void touch(QWidget *page, const QString &caption)
    {
        // Only this page is searched, because the small keyboard repeats captions across its
        // pages; the first matching button is clicked.
        for (QPushButton *button : page->findChildren<QPushButton *>()) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no key " << caption.toStdString();
    }

    // The opener and the box are set before open(), because the tests show that open() takes its
    // key target and place from them.
    template<typename Keyboard>
    void openOver(Keyboard &keyboard, QWidget *box)
    {
        keyboard.Ffrmparent = &opener;
        keyboard.FHandleParentFocusDef = box;
        keyboard.open();
    }

    Opener opener;
};

TEST_F(KeyboardsTest, numeric_pad_backspace_deletes_before_the_caret_and_enter_reaches_the_opener)
{
    opener.first->setText(QStringLiteral("1234"));
    // With the caret after "12", backspace removes the "2" and leaves the caret after "1".
    opener.first->setCursorPosition(2);
    TfrmKeyBoardForNum pad;
    openOver(pad, opener.first);
    // Opening with no target set makes the box passed as FHandleParentFocusDef the target.
    ASSERT_EQ(GintKeyTargetHandle, opener.first);

    touch(pad.panlsz, QStringLiteral("≮"));
    EXPECT_EQ(opener.first->text(), QStringLiteral("134"));
    // The 9 goes in at the caret left by backspace: "134" becomes "1934".
    touch(pad.panlsz, QStringLiteral("9"));
    EXPECT_EQ(opener.first->text(), QStringLiteral("1934"));
    touch(pad.panlsz, QStringLiteral("←┘"));
    EXPECT_EQ(opener.enters, 1);
}

TEST_F(KeyboardsTest, numeric_pad_sits_at_the_right_edge_below_the_touch)
{
    // In each case x is the screen's right edge minus 383 and y is the touch's y plus 25. For
    // example, 1024 - 383 = 641 and 300 + 25 = 325, and 1024 + 1280 - 383 = 1921. The touch's x
    // plays no part.
    struct Case
    {
        QRect screen;
        QPoint cursor;
        QPoint expected;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768}, {100, 300}, {641, 325}},
        {{0, 0, 800, 600}, {790, 0}, {417, 25}},
        {{1024, 0, 1280, 1024}, {1500, 40}, {1921, 65}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TfrmKeyBoardForNum::placeFor(c.screen, c.cursor), c.expected);

    // A live pad is placed from its own width instead: the screen width minus the pad width minus
    // 11 across, and 200 + 25 down.
    TfrmKeyBoardForNum pad;
    pad.FpointCursorForNum = {100, 200};
    openOver(pad, opener.first);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(pad.pos(), QPoint(screen.width() - pad.width() - 11, 225));
}

TEST_F(KeyboardsTest, keyboard_keeps_a_target_the_opener_already_set)
{
    // A target the opener set beforehand wins over the box handed to the keyboard.
    GintKeyTargetHandle = opener.second;
    TfrmKeyBoardForNum pad;
    openOver(pad, opener.first);

    touch(pad.panlsz, QStringLiteral("5"));
    EXPECT_EQ(opener.second->text(), QStringLiteral("5"));
    EXPECT_EQ(opener.first->text(), QString());
}

TEST_F(KeyboardsTest, small_keyboard_keys_follow_the_box_the_user_touched_last)
{
    TfrmKeyBoardmin keyboard;
    openOver(keyboard, opener.first);

    touch(keyboard.panlsz, QStringLiteral("1"));
    // What the bill screen does when one of its boxes is touched
    GintKeyTargetHandle = opener.second;
    // The keyboard reads the target again at each key, so the "2" and the dot go to the second box
    // while the "1" stays in the first.
    touch(keyboard.panlsz, QStringLiteral("2"));
    touch(keyboard.panlsz, QStringLiteral("·"));

    EXPECT_EQ(opener.first->text(), QStringLiteral("1"));
    EXPECT_EQ(opener.second->text(), QStringLiteral("2."));
    // Typing into a box also moves the opener's focus to it.
    EXPECT_EQ(opener.focusWidget(), opener.second);
}

TEST_F(KeyboardsTest, small_keyboard_switches_pages_and_opens_on_digits)
{
    TfrmKeyBoardmin keyboard;
    openOver(keyboard, opener.first);
    EXPECT_TRUE(keyboard.panlsz->isVisible());
    EXPECT_FALSE(keyboard.panlzm->isVisible());

    touch(keyboard.panlsz, QStringLiteral("字母"));
    EXPECT_FALSE(keyboard.panlsz->isVisible());
    EXPECT_TRUE(keyboard.panlzm->isVisible());
    touch(keyboard.panlzm, QStringLiteral("数字"));
    EXPECT_TRUE(keyboard.panlsz->isVisible());

    // Leaves the letter page showing, so the reopen below proves that open() goes back to the
    // digit page.
    touch(keyboard.panlsz, QStringLiteral("字母"));
    keyboard.close();
    keyboard.open();
    EXPECT_TRUE(keyboard.panlsz->isVisible());
    EXPECT_FALSE(keyboard.panlzm->isVisible());
}

// A login ("admin") and a card number ("C0001") are matched as typed: the keys type the case they
// show, small letters first as a keyboard without caps lock.
TEST_F(KeyboardsTest, letter_keys_type_the_case_they_show_and_each_keyboard_starts_in_small_letters)
{
    // The keys' captions show the case they type, so a missing "b" while caps is on proves the
    // page relabels itself.
    TfrmKeyBoardmin keyboard;
    openOver(keyboard, opener.first);
    auto *caps = keyboard.findChild<QPushButton *>(QStringLiteral("btnCaps"));
    ASSERT_TRUE(caps);
    touch(keyboard.panlsz, QStringLiteral("字母"));
    EXPECT_FALSE(caps->isChecked());

    touch(keyboard.panlzm, QStringLiteral("a"));
    caps->click();
    EXPECT_TRUE(caps->isChecked());
    touch(keyboard.panlzm, QStringLiteral("C"));
    touch(keyboard.panlzm, QStringLiteral("D"));
    for (QPushButton *key : keyboard.panlzm->findChildren<QPushButton *>())
        EXPECT_NE(key->text(), QStringLiteral("b"));
    caps->click();
    EXPECT_FALSE(caps->isChecked());
    touch(keyboard.panlzm, QStringLiteral("b"));
    // Traced: "a" is typed before caps, "C" and "D" while it is on, and "b" after it is off.
    EXPECT_EQ(opener.first->text(), QStringLiteral("aCDb"));
    for (QPushButton *key : keyboard.panlzm->findChildren<QPushButton *>())
        EXPECT_NE(key->text(), QStringLiteral("A"));

    // Left in capitals, the next show starts in small letters again; the caps lock of the other
    // keypads is not the keyboard's.
    caps->click();
    keyboard.close();
    opener.second->setFocus();
    keyboard.FHandleParentFocusDef = opener.second;
    GintKeyTargetHandle = opener.second;
    // Turns the global caps lock on, to show that the keyboard's own caps button ignores it on
    // open while leaving it set.
    SetCapsLockOn(true);
    keyboard.open();
    EXPECT_FALSE(caps->isChecked());
    touch(keyboard.panlsz, QStringLiteral("字母"));
    touch(keyboard.panlzm, QStringLiteral("c"));
    EXPECT_EQ(opener.second->text(), QStringLiteral("c"));
    EXPECT_TRUE(IsCapsLockOn());
    SetCapsLockOn(false);
}

// The timer in front of ShowModal fires inside the show's event loop, reads the state there, types
// a 7 and closes the keyboard.
TEST_F(KeyboardsTest, modal_show_leaves_the_opener_usable)
{
    TfrmKeyBoardmin keyboard;
    keyboard.Ffrmparent = &opener;
    keyboard.FHandleParentFocusDef = opener.first;
    QWidget *modalWhileOpen = &opener;
    bool visibleWhileOpen = false;
    // Runs inside the keyboard's show; it always closes the keyboard, so nothing can block.
    QTimer::singleShot(0, &opener, [&] {
        modalWhileOpen = QApplication::activeModalWidget();
        visibleWhileOpen = keyboard.isVisible();
        touch(keyboard.panlsz, QStringLiteral("7"));
        keyboard.findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    });

    // The timer's lambda presses the close button, so this call returns.
    ShowModal(&keyboard);

    EXPECT_TRUE(visibleWhileOpen);
    // No widget was application-modal while the keyboard showed, so the opener stayed usable under
    // it.
    EXPECT_EQ(modalWhileOpen, nullptr);
    EXPECT_EQ(opener.first->text(), QStringLiteral("7"));
    EXPECT_FALSE(keyboard.isVisible());
}

TEST_F(KeyboardsTest, a_keyboard_goes_whole_on_the_screen_and_off_its_box)
{
    struct Case
    {
        const char *name;
        QRect area;
        QRect box;
        QSize size;
        QPoint wanted;
        QPoint expected;
    };
    // The two sizes are the pad and the small keyboard. In every case a keyboard moved off the box
    // keeps a 2-pixel gap: above a box at 640 the pad goes to 640 - 119 - 2 = 519, below a box
    // ending at 148 it goes to 150, and beside a box ending at x 300 it goes to 302. A keyboard
    // past the right edge is pulled in to 1024 - 317 = 707.
    const QSize pad(317, 119);
    const QSize small(316, 261);
    // clang-format off
    const Case cases[] = {
        {"clear of the box and inside: stays",
         {0, 0, 1024, 768}, {20, 20, 200, 48}, pad, {696, 325}, {696, 325}},
        {"the desk search at the bottom: above the box",
         {0, 0, 1024, 768}, {560, 640, 200, 48}, pad, {696, 685}, {696, 519}},
        {"past the right edge: pulled in",
         {0, 0, 1024, 768}, {20, 20, 200, 48}, pad, {900, 300}, {707, 300}},
        {"over a box high up: below it",
         {0, 0, 1024, 768}, {300, 100, 400, 48}, small, {354, 0}, {354, 150}},
        {"over a box low down: above it",
         {0, 0, 1024, 768}, {300, 500, 400, 48}, small, {354, 480}, {354, 237}},
        {"no room above or below: beside it",
         {0, 0, 1024, 300}, {100, 20, 200, 260}, small, {100, 20}, {302, 20}},
        {"the second screen",
         {1024, 0, 1280, 800}, {1700, 740, 400, 48}, pad, {1976, 765}, {1976, 619}},
    };
    // clang-format on
    for (const Case &c : cases)
        EXPECT_EQ(OnScreenKeyboard::placeBeside(c.area, c.box, c.size, c.wanted), c.expected)
            << c.name;
}

TEST_F(KeyboardsTest, a_keyboard_keeps_clear_of_the_forms_controls_where_it_can)
{
    struct Case
    {
        const char *name;
        QRect box;
        QList<QRect> controls;
        QPoint wanted;
        QPoint expected;
    };
    // Each expected point keeps the 2-pixel gap from the box; for example, above a box at 400 the
    // keyboard goes to 400 - 304 - 2 = 94.
    const QRect area(0, 0, 1024, 768);
    const QSize size(360, 304);
    // clang-format off
    const Case cases[] = {
        {"nothing in the way: as beside the box",
         {300, 100, 400, 48}, {{0, 700, 1024, 68}}, {354, 0}, {354, 150}},
        {"the buttons below the box: above it",
         {300, 400, 400, 48}, {{0, 500, 1024, 268}}, {354, 450}, {354, 94}},
        {"a keypad to the right of the box: the box's own column",
         {20, 100, 300, 48}, {{400, 150, 300, 400}}, {332, 150}, {20, 150}},
        {"no clear place: the one that covers least, here right of the box",
         {100, 320, 200, 48}, {{0, 0, 1024, 100}, {0, 380, 1024, 388}}, {100, 370}, {302, 64}},
    };
    // clang-format on
    for (const Case &c : cases) {
        // Whatever the controls, the result must stay off the box and wholly inside the area. The
        // last case shows that some control may still be covered when nothing is clear.
        const QPoint placed = OnScreenKeyboard::placeClear(area, c.box, size, c.wanted, c.controls);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_FALSE(QRect(placed, size).intersects(c.box)) << c.name;
        EXPECT_TRUE(area.contains(QRect(placed, size))) << c.name;
    }
}

// Nothing free right beside the box: the keyboard goes where the screen has room, nearest the
// box, over a grid's empty rows only when nothing else is free.
TEST_F(KeyboardsTest, a_keyboard_finds_room_away_from_its_box_before_covering_a_control)
{
    struct Case
    {
        const char *name;
        QRect box;
        QList<QRect> controls;
        QList<QRect> spare;
        QPoint expected;
    };
    // The only room is the list's spare rows. The expected x of 240 makes the keyboard's right
    // edge 600, the spare rect's edge nearest the box, and y 220 starts right under the control
    // that ends there.
    const QRect area(0, 0, 1024, 768);
    const QSize size(360, 304);
    // clang-format off
    const Case cases[] = {
        {"the bill screen: buttons all round, a list's empty rows free",
         {400, 40, 300, 48}, {{0, 0, 400, 100}, {0, 100, 600, 120}, {600, 100, 424, 668},
                              {0, 560, 600, 208}},
         {{0, 220, 600, 340}}, {240, 220}},
    };
    // clang-format on
    for (const Case &c : cases) {
        // The wanted point is the box's bottom-left corner, as a caller would ask for.
        const QPoint placed = OnScreenKeyboard::placeClear(
            area, c.box, size, QPoint(c.box.left(), c.box.bottom()), c.controls, c.spare);
        EXPECT_EQ(placed, c.expected) << c.name;
        for (const QRect &control : c.controls)
            EXPECT_FALSE(QRect(placed, size).intersects(control)) << c.name;
        EXPECT_TRUE(area.contains(QRect(placed, size))) << c.name;
    }
}

// The boxes of a form at the bottom of a screen, as the dining room's search box is.
class LowOpener : public QWidget
{
public:
    // Places the form near the bottom of the screen's available area, so a keyboard cannot simply
    // go below its boxes.
    explicit LowOpener(QScreen *screen)
    {
        auto layout = new QVBoxLayout(this);
        layout->addStretch();
        number = new QLineEdit(this);
        text = new QLineEdit(this);
        readOnly = new QLineEdit(this);
        readOnly->setReadOnly(true);
        plain = new QLineEdit(this);
        for (QLineEdit *box : {number, text, readOnly, plain})
            layout->addWidget(box);
        // Only number and text get keyboards here. readOnly is attached but cannot take typing,
        // and plain has no keyboard.
        FieldKeyboards::attach(number, FieldKeyboards::Keys::Number);
        FieldKeyboards::attach({text, readOnly}, FieldKeyboards::Keys::Text);
        const QRect area = screen->availableGeometry();
        setScreen(screen);
        setGeometry(area.x() + 100, area.bottom() - 260, area.width() - 200, 240);
        show();
        QApplication::setActiveWindow(this);
    }

    QLineEdit *number;
    QLineEdit *text;
    QLineEdit *readOnly;
    QLineEdit *plain; // no keyboard of its own
};

// Gives the widget's rect in global coordinates, so it compares with a keyboard's frameGeometry.
QRect onScreen(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

TEST_F(KeyboardsTest, touched_box_opens_its_keyboard_whole_beside_it_on_each_screen)
{
    for (QScreen *screen : tillScreens()) {
        const std::string name = screen->name().toStdString();
        LowOpener form(screen);
        const QRect area = screen->availableGeometry();

        // Tapping a box with a keyboard opens that keyboard; shownOver returns the one showing
        // over the form.
        tapWidget(form.number);
        OnScreenKeyboard *pad = FieldKeyboards::shownOver(&form);
        ASSERT_TRUE(qobject_cast<TfrmKeyBoardForNum *>(pad)) << name;
        EXPECT_TRUE(area.contains(pad->frameGeometry())) << name;
        EXPECT_FALSE(pad->frameGeometry().intersects(onScreen(form.number))) << name;
        touch(static_cast<TfrmKeyBoardForNum *>(pad)->panlsz, QStringLiteral("4"));
        EXPECT_EQ(form.number->text(), QStringLiteral("4")) << name;

        // Letters for the other box: the pad gives way to the small keyboard.
        tapWidget(form.text);
        // The small keyboard replaces the pad, and the number box keeps its "4".
        auto *keyboard = qobject_cast<TfrmKeyBoardmin *>(FieldKeyboards::shownOver(&form));
        ASSERT_TRUE(keyboard) << name;
        EXPECT_TRUE(area.contains(keyboard->frameGeometry())) << name;
        EXPECT_FALSE(keyboard->frameGeometry().intersects(onScreen(form.text))) << name;
        touch(keyboard->panlsz, QStringLiteral("字母"));
        touch(keyboard->panlzm, QStringLiteral("a"));
        // Backspace on the letter page removes the "a", so the box ends as "b".
        touch(keyboard->panlzm, QStringLiteral("≮"));
        touch(keyboard->panlzm, QStringLiteral("b"));
        EXPECT_EQ(form.text->text(), QStringLiteral("b")) << name;
        EXPECT_EQ(form.number->text(), QStringLiteral("4")) << name;

        // A form hidden for its next use takes its keyboard along.
        form.hide();
        // Hiding the form also hides its keyboard, and shownOver then gives null.
        EXPECT_EQ(FieldKeyboards::shownOver(&form), nullptr) << name;
        EXPECT_FALSE(keyboard->isVisible()) << name;
    }
}

// Every key and the close button take a finger, on either page, and the keyboard still opens
// whole beside a box at the bottom of the screen or at its top.
TEST_F(KeyboardsTest, small_keyboard_keys_are_finger_sized_and_it_opens_whole_beside_the_box)
{
    // Each screen is tried with the form at the bottom and at the top of the available area, so
    // the keyboard must go above in one case and below in the other.
    for (QScreen *screen : tillScreens()) {
        for (const bool high : {false, true}) {
            const std::string name = screen->name().toStdString() + (high ? " top" : " bottom");
            LowOpener form(screen);
            const QRect area = screen->availableGeometry();
            if (high)
                form.move(area.x() + 100, area.y());
            tapWidget(form.text);
            auto *keyboard = qobject_cast<TfrmKeyBoardmin *>(FieldKeyboards::shownOver(&form));
            ASSERT_TRUE(keyboard) << name;
            EXPECT_TRUE(area.contains(keyboard->frameGeometry())) << name;
            EXPECT_FALSE(keyboard->frameGeometry().intersects(onScreen(form.text))) << name;
            EXPECT_EQ(tooSmallForFinger(keyboard).join(QStringLiteral(", ")).toStdString(), "")
                << name << " digits";
            touch(keyboard->panlsz, QStringLiteral("字母"));
            EXPECT_EQ(tooSmallForFinger(keyboard).join(QStringLiteral(", ")).toStdString(), "")
                << name << " letters";
            // Only visible keys are checked, because keys of the hidden page are not laid out for
            // a finger.
            for (QPushButton *key : keyboard->findChildren<QPushButton *>()) {
                if (!key->isVisible())
                    continue;
                EXPECT_GE(key->width(), fingerHeight) << name << " " << key->text().toStdString();
                EXPECT_TRUE(keyboard->rect().contains(
                    QRect(key->mapTo(keyboard, QPoint(0, 0)), key->size())))
                    << name << " " << key->text().toStdString();
            }
        }
    }
}

// A finger on a box: it takes the focus first, then the touch, as on the screen.
void touchBox(QLineEdit *box)
{
    // Focus comes before the tap, which is the order that the focus-following tests depend on.
    box->setFocus(Qt::MouseFocusReason);
    tapWidget(box);
}

TEST_F(KeyboardsTest, keys_never_go_on_into_a_box_the_cashier_left)
{
    QScreen *screen = tillScreens().value(0);
    ASSERT_TRUE(screen);
    LowOpener form(screen);
    ASSERT_TRUE(form.isActiveWindow());

    // To a box without a keyboard of its own: the keyboard closes.
    touchBox(form.text);
    auto *keyboard = qobject_cast<TfrmKeyBoardmin *>(FieldKeyboards::shownOver(&form));
    ASSERT_TRUE(keyboard);
    touch(keyboard->panlsz, QStringLiteral("1"));
    // plain has no keyboard, so moving to it must close the keyboard and release the target.
    touchBox(form.plain);
    // Lets any queued reaction to the focus change run before checking.
    QCoreApplication::processEvents();
    // Types only if the keyboard wrongly stayed, so a failure shows up as "12" in the text box.
    if (keyboard->isVisible())
        touch(keyboard->panlsz, QStringLiteral("2"));
    EXPECT_EQ(form.text->text(), QStringLiteral("1"));
    EXPECT_EQ(FieldKeyboards::shownOver(&form), nullptr);
    EXPECT_NE(GintKeyTargetHandle, form.text);

    // The form moves the focus on to a box with a keyboard: the keys follow it. (A till's
    // screen leaves the activation with the form; the offscreen platform gives it the keyboard.)
    touchBox(form.text);
    // Reopens the keyboard over the text box before the form moves the focus on by itself.
    ASSERT_TRUE(FieldKeyboards::shownOver(&form));
    // The form is made active again because the offscreen platform gives the activation to the
    // keyboard.
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(QApplication::focusWidget(), form.text);
    // A tab move, not a touch: the keyboard must switch to the pad and to the number box.
    form.number->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    auto *pad = qobject_cast<TfrmKeyBoardForNum *>(FieldKeyboards::shownOver(&form));
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->FHandleParentFocusDef, form.number);
    touch(pad->panlsz, QStringLiteral("4"));
    EXPECT_EQ(form.number->text(), QStringLiteral("4"));
    EXPECT_EQ(form.text->text(), QStringLiteral("1"));
}

// A form busy with the cloud is disabled, which drops the focus; then it focuses its next box.
TEST_F(KeyboardsTest, keys_follow_a_box_the_form_focuses_after_it_was_disabled)
{
    QScreen *screen = tillScreens().value(0);
    ASSERT_TRUE(screen);
    LowOpener form(screen);
    touchBox(form.text);
    ASSERT_TRUE(FieldKeyboards::shownOver(&form));
    QApplication::setActiveWindow(&form);
    ASSERT_EQ(QApplication::focusWidget(), form.text);

    // Disabling the form drops its focus; re-enabling it does not close the keyboard, which then
    // follows the next box.
    form.setEnabled(false);
    form.setEnabled(true);
    form.number->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();

    auto *pad = qobject_cast<TfrmKeyBoardForNum *>(FieldKeyboards::shownOver(&form));
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->FHandleParentFocusDef, form.number);
    touch(pad->panlsz, QStringLiteral("2"));
    EXPECT_EQ(form.number->text(), QStringLiteral("2"));
    EXPECT_EQ(form.text->text(), QString());
}

// A form of two pages, a box on each, and a third box on the first page.
class PagedOpener : public QWidget
{
public:
    // Box and other sit on the first tab and both get the text keyboard; the box on the second tab
    // has none.
    PagedOpener()
    {
        auto layout = new QVBoxLayout(this);
        pages = new QTabWidget(this);
        auto first = new QWidget;
        auto firstLayout = new QVBoxLayout(first);
        box = new QLineEdit(first);
        other = new QLineEdit(first);
        firstLayout->addWidget(box);
        firstLayout->addWidget(other);
        auto second = new QWidget;
        (new QVBoxLayout(second))->addWidget(new QLineEdit(second));
        pages->addTab(first, QStringLiteral("一"));
        pages->addTab(second, QStringLiteral("二"));
        layout->addWidget(pages);
        FieldKeyboards::attach({box, other}, FieldKeyboards::Keys::Text);
        // Puts the form on the first till screen and makes it active, as the tests need a shown
        // form.
        placeOnScreen(this, tillScreens().value(0));
        QApplication::setActiveWindow(this);
    }

    QTabWidget *pages;
    QLineEdit *box;
    QLineEdit *other;
};

// A box the cashier can no longer see or type into takes its keyboard along: its keys would go
// on into it unseen (a card number one key longer than typed).
TEST_F(KeyboardsTest, a_keyboard_goes_when_its_box_is_hidden_disabled_or_its_page_left)
{
    struct Case
    {
        const char *name;
        std::function<void(PagedOpener &)> change;
        bool stays;
    };
    // The keyboard stays only when the box can still take typing: focus on the tab bar or a brief
    // disable leaves it, while hiding, disabling, read-only or leaving the page closes it.
    const Case cases[] = {
        {"box hidden", [](PagedOpener &f) { f.box->hide(); }, false},
        {"box disabled", [](PagedOpener &f) { f.box->setEnabled(false); }, false},
        {"box made read-only", [](PagedOpener &f) { f.box->setReadOnly(true); }, false},
        {"its page left", [](PagedOpener &f) { f.pages->setCurrentIndex(1); }, false},
        {"the focus moved to the tabs", [](PagedOpener &f) { f.pages->setFocus(); }, true},
        {"the window busy for a moment",
         [](PagedOpener &f) {
             f.setEnabled(false);
             f.setEnabled(true);
         },
         true},
    };
    for (const Case &c : cases) {
        PagedOpener form;
        touchBox(form.box);
        auto *keyboard = qobject_cast<TfrmKeyBoardmin *>(FieldKeyboards::shownOver(&form));
        ASSERT_TRUE(keyboard) << c.name;
        touch(keyboard->panlsz, QStringLiteral("8"));
        c.change(form);
        QCoreApplication::processEvents();
        // Checks after the queued events have run, since closing follows the change.
        EXPECT_EQ(FieldKeyboards::shownOver(&form) != nullptr, c.stays) << c.name;
        // Types 9 only if the keyboard is still showing, so a keyboard that wrongly stayed adds a
        // digit to the box.
        if (keyboard->isVisible())
            touch(keyboard->panlsz, QStringLiteral("9"));
        // A keyboard that stays must still type into the box ("89"); one that goes leaves "8".
        EXPECT_EQ(form.box->text(), QLatin1String(c.stays ? "89" : "8")) << c.name;
    }
}

// A form that moves on to its next box and tells the cashier in a message box: the box comes
// above every keyboard and takes the taps, and no keyboard opens or moves under it.
TEST_F(KeyboardsTest, a_message_box_comes_above_the_keyboard_and_none_opens_under_it)
{
    struct Case
    {
        const char *name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"system box",
         [] { ShowMessageBox(QStringLiteral("办卡完成"), QStringLiteral("系统信息")); }},
        {"information box", [] { ShowInfo(QStringLiteral("办卡完成")); }},
        {"yes/no box", [] { AskYesNo(QStringLiteral("确定吗?")); }},
    };
    for (const Case &c : cases) {
        PagedOpener form;
        touchBox(form.box);
        ASSERT_TRUE(FieldKeyboards::shownOver(&form)) << c.name;
        QStringList underBox;
        bool onTop = false;
        // Stands in for each box's own modal loop: it shows the box application-modal, lets
        // pending events run, records any keyboard open then, and answers Ok.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            // As its own loop does: the box shows modally and the events waiting run.
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->show();
            // A box must carry the stays-on-top flag to come above the keyboard.
            onTop = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            QCoreApplication::processEvents();
            // Any keyboard shown while the box is up is recorded under the name of its box.
            if (OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form))
                underBox << keyboard->FHandleParentFocusDef->objectName();
            dialog->hide();
            return int(QMessageBox::Ok);
        });
        form.other->setObjectName(QStringLiteral("other"));
        // A till's screen leaves the activation with the form; the offscreen platform gives it
        // to the keyboard.
        QApplication::setActiveWindow(&form);
        // The form moves on to the other box just before showing its message, which is the moment
        // a keyboard could open under the box.
        form.other->setFocus(Qt::OtherFocusReason);
        c.show();
        EXPECT_TRUE(onTop) << c.name;
        // An empty list means no keyboard opened or moved while the box was up.
        EXPECT_EQ(underBox, QStringList {}) << c.name;
        // The cashier taps the box the form moved to: its keyboard opens as ever.
        touchBox(form.other);
        OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form);
        ASSERT_TRUE(keyboard) << c.name;
        EXPECT_EQ(keyboard->FHandleParentFocusDef, form.other) << c.name;
    }
    // Releases the message boxes that the helpers kept, once all the cases have run.
    FreeMessageBoxes();
}

// A member form: its boxes over a row of buttons, room below them.
class ButtonsOpener : public QWidget
{
public:
    // The boxes sit over a row of finger-high buttons, at a fixed place near the top of the
    // screen, so the keyboard has room below.
    explicit ButtonsOpener(QScreen *screen)
    {
        auto layout = new QVBoxLayout(this);
        layout->addStretch();
        number = new QLineEdit(this);
        text = new QLineEdit(this);
        layout->addWidget(number);
        layout->addWidget(text);
        auto row = new QHBoxLayout;
        for (const char *caption : {"确定", "取消", "退出"}) {
            auto button = new QPushButton(QString::fromUtf8(caption), this);
            button->setMinimumHeight(fingerHeight);
            row->addWidget(button);
            buttons << button;
        }
        layout->addLayout(row);
        FieldKeyboards::attach(number, FieldKeyboards::Keys::Number);
        FieldKeyboards::attach(text, FieldKeyboards::Keys::Text);
        const QRect area = screen->availableGeometry();
        setScreen(screen);
        setGeometry(area.x() + 100, area.y() + 150, 800, 280);
        show();
        QApplication::setActiveWindow(this);
    }

    QLineEdit *number;
    QLineEdit *text;
    QList<QPushButton *> buttons;
};

TEST_F(KeyboardsTest, each_keyboard_leaves_its_forms_buttons_free_and_closes_by_its_own_key)
{
    for (QScreen *screen : tillScreens()) {
        for (const bool numbers : {true, false}) {
            const std::string name
                = screen->name().toStdString() + (numbers ? " number pad" : " small keyboard");
            ButtonsOpener form(screen);
            tapWidget(numbers ? form.number : form.text);
            OnScreenKeyboard *keyboard = FieldKeyboards::shownOver(&form);
            ASSERT_TRUE(keyboard) << name;
            EXPECT_TRUE(screen->availableGeometry().contains(keyboard->frameGeometry())) << name;
            // No keyboard may cover any of the form's buttons.
            for (QPushButton *button : form.buttons)
                EXPECT_FALSE(keyboard->frameGeometry().intersects(onScreen(button)))
                    << name << " " << button->text().toStdString();
            auto *close = keyboard->findChild<QPushButton *>(QStringLiteral("btnClose"));
            ASSERT_TRUE(close) << name;
            EXPECT_GE(close->height(), fingerHeight) << name;
            // Its own close key must close the keyboard, with nothing left showing over the form.
            close->click();
            EXPECT_EQ(FieldKeyboards::shownOver(&form), nullptr) << name;
        }
    }
}

// A read-only box and a disabled box are both tapped; neither may open a keyboard.
TEST_F(KeyboardsTest, a_box_that_takes_no_typing_opens_no_keyboard)
{
    QScreen *screen = tillScreens().value(0);
    ASSERT_TRUE(screen);
    LowOpener form(screen);
    tapWidget(form.readOnly);
    // The number box is disabled only after it is attached, so the check happens when it is
    // tapped, not when it is attached.
    form.number->setEnabled(false);
    tapWidget(form.number);
    EXPECT_EQ(FieldKeyboards::shownOver(&form), nullptr);
}

} // namespace
