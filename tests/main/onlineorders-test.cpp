// The online-order reminder, the desk filters and the developer tools of the main window.
#include "mainwindowtest.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/main/developertools.h>
#include <frontdesk/main/onlineorderreminder.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/salelinerow.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QInputDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

namespace Reminder = OnlineOrderReminder;

// Replaces the reminder window with a counter and gives each order a distinct number, so the tests
// can check when the window would be shown and how many orders count as new.
class OnlineOrdersTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // This must come after the base SetUp, which resets mainWindowForms() to an empty set and
        // would otherwise wipe the hook.
        mainWindowForms().showReminder = [this](Tfrmmain &) { ++reminders; };
    }

    /** An order that reached the store at that time; the platform timed it long before, so
     *  only its arrival can make it new. */
    void addOrder(const char *table, const char *receivedTime)
    {
        // Every order gets the same orderTime in 2010, so only receivedTime decides whether it is
        // new; orderNum runs n1, n2, ... from m_orders.
        db().exec(QStringLiteral("insert into ") + QString::fromLatin1(table)
                      + QStringLiteral("(orderNum,orderTime,receivedTime) values(?,?,?)"),
                  {QStringLiteral("n%1").arg(++m_orders), QStringLiteral("2010-01-01 00:00:00"),
                   QString::fromLatin1(receivedTime)});
    }

    /** The window as a till that handles online orders has it. */
    Tfrmmain &onlineTill()
    {
        // The tick test shows that hiding this button stops the reminders, so tests of the tick
        // show it first.
        form().bwldd->setVisible(true);
        return form();
    }

    // Counts the showReminder calls made through the hook installed in SetUp.
    int reminders = 0;
    int m_orders = 0; // each order has a number of its own
};

TEST_P(OnlineOrdersTest, a_till_without_a_stamp_counts_every_order_since_2014)
{
    // A till with no stamp yet reads back noStamp, and newOrders falls back to its 2014 threshold.
    EXPECT_EQ(Reminder::readStamp(db(), QStringLiteral("001")), Reminder::noStamp);
    addOrder("t_wm_order_records", "2014-10-10 00:00:01");
    addOrder("t_zz_order_records", "2020-01-01 12:00:00");
    addOrder("t_wm_order_records", "2014-10-10 00:00:00"); // not later than the stamp
    // Two of the three orders count: one received a second past the threshold in
    // t_wm_order_records and one from t_zz_order_records, so both tables are summed and the
    // comparison is strictly later.
    EXPECT_EQ(Reminder::newOrders(db(), Reminder::noStamp), 2);
}

