// The bridge road: the bridge double announces its doorbell, writes txt/t1.txt and rings; the
// till answers in txt/r1.txt and rings back. On both engines.
#include "bridgedouble.h"
#include "terminaltest.h"

#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/terminal/terminalbridge.h>
#include <tests/support/helddesklock.h>
#include <tests/support/serverrelay.h>
#include <tests/support/waituntil.h>

#include <platform/text/gbk.h>

#include <gtest/gtest-spi.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class TerminalBridgeTest : public TerminalTest
{
};

TEST_P(TerminalBridgeTest, requests_through_the_files_are_answered_and_orders_not_repeated)
{
    TerminalBridge bridge(m_folder->path(), thisTill);
    QStringList statuses;
    QObject::connect(&bridge, &TerminalBridge::status,
                     [&statuses](const QString &text) { statuses << text; });
    QString memo;
    QObject::connect(&bridge, &TerminalBridge::memo, [&memo](const QString &text) { memo = text; });
    ASSERT_TRUE(bridge.start());
    EXPECT_EQ(QFile::permissions(bridge.doorbell()) & (QFile::ReadGroup | QFile::ReadOther), 0);
    BridgeDouble double_(m_folder->path(), bridge.doorbell());
    double_.announce();
    ASSERT_TRUE(waitUntil([&] { return !bridge.bridgeDoorbell().isEmpty(); }));
    EXPECT_TRUE(statuses.contains("收到消息:初次建立连接！"));

    EXPECT_EQ(double_.ask({head("DL", "002"), at({{12, "0005"}, {17, "123"}})}),
              (QStringList {head("DL", "002"), "1 服务员登陆成功"}));
    EXPECT_FALSE(memo.contains("123"));
    const QStringList order {head("DC", "002"), at({{1, "0003"}}), dish("00001", "1")};
    EXPECT_EQ(double_.ask(order).last(), "点菜条目数:1");
    EXPECT_EQ(double_.ask(order),
              (QStringList {head("DC", "002"), "点菜成功", "数据已经处理,重复数据!"}));
    EXPECT_EQ(value("select count(*) from xsmx").toInt(), 1);
    // Twenty minutes later the same order is a new one.
    db().exec("update t1 set Time='2000-01-01 00:00:00'");
    EXPECT_EQ(double_.ask(order).last(), "点菜条目数:1");
    EXPECT_EQ(value("select count(*) from xsmx").toInt(), 2);
    // Other commands are interpreted every time.
    EXPECT_EQ(double_.ask({head("KXHZ", "002")}).last(), "空闲餐台总数:4");
    EXPECT_EQ(double_.ask({head("KXHZ", "002")}).last(), "空闲餐台总数:4");
    EXPECT_FALSE(rows("select Receive from t1").join("").contains("123"));
}

// The bridge program restarted (an update, a crash) announces itself anew on a doorbell of its
// own: the till answers it there, not at the doorbell of the bridge that ended.
TEST_P(TerminalBridgeTest, a_restarted_bridge_is_answered_at_its_new_doorbell)
{
    TerminalBridge bridge(m_folder->path(), thisTill);
    ASSERT_TRUE(bridge.start());
    const QStringList logIn {head("DL", "002"), at({{12, "0005"}, {17, "123"}})};
    {
        BridgeDouble first(m_folder->path(), bridge.doorbell());
        first.announce();
        ASSERT_TRUE(waitUntil([&] { return !bridge.bridgeDoorbell().isEmpty(); }));
        EXPECT_EQ(first.ask(logIn).last(), "1 服务员登陆成功");
    }
    BridgeDouble restarted(m_folder->path(), bridge.doorbell(), QStringLiteral("bridge2.sock"));
    restarted.announce();
    ASSERT_TRUE(waitUntil([&] { return bridge.bridgeDoorbell().endsWith("bridge2.sock"); }));
    EXPECT_EQ(restarted.ask(logIn).last(), "1 服务员登陆成功");
}

