/*
 * Exercises the keyboard and process helpers of untMouseKeyEvent against a real Qt window that
 * holds two line edits. The fixture rebuilds the window for each test, puts Caps Lock off before
 * and after, and gives focus to the first box so that simulated keys land there. A KeyRecorder
 * event filter on that box captures the order of presses and releases. Text, caret and signal
 * results are read straight from the QLineEdit. The last test copies /bin/sleep into a temporary
 * program folder so that a companion can be started, found and killed by name.
 */
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <common/untPublicConst.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <vector>

namespace {

// One observed key event, its type and Qt key code; the equality operator lets EXPECT_EQ compare
// whole recorded sequences in order.
struct KeyRecord
{
    QEvent::Type type;
    int key;
    bool operator==(const KeyRecord &other) const { return type == other.type && key == other.key; }
};

// gtest finds this overload by argument-dependent lookup and uses it to print mismatching records
// as "press" or "release" followed by the key code in hex.
void PrintTo(const KeyRecord &r, std::ostream *out)
{
    *out << (r.type == QEvent::KeyPress ? "press " : "release ") << std::hex << r.key;
}

class KeyRecorder : public QObject
{
public:
    // Filled in arrival order by eventFilter; each test case creates a fresh recorder, so the
    // vector starts empty.
    std::vector<KeyRecord> keys;

protected:
    // Returning false lets every event go on to the line edit; swallowing them here would stop the
    // box from ever seeing the keys.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            keys.push_back({event->type(), static_cast<QKeyEvent *>(event)->key()});
        return false;
    }
};

class UntMouseKeyEventTest : public ::testing::Test
{
protected:
    // QApplication must exist before any widget is built, so it is ensured once for the whole
    // suite.
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        // Caps Lock is state that lives outside the window, so it is forced off before a test
        // relies on letter case.
        SetCapsLockOn(false);
        auto layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        // Activating the window and focusing the first box is what lets SimulateKeyStroke, which
        // takes no target, reach it.
        QApplication::setActiveWindow(&window);
        first->setFocus();
    }
    // Resets Caps Lock again so that a case which turned it on cannot change the letters typed in
    // later tests.
    void TearDown() override { SetCapsLockOn(false); }

    // The layout and both line edits are created as children of window, so they are destroyed with
    // it when the fixture ends.
    QWidget window;
    QLineEdit *first = nullptr;
    QLineEdit *second = nullptr;
};

// Modifiers go down in the fixed order Control, Shift, Alt and come up in reverse. This holds
// whatever order the flags are OR-ed in: the third case lists Alt first, yet Control is still
// pressed first.
TEST_F(UntMouseKeyEventTest, modifiers_are_pressed_ctrl_shift_alt_and_released_in_reverse)
{
    constexpr auto press = QEvent::KeyPress;
    constexpr auto release = QEvent::KeyRelease;
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        std::vector<KeyRecord> expected;
    };
    const Case cases[] = {
        {Qt::NoModifier, {{press, Qt::Key_F5}, {release, Qt::Key_F5}}},
        {Qt::ControlModifier | Qt::ShiftModifier,
         {{press, Qt::Key_Control},
          {press, Qt::Key_Shift},
          {press, Qt::Key_F5},
          {release, Qt::Key_F5},
          {release, Qt::Key_Shift},
          {release, Qt::Key_Control}}},
        {Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier,
         {{press, Qt::Key_Control},
          {press, Qt::Key_Shift},
          {press, Qt::Key_Alt},
          {press, Qt::Key_F5},
          {release, Qt::Key_F5},
          {release, Qt::Key_Alt},
          {release, Qt::Key_Shift},
          {release, Qt::Key_Control}}},
    };
    for (const Case &c : cases) {
        KeyRecorder recorder;
        // A new recorder is installed for each case and removed before it leaves scope, so no
        // filter is left installed after its object is gone.
        first->installEventFilter(&recorder);
        SimulateKeyStroke(Qt::Key_F5, c.modifiers);
        first->removeEventFilter(&recorder);
        EXPECT_EQ(recorder.keys, c.expected);
    }
}