TEST_P(OnlineOrdersTest, the_stamp_is_one_minute_back_and_per_till)
{
    // The look happens at 12:00:30, so the stamp is stored as 11:59:30; an hour later it becomes
    // 12:59:30.
    const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0, 30));
    Reminder::stamp(db(), QStringLiteral("001"), noon);
    EXPECT_EQ(Reminder::readStamp(db(), QStringLiteral("001")),
              QStringLiteral("2026-12-14 11:59:30"));
    // The second stamp for till 001 overwrites its row, and till 002 adds its own row, which is
    // why zw ends up with 2 rows.
    Reminder::stamp(db(), QStringLiteral("001"), noon.addSecs(3600));
    Reminder::stamp(db(), QStringLiteral("002"), noon);
    EXPECT_EQ(Reminder::readStamp(db(), QStringLiteral("001")),
              QStringLiteral("2026-12-14 12:59:30"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from zw")).toInt(), 2);
    // The lowest zj belongs to the first row written, the one for till 001, whose key is stored
    // with a "qt" prefix.
    EXPECT_EQ(db().scalar(QStringLiteral("select SerialNumber from zw order by zj")).toString(),
              QStringLiteral("qt001"));

    // An order of the last minute before the look reminds again.
    addOrder("t_wm_order_records", "2026-12-14 12:00:00");
    // Till 002 is stamped at 11:59:30, and an order received at 12:00:00 is later than that, even
    // though it arrived before the 12:00:30 look.
    EXPECT_EQ(Reminder::newOrders(db(), Reminder::readStamp(db(), QStringLiteral("002"))), 1);
}

TEST_P(OnlineOrdersTest, a_database_without_the_receivers_tables_has_no_orders)
{
    db().exec(QStringLiteral("drop table t_wm_order_records"));
    db().exec(QStringLiteral("drop table t_zz_order_records"));
    // With neither order table present, newOrders yields 0; the test expects no error to escape.
    EXPECT_EQ(Reminder::newOrders(db(), Reminder::noStamp), 0);
}

TEST_P(OnlineOrdersTest, the_tick_reminds_of_new_orders_unless_a_window_of_orders_or_bills_shows)
{
    Tfrmmain &window = onlineTill();
    // With no orders yet, the tick does not remind.
    window.TimddtxTimer();
    EXPECT_EQ(reminders, 0);
    addOrder("t_zz_order_records", "2026-01-01 10:00:00");
    window.TimddtxTimer();
    EXPECT_EQ(reminders, 1);

    // Each widget is destroyed at the end of its pass, so only one of these named windows shows at
    // a time. While it shows, the tick stays silent.
    for (const char *name : {"frmAccountDetails", "frmTakeAway", "wlddfom", "ddtxfom"}) {
        QWidget other;
        other.setObjectName(QString::fromLatin1(name));
        other.show();
        window.TimddtxTimer();
        EXPECT_EQ(reminders, 1) << name;
    }
    // The tick did not stamp the earlier order, so once the other windows are gone the same order
    // reminds a second time.
    window.TimddtxTimer();
    EXPECT_EQ(reminders, 2);

    window.bwldd->hide();
    window.TimddtxTimer();
    EXPECT_EQ(reminders, 2);
}

TEST_P(OnlineOrdersTest, opening_the_list_marks_the_orders_seen)
{
    int opened = 0;
    mainWindowForms().onlineOrders = [&](Tfrmmain &) {
        ++opened;
        // The stamp is already written when the list opens, so the stamp happens before the hook
        // runs.
        EXPECT_NE(Reminder::readStamp(db(), QStringLiteral("001")), Reminder::noStamp);
    };
    addOrder("t_wm_order_records", "2020-01-01 10:00:00");
    Tfrmmain &window = onlineTill();
    window.bwldd->click();
    EXPECT_EQ(opened, 1);
    window.TimddtxTimer();
    // The order received in 2020 is older than the stamp just written, so the tick finds nothing
    // new.
    EXPECT_EQ(reminders, 0);
}

TEST_P(OnlineOrdersTest, desk_filters_list_the_desks_of_each_state)
{
    // All desks are cleared to Flag 0 first, so exactly one desk, the first listed, has Flag 2
    // when the filters are triggered.
    db().exec(QStringLiteral("update zzgl set Flag=0"));
    const QString first = listedDesks().first();
    db().exec(QStringLiteral("update zzgl set Flag=2 where SerialNumber=?"), {first});
    form().X1->trigger();
    EXPECT_EQ(listedDesks(), QStringList {first});
    form().V1->trigger();
    EXPECT_FALSE(listedDesks().contains(first));
    form().U1->trigger();
    EXPECT_TRUE(listedDesks().contains(first));
}

// --- Developer tools

TEST_P(OnlineOrdersTest, developer_tools_show_in_debug_mode_only)
{
    // The false pass runs before the true one because the debug folder is never removed. The
    // window is rebuilt each pass, so visibility follows whether the folder exists when the window
    // is made.
    for (bool debug : {false, true}) {
        m_form.reset();
        if (debug)
            QDir().mkpath(GstrDebugPath);
        Tfrmmain &window = form();
        for (QWidget *w :
             {static_cast<QWidget *>(window.pnlShowDesktest), static_cast<QWidget *>(window.Memo1),
              static_cast<QWidget *>(window.btnClearAllTable),
              static_cast<QWidget *>(window.Button5)})
            EXPECT_EQ(w->isVisible(), debug) << w->objectName().toStdString();
    }
}

TEST(DeveloperToolsKeyTest, the_key_is_a_whole_number_above_zero)
{
    // Surrounding spaces are trimmed. Zero, negatives, fractions, trailing text and the empty
    // string all yield no key.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"922", 922},         {" 861 ", 861},        {"0", std::nullopt},
        {"-3", std::nullopt}, {"9.5", std::nullopt}, {"1 or 1=1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeveloperTools::parseKey(QString::fromLatin1(c.first)), c.second) << c.first;
}

// Creates the debug folder so the tools show, runs a cloud double and points the services URL and
// the store credentials at it.
class DeveloperToolsTest : public OnlineOrdersTest
{
protected:
    void SetUp() override
    {
        OnlineOrdersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir().mkpath(GstrDebugPath);
        m_cloud = std::make_unique<CloudSimServer>();
        // ASSERT inside SetUp stops the test before any click when the server cannot listen.
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        GstrAppName = QStringLiteral("app");
        GstrAppPwd = QStringLiteral("secret");
        GstrEnterpriseNo = QStringLiteral("E0001");
        GstrStoreCode = QStringLiteral("0001");
    }

    void TearDown() override
    {
        // The window is destroyed while the cloud double is still running; the base TearDown would
        // reset it only later.
        m_form.reset();
        m_cloud.reset();
        OnlineOrdersTest::TearDown();
    }

    /** Clicks the button and types the key when the key is asked. */
    void withKey(QPushButton *button, const QString &key)
    {
        // Only the key prompt is answered; any other modal dialog raised through showModal during
        // the click is rejected. The hook lasts only for this call.
        ScopedShowModalHook hook([&](QDialog *dialog) {
            auto *ask = qobject_cast<QInputDialog *>(dialog);
            if (!ask)
                return int(QDialog::Rejected);
            ask->setTextValue(key);
            return int(QDialog::Accepted);
        });
        button->click();
    }

    /** The network edition asks once more before touching every till's data. */
    int questionsBeforeActing(int local) const
    {
        // On Postgres one extra confirmation is asked, so local 1 becomes 2.
        return engine() == TestEngine::Postgres ? local + 1 : local;
    }

    std::unique_ptr<CloudSimServer> m_cloud;
};

TEST_P(DeveloperToolsTest, a_withdrawal_asks_the_key_and_refuses_what_is_no_whole_number)
{
    withKey(form().Button5, QStringLiteral("12abc"));
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("记录编号必须是整数！")});
    EXPECT_TRUE(m_cloud->requests().isEmpty());
}

