// The online-order receiver against the cloud double: polls, storing, acknowledgements and
// the state upload, on both engines.
#include <orderreceiver/mainfrm.h>
#include <orderreceiver/orderintake.h>
#include <orderreceiver/orderreceiver.h>

#include <common/tillschema.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>
#include <tests/support/cloudcontrol.h>
#include <tests/support/lockwaits.h>
#include <tests/support/onlineorders.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimorders.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace MoneyLiterals;
using Task = OrderReceiver::Task;
using Kind = CloudSimOrders::Kind;

// The shop code the cloud queues every order under; the receiver sends it as the third parameter
// of its poll and as the first of its acknowledgement.
const QString kShop = QStringLiteral("WD0001");

using CloudOrders::line;
using CloudOrders::linesOf;
using CloudOrders::takeoutOrder;

/** A self-service line that carries its turn at position 5. */
QJsonArray turnLine(const QJsonValue &price, const QJsonValue &quantity, const char *turn)
{
    // Self-service lines carry their own turn at position 5, and the store files each line by it,
    // so tests that need a line's turn to differ from its order's build it here.
    QJsonArray l = line(price, quantity);
    l[5] = QString::fromLatin1(turn);
    return l;
}

// Position 1 is the order number, 10 the turn and 14 the line array. Position 3, 8 and 11 come
// back as loginName, tableNumber and peopleNum in the self-service test (李四, 0012, 4).
QJsonArray selfOrder(const QString &number, const QString &turn,
                     std::initializer_list<QJsonArray> lines)
{
    return {"x",
            number,
            "x",
            "李四",
            "58",
            "2026-12-14 12:10:00",
            "2026-12-14 12:11:00",
            "备注",
            "0012",
            "12号桌",
            turn,
            "4",
            "x",
            "u2",
            linesOf(lines)};
}

// Runs once per database engine (see the instantiation at the end). Each test gets a fresh
// database from DbTest and a running ReceiverOnCloud, which owns the cloud server, the receiver
// and the receiver's log.
class OrderReceiverTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Starting the cloud and receiver would fail or be meaningless once DbTest skipped or
        // failed its own setup, so SetUp returns early in that case.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        ASSERT_TRUE(online.start()) << cloud.errorString().toStdString();
    }

    void TearDown() override
    {
        // The receiver's log is printed only for failing tests, where it usually shows which step
        // went wrong.
        if (HasFailure())
            std::cerr << log.join(QLatin1Char('\n')).toStdString() << std::endl;
        online.stop();
        DbTest::TearDown();
    }

    /** Runs one tick and waits until the task has handled its answer. */
    void tick(Task task) { online.tick(task); }

    // Collects the third parameter (index 2) of every request the cloud received for one
    // operation, in arrival order. For a poll it is the shop code; for an acknowledgement it is
    // the bracketed list of order numbers.
    QStringList sent(const QString &operation) const
    {
        QStringList texts;
        for (const CloudSimRequest &r : cloud.requests(operation))
            texts << r.parameters.value(2);
        return texts;
    }

    // Tests join several columns with '|' in their SQL, so one text comparison checks a whole row
    // and a failure shows every value at once.
    QString column(const QString &sql, const QVariantList &values = {}) const
    {
        return db().scalar(sql, values).toString();
    }

    qint64 count(const char *table) const
    {
        return db()
            .scalar(QStringLiteral("select count(*) from ") + QString::fromLatin1(table))
            .toLongLong();
    }

    // Inserts a row into t_wm_order_update by position, leaving the first (key) position null.
    // Rows flagged dd are sent by the takeout state upload as [order,4,names], and rows flagged zz
    // by the self-service one as [order,type,4]. The 0 inserted here remains for rows not yet
    // sent, while sent rows are marked Transmission=1.
    void queueState(const char *order, const char *flag,
                    const QString &names = QStringLiteral("王五"), const char *type = "0")
    {
        db().insertByPosition(QStringLiteral("t_wm_order_update"),
                              {QVariant(), QString::fromLatin1(order), QStringLiteral("4"), names,
                               0, QStringLiteral("2026-12-14 12:00:00"), QString::fromLatin1(flag),
                               QString::fromLatin1(type)});
    }

    // The references below only shorten the tests; all four objects belong to online and end with
    // it in TearDown.
    ReceiverOnCloud online;
    CloudSimServer &cloud = online.cloud;
    std::unique_ptr<OrderReceiver> &receiver = online.receiver;
    QStringList &log = online.log;
};