TEST_P(TerminalBridgeTest, a_blank_request_file_is_not_answered)
{
    TerminalBridge bridge(m_folder->path(), thisTill);
    ASSERT_TRUE(bridge.start());
    BridgeDouble double_(m_folder->path(), bridge.doorbell());
    double_.announce();
    ASSERT_TRUE(waitUntil([&] { return !bridge.bridgeDoorbell().isEmpty(); }));
    int read = 0;
    QObject::connect(&bridge, &TerminalBridge::memo, [&read](const QString &) { ++read; });
    m_folder->writeFile("txt/t1.txt", "  \r\n");
    double_.ring("REQUEST");
    ASSERT_TRUE(waitUntil([&] { return read == 1; }));
    EXPECT_FALSE(QFile::exists(m_folder->file("txt/r1.txt")));
    // The bridge answers in turn: a good request's answer comes after any to the blank one.
    EXPECT_EQ(double_.ask({head("KXHZ", "002")}).first(), head("KXHZ", "002"));
    EXPECT_EQ(double_.rings, 1);
    EXPECT_EQ(value("select count(*) from t1").toInt(), 1);
}

// Another connection holds the write lock (SQLite) or desk 0003's row (PostgreSQL) and keeps it.
TEST_P(TerminalBridgeTest, a_held_lock_fails_the_request_after_a_short_wait_and_blocks_nothing)
{
    TerminalBridge bridge(m_folder->path(), thisTill, nullptr, 1000);
    ASSERT_TRUE(bridge.start());
    BridgeDouble double_(m_folder->path(), bridge.doorbell());
    double_.announce();
    ASSERT_TRUE(waitUntil([&] { return !bridge.bridgeDoorbell().isEmpty(); }));
    HeldDeskLock held(m_database->config(), QStringLiteral("0003"));

    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    clock.start(20);
    const QStringList order {head("DC"), at({{1, "0003"}}), dish("00001", "1")};
    const QStringList whileHeld = double_.ask(order, 8000);
    const int ticksWhileHeld = ticks;
    held.release();
    EXPECT_EQ(whileHeld, (QStringList {head("DC"), "点菜失败"}));
    // The till's own events went on while the bridge waited for the lock.
    EXPECT_GE(ticksWhileHeld, 10);
    EXPECT_EQ(value("select count(*) from xsmx").toInt(), 0);

    // The order was not taken, so the bridge's next try of it is no repeat.
    EXPECT_EQ(double_.ask(order).last(), "点菜条目数:1");
    EXPECT_EQ(value("select count(*) from xsmx").toInt(), 1);
}

// The network breaks right after an order's COMMIT reached the server: the order is saved though
// its answer never came back. The bridge hears it taken, and its next try of it is a repeat.
TEST_P(TerminalBridgeTest, an_order_whose_commit_answer_was_lost_is_answered_as_taken_once)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file loses no answer to its COMMIT on the way";
    // The day's serial guard is there: giving a serial commits nothing of its own on the way.
    db().exec(QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (?, ?, 0)"),
              {static_cast<int>(SerialGuard::DailySerial), QStringLiteral("guard1")});
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const MainThroughRelay throughRelay(relay, m_database->config());
    {
        TerminalBridge bridge(m_folder->path(), thisTill);
        ASSERT_TRUE(bridge.start());
        BridgeDouble double_(m_folder->path(), bridge.doorbell());
        double_.announce();
        ASSERT_TRUE(waitUntil([&] { return !bridge.bridgeDoorbell().isEmpty(); }));
        const QStringList order {head("DC"), at({{1, "0003"}}), dish("00001", "6")};
        relay.cutAfter(QByteArray("COMMIT", 7));
        EXPECT_EQ(double_.ask(order).last(), "点菜条目数:1");
        EXPECT_TRUE(relay.cut());
        EXPECT_EQ(double_.ask(order),
                  (QStringList {head("DC"), "点菜成功", "数据已经处理,重复数据!"}));
        EXPECT_EQ(value("select count(*) from xsmx").toInt(), 1);
    }
}

// A till that never answers fails the asking test and lets the next one run.
TEST_P(TerminalBridgeTest, a_reply_that_never_comes_fails_the_test_without_ending_the_program)
{
    TerminalBridge bridge(m_folder->path(), thisTill);
    ASSERT_TRUE(bridge.start());
    // Not announced: the till answers no request.
    BridgeDouble double_(m_folder->path(), bridge.doorbell());
    QStringList reply;
    EXPECT_NONFATAL_FAILURE(reply = double_.ask({head("KXHZ", "002")}, 200), "no reply");
    EXPECT_EQ(reply, QStringList {"(no reply)"});
}

INSTANTIATE_TEST_SUITE_P(Engines, TerminalBridgeTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
