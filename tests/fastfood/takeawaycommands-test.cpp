// The fast-food screen's commands that open the till's other forms: online orders, members,
// the lock, reports and the shift handover.
#include "../support/scriptedmessageboxes.h"
#include "takeawaytest.h"

#include <frontdesk/fastfood/forms/WnTakeAway.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/onlineorderreminder.h>

#include <common/untPublicConst.h>

#include <QLabel>
#include <QPushButton>

#include <memory>

// Lets googletest print QString values in failure messages as quoted text instead of raw bytes; it
// sits outside the anonymous namespace so that it is found beside QString.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class TakeAwayCommandsTest : public TakeAwayTest
{
protected:
    void SetUp() override
    {
        TakeAwayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Grants the right that the member and settings commands check; the member test clears it
        // to see the refusal.
        GintSkyBackstageFunction = 1;
        // Saves the main window's entries and empties them, so that each test installs only the
        // entries it watches; TearDown puts the saved ones back.
        m_saved = mainWindowForms();
        mainWindowForms() = MainWindowForms();
        m_main = std::make_unique<Tfrmmain>();
        m_form = std::make_unique<TfrmTakeAway>();
        // The form reaches the main window through this pointer; the online-orders entry checks
        // that it receives this same window.
        m_form->FfrmmainForTakeAway = m_main.get();
        m_form->FormShow();
        // Drops any message the showing raised, so the tests count only their own.
        m_boxes.clear();
    }
    void TearDown() override
    {
        // The form goes first because it holds a raw pointer to the main window.
        m_form.reset();
        m_main.reset();
        mainWindowForms() = m_saved;
        TakeAwayTest::TearDown();
    }

    QString stamp() { return OnlineOrderReminder::readStamp(db(), GstrMachineNo); }

    ScriptedMessageBoxes m_boxes;
    MainWindowForms m_saved;
    std::unique_ptr<Tfrmmain> m_main;
    std::unique_ptr<TfrmTakeAway> m_form;
    QStringList m_opened;
};

TEST_P(TakeAwayCommandsTest, online_orders_wait_for_the_sale_then_stamp_and_open_the_main_list)
{
    // With the entry empty the click still writes the stamp, so the stamp differs from noStamp.
    m_form->suiButton65->click(); // no entry: stamped, nothing opens
    EXPECT_NE(stamp(), OnlineOrderReminder::noStamp);
    // The checks that follow expect noStamp again, so this update is what resets the stamp.
    db().exec(QStringLiteral("update zw set Remarks=''"));

    mainWindowForms().onlineOrders = [this](Tfrmmain &main) {
        m_opened << (&main == m_main.get() ? QStringLiteral("wlddfom") : QStringLiteral("?"));
    };
    // An open line on the bill in hand is a sale in progress, and the command is refused before it
    // stamps.
    fastFoodLine(m_form->currentBill().oddNumbers, m_form->currentBill().waterNo).insert(db());
    m_boxes.clear();
    m_form->suiButton65->click();
    EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("当前销售未结束！")});
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(stamp(), OnlineOrderReminder::noStamp); // untouched

    // Removing the open lines ends the sale, so the reminder's button now opens the list through
    // the entry and stamps.
    db().exec(QStringLiteral("delete from xsmx where Checkout=0"));
    m_form->bwldd->click(); // the reminder's way in
    EXPECT_EQ(m_opened, QStringList {QStringLiteral("wlddfom")});
    EXPECT_NE(stamp(), OnlineOrderReminder::noStamp);
}

TEST_P(TakeAwayCommandsTest, member_and_lock_open_the_main_windows_entries_with_their_rights)
{
    // Neither entry is installed yet, so these clicks open nothing and show no message.
    for (QPushButton *b : {m_form->suiButton61, m_form->suiButton63})
        b->click(); // empty entries: nothing
    EXPECT_TRUE(m_boxes.texts().isEmpty());
    mainWindowForms().memberMenu = [this] { m_opened << QStringLiteral("hyczfom"); };
    mainWindowForms().screenLock = [this] { m_opened << QStringLiteral("spfom"); };
    // Without the right, the member command shows its refusal while the lock still opens; only one
    // message is expected.
    GintSkyBackstageFunction = 0;
    m_form->suiButton61->click();
    m_form->suiButton63->click();
    EXPECT_EQ(m_boxes.texts(), QStringList {QStringLiteral("当前收款员没有操作会员权限!")});
    // Once the right is back, the member entry opens after the lock, which gives the order of the
    // list.
    GintSkyBackstageFunction = 1;
    m_form->suiButton61->click();
    EXPECT_EQ(m_opened, (QStringList {QStringLiteral("spfom"), QStringLiteral("hyczfom")}));
}

TEST_P(TakeAwayCommandsTest, after_a_handover_the_main_window_shows_the_new_cashier)
{
    // The handover entry leaves GboolShiftHandedOver unset, so the login entry is never called.
    mainWindowForms().shiftHandover = [] {}; // cancelled
    mainWindowForms().login = [this] { m_opened << QStringLiteral("login"); };
    m_form->bjb->click();
    EXPECT_TRUE(m_opened.isEmpty());

    // This time the handover is completed and the login switches the cashier, so both windows'
    // labels must show the new number and name.
    mainWindowForms().shiftHandover = [] { GboolShiftHandedOver = true; };
    mainWindowForms().login = [this] {
        m_opened << QStringLiteral("login");
        GstrCashierNo = QStringLiteral("0010");
        GstrCashierName = QStringLiteral("李四");
    };
    m_form->bjb->click();
    EXPECT_EQ(m_opened, QStringList {QStringLiteral("login")});
    EXPECT_EQ(m_form->rz2->text(), QStringLiteral("0010 - 李四"));
    EXPECT_EQ(m_main->rz2->text(), QStringLiteral("0010 - 李四"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TakeAwayCommandsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