// The second order has nulls where numbers and texts are expected. Both orders are stored in one
// tick, and one acknowledgement listing both numbers follows once the rows are committed.
TEST_P(OrderReceiverTest, takeout_poll_stores_rows_by_position_and_acknowledges_after_commit)
{
    QJsonArray unpaid = takeoutOrder(QStringLiteral("1002"), {line("8", "1")});
    unpaid[15] = QJsonValue(); // paid: null
    unpaid[18] = QJsonValue(); // people: null
    unpaid[17] = "1";
    unpaid[2] = QJsonValue(); // a text position
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1001"), {line("12.5", "2"), line(3, 1)}));
    cloud.orders().queue(Kind::Takeout, kShop, unpaid);
    tick(Task::Takeout);

    EXPECT_EQ(sent(QStringLiteral("queryTakeOutOrderByStoreCode")), QStringList {kShop});
    const CloudSimRequest query
        = cloud.requests(QStringLiteral("queryTakeOutOrderByStoreCode")).value(0);
    // The poll's first parameter is a fixed text, checked here so a change to it is caught.
    EXPECT_EQ(query.parameters.value(0), QStringLiteral("wangdian"));
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[1001,1002]")});
    EXPECT_EQ(
        cloud.requests(QStringLiteral("updateTakeOutOrderTakeData")).value(0).parameters.value(0),
        kShop);
    EXPECT_TRUE(cloud.orders().queued(Kind::Takeout, kShop).isEmpty());

    EXPECT_EQ(column(QStringLiteral("select status||'|'||payOff||'|'||orderType||'|'||"
                                    "orderSource||'|'||printFlag||'|'||payment||'|'||receivedTime "
                                    "from t_wm_order_records where orderNum='1001'")),
              QStringLiteral("客户已确认|已支付|外卖|微信|0|微信支付|2026-12-14 12:05:00"));
    // totalPrice is taken from the order row itself, not summed from its lines.
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral(
                  "select totalPrice from t_wm_order_records where orderNum='1001'"))),
              36.5_yuan);
    // From the nulls and the 1 set above: unpaid, no people (0), the reservation order type and an
    // empty customer name.
    EXPECT_EQ(
        column(QStringLiteral("select payOff||'|'||peopleNum||'|'||orderType||'|'||"
                              "customerName||'|' from t_wm_order_records where orderNum='1002'")),
        QStringLiteral("未支付|0|预订||"));
    // A line's cost is price times quantity: 12.5 × 2 = 25.
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral(
                  "select materialCost from t_wm_order_info where orderNum='1001' and "
                  "materialCode='00101' and materialNum=2"))),
              25_yuan);
    // Two lines of 1001 and one of 1002.
    EXPECT_EQ(count("t_wm_order_info"), 3);
    EXPECT_EQ(column(QStringLiteral("select materialUnit||'|'||orderType||'|'||remark from "
                                    "t_wm_order_info where orderNum='1002'")),
              QStringLiteral("份|0|不要葱"));

    // One log line each for receiving, processing (with the order count) and the server's answer,
    // and then an empty entry that closes every communication.
    const QStringList expected {
        QStringLiteral("2026-12-14 12:05:00 接收网络订单信息成功,开始处理数据!"),
        QStringLiteral("2026-12-14 12:05:00 数据处理完成,共处理订单数据2条!"),
        QStringLiteral("2026-12-14 12:05:00 服务器返回处理结果正常,服务器处理完成,本次通讯结束!"),
        QString()};
    EXPECT_EQ(log, expected);
}

// Two turns of one order number are two separate orders: each is stored with its own orderType and
// acknowledged as a [number,turn] pair.
TEST_P(OrderReceiverTest, self_service_poll_stores_turns_with_the_shop_number)
{
    cloud.orders().queue(Kind::SelfService, kShop,
                         selfOrder(QStringLiteral("2001"), QStringLiteral("1"), {line("10", "2")}));
    cloud.orders().queue(
        Kind::SelfService, kShop,
        selfOrder(QStringLiteral("2001"), QStringLiteral("2"), {turnLine("4", "1", "2")}));
    tick(Task::SelfService);

    EXPECT_EQ(sent(QStringLiteral("updateOrderTakeData")),
              QStringList {QStringLiteral("[[2001,1],[2001,2]]")});
    EXPECT_EQ(column(QStringLiteral("select status||'|'||storeCode||'|'||orderSource||'|'||"
                                    "tableNumber||'|'||peopleNum||'|'||loginName from "
                                    "t_zz_order_records where orderNum='2001' and orderType='2'")),
              QStringLiteral("接单|WD0001|自助点餐|0012|4|李四"));
    // The line's type comes from its own position 5, here 2, the turn of its order.
    EXPECT_EQ(column(QStringLiteral("select orderType from t_zz_order_info where orderNum='2001' "
                                    "and materialPrice=4")),
              QStringLiteral("2")); // the line's own position 5
    EXPECT_TRUE(
        log.contains(QStringLiteral("2026-12-14 12:05:00 数据处理完成,共处理自助订单2条!")));
}

// When the cloud refuses the acknowledgement, the order stays queued and comes again. The next
// tick must find it already stored, add no rows, and still acknowledge it so the cloud can drop
// it.
TEST_P(OrderReceiverTest, an_order_sent_again_after_a_refused_acknowledgement_is_not_stored_twice)
{
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    cloud.setFault(QStringLiteral("updateTakeOutOrderTakeData"), CloudSimFault::ResultError,
                   QStringLiteral("暂停服务"));
    tick(Task::Takeout);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "2026-12-14 12:05:00暂停服务,服务器返回处理结果异常,服务器未做处理,本次通讯结束!")));
    EXPECT_EQ(cloud.orders().queued(Kind::Takeout, kShop).size(), 1);

    cloud.clearFaults();
    tick(Task::Takeout);
    EXPECT_EQ(count("t_wm_order_records"), 1);
    EXPECT_EQ(count("t_wm_order_info"), 1);
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              (QStringList {QStringLiteral("[1001]"), QStringLiteral("[1001]")}));
    EXPECT_TRUE(cloud.orders().queued(Kind::Takeout, kShop).isEmpty());
}

// The five bad orders are: too short (10 values), a price that is no number, a negative quantity,
// a number with a comma (which the comma-separated acknowledgement could not carry as one number),
// and a line of two values. Each is logged and skipped while the rest of the reply is stored.
TEST_P(OrderReceiverTest, a_malformed_order_is_skipped_and_the_others_are_stored)
{
    QJsonArray shortOrder = takeoutOrder(QStringLiteral("1003"));
    while (shortOrder.size() > 10)
        shortOrder.removeLast();
    const QJsonArray bad[] = {
        shortOrder,
        takeoutOrder(QStringLiteral("1004"), {line("8", "1"), line("abc", "1")}),
        takeoutOrder(QStringLiteral("1005"), {line("8", "-1")}),
        takeoutOrder(QStringLiteral("10,06"), {line("8", "1")}),
        takeoutOrder(QStringLiteral("1007"), {QJsonArray {"00101", "短行"}}),
    };
    for (const QJsonArray &order : bad)
        cloud.orders().queue(Kind::Takeout, kShop, order);
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    // The last argument builds 1009 without lines: it is stored as an order but not acknowledged,
    // so the cloud sends it again.
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1009"), {}, false));
    tick(Task::Takeout);

    EXPECT_EQ(
        column(QStringLiteral("select orderNum from t_wm_order_records where orderNum<>'1009'")),
        QStringLiteral("1001"));
    EXPECT_EQ(count("t_wm_order_records"), 2); // 1001 once, and 1009 without lines
    EXPECT_EQ(count("t_wm_order_info"), 1);
    // Neither the bad ones nor the one without lines; the double of 1001 once.
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[1001]")});
    // Each bad order logs the error text once, and the duplicate 1001 logs nothing, hence 5.
    int skipped = 0;
    for (const QString &l : log)
        skipped += l.contains(QStringLiteral("订单数据有误")) ? 1 : 0;
    EXPECT_EQ(skipped, 5);
}

