/*
 * Tests the till's message box helpers: information, yes/no, system and OK/cancel boxes. A
 * ShowModal hook stands in for the modal loop, either failing on any window or acting on the real
 * dialog and returning its result. Scripted boxes record each box with its kind and caption and
 * answer yes/no boxes from a queue. The tests cover answering by button, key or window close,
 * Chinese button texts, finger-sized buttons, fitting each till screen, and centring on the active
 * window's screen. Every test starts with GintConfirmResult at 0 and frees the box forms
 * afterwards.
 */
#include <frontdesk/foundation/ui/dhkxzfrm.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnok.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <functional>

namespace {

class MessageBoxesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    // Each test starts from the same confirm result, so no answer leaks from an earlier test.
    void SetUp() override { GintConfirmResult = 0; }
    void TearDown() override { FreeMessageBoxes(); }
};

// Any real window during a scripted test is a fault.
ShowModalHook failOnWindow()
{
    // Records a failure for any dialog that reaches the modal loop and answers 0 so the caller
    // goes on.
    return [](QDialog *dialog) {
        ADD_FAILURE() << "a window was shown: " << dialog->objectName().toStdString();
        return 0;
    };
}

void pressKey(QWidget *form, int key)
{
    // Only a key press is sent, synchronously through sendEvent, so the form has handled it when
    // this returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(form, &press);
}

TEST_F(MessageBoxesTest, scripted_boxes_record_every_box_in_order)
{
    ScopedShowModalHook noWindow(failOnWindow());
    ScriptedMessageBoxes boxes;

    // Scripted boxes catch all three without a window. ShowInfo and AskYesNo carry their fixed
    // caption, while ShowMessageBox keeps the caption given.
    ShowInfo(QStringLiteral("已保存"));
    AskYesNo(QStringLiteral("确定要结账吗？"));
    ShowMessageBox(QStringLiteral("打印机未连接"), QStringLiteral("提示"));

    ASSERT_EQ(boxes.shown().size(), 3);
    const auto &shown = boxes.shown();
    EXPECT_EQ(shown[0].kind, MessageBoxKind::Information);
    EXPECT_EQ(shown[0].caption, QStringLiteral("系统信息"));
    EXPECT_EQ(shown[1].kind, MessageBoxKind::YesNo);
    EXPECT_EQ(shown[1].caption, QStringLiteral("系统信息"));
    EXPECT_EQ(shown[2].kind, MessageBoxKind::System);
    EXPECT_EQ(shown[2].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes.texts(),
              (QStringList {QStringLiteral("已保存"), QStringLiteral("确定要结账吗？"),
                            QStringLiteral("打印机未连接")}));
}

TEST_F(MessageBoxesTest, yes_no_takes_queued_answers_then_the_default)
{
    ScopedShowModalHook noWindow(failOnWindow());
    // The constructor argument 0 is the answer given once the queue is empty.
    ScriptedMessageBoxes boxes(0);
    // 7: any non-zero answer is "确定"; the previous result never leaks through.
    boxes.queueAnswers({1, 0, 7});
    ShowInfo(QStringLiteral("an information box takes no answer"));

    struct Expected
    {
        bool answer;
        int confirmResult;
    };
    // The fourth question finds the queue empty and gets the default 0.
    const Expected expected[] = {{true, 1}, {false, 0}, {true, 1}, {false, 0}};
    for (const Expected &e : expected) {
        // The global starts at the opposite of the expected value each time, so a stale result
        // would fail the check.
        GintConfirmResult = e.confirmResult ? 0 : 1;
        EXPECT_EQ(AskYesNo(QStringLiteral("?")), e.answer);
        EXPECT_EQ(GintConfirmResult, e.confirmResult);
    }
    // Zero pending answers proves the information box took none of the queue.
    EXPECT_EQ(boxes.pendingAnswers(), 0);
}

