// The dine-in road on the network edition while the server ends the till's connections (as a
// restart does): between the actions and in the middle of a settlement. The cashier is told in
// Chinese what happened, the action that met it leaves nothing behind, and every next action
// works on a new connection without a restart, nothing doubled.
#include "../support/dineintill.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/rulecall.h>
#include <frontdesk/tables/sendorder.h>

#include <common/GlobalVal.h>
#include <platform/db/storageerror.h>

#include <thread>

namespace {

// Runs the dine-in sequence on PostgreSQL: open the table, order two dishes, send the order, then
// settle in cash. Before each action the server ends the till thread's two connections, and once
// more in the middle of the settlement. Each action goes through RunRule, which must succeed after
// a loss between actions and fail with one message when the loss hits the settlement. The four
// tables the settlement touches and the transaction depth must then match their state before it,
// and a second settlement must succeed exactly once.
const QString desk = QStringLiteral("0009");
const QString cash = QStringLiteral("现金");
const QDate today(2024, 5, 3);

class ConnectionLossRoadTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // pg_backend_pid and pg_terminate_backend exist only on the PostgreSQL engine.
        if (engine() != TestEngine::Postgres)
            GTEST_SKIP() << "a SQLite file has no server to end its connections";
        SetUpDineInTill(*m_database, desk);
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        m_settings.cashierNo = GstrCashierNo;
        m_settings.cashierName = GstrCashierName;
        m_settings.machineNo = GstrMachineNo;
        m_settings.printSlip = false;
    }

    /** The server ends both connections of the till's thread and waits until they are gone. */
    void endTillConnections()
    {
        // The process ids of the main connection and of the side connection, as each reports it.
        const QVariantList pids {
            db().scalar(QStringLiteral("select pg_backend_pid()")),
            db().sideConnection().scalar(QStringLiteral("select pg_backend_pid()"))};
        const DbConfig config = m_database->config();
        int ended = 0;
        // The ending is done from a separate thread with its own Database, so no connection of the
        // till's thread is used to end itself.
        std::thread other([&] {
            Database admin = Database::forConfig(config);
            for (const QVariant &pid : pids)
                ended += admin
                             .scalar(QStringLiteral("select pg_terminate_backend(cast(? as "
                                                    "integer), 5000)"),
                                     {pid})
                             .toBool();
            Database::closeAllConnections();
        });
        // Joined before the count is read, so ended is written by the other thread only.
        other.join();
        ASSERT_EQ(ended, 2);
    }

    int count(const QString &sql) { return db().scalar(sql).toInt(); }

    SettlementSettings m_settings;
};

TEST_P(ConnectionLossRoadTest, each_action_after_the_server_ended_the_connections_works)
{
    ScriptedMessageBoxes boxes;
    TLstvData d;
    d.strSerialNumber = desk;
    d.strDeskName = QStringLiteral("A9");
    OpenTableInput input;
    input.guestNumberText = QStringLiteral("2");
    input.startTime = QStringLiteral("2024-05-03 12:00:00");
    endTillConnections();
    // The bill number is written into d by the open, and the order and settlement below use it.
    ASSERT_TRUE(RunRule([&] { return OpenTable::open(db(), d, input); }));
    const QString bill = d.strOddNumbers;

    OrderRequest request;
    request.desk = desk;
    request.bill = bill;
    request.quantityText = QStringLiteral("1");
    request.orderTime = QStringLiteral("2024-05-03 12:05:00");
    request.today = today;
    // The connections end again before each dish, so each order meets a fresh loss.
    for (const QString &dish : {QStringLiteral("D01"), QStringLiteral("D02")}) {
        endTillConnections();
        EXPECT_TRUE(RunRule([&] { return BillOrdering::orderDish(db(), request, dish).refusal; }));
    }
    endTillConnections();
    EXPECT_TRUE(RunRule([&] {
        SendOrder::send(bill, desk, QDateTime(today, QTime(12, 6)));
        return QString();
    }));
    EXPECT_EQ(boxes.texts(), QStringList());
    // Two ordered lines and two dyrw rows after the send; the later settlement must leave dyrw at
    // 2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where IsOrder=1")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw")), 2);

    // The connections end while the settlement has closed the lines and not yet committed.
    const QStringList tables {QStringLiteral("xsmx"), QStringLiteral("fkd"), QStringLiteral("zzgl"),
                              QStringLiteral("dyrw")};
    // Taken before the settlement, to show that the failed attempt leaves these tables as they
    // were.
    const QString before = snapshot(tables);
    CheckoutBill checkoutBill;
    checkoutBill.oddNumbers = bill;
    checkoutBill.deskNo = desk;
    bool ended = false;
    CheckoutSettlement settlement(checkoutBill, m_settings);
    // The observer ends the connections only at the first "lines" step; the flag lets the second
    // settlement run without a loss.
    settlement.setStepObserver([&](const char *step) {
        if (!ended && qstrcmp(step, "lines") == 0) {
            ended = true;
            endTillConnections();
        }
    });
    const auto settle = [&] {
        return settlement.settle(cash, QStringLiteral("100"), {}, QDateTime(today, QTime(13, 0)))
            .refusal;
    };
    EXPECT_FALSE(RunRule(settle));
    ASSERT_TRUE(ended);
    // The failed settlement shows exactly one message.
    EXPECT_EQ(boxes.texts(),
              QStringList {QStringLiteral("与数据库的连接已断开，正在重新连接，请稍后再试！")});
    EXPECT_EQ(snapshot(tables), before);
    // No transaction is left open on the new connection.
    EXPECT_EQ(db().transactionDepth(), 0);

    // The cashier settles again: once, whole.
    boxes.clear();
    // The same settlement object settles again, the same cash of 100 at 13:00.
    EXPECT_TRUE(RunRule(settle));
    EXPECT_EQ(boxes.texts(), QStringList());
    // Both lines are checked out, one cash payment of 100 is stored, and desk 0009 is no longer
    // marked 占用.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Checkout=1")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Checkout=0")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where PaymentMethod='现金' and "
                                   "PaymentMoney=100")),
              1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from zzgl where SerialNumber='0009' and "
                                   "Status='占用'")),
              0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionLossRoadTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