// An order first stored without lines stays unacknowledged. When a copy with lines arrives, the
// lines are added to the existing order and it is acknowledged. A further copy adds nothing but is
// acknowledged again.
TEST_P(OrderReceiverTest, an_order_first_sent_without_lines_takes_them_when_they_come)
{
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1009"), {}, false));
    QJsonArray noLines = selfOrder(QStringLiteral("2001"), QStringLiteral("1"), {});
    noLines[14] = QJsonValue(); // no line array
    cloud.orders().queue(Kind::SelfService, kShop, noLines);
    tick(Task::Takeout);
    tick(Task::SelfService);
    EXPECT_EQ(count("t_wm_order_records"), 1);
    EXPECT_EQ(count("t_zz_order_records"), 1);
    // The acknowledgement call is made even with nothing to acknowledge, as an empty list.
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[]")});

    // The platform sends them again, now with their lines (the copies without them are still
    // queued, as they were never acknowledged); and once more after that.
    for (int round = 0; round < 2; ++round) {
        cloud.orders().queue(
            Kind::Takeout, kShop,
            takeoutOrder(QStringLiteral("1009"), {line("8", "1"), line("3", "2")}));
        cloud.orders().queue(
            Kind::SelfService, kShop,
            selfOrder(QStringLiteral("2001"), QStringLiteral("1"), {line("10", "2")}));
        tick(Task::Takeout);
        tick(Task::SelfService);
    }
    // Still one row per order, with two lines for 1009 and one for 2001, after three deliveries of
    // each.
    EXPECT_EQ(count("t_wm_order_records"), 1);
    EXPECT_EQ(count("t_wm_order_info"), 2);
    EXPECT_EQ(count("t_zz_order_records"), 1);
    EXPECT_EQ(count("t_zz_order_info"), 1);
    EXPECT_EQ(
        sent(QStringLiteral("updateTakeOutOrderTakeData")),
        (QStringList {QStringLiteral("[]"), QStringLiteral("[1009]"), QStringLiteral("[1009]")}));
    EXPECT_EQ(sent(QStringLiteral("updateOrderTakeData")),
              (QStringList {QStringLiteral("[]"), QStringLiteral("[[2001,1]]"),
                            QStringLiteral("[[2001,1]]")}));
}

TEST_P(OrderReceiverTest, amounts_outside_the_range_the_till_takes_skip_the_order)
{
    struct Case
    {
        const char *name;
        QJsonArray order;
        bool stored;
    };
    QJsonArray bigTotal = takeoutOrder(QStringLiteral("1103"), {line("8", "1")});
    bigTotal[10] = "1e9";
    QJsonArray bigFee = takeoutOrder(QStringLiteral("1104"), {line("8", "1")});
    bigFee[11] = "-100000000";
    const Case cases[] = {
        {"the product wraps 64 bits",
         takeoutOrder(QStringLiteral("1101"), {line("1000000", "999999999")}), false},
        {"a line total past the range",
         takeoutOrder(QStringLiteral("1102"), {line("99999999.99", "2")}), false},
        {"an order total", bigTotal, false},
        {"a negative fee", bigFee, false},
        {"a price past the range", takeoutOrder(QStringLiteral("1105"), {line("100000000", "1")}),
         false},
        {"the largest line", takeoutOrder(QStringLiteral("1106"), {line("99999999.99", "1")}),
         true},
    };
    // All six orders go into one reply, so the refusals must not stop 1106 from being stored in
    // the same tick.
    for (const Case &c : cases)
        cloud.orders().queue(Kind::Takeout, kShop, c.order);
    tick(Task::Takeout);
    for (const Case &c : cases) {
        const QString number = c.order.at(0).toString();
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_records where "
                                             "orderNum=?"),
                              {number})
                      .toInt(),
                  c.stored ? 1 : 0)
            << c.name;
    }
    EXPECT_EQ(count("t_wm_order_info"), 1);
    EXPECT_EQ(
        Money::fromVariant(db().scalar(QStringLiteral("select materialCost from t_wm_order_info"))),
        99999999.99_yuan);
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[1106]")});
    int refused = 0;
    for (const QString &l : log)
        refused += l.contains(QStringLiteral("订单数据有误")) ? 1 : 0;
    EXPECT_EQ(refused, 5);
}

// Builds a reply body with result 0 and the given orders as data, for tests that call
// OrderIntake::store directly without a poll.
QString orderReply(const QJsonArray &orders)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject {{"result", "0"}, {"message", ""}, {"data", orders}})
            .toJson(QJsonDocument::Compact));
}