TEST_P(DeveloperToolsTest, a_withdrawal_of_a_missing_row_sends_nothing)
{
    // Button6 withdraws from fkd; key 861 names no row there, so the test expects a message and no
    // request.
    withKey(form().Button6, QStringLiteral("861"));
    EXPECT_EQ(m_boxes->texts(), QStringList {QStringLiteral("fkd 中没有这条记录！")});
    EXPECT_TRUE(m_cloud->requests().isEmpty());
}

TEST_P(DeveloperToolsTest, a_confirmed_withdrawal_sends_the_row_and_says_so)
{
    const qint64 zj = SaleLineRow(QStringLiteral("000100001")).dish("D01", "鱼").insert(db());
    withKey(form().Button5, QString::number(zj));
    const QStringList texts = m_boxes->texts();
    // The messages are the confirmations plus the server's answer: 2 messages on SQLite, 3 on
    // Postgres.
    ASSERT_EQ(texts.size(), questionsBeforeActing(1) + 1);
    EXPECT_EQ(texts.last(), QStringLiteral("xsmx: 服务器处理数据成功"));
    ASSERT_EQ(m_cloud->requests().size(), 1);
}

TEST_P(DeveloperToolsTest, a_cancelled_withdrawal_sends_nothing)
{
    const qint64 zj = SaleLineRow(QStringLiteral("000100001")).dish("D01", "鱼").insert(db());
    // Answering 0 to the first question cancels before anything is sent.
    m_boxes->queueAnswer(0);
    withKey(form().Button5, QString::number(zj));
    EXPECT_TRUE(m_cloud->requests().isEmpty());
}

TEST_P(DeveloperToolsTest, clearing_the_database_asks_and_then_empties_it)
{
    // Confirms every question with 1, then answers 0 to whatever follows: {1,0} on SQLite and
    // {1,1,0} on Postgres.
    m_boxes->queueAnswers(QList<int>(questionsBeforeActing(1), 1) + QList<int> {0});
    form().btnClearAllTable->click();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from zzgl")).toInt(), 0);
    EXPECT_TRUE(m_boxes->texts().contains(QStringLiteral("数据库清空完毕！")));
}

TEST_P(DeveloperToolsTest, on_the_network_edition_the_second_question_names_the_server)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "the local database needs no second question";
    const int desks = db().scalar(QStringLiteral("select count(*) from zzgl")).toInt();
    // Confirming the first question and declining the second must leave zzgl's desk count
    // unchanged.
    m_boxes->queueAnswers({1, 0});
    form().btnClearAllTable->click();
    ASSERT_EQ(m_boxes->texts().size(), 2);
    EXPECT_TRUE(m_boxes->texts().at(1).contains(Database::mainConfig().database));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from zzgl")).toInt(), desks);
}

TEST_P(DeveloperToolsTest, uploads_run_the_upload_entries)
{
    int sales = 0;
    int payments = 0;
    mainWindowForms().uploadSalesOnce = [&](Tfrmmain &) { ++sales; };
    mainWindowForms().uploadPaymentsOnce = [&](Tfrmmain &) { ++payments; };
    form().Button2->click();
    form().Button4->click();
    form().btndata->click();
    // Across the three clicks, each upload entry runs twice.
    EXPECT_EQ(sales, 2);
    EXPECT_EQ(payments, 2);
}

// Each suite runs once per engine from testEngines(), with test names taken from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, OnlineOrdersTest, ::testing::ValuesIn(testEngines()), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, DeveloperToolsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