TEST_F(UntMouseKeyEventTest, keys_edit_the_box_as_a_keyboard_would)
{
    struct Case
    {
        const char *name;
        int key;
        bool capsLock;
        const char *expectedText;
        int expectedCursor;
    };
    // Each starts from "12|34" (caret after "12").
    const Case cases[] = {
        {"digit inserts", Qt::Key_7, false, "12734", 3},
        {"backspace deletes before", Qt::Key_Backspace, false, "134", 1},
        {"delete deletes after", Qt::Key_Delete, false, "124", 2},
        {"left moves the caret", Qt::Key_Left, false, "1234", 1},
        {"space", Qt::Key_Space, false, "12 34", 3},
        {"letter in lower case", Qt::Key_K, false, "12k34", 3},
        {"letter under caps lock", Qt::Key_K, true, "12K34", 3},
        {"numeric-pad point", QKeyCombination(Qt::KeypadModifier, Qt::Key_Period).toCombined(),
         false, "12.34", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Text and caret are reset for each case so that every expected value is measured from the
        // same "12|34" start.
        first->setText(QStringLiteral("1234"));
        first->setCursorPosition(2);
        SetCapsLockOn(c.capsLock);

        SendKeyToWindow(c.key, first, true);

        EXPECT_EQ(first->text(), QString::fromUtf8(c.expectedText));
        EXPECT_EQ(first->cursorPosition(), c.expectedCursor);
    }
}

TEST_F(UntMouseKeyEventTest, enter_triggers_the_box_return_handling)
{
    int enters = 0;
    // The lambda counts emissions of returnPressed, so the check proves that Enter arrives exactly
    // once.
    QObject::connect(first, &QLineEdit::returnPressed, &window, [&enters] { ++enters; });
    SendKeyToWindow(Qt::Key_Return, first, true);
    EXPECT_EQ(enters, 1);
}

TEST_F(UntMouseKeyEventTest, caps_lock_key_toggles_the_case_of_later_letters)
{
    // Trace: "a" in lower case; Caps Lock on; "B"; Shift under Caps Lock gives "c"; Caps Lock off;
    // "d". That yields "aBcd".
    SimulateKeyStroke(Qt::Key_A);
    SimulateKeyStroke(Qt::Key_CapsLock);
    SimulateKeyStroke(Qt::Key_B);
    SimulateKeyStroke(Qt::Key_C, Qt::ShiftModifier);
    SimulateKeyStroke(Qt::Key_CapsLock);
    SimulateKeyStroke(Qt::Key_D);
    EXPECT_EQ(first->text(), QStringLiteral("aBcd"));
}

TEST_F(UntMouseKeyEventTest, send_key_focuses_the_target_only_when_asked)
{
    struct Case
    {
        const char *name;
        bool toSecond;
        bool focus;
        const char *expectedFirst;
        const char *expectedSecond;
    };
    const Case cases[] = {
        {"focus flag: the target gets focus and key", true, true, "", "5"},
        {"no focus flag: the focused box gets the key", true, false, "5", ""},
        {"no target: nothing", false, true, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        first->clear();
        second->clear();
        first->setFocus();

        // With no target (nullptr), nothing is typed, not even into the box that already has
        // focus. Without the focus flag, the key goes to whichever box holds focus.
        SendKeyToWindow(Qt::Key_5, c.toSecond ? second : nullptr, c.focus);

        EXPECT_EQ(first->text(), QString::fromUtf8(c.expectedFirst));
        EXPECT_EQ(second->text(), QString::fromUtf8(c.expectedSecond));
    }
}

TEST_F(UntMouseKeyEventTest, control_from_handle_knows_only_live_widgets)
{
    // A live widget maps to itself, while null and a deleted widget both map to nullptr. The stale
    // pointer is only passed in, never dereferenced by the test.
    EXPECT_EQ(ControlFromHandle(first), first);
    EXPECT_EQ(ControlFromHandle(nullptr), nullptr);
    auto gone = new QLineEdit;
    QWidget *stale = gone;
    delete gone;
    EXPECT_EQ(ControlFromHandle(stale), nullptr);
}

TEST_F(UntMouseKeyEventTest, companions_are_found_and_stopped_by_exact_name_in_the_program_folder)
{
    // The test skips rather than fails on systems without /bin/sleep.
    if (!QFile::exists(QStringLiteral("/bin/sleep")))
        GTEST_SKIP() << "no /bin/sleep to stand in for a companion";
    TempProgramFolder folder;
    const QString name = QStringLiteral("TbCompanion");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), folder.file(name)));

    EXPECT_FALSE(StartCompanion(QStringLiteral("Missing")));
    // Run with the argument "60", each copy stays alive long enough to be found. Starting the same
    // name twice succeeds both times, and "Missing" fails because no such file is in the folder.
    ASSERT_TRUE(StartCompanion(name, {QStringLiteral("60")}));
    ASSERT_TRUE(StartCompanion(name, {QStringLiteral("60")}));

    EXPECT_TRUE(FindProcessByName(name));
    // Name matching is case-sensitive: the lower-case spelling is neither found nor killed.
    EXPECT_FALSE(FindProcessByName(QStringLiteral("tbcompanion")));
    EXPECT_FALSE(KillProcessByName(QStringLiteral("tbcompanion")));
    EXPECT_TRUE(KillProcessByName(name));
}

} // namespace