// The first thread stores the reply and keeps its transaction open until the second thread, on its
// own connection, is seen waiting on a lock. The first then commits, and the second must find both
// orders already stored while still acknowledging both.
TEST_P(OrderReceiverTest, two_receivers_storing_one_reply_at_once_store_each_order_once)
{
    const QString reply
        = orderReply({takeoutOrder(QStringLiteral("1001"), {line("8", "1"), line("3", "2")}),
                      takeoutOrder(QStringLiteral("1002"), {line("5", "1")})});
    const DbConfig config = m_database->config();
    std::promise<void> firstStored;
    std::atomic<bool> secondDone {false};
    LockWaiter waiter;
    OrderIntake::Outcome first, second;
    // The first receiver stores the reply and holds its transaction open while the second
    // stores the same reply on a connection of its own, until the second waits for it.
    std::thread a([&] {
        {
            Database d = Database::forConfig(config);
            DbTransaction tx(d);
            try {
                first = OrderIntake::store(d, OrderIntake::Kind::Takeout, reply, kShop,
                                           QStringLiteral("2026-12-14 12:05:00"));
            } catch (const StorageError &e) {
                ADD_FAILURE() << e.logText().toStdString();
            }
            // Signals the second thread only after the rows are written but not yet committed, so
            // its store meets them locked.
            firstStored.set_value();
            // The check for secondDone also ends the wait if the second thread finishes without
            // ever blocking, for example after its own timeout.
            EXPECT_TRUE(waiter.waitUntilWaiting(d, [&] { return secondDone.load(); }));
            tx.commit();
        }
        Database::closeAllConnections();
    });
    std::thread b([&, stored = firstStored.get_future()] {
        // If the first thread never signals, this sets secondDone so the first thread's wait ends
        // and both threads can be joined.
        if (stored.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the first receiver never stored the reply";
            secondDone = true;
            return;
        }
        Database d = Database::forConfig(config);
        // Registers this connection with waiter, which lets the first thread see when it is
        // blocked.
        waiter.enter(d);
        second = OrderIntake::store(d, OrderIntake::Kind::Takeout, reply, kShop,
                                    QStringLiteral("2026-12-14 12:05:01"));
        secondDone = true;
        Database::closeAllConnections();
    });
    a.join();
    b.join();
    EXPECT_EQ(count("t_wm_order_records"), 2);
    EXPECT_EQ(count("t_wm_order_info"), 3);
    EXPECT_EQ(first.stored, 2);
    EXPECT_EQ(second.alreadyStored, 2);
    EXPECT_EQ(first.acknowledgement, QStringLiteral("[1001,1002]"));
    EXPECT_EQ(second.acknowledgement, QStringLiteral("[1001,1002]"));
}

// Removes the unique indexes so both copies of each order can be inserted as plain rows. Applying
// TillSchema must then keep one of each order and restore the keys, and applying it a second time
// must change nothing.
TEST_P(OrderReceiverTest, the_upgrade_keeps_one_of_each_order_an_older_database_holds_twice)
{
    Database d = db();
    d.exec(QStringLiteral("drop index uix_t_wm_order_records_ordernum"));
    d.exec(QStringLiteral("drop index uix_t_zz_order_records_ordernum_ordertype"));
    const QString reply = orderReply(
        {takeoutOrder(QStringLiteral("1001"), {line("8", "1"), line("8", "1"), line("3", "2")}),
         takeoutOrder(QStringLiteral("1002"), {}, false)});
    // Two receivers stored it before the key; the older receiver wrote plain inserts.
    for (int copy = 0; copy < 2; ++copy) {
        for (const char *number : {"1001", "1002"})
            d.insertByPosition(
                QStringLiteral("t_wm_order_records"),
                {QVariant(), QString::fromLatin1(number), QStringLiteral("客户已确认")});
        // 1001 legitimately has two equal lines at 8; the upgrade removes the second copy of the
        // order, not one of these lines, so three lines remain.
        for (const char *price : {"8", "8", "3"})
            d.insertByPosition(QStringLiteral("t_wm_order_info"),
                               {QVariant(), QStringLiteral("1001"), QStringLiteral("00101"),
                                QStringLiteral("宫保鸡丁"), QStringLiteral("份"),
                                Money::fromText(QString::fromLatin1(price))->toVariant()});
        d.insertByPosition(QStringLiteral("t_zz_order_records"),
                           {QVariant(), QStringLiteral("2001"), QStringLiteral("接单"), QString(),
                            QVariant(), QString(), QString(), QString(), QString(), QString(),
                            QString(), QString(), QStringLiteral("1"), QStringLiteral("1")});
    }
    // Inserted once, outside the copy loop, so its count stays 1.
    d.insertByPosition(QStringLiteral("t_zz_order_info"),
                       {QVariant(), QStringLiteral("2001"), QStringLiteral("00101")});
    applySchema(d, TillSchema());
    applySchema(d, TillSchema());

    EXPECT_EQ(count("t_wm_order_records"), 2);
    EXPECT_EQ(count("t_wm_order_info"), 3);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from t_wm_order_info where "
                                      "materialPrice=8"))
                  .toInt(),
              2);
    EXPECT_EQ(count("t_zz_order_records"), 1);
    EXPECT_EQ(count("t_zz_order_info"), 1);
    // The key holds from now on.
    EXPECT_THROW(d.insertByPosition(QStringLiteral("t_wm_order_records"),
                                    {QVariant(), QStringLiteral("1001")}),
                 StorageError);
    // Storing the same reply after the upgrade counts both orders as already stored and adds no
    // lines.
    const OrderIntake::Outcome again
        = OrderIntake::store(d, OrderIntake::Kind::Takeout, reply, kShop, QStringLiteral("x"));
    EXPECT_EQ(again.alreadyStored, 2);
    EXPECT_EQ(count("t_wm_order_info"), 3);
}