TEST_F(MessageBoxesTest, scripted_boxes_answer_callers_that_show_the_form_themselves)
{
    ScriptedMessageBoxes boxes;
    boxes.queueAnswer(0);
    // The forms are created explicitly because these callers set the text and call ShowModal on
    // the forms themselves.
    CreateMessageBoxes();
    // The queued 0 must overwrite this 1.
    GintConfirmResult = 1;

    dhkxzfom->dh->setText(QStringLiteral("删除此菜品？"));
    ShowModal(dhkxzfom);
    dhkqdfom->dh->setText(QStringLiteral("已删除"));
    ShowModal(dhkqdfom);

    EXPECT_EQ(GintConfirmResult, 0);
    EXPECT_EQ(boxes.texts(MessageBoxKind::YesNo), QStringList {QStringLiteral("删除此菜品？")});
    EXPECT_EQ(boxes.texts(MessageBoxKind::Information), QStringList {QStringLiteral("已删除")});
    // The answered yes/no form is left hidden.
    EXPECT_FALSE(dhkxzfom->isVisible());
}

TEST_F(MessageBoxesTest, scripted_boxes_put_the_previous_responder_back)
{
    ScriptedMessageBoxes outer;
    {
        ScriptedMessageBoxes inner;
        ShowInfo(QStringLiteral("inner"));
        EXPECT_EQ(inner.texts(), QStringList {QStringLiteral("inner")});
    }
    ShowInfo(QStringLiteral("outer"));
    EXPECT_EQ(outer.texts(), QStringList {QStringLiteral("outer")});
    // Leaving the inner scope made the outer object the responder again.
    EXPECT_EQ(messageBoxResponder(), &outer);
}

struct YesNoCase
{
    const char *name;
    std::function<void(Tdhkxzfom *)> act;
    int expected;
};

TEST_F(MessageBoxesTest, yes_no_box_answers_by_button_key_or_window_close)
{
    const YesNoCase cases[] = {
        {"确定 button", [](Tdhkxzfom *f) { f->bqd->click(); }, 1},
        {"取消 button", [](Tdhkxzfom *f) { f->bqx->click(); }, 0},
        {"Return", [](Tdhkxzfom *f) { pressKey(f, Qt::Key_Return); }, 1},
        {"keypad Enter", [](Tdhkxzfom *f) { pressKey(f, Qt::Key_Enter); }, 1},
        {"Escape", [](Tdhkxzfom *f) { pressKey(f, Qt::Key_Escape); }, 0},
        {"window closed", [](Tdhkxzfom *f) { f->close(); }, 0},
    };
    for (const YesNoCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The global starts opposite to the expected answer, so it must be written by the box.
        GintConfirmResult = 1 - c.expected;
        bool closed = false;
        // The hook shows the real dialog, acts on it, notes whether it closed, then hides it and
        // hands back the dialog's result as the modal result.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            EXPECT_EQ(dialog, dhkxzfom);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("系统信息"));
            EXPECT_EQ(dhkxzfom->dh->text(), QStringLiteral("确定要退出吗？"));
            dialog->show();
            c.act(dhkxzfom);
            closed = !dialog->isVisible();
            dialog->hide();
            return dialog->result();
        });

        EXPECT_EQ(AskYesNo(QStringLiteral("确定要退出吗？")), c.expected == 1);
        EXPECT_EQ(GintConfirmResult, c.expected);
        // Every way of answering also closes the form.
        EXPECT_TRUE(closed);
    }
}

struct InfoCase
{
    const char *name;
    std::function<void(Tdhkqdfom *)> act;
    bool closes;
};

TEST_F(MessageBoxesTest, information_box_closes_on_its_button_or_enter_only)
{
    // Unlike the yes/no box, Escape leaves the information box open.
    const InfoCase cases[] = {
        {"确定 button", [](Tdhkqdfom *f) { f->bqd->click(); }, true},
        {"Return", [](Tdhkqdfom *f) { pressKey(f, Qt::Key_Return); }, true},
        {"Escape", [](Tdhkqdfom *f) { pressKey(f, Qt::Key_Escape); }, false},
    };
    for (const InfoCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool closed = false;
        ScopedShowModalHook hook([&](QDialog *dialog) {
            EXPECT_EQ(dialog, dhkqdfom);
            EXPECT_EQ(dhkqdfom->dh->text(), QStringLiteral("会员卡余额不足"));
            dialog->show();
            c.act(dhkqdfom);
            closed = !dialog->isVisible();
            dialog->hide();
            return dialog->result();
        });

        ShowInfo(QStringLiteral("会员卡余额不足"));
        EXPECT_EQ(closed, c.closes);
    }
}

