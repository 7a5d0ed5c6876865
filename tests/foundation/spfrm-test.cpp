// The screen lock: only the logged-in cashier's password opens it.
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/spfrm.h>

#include <common/GlobalVal.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class TspfomTest : public ::testing::Test
{
protected:
    // Widgets need a QApplication, created once for the whole suite.
    static void SetUpTestSuite() { ensureTestApplication(); }

    // The cashier globals must be set before CreateScreenLock, because the lock reads them. Exit
    // requests are counted instead of really quitting the program.
    void SetUp() override
    {
        GstrCashierNo = QStringLiteral("001");
        GstrCashierName = QStringLiteral("张三");
        GstrCashierPwd = QStringLiteral("123");
        CreateScreenLock();
        spfom->m_exitProgram = [this] { ++exitRequests; };
    }

    void TearDown() override
    {
        spfom->hide();
        FreeScreenLock();
        // Clears the password so it cannot leak into tests that rely on an empty one.
        GstrCashierPwd.clear();
    }

    // Shows the lock as the lock buttons do, lets the test act, and says whether it closed.
    bool lockAndThen(const std::function<void(Tspfom &)> &inside)
    {
        bool closed = false;
        // The hook replaces the modal loop. It shows the dialog modelessly, makes it active,
        // focuses the password field and runs the test body. It then records whether the lock hid
        // itself and returns 0 as the dialog result.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            EXPECT_EQ(dialog, spfom);
            spfom->show();
            QApplication::setActiveWindow(spfom);
            spfom->edmm->setFocus();
            inside(*spfom);
            closed = !spfom->isVisible();
            return 0;
        });
        // The hook runs inside this call, so closed is already set when it returns.
        ShowScreenLock();
        return closed;
    }

    int exitRequests = 0;
};

TEST_F(TspfomTest, shows_the_cashier_and_an_empty_password)
{
    lockAndThen([](Tspfom &lock) {
        EXPECT_EQ(lock.txtsky->text(), QStringLiteral("001 - 张三"));
        EXPECT_TRUE(lock.edmm->text().isEmpty());
        EXPECT_FALSE(lock.labcw->isVisible());
        EXPECT_EQ(lock.windowTitle(), QStringLiteral("屏幕锁定"));
    });
}

TEST_F(TspfomTest, only_the_exact_password_unlocks)
{
    struct Case
    {
        const char *typed;
        bool unlocks;
    };
    // Exact: neither trimmed nor case-folded.
    GstrCashierPwd = QStringLiteral("ab12");
    // Covers empty input, a prefix, upper case and a trailing space, all refused. Each refusal
    // must also show the warning label.
    const Case cases[]
        = {{"", false}, {"ab1", false}, {"AB12", false}, {"ab12 ", false}, {"ab12", true}};
    for (const Case &c : cases) {
        bool warned = false;
        const bool closed = lockAndThen([&](Tspfom &lock) {
            lock.edmm->setText(QString::fromUtf8(c.typed));
            lock.bjs->click();
            warned = lock.labcw->isVisible();
        });
        EXPECT_EQ(closed, c.unlocks) << c.typed;
        EXPECT_EQ(warned, !c.unlocks) << c.typed;
    }
}

TEST_F(TspfomTest, a_wrong_password_is_selected_for_typing_again)
{
    lockAndThen([](Tspfom &lock) {
        lock.edmm->setText(QStringLiteral("999"));
        lock.bjs->click();
        EXPECT_EQ(lock.edmm->selectedText(), QStringLiteral("999"));
        EXPECT_EQ(lock.labcw->text(), QStringLiteral("收款员口令错误！"));
    });
}

TEST_F(TspfomTest, closing_the_window_or_escape_is_refused_without_the_password)
{
    const bool closed = lockAndThen([](Tspfom &lock) {
        EXPECT_FALSE(lock.close());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&lock, &escape);
        EXPECT_TRUE(lock.isVisible());
        EXPECT_TRUE(lock.labcw->isVisible());
    });
    EXPECT_FALSE(closed);
}

TEST_F(TspfomTest, the_keypad_types_into_the_password_and_enter_unlocks)
{
    const bool closed = lockAndThen([](Tspfom &lock) {
        // Traced: 1, 2, 9 gives "129", bb removes the last digit to give "12", and 3 makes "123".
        // be then acts as Enter.
        lock.b1->click();
        lock.b2->click();
        lock.b9->click();
        lock.bb->click();
        lock.b3->click();
        EXPECT_EQ(lock.edmm->text(), QStringLiteral("123"));
        lock.be->click();
    });
    EXPECT_TRUE(closed);
}

TEST_F(TspfomTest, after_a_handover_the_new_cashiers_password_counts)
{
    // A first lock left open by an empty body. The second ShowScreenLock must pick up the new
    // cashier's number and password.
    lockAndThen([](Tspfom &) {});
    GstrCashierNo = QStringLiteral("002");
    GstrCashierPwd = QStringLiteral("456");
    bool oldOneRefused = false;
    const bool closed = lockAndThen([&](Tspfom &lock) {
        lock.edmm->setText(QStringLiteral("123"));
        lock.bjs->click();
        // Still visible after the old cashier's password means it was refused.
        oldOneRefused = lock.isVisible();
        lock.edmm->setText(QStringLiteral("456"));
        lock.bjs->click();
    });
    EXPECT_TRUE(oldOneRefused);
    EXPECT_TRUE(closed);
}

TEST_F(TspfomTest, exit_asks_the_main_window_and_the_lock_stays)
{
    // The exit button only forwards to m_exitProgram once, and the lock stays up.
    const bool closed = lockAndThen([](Tspfom &lock) { lock.btc->click(); });
    EXPECT_EQ(exitRequests, 1);
    EXPECT_FALSE(closed);
}

} // namespace