// Orders posted as JSON to the cloud's control port are checked and queued, and GET orders lists
// what is queued. A refused body answers 400 with its reason and queues nothing, and a tick then
// carries the queued orders into the till's tables.
TEST_P(OrderReceiverTest, orders_given_to_the_double_by_control_request_arrive_at_the_till)
{
    const quint16 port = cloud.port();
    const char *given[] = {
        R"({"kind":"takeout","number":"3001","customer":"赵六","phone":"13700000000",
            "address":"长江路1号","freight":5,"paid":true,
            "lines":[{"code":"1001","name":"宫保鸡丁","price":38,"quantity":2},
                     {"code":"1003","name":"麻婆豆腐","price":"22","quantity":"1","remark":"少辣"}]})",
        R"({"kind":"reservation","number":"3002","people":6,"time":"2026-12-14 18:00:00",
            "lines":[{"code":"1004","name":"红烧肉","price":48,"quantity":1}]})",
        R"({"kind":"self-service","number":"3003","table":"0001","turn":2,
            "lines":[{"code":"1002","name":"鱼香肉丝","price":32,"quantity":1}]})",
    };
    for (const char *order : given)
        EXPECT_EQ(controlRequest(port, "POST", "order", QString::fromUtf8(order)),
                  std::make_pair(200, QStringLiteral("ok")));
    EXPECT_EQ(controlRequest(port, "GET", "orders").second,
              QStringLiteral("takeout WD0001 3001\nreservation WD0001 3002\n"
                             "self-service WD0001 3003 turn 2"));

    // One that cannot be used is refused with its reason and queues nothing.
    struct Refused
    {
        const char *name;
        const char *body;
        const char *reason;
    };
    const Refused refused[] = {
        {"not json", "takeout 3009", "not a JSON object"},
        {"kind", R"({"kind":"delivery","number":"3009","lines":[]})", "kind"},
        {"number", R"({"kind":"takeout","number":"30,09","lines":[]})", "number"},
        {"no lines", R"({"kind":"takeout","number":"3009","lines":[]})", "lines"},
        {"price",
         R"({"kind":"takeout","number":"3009","lines":[{"code":"1","name":"x","price":"abc","quantity":1}]})",
         "price"},
        {"price past the range",
         R"({"kind":"takeout","number":"3009","lines":[{"code":"1","name":"x","price":1000000000,"quantity":1}]})",
         "price"},
        {"no table",
         R"({"kind":"self-service","number":"3009","lines":[{"code":"1","name":"x","price":1,"quantity":1}]})",
         "table"},
        {"shop",
         R"({"kind":"takeout","shop":"WD0009","number":"3009","lines":[{"code":"1","name":"x","price":1,"quantity":1}]})",
         "WD0009"},
        {"unknown field",
         R"({"kind":"takeout","number":"3009","tip":5,"lines":[{"code":"1","name":"x","price":1,"quantity":1}]})",
         "tip"},
    };
    for (const Refused &r : refused) {
        const auto answer = controlRequest(port, "POST", "order", QString::fromUtf8(r.body));
        EXPECT_EQ(answer.first, 400) << r.name;
        EXPECT_TRUE(answer.second.contains(QString::fromUtf8(r.reason)))
            << r.name << ": " << answer.second.toStdString();
    }
    // Only the three accepted orders are queued: reservations are queued as takeout.
    EXPECT_EQ(cloud.orders().queued(Kind::Takeout, kShop).size(), 2);
    EXPECT_EQ(cloud.orders().queued(Kind::SelfService, kShop).size(), 1);

    tick(Task::Takeout);
    tick(Task::SelfService);
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[3001,3002]")});
    EXPECT_EQ(sent(QStringLiteral("updateOrderTakeData")),
              QStringList {QStringLiteral("[[3003,2]]")});
    EXPECT_EQ(column(QStringLiteral("select customerName||'|'||deliveryAddress||'|'||payOff||'|'||"
                                    "orderType||'|'||payment from t_wm_order_records where "
                                    "orderNum='3001'")),
              QStringLiteral("赵六|长江路1号|已支付|外卖|微信支付"));
    // 38 × 2 + 22 × 1 + 5 freight = 103, so the freight is included in the total.
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral(
                  "select totalPrice from t_wm_order_records where orderNum='3001'"))),
              103_yuan);
    EXPECT_EQ(Money::fromVariant(db().scalar(
                  QStringLiteral("select freight from t_wm_order_records where orderNum='3001'"))),
              5_yuan);
    // The reservation's time goes into orderTime.
    EXPECT_EQ(column(QStringLiteral("select orderType||'|'||peopleNum||'|'||orderTime from "
                                    "t_wm_order_records where orderNum='3002'")),
              QStringLiteral("预订|6|2026-12-14 18:00:00"));
    EXPECT_EQ(column(QStringLiteral("select tableNumber||'|'||orderType from t_zz_order_records")),
              QStringLiteral("0001|2"));
    EXPECT_EQ(count("t_wm_order_info"), 3);
    EXPECT_EQ(
        column(QStringLiteral("select remark from t_wm_order_info where materialCode='1003'")),
        QStringLiteral("少辣"));
    EXPECT_EQ(column(QStringLiteral("select orderType from t_zz_order_info")), QStringLiteral("2"));
    // Acknowledged orders leave the queue.
    EXPECT_TRUE(controlRequest(port, "GET", "orders").second.isEmpty());
}