TEST_F(MessageBoxesTest, system_box_shows_the_callers_caption)
{
    int shown = 0;
    ScopedShowModalHook hook([&](QDialog *dialog) {
        ++shown;
        // The system box is a QMessageBox, checked for the caller's caption and text.
        auto box = qobject_cast<QMessageBox *>(dialog);
        EXPECT_NE(box, nullptr);
        if (box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
            EXPECT_EQ(box->text(), QStringLiteral("打印机未连接"));
        }
        return 0;
    });

    ShowMessageBox(QStringLiteral("打印机未连接"), QStringLiteral("提示"));
    EXPECT_EQ(shown, 1);
}

TEST_F(MessageBoxesTest, every_box_speaks_chinese_fits_each_screen_and_has_finger_sized_buttons)
{
    // Qt's own translations are loaded so the standard buttons show Chinese text.
    ASSERT_TRUE(LoadQtTranslations(QCoreApplication::instance()));
    // A screen missing from tillScreens would silently skip its sizes, so the counts must match.
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        QStringList buttons;
        ScopedShowModalHook hook([&](QDialog *dialog) {
            placeOnScreen(dialog, screen);
            EXPECT_TRUE(fitsScreen(dialog, screen)) << dialog->objectName().toStdString();
            EXPECT_EQ(tooSmallForFinger(dialog).join(QStringLiteral(", ")).toStdString(), "");
            for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
                if (b->isVisible())
                    buttons << b->text();
            }
            // Hiding the dialog and answering 0 stands in for the modal loop.
            dialog->hide();
            return 0;
        });
        ShowInfo(QStringLiteral("已保存"));
        AskYesNo(QStringLiteral("确定要结账吗？"));
        ShowMessageBox(QStringLiteral("打印机未连接"), QStringLiteral("提示"));
        AskOkCancel(QStringLiteral("确定要退出系统吗?"), QStringLiteral("提示"));
        // Sorting removes any dependence on the order boxes or buttons are found. Across the four
        // boxes the visible buttons must be exactly four 确定 and two 取消.
        buttons.sort();
        EXPECT_EQ(
            buttons,
            (QStringList {QStringLiteral("取消"), QStringLiteral("取消"), QStringLiteral("确定"),
                          QStringLiteral("确定"), QStringLiteral("确定"), QStringLiteral("确定")}));
    }
}

// The order reminder sits at the lower left of the screen; a box shown while it (or any window
// off the centre) is active still opens in the middle of the screen the cashier works on.
TEST_F(MessageBoxesTest, every_box_opens_centred_on_the_screen_of_the_active_window)
{
    ASSERT_EQ(tillScreens().size(), tillScreenSizes().size());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        // A frameless tool window, 340 by 52 pixels, placed at the lower-left corner of the
        // available area.
        QWidget corner(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        corner.setScreen(screen);
        corner.setGeometry(area.left(), area.bottom() + 1 - 52, 340, 52);
        corner.show();
        // The active window must really be the corner before any box is shown, or the test would
        // prove nothing.
        QApplication::setActiveWindow(&corner);
        ASSERT_EQ(QApplication::activeWindow(), &corner);
        int shown = 0;
        ScopedShowModalHook hook([&](QDialog *dialog) {
            ++shown;
            dialog->show();
            QCoreApplication::processEvents();
            // A dialog's frame centre may lie at most 2 pixels, by Manhattan distance, from the
            // centre of the available area.
            const QPoint offCentre = dialog->frameGeometry().center() - area.center();
            EXPECT_LE(offCentre.manhattanLength(), 2)
                << dialog->objectName().toStdString() << " at " << dialog->x() << ","
                << dialog->y();
            dialog->hide();
            // Each box can take activation, so the corner is made active again before the next
            // box.
            QApplication::setActiveWindow(&corner);
            return 0;
        });
        ShowInfo(QStringLiteral("已保存"));
        AskYesNo(QStringLiteral("确定要结账吗？"));
        ShowMessageBox(QStringLiteral("打印机未连接"), QStringLiteral("提示"));
        AskOkCancel(QStringLiteral("确定要退出系统吗?"), QStringLiteral("提示"));
        EXPECT_EQ(shown, 4);
    }
}

} // namespace