// Starts the cloud server as its own process with an order on its command line. The test reads the
// chosen port from the first line the process prints and points the till at it. An order the
// process cannot accept makes it exit with code 2 and name the reason on stderr.
TEST_P(OrderReceiverTest, an_order_given_on_the_double_s_command_line_arrives_at_the_till)
{
    QTemporaryDir data;
    QProcess server;
    server.start(QStringLiteral(TILL_CLOUDSIM_SERVER),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                  data.path(), QStringLiteral("--order"),
                  QStringLiteral(R"({"kind":"takeout","number":"4001","lines":[{"code":"1001",)"
                                 R"("name":"宫保鸡丁","price":38,"quantity":1}]})")});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << server.readAllStandardError().toStdString();
    const QString started = QString::fromUtf8(server.readLine());
    // --port 0 lets the process pick a free port, which it reports in its address.
    const QRegularExpressionMatch port
        = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)/services/")).match(started);
    ASSERT_TRUE(port.hasMatch()) << started.toStdString();
    TillSettings::setOverride(
        QStringLiteral("OnlineOrders/ServicesBaseUrl"),
        QStringLiteral("http://127.0.0.1:%1/services/").arg(port.captured(1)));
    tick(Task::Takeout);
    // An order given without a customer is stored with a default customer name.
    EXPECT_EQ(column(QStringLiteral("select orderNum||'|'||customerName from t_wm_order_records")),
              QStringLiteral("4001|网上顾客"));
    EXPECT_EQ(count("t_wm_order_info"), 1);
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(5000));

    QProcess wrong;
    wrong.start(QStringLiteral(TILL_CLOUDSIM_SERVER),
                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                 data.path(), QStringLiteral("--order"),
                 QStringLiteral(R"({"kind":"takeout","number":"4002","lines":[]})")});
    ASSERT_TRUE(wrong.waitForFinished(10000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("lines"));
}

// Each reply the receiver cannot use must leave the tables and the cloud's acknowledgements
// untouched and log its own reason. The queued order 1001 stays queued through all the cases, so a
// reply that did get through would store it.
TEST_P(OrderReceiverTest, a_reply_that_cannot_be_used_stores_and_acknowledges_nothing)
{
    struct Case
    {
        const char *name;
        CloudSimFault fault;
        QString reply;
        QString logged;
    };
    const Case cases[] = {
        {"not json",
         CloudSimFault::NotJson,
         {},
         QStringLiteral("返回数据不是有效的JSON,数据未处理!")},
        {"empty object",
         CloudSimFault::EmptyObject,
         {},
         QStringLiteral("返回数据没有处理结果,数据未处理!")},
        {"refused", CloudSimFault::ResultError, {}, QStringLiteral("门店停用,数据未处理!")},
        {"soap fault",
         CloudSimFault::SoapFault,
         {},
         QStringLiteral(" 接收网络订单信息失败,网络异常!")},
        {"data no array", CloudSimFault::None,
         QStringLiteral("{\"result\":\"0\",\"message\":\"\",\"data\":\"x\"}"),
         QStringLiteral("返回的订单数据不是数组,数据未处理!")},
        {"huge", CloudSimFault::None,
         QStringLiteral("{\"result\":\"0\",\"data\":[],\"pad\":\"%1\"}")
             .arg(QString(int(OrderServiceClient::maxReplyBytes) + 10, QLatin1Char('x'))),
         QStringLiteral(" 接收网络订单信息失败,网络异常!")},
    };
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, requests and the log are cleared for each case so nothing carries over between
        // them.
        cloud.clearFaults();
        cloud.clearRequests();
        log.clear();
        if (c.reply.isEmpty())
            cloud.setFault(QStringLiteral("queryTakeOutOrderByStoreCode"), c.fault,
                           QStringLiteral("门店停用"));
        else
            cloud.setReply(QStringLiteral("queryTakeOutOrderByStoreCode"), c.reply);
        tick(Task::Takeout);
        EXPECT_EQ(count("t_wm_order_records"), 0);
        EXPECT_TRUE(cloud.requests(QStringLiteral("updateTakeOutOrderTakeData")).isEmpty());
        ASSERT_FALSE(log.isEmpty());
        // The last log entry is the empty closing one, so each reason is checked on the entry
        // before it.
        EXPECT_TRUE(log.value(log.size() - 2).endsWith(c.logged)) << log.join('\n').toStdString();
    }
}

// With the answer delayed, a second timer tick must not start another poll while the first is
// still waiting, so the cloud sees one query.
TEST_P(OrderReceiverTest, a_poll_waiting_for_its_answer_is_not_started_again)
{
    cloud.setSlowDelay(800);
    cloud.setFault(QStringLiteral("queryTakeOutOrderByStoreCode"), CloudSimFault::Slow);
    receiver->TimerTimer();
    EXPECT_TRUE(receiver->isBusy(Task::Takeout));
    receiver->TimerTimer(); // the next tick while the first waits
    tick(Task::Takeout);
    EXPECT_EQ(cloud.requests(QStringLiteral("queryTakeOutOrderByStoreCode")).size(), 1);
}

// A 300 ms timeout against a 3000 ms delay: the call gives up and logs a network failure as its
// first entry.
TEST_P(OrderReceiverTest, a_call_without_an_answer_in_time_counts_as_a_network_failure)
{
    cloud.setSlowDelay(3000);
    cloud.setFault(QStringLiteral("queryOrderByStoreCode"), CloudSimFault::Slow);
    receiver->client().setTimeout(300);
    tick(Task::SelfService);
    EXPECT_EQ(log.value(0), QStringLiteral("2026-12-14 12:05:00 接收自助点餐信息失败,网络异常!"));
}

// The cloud serves TLS with a certificate from the fixtures, which the receiver does not accept.
// The connection therefore fails before any request is read, nothing is stored, and a network
// failure is logged.
TEST_P(OrderReceiverTest, an_https_platform_with_an_untrusted_certificate_is_not_called)
{
    const QString tls = QStringLiteral(TILL_CLOUDSIM_FIXTURES "/tls/");
    ASSERT_TRUE(cloud.startTls(tls + "cert.pem", tls + "key.pem"))
        << cloud.errorString().toStdString();
    TillSettings::setOverride(QStringLiteral("OnlineOrders/ServicesBaseUrl"), cloud.baseUrl());
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    tick(Task::Takeout);
    EXPECT_EQ(log.value(0), QStringLiteral("2026-12-14 12:05:00 接收网络订单信息失败,网络异常!"));
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_EQ(count("t_wm_order_records"), 0);
}

// 150 takeout rows and one self-service row are queued. Each takeout tick sends at most 100 rows
// in key order and marks exactly the rows it sent, so the highest marked key is the lowest key
// plus 99.
TEST_P(OrderReceiverTest, state_upload_sends_100_rows_a_tick_and_marks_exactly_those)
{
    for (int i = 0; i < 150; ++i)
        queueState(QString::number(5000 + i).toLatin1().constData(), "dd");
    queueState("7001", "zz", QStringLiteral("x"), "2");
    tick(Task::OrderStates);
    const QStringList texts = cloud.orders().statusTexts(Kind::Takeout);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("[[5000,4,王五],[5001,4,王五],")));
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("[5099,4,王五]]")));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_update where "
                                         "Transmission=1"))
                  .toInt(),
              100);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select max(zj) from t_wm_order_update where Transmission=1"))
            .toInt(),
        db().scalar(QStringLiteral("select min(zj) from t_wm_order_update")).toInt() + 99);
    EXPECT_EQ(log.value(0),
              QStringLiteral("2026-12-14 12:05:00 服务器返回修改网络订单状态结果正常,"
                             "服务器处理完成,修改网络订单100条,本次通讯结束!"));

    // A row queued while the batch was out, between keys that went: the next batch.
    tick(Task::OrderStates);
    // The second tick sends the remaining 50 rows: 50 brackets for the rows plus one for the list
    // makes 51.
    EXPECT_EQ(cloud.orders().statusTexts(Kind::Takeout).value(1).count(QLatin1Char('[')), 51);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_update where "
                                         "Transmission=0"))
                  .toInt(),
              1); // the zz row

    // The zz row is skipped by the takeout uploads and sent only by the self-service upload.
    tick(Task::SelfStates);
    EXPECT_EQ(cloud.orders().statusTexts(Kind::SelfService),
              QStringList {QStringLiteral("[[7001,2,4]]")});
}

// A refused upload leaves its rows unmarked so they are sent again. An empty names text is sent as
// an empty last item.
TEST_P(OrderReceiverTest, a_refused_or_empty_state_upload_marks_nothing)
{
    queueState("5000", "dd", QString());
    cloud.setFault(QStringLiteral("updateStatus"), CloudSimFault::ResultError,
                   QStringLiteral("忙"));
    tick(Task::OrderStates);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_update where "
                                         "Transmission=1"))
                  .toInt(),
              0);
    EXPECT_EQ(log.value(0),
              QStringLiteral("2026-12-14 12:05:00忙,服务器返回修改网络订单状态结果异常,"
                             "服务器未做处理,本次通讯结束!"));
    EXPECT_EQ(cloud.requests(QStringLiteral("updateStatus")).value(0).parameters.value(2),
              QStringLiteral("[[5000,4,]]"));

    // Only "dd" rows queued: the self-service upload neither calls nor logs.
    cloud.clearRequests();
    log.clear();
    tick(Task::SelfStates);
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

// The start button is enabled and the stop button disabled before the form is shown. Starting
// disables rbtc until stopping re-enables it. With a database path that cannot be opened, the
// start button stays disabled and databaseError holds the reason.
TEST_P(OrderReceiverTest, the_window_keeps_start_off_while_the_database_cannot_be_used)
{
    ScriptedMessageBoxes boxes;
    Tmainfom form;
    form.FormCreate();
    EXPECT_TRUE(form.rbks->isEnabled());
    EXPECT_FALSE(form.rbtz->isEnabled());
    ASSERT_TRUE(form.FormShow());
    form.rbks->click();
    EXPECT_TRUE(form.receiver().isRunning());
    EXPECT_FALSE(form.rbtc->isEnabled());
    form.rbtz->click();
    EXPECT_FALSE(form.receiver().isRunning());
    EXPECT_TRUE(form.rbtc->isEnabled());

    Database::setMainConfig(DbConfig::sqlite(QStringLiteral("/nonexistent/dir/x.mdb"), false));
    Tmainfom broken;
    broken.FormCreate();
    ASSERT_TRUE(broken.FormShow());
    EXPECT_FALSE(broken.rbks->isEnabled());
    EXPECT_FALSE(broken.databaseError().isEmpty());
    // Restores the test database as the main configuration for the tests that follow.
    Database::setMainConfig(m_database->config());
}

// A turn whose lines carry another turn, or none, would be filed where neither this receiver
// nor the till looks for it, and stored again at every resend: it is set aside each time it
// comes, and the turns beside it are stored once.
TEST_P(OrderReceiverTest, a_turn_whose_lines_carry_another_turn_is_set_aside_however_often_it_comes)
{
    // In the first order the turn is 2 but its lines say 1; the second order's line has no turn;
    // the third order is consistent. Every round must skip the first two and acknowledge only
    // [[2007,1]].
    const QString reply = orderReply(
        {selfOrder(QStringLiteral("2007"), QStringLiteral("2"),
                   {turnLine("10", "1", "1"), turnLine("4", "1", "1")}),
         selfOrder(QStringLiteral("2008"), QStringLiteral("3"), {turnLine("4", "1", "")}),
         selfOrder(QStringLiteral("2007"), QStringLiteral("1"), {turnLine("8", "1", "1")})});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const OrderIntake::Outcome out
            = OrderIntake::store(db(), OrderIntake::Kind::SelfService, reply, kShop,
                                 QStringLiteral("2026-12-14 12:05:00"));
        EXPECT_EQ(out.skipped.size(), 2);
        EXPECT_EQ(out.acknowledgement, QStringLiteral("[[2007,1]]"));
    }
    // After three rounds there is still one order with one line, of type 1.
    EXPECT_EQ(count("t_zz_order_records"), 1);
    EXPECT_EQ(column(QStringLiteral("select count(*)||'|'||min(orderType) from t_zz_order_info")),
              QStringLiteral("1|1"));
}

// A text with a NUL (which the server engine cannot take) is stored without it, and an order
// the database refuses is set aside alone and shown in the log: the other orders of the reply
// are stored and acknowledged, and the next polls go on.
TEST_P(OrderReceiverTest, one_order_that_cannot_be_stored_never_stops_the_others)
{
    // Here the database takes one line per dish and order: 1003 has two.
    db().exec(QStringLiteral("create unique index uix_test_one_line_per_dish on t_wm_order_info "
                             "(orderNum, materialCode)"));
    // The NUL and the \x01 are each stored as '?', as the expected texts show.
    const QString name = QStringLiteral("张") + QChar(0) + QStringLiteral("三\x01");
    QJsonArray withNul = takeoutOrder(QStringLiteral("1001"), {line("8", "1")});
    withNul[2] = name;
    QJsonArray nulLine = line("5", "1");
    nulLine[7] = name;
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1003"), {line("8", "1"), line("3", "2")}));
    cloud.orders().queue(Kind::Takeout, kShop, withNul);
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1002"), {nulLine}));
    tick(Task::Takeout);

    // 1003 is neither stored nor acknowledged, while 1001 and 1002 are both.
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[1001,1002]")});
    EXPECT_EQ(column(QStringLiteral("select customerName from t_wm_order_records where "
                                    "orderNum='1001'")),
              QStringLiteral("张?三?"));
    EXPECT_EQ(column(QStringLiteral("select remark from t_wm_order_info where orderNum='1002'")),
              QStringLiteral("张?三?"));
    // Not one row of 1003 is kept, neither its header nor its first line.
    EXPECT_EQ(column(QStringLiteral("select count(*) from t_wm_order_records where "
                                    "orderNum='1003'")),
              QStringLiteral("0"));
    EXPECT_EQ(count("t_wm_order_info"), 2);
    // The refused order is named once in the log, with its place in the reply.
    int setAside = 0;
    for (const QString &l : log)
        setAside += l.contains(QStringLiteral("第1条订单1003保存失败")) ? 1 : 0;
    EXPECT_EQ(setAside, 1);

    // The platform sends 1003 again; it is set aside again, and a new order still arrives.
    cloud.orders().queue(Kind::Takeout, kShop,
                         takeoutOrder(QStringLiteral("1004"), {line("8", "1")}));
    tick(Task::Takeout);
    // The second acknowledgement lists only 1004; 1003, sent again, is set aside again.
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")).value(1),
              QStringLiteral("[1004]"));
    EXPECT_EQ(count("t_wm_order_records"), 3);
}

// Two receivers store replies that list the same orders in opposite orders at the same time:
// both store them by their keys, so neither holds a row the other waits for while it waits.
TEST_P(OrderReceiverTest, two_receivers_storing_the_same_orders_in_opposite_orders_never_deadlock)
{
    // The orders go into two replies, one forward and one backward. Each round clears both tables
    // and lets two threads store the replies at once. Neither may fail or skip an order, each
    // acknowledges every number in its own reply's order, and each order is stored by exactly one
    // of them.
    constexpr int kOrders = 30;
    QJsonArray forward, backward;
    QStringList numbers;
    for (int i = 0; i < kOrders; ++i) {
        const QString number = QString::number(3000 + i);
        numbers << number;
        forward.append(takeoutOrder(number, {line("8", "1")}));
        backward.prepend(takeoutOrder(number, {line("8", "1")}));
    }
    const QString acknowledgement
        = QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
    const DbConfig config = m_database->config();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        db().exec(QStringLiteral("delete from t_wm_order_info"));
        db().exec(QStringLiteral("delete from t_wm_order_records"));
        std::atomic<int> ready {0};
        OrderIntake::Outcome outcomes[2];
        QString errors[2];
        auto receiverOf = [&](int which, const QString &reply) {
            return std::thread([&, which, reply] {
                {
                    Database d = Database::forConfig(config);
                    // Each thread connects before the start line, so the two stores overlap
                    // instead of one running while the other is still connecting.
                    d.scalar(QStringLiteral("select 1")); // connected before the start
                    ++ready;
                    // Spins until both threads are connected, then both store at once.
                    while (ready.load() < 2)
                        std::this_thread::yield();
                    try {
                        outcomes[which]
                            = OrderIntake::store(d, OrderIntake::Kind::Takeout, reply, kShop,
                                                 QStringLiteral("2026-12-14 12:05:00"));
                    } catch (const StorageError &e) {
                        errors[which] = e.message();
                    }
                }
                // Runs after d has gone out of scope at the closing brace above.
                Database::closeAllConnections();
            });
        };
        std::thread a = receiverOf(0, orderReply(forward));
        std::thread b = receiverOf(1, orderReply(backward));
        a.join();
        b.join();
        for (int which : {0, 1}) {
            EXPECT_EQ(errors[which], QString());
            EXPECT_EQ(outcomes[which].skipped, QStringList());
        }
        EXPECT_EQ(outcomes[0].acknowledgement, acknowledgement);
        EXPECT_EQ(outcomes[1].acknowledgement,
                  QLatin1Char('[')
                      + QStringList(numbers.rbegin(), numbers.rend()).join(QLatin1Char(','))
                      + QLatin1Char(']'));
        // Each order is stored by one thread and found already stored by the other, so the two
        // counts add up to 30.
        EXPECT_EQ(outcomes[0].stored + outcomes[1].stored, kOrders);
        EXPECT_EQ(count("t_wm_order_records"), kOrders);
        EXPECT_EQ(count("t_wm_order_info"), kOrders);
        // Stops after the first failing round so that one fault does not repeat eight times.
        if (HasFailure())
            break;
    }
}

// Runs every test once per engine returned by testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, OrderReceiverTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
