// The till's TCP service over real loopback sockets on both engines: terminal doubles send from
// their own loopback address and take the reply on the till's port at that address.
#include "bridgedouble.h"
#include "terminaltest.h"

#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/terminal/forms/terminalwindow.h>
#include <frontdesk/terminal/terminalbridge.h>
#include <frontdesk/terminal/terminalservice.h>
#include <tests/main/mainwindowtest.h>
#include <tests/support/helddesklock.h>
#include <tests/support/loggedwarnings.h>
#include <tests/support/queryplan.h>
#include <tests/support/serverrelay.h>
#include <tests/support/sqltracecapture.h>
#include <tests/support/terminaldouble.h>
#include <tests/support/terminallines.h>
#include <tests/support/waituntil.h>

#include <common/tillsettings.h>
#include <frontdesk/foundation/untDataBase.h>

#include <platform/money/money.h>
#include <platform/text/gbk.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

class TerminalServiceTest : public TerminalTest
{
protected:
    std::unique_ptr<TerminalService>
    startService(int tick = 20, QList<QHostAddress> allowList = {}, int requestMs = 10000,
                 bool atOnce = true, int lockWaitMs = 3000,
                 const std::function<void(TerminalService::Settings &)> &adjust = {},
                 const std::function<void()> &beforeEachStart = {})
    {
        TerminalService::Settings settings;
        settings.listenAddress = QHostAddress::LocalHost;
        settings.machineNo = QStringLiteral("001");
        settings.machine = thisTill;
        settings.tickMilliseconds = tick;
        settings.replyConnectMilliseconds = 1000;
        settings.requestMilliseconds = requestMs;
        settings.interpretAtOnce = atOnce;
        settings.lockWaitMilliseconds = lockWaitMs;
        settings.allowList = allowList;
        settings.programDir = m_folder->path();
        if (adjust)
            adjust(settings);
        return startTerminalService(settings, beforeEachStart);
    }

    int count(const QString &sql, const QVariantList &values = {})
    {
        return value(sql, values).toInt();
    }
};

TEST_P(TerminalServiceTest, terminal_logs_in_opens_and_orders_over_sockets)
{
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());
    ASSERT_TRUE(terminal.listening());

    terminal.send({head("DL", "002"), at({{1, "0000"}, {12, "0005"}, {17, "123"}})},
                  service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0), (QStringList {head("DL", "002"), "1 服务员登陆成功"}));

    terminal.send({head("KT", "002"), at({{1, "0002"}, {6, "3"}, {9, "5"}})}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
    EXPECT_EQ(terminal.replies.at(1).last(), "开台成功");

    terminal.send({head("DC", "002"), at({{1, "0002"}}), dish("00001", "2")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 3; }));
    EXPECT_EQ(terminal.replies.at(2).last(), "点菜条目数:1");
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00028' and OrderMachine='002'"),
              1);

    // The log of requests: from the terminal's address, answered, no password.
    EXPECT_EQ(rows("select Receive, ip, Processing, machineNo from t1 order by zj").first(),
              "|DL   002|0000       0005 ********|" + terminalAddress(2) + "|是|001");
    EXPECT_EQ(count("select count(*) from t1 where Processing='是'"), 3);
    QFile r1(m_folder->file("txt/r1.txt"));
    ASSERT_TRUE(r1.open(QIODevice::ReadOnly));
    EXPECT_EQ(fromGbk(r1.readAll()), terminal.replies.at(2).join("\r\n") + "\r\n");
}

TEST_P(TerminalServiceTest, fields_are_cut_from_the_trimmed_lines_without_a_blank_last_line)
{
    struct Case
    {
        const char *name;
        QStringList request;
        QStringList reply;
        const char *sql; // a value the request wrote, "" for none
        const char *written;
    };
    const QString six(6, QLatin1Char(' '));
    const Case cases[] = {
        {"desk behind blanks",
         {"KT   001", "  0001 2  5"},
         {"KT   001", "0001号台处于占用状态", "开台失败"},
         "",
         ""},
        {"remark before trailing blanks",
         {head("DC"), at({{1, "0003"}, {16, "加辣"}, {18, "000000000"}}) + six, dish("00002", "1")},
         {head("DC"), "点菜成功 0003台", "--已经发送菜品明细--", "拍黄瓜        1   份",
          "点菜条目数:1"},
         "select OrderRemarks from xsmx where ProductNo='00002'",
         "加辣"},
        {"echo without trailing blanks",
         {head("KXHZ") + "  "},
         {head("KXHZ"), "空闲餐台查询", "--------------------", "空闲餐台总数:4"},
         "",
         ""},
        {"blank last line",
         {head("DC"), at({{1, "0003"}}), dish("00001", "1"), "   "},
         {head("DC"), "点菜成功 0003台", "--已经发送菜品明细--", "宫保鸡丁      1   份",
          "点菜条目数:1"},
         "select count(*) from xsmx where ProductNo='00001'",
         "1"},
    };
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = terminal.replies.size();
        terminal.send(c.request, service->port());
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == before + 1; }));
        EXPECT_EQ(terminal.replies.last(), c.reply);
        if (*c.sql) {
            EXPECT_EQ(value(c.sql).toString(), c.written);
        }
    }
}

TEST_P(TerminalServiceTest, a_repeat_within_five_seconds_gets_the_time_only)
{
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());
    const QStringList request {head("DC"), at({{1, "0003"}}), dish("00001", "1")};
    terminal.send(request, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    terminal.send(request, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "点菜条目数:1");
    ASSERT_EQ(terminal.replies.at(1).size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(terminal.replies.at(1).first())
                    .hasMatch());
    EXPECT_EQ(count("select count(*) from xsmx"), 1);
    // A repeat's row is marked once its reply is on its way.
    ASSERT_TRUE(
        waitUntil([&] { return count("select count(*) from t1 where Processing='否'") == 0; }));
    EXPECT_EQ(rows("select Receive from t1 order by zj").last(), "");
}

TEST_P(TerminalServiceTest, one_tick_answers_every_waiting_request_oldest_first)
{
    auto service = startService(600000, {}, 10000, false);
    TerminalDouble a(terminalAddress(2), service->port());
    TerminalDouble b(terminalAddress(3), service->port());
    TerminalDouble c(terminalAddress(4), service->port());
    int stored = 0;
    QObject::connect(service.get(), &TerminalService::stored, [&stored] { ++stored; });
    a.send({head("THKX"), at({{1, "0001"}})}, service->port());
    b.send({head("THKX"), at({{1, "0002"}})}, service->port());
    c.send({head("THKX", "003"), at({{1, "0005"}})}, service->port());
    ASSERT_TRUE(waitUntil([&] { return stored == 3; }));
    EXPECT_TRUE(service->timefh()->isActive());

    service->timefhTimer();
    EXPECT_FALSE(service->timefh()->isActive());
    ASSERT_TRUE(
        waitUntil([&] { return count("select count(*) from t1 where Processing='否'") == 0; }));
    ASSERT_TRUE(waitUntil(
        [&] { return a.replies.size() == 1 && b.replies.size() == 1 && c.replies.size() == 1; }));
    EXPECT_EQ(a.replies.at(0).last(), "0001号餐台状态:占用");
    EXPECT_EQ(b.replies.at(0).last(), "0002号餐台状态:空闲");
    EXPECT_EQ(c.replies.at(0).last(), "0005号餐台状态:预定");
}

TEST_P(TerminalServiceTest, an_unreachable_terminal_does_not_hold_up_the_others)
{
    auto service = startService(600000, {}, 10000, false);
    TerminalDouble gone(terminalAddress(3), service->port());
    TerminalDouble here(terminalAddress(2), service->port());
    int stored = 0;
    QObject::connect(service.get(), &TerminalService::stored, [&stored] { ++stored; });
    QStringList outcomes;
    QObject::connect(service.get(), &TerminalService::replyFinished,
                     [&outcomes](const QString &host, bool delivered) {
                         outcomes << host + (delivered ? "+" : "-");
                     });
    gone.send({head("KXHZ")}, service->port());
    here.send({head("KXHZ", "003")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return stored == 2; }));
    gone.stopListening();

    service->timefhTimer(); // returns at once: replies go out in the background
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(service->repliesInFlight(), 0);
    // Sent is not yet read: the terminal's side takes the reply in its own time.
    EXPECT_TRUE(waitUntil([&] { return here.replies.size() == 1; }));
    EXPECT_TRUE(gone.replies.isEmpty());
    // The worker marks a request answered once its reply is on the way.
    EXPECT_TRUE(
        waitUntil([&] { return count("select count(*) from t1 where Processing='是'") == 2; }));
    QStringList expected {terminalAddress(2) + "+", terminalAddress(3) + "-"};
    outcomes.sort();
    expected.sort();
    EXPECT_EQ(outcomes, expected);
}

TEST_P(TerminalServiceTest, a_desk_held_by_another_connection_is_refused_over_sockets)
{
    // Another till holds the desk through a connection of its own.
    const DbConfig config = m_database->config();
    std::thread([config] {
        Database other = Database::forConfig(config);
        lockDeskAs(other, QStringLiteral("0004"), 3);
        Database::closeConnections(config);
    }).join();
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.send({head("KT"), at({{1, "0004"}, {6, "2"}})}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0),
              (QStringList {head("KT"), "0004 此桌帐正在checkout", "开台失败"}));
    EXPECT_EQ(count("select Flag from zzgl where SerialNumber='0004'"), 0);
}

TEST_P(TerminalServiceTest, requests_left_from_before_the_start_are_closed_unanswered)
{
    db().exec("insert into t1 (Receive, Time, ip, Processing, machineNo) values "
              "('|KXHZ 001', '2024-05-02 10:00:00', '127.0.0.2', '否', '001')");
    db().exec("insert into t1 (Receive, Time, ip, Processing, machineNo) values "
              "('|KXHZ 001', '2024-05-02 10:00:00', '127.0.0.2', '否', '002')");
    auto service = startService();
    EXPECT_EQ(rows("select Processing, machineNo from t1 order by zj"),
              (QStringList {"是|001", "否|002"}));
}

TEST_P(TerminalServiceTest, bad_connections_are_closed_and_store_nothing)
{
    auto service = startService(20, {}, 300);
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.sendBytes(QByteArray(TerminalLimits::maxLineBytes + 10, 'x') + "\r\n",
                       service->port());
    QByteArray lines;
    for (int i = 0; i <= TerminalLimits::maxLines; ++i)
        lines += "KXHZ 001\r\n";
    terminal.sendBytes(lines, service->port());
    // Never finishes its request.
    QTcpSocket *slow = terminal.sendBytes("KXHZ 001\r\n", service->port(), false);
    ASSERT_TRUE(waitUntil([&] { return slow->state() == QAbstractSocket::UnconnectedState; }));
    // A good request after them is stored and answered after anything they left.
    terminal.send({head("KXHZ")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return !terminal.replies.isEmpty(); }));
    EXPECT_EQ(rows("select Receive from t1"), QStringList {"|" + head("KXHZ")});
    ASSERT_EQ(terminal.replies.size(), 1);
    EXPECT_EQ(terminal.replies.at(0).first(), head("KXHZ"));
}

TEST_P(TerminalServiceTest, a_host_at_its_limit_loses_its_longest_idle_connection)
{
    // The quiet connections must not reach the time a request may take to arrive, however
    // slowly a busy machine runs the test.
    auto service = startService(20, {}, 600000);
    TerminalDouble terminal(terminalAddress(2), service->port());
    std::vector<QTcpSocket *> idle;
    for (int i = 0; i < TerminalLimits::maxConnectionsPerHost; ++i) {
        idle.push_back(terminal.sendBytes("KXHZ 001\r\n", service->port(), false));
        ASSERT_TRUE(waitUntil([&] { return service->connectionsOpen() == i + 1; }));
    }
    // The newcomer with its request is heard; the host's oldest quiet one makes room.
    terminal.sendBytes("KXHZ 001\r\n\r\n", service->port(), false);
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "空闲餐台总数:4");
    ASSERT_TRUE(
        waitUntil([&] { return idle.front()->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(service->connectionsOpen(), TerminalLimits::maxConnectionsPerHost - 1);
    // The others are still heard.
    idle.back()->write("\r\n");
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
    EXPECT_EQ(count("select count(*) from t1"), 2);
}

TEST_P(TerminalServiceTest, idle_connections_from_other_hosts_never_shut_a_terminal_out)
{
    // The quiet connections must not reach the time a request may take to arrive, however
    // slowly a busy machine runs the test.
    auto service = startService(20, {}, 600000);
    std::vector<std::unique_ptr<TerminalDouble>> peers;
    for (int host = 10; service->connectionsOpen() < TerminalLimits::maxConnections; ++host) {
        peers.push_back(std::make_unique<TerminalDouble>(terminalAddress(host), service->port()));
        for (int i = 0; i < TerminalLimits::maxConnectionsPerHost; ++i) {
            const int before = service->connectionsOpen();
            peers.back()->sendBytes("", service->port(), false);
            ASSERT_TRUE(waitUntil([&] { return service->connectionsOpen() == before + 1; }));
        }
    }
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.send({head("KXHZ")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "空闲餐台总数:4");
}

TEST_P(TerminalServiceTest, a_lone_request_is_answered_without_waiting_for_the_tick)
{
    auto service = startService(600000);
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.send({head("KXHZ")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "空闲餐台总数:4");
    EXPECT_FALSE(service->timefh()->isActive());
}

// The thread that made the service is busy (here: the test's, which runs no events while it
// waits on the sockets itself), as a window can be: a terminal is heard and answered all the same.
TEST_P(TerminalServiceTest, a_terminal_is_answered_while_the_window_is_busy)
{
    auto service = startService();
    QTcpServer terminal;
    ASSERT_TRUE(terminal.listen(QHostAddress(terminalAddress(2)), service->port()));
    QTcpSocket request;
    request.bind(QHostAddress(terminalAddress(2)));
    request.connectToHost(QHostAddress::LocalHost, service->port());
    ASSERT_TRUE(request.waitForConnected(2000));
    request.write(toGbk(head("KXHZ")) + "\r\n\r\n");
    ASSERT_TRUE(request.waitForBytesWritten(2000));
    ASSERT_TRUE(terminal.waitForNewConnection(20000));
    QTcpSocket *reply = terminal.nextPendingConnection();
    QByteArray bytes;
    while (reply->waitForReadyRead(5000))
        bytes += reply->readAll();
    bytes += reply->readAll();
    const QStringList lines = fromGbk(bytes).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.first(), head("KXHZ"));
    EXPECT_EQ(lines.value(lines.size() - 2), "空闲餐台总数:4");
}

// The till closes while both workers wait for desks another till holds and a third order waits
// behind one of them: the workers end with what they have, and the waiting order is begun by none.
TEST_P(TerminalServiceTest, a_service_closed_while_its_workers_wait_begins_nothing_more)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite's held write lock keeps every request from being stored";
    auto service = startService(20, {}, 10000, true, 1000,
                                [](TerminalService::Settings &s) { s.workers = 2; });
    HeldDeskLock first(m_database->config(), QStringLiteral("0002"));
    HeldDeskLock second(m_database->config(), QStringLiteral("0003"));
    TerminalDouble terminal(terminalAddress(2), service->port());
    TerminalDouble other(terminalAddress(3), service->port());
    terminal.send({head("DC"), at({{1, "0002"}}), dish("00001", "1")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return count("select count(*) from t1") == 1; }));
    other.send({head("DC", "003"), at({{1, "0003"}}), dish("00002", "1")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return count("select count(*) from t1") == 2; }));
    // Ended only once the service holds its connection, so that it is known to wait behind the
    // order for desk 0003 when the service closes.
    QTcpSocket *third = other.sendBytes(toGbk(head("DC", "003")) + "\r\n" + toGbk(at({{1, "0003"}}))
                                            + "\r\n" + toGbk(dish("00003", "1")) + "\r\n",
                                        service->port(), false);
    ASSERT_TRUE(waitUntil([&] { return service->connectionsOpen() == 1; }));
    third->write("\r\n");
    third->flush();
    ASSERT_TRUE(waitUntil([&] { return service->connectionsOpen() == 0; }));
    service.reset();
    first.release();
    second.release();
    EXPECT_EQ(count("select count(*) from t1"), 2);
    EXPECT_EQ(count("select count(*) from xsmx where ProductNo='00003'"), 0);
}

// Another connection holds the write lock (SQLite) or a row the order needs (PostgreSQL: desk
// 0003's, or the day's serial guard, which the server engine takes on a second connection) and
// keeps it.
TEST_P(TerminalServiceTest, a_held_lock_fails_one_request_after_a_short_wait_and_blocks_nothing)
{
    struct Case
    {
        const char *name;
        QString sql;
        QVariantList values;
        const char *dishAfter; // another order each time, so none is a repeat
    };
    const Case cases[] = {
        {"desk row",
         QStringLiteral("update zzgl set GuestNumber=GuestNumber where SerialNumber=?"),
         {QStringLiteral("0003")},
         "00002"},
        {"serial guard",
         QStringLiteral("update serialguard set Taken=Taken+1 where zj=?"),
         {static_cast<int>(SerialGuard::DailySerial)},
         "00003"},
    };
    LoggedWarnings warnings;
    auto service = startService(20, {}, 10000, true, 1000);
    db().exec(QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (?, ?, 0)"),
              {static_cast<int>(SerialGuard::DailySerial), QStringLiteral("guard1")});
    TerminalDouble terminal(terminalAddress(2), service->port());
    int others = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        terminal.replies.clear();
        // Another terminal each time, so that its request is no repeat.
        const QString otherNo = QStringLiteral("%1").arg(others, 3, 10, QLatin1Char('0'));
        TerminalDouble other(terminalAddress(others++), service->port());
        db().exec(QStringLiteral("delete from xsmx"));
        HeldRowLock held(m_database->config(), c.sql, c.values);

        int ticks = 0;
        QTimer clock;
        QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
        clock.start(20);
        terminal.send({head("DC"), at({{1, "0003"}}), dish("00001", "1")}, service->port());
        other.send({head("KXHZ", otherNo)}, service->port());
        const bool answered = waitUntil(
            [&] { return terminal.replies.size() == 1 && other.replies.size() == 1; }, 8000);
        const int ticksWhileHeld = ticks;
        held.release();
        ASSERT_TRUE(answered);
        EXPECT_EQ(terminal.replies.at(0), (QStringList {head("DC"), "点菜失败"}));
        EXPECT_EQ(other.replies.at(0).first(), head("KXHZ", otherNo));
        // The till's own events went on while the service waited for the lock.
        EXPECT_GE(ticksWhileHeld, 10);
        EXPECT_EQ(count("select count(*) from xsmx"), 0);
        const QStringList logged = warnings.taken();
        EXPECT_FALSE(logged.filter("terminal").isEmpty()) << logged.join("\n").toStdString();

        // Once the lock is gone the same order goes through.
        terminal.send({head("DC"), at({{1, "0003"}}), dish(c.dishAfter, "1")}, service->port());
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
        EXPECT_EQ(terminal.replies.at(1).last(), "点菜条目数:1");
    }
}

// A terminal that heard its order fail on a lock sends it again within seconds: the order is
// interpreted again, whether the first try was answered already or still waited beside it.
TEST_P(TerminalServiceTest, an_order_retried_after_failing_on_a_lock_is_interpreted_again)
{
    struct Case
    {
        const char *name;
        bool atOnce;
        const char *dish;
    };
    const QList<Case> cases {{"answered before the retry", true, "00001"},
                             {"waiting beside the retry", false, "00002"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto service = startService(c.atOnce ? 20 : 600000, {}, 10000, c.atOnce, 1000);
        QList<qint64> stored;
        QObject::connect(service.get(), &TerminalService::stored,
                         [&stored](qint64 zj) { stored << zj; });
        auto held = std::make_unique<HeldDeskLock>(m_database->config(), QStringLiteral("0003"));
        TerminalDouble terminal(terminalAddress(2), service->port());
        const QStringList order {head("DC"), at({{1, "0003"}}), dish(c.dish, "1")};
        // SQLite's held write lock keeps a request from being stored at all: it is answered
        // as failed at once; on the server the desk row fails only the interpreting.
        for (int sent = 1; sent <= 2; ++sent) {
            terminal.send(order, service->port());
            ASSERT_TRUE(waitUntil(
                [&] {
                    return terminal.replies.size() == sent || (!c.atOnce && stored.size() == sent);
                },
                8000));
        }
        if (!c.atOnce)
            service->timefhTimer();
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }, 8000));
        held.reset();
        EXPECT_EQ(terminal.replies.at(0), (QStringList {head("DC"), "点菜失败"}));
        EXPECT_EQ(terminal.replies.at(1), (QStringList {head("DC"), "点菜失败"}));

        // Once the lock is gone the order goes through, and only then is a resend a repeat.
        const int storedBefore = stored.size();
        for (int i = 0; i < 2; ++i) {
            terminal.send(order, service->port());
            if (!c.atOnce) {
                ASSERT_TRUE(waitUntil([&] { return stored.size() == storedBefore + 1 + i; }));
                service->timefhTimer();
            }
            ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 3 + i; }, 8000));
        }
        EXPECT_EQ(terminal.replies.at(2).last(), "点菜条目数:1");
        EXPECT_EQ(terminal.replies.at(3).size(), 1);
        EXPECT_EQ(count("select count(*) from xsmx where ProductNo=?", {c.dish}), 1);
    }
}

// Another till holds desk 0003 (on SQLite the write lock) while four orders for it wait their
// turn one after another, each up to the lock wait: a query of another terminal that comes after
// them is answered while the desk is still held.
TEST_P(TerminalServiceTest, orders_waiting_for_a_held_desk_hold_up_no_other_terminal)
{
    auto service = startService();
    const quint16 port = service->port();
    std::vector<std::unique_ptr<TerminalDouble>> waiters;
    TerminalDouble other(terminalAddress(6), port);
    HeldDeskLock held(m_database->config(), QStringLiteral("0003"));
    const char *dishes[] = {"00001", "00002", "00003", "00004"};
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::make_unique<TerminalDouble>(terminalAddress(2 + i), port));
        // Ended by an empty line: the service closes the connection once it has the request.
        QByteArray bytes;
        for (const QString &line : {head("DC"), at({{1, "0003"}}), dish(dishes[i], "1")})
            bytes += toGbk(line) + "\r\n";
        QTcpSocket *socket = waiters.back()->sendBytes(bytes + "\r\n", port, false);
        ASSERT_TRUE(
            waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
    }
    other.send({head("KXHZ", "003")}, port);
    bool heldAtReply = false;
    ASSERT_TRUE(waitUntil([&] {
        heldAtReply = held.holding();
        return other.replies.size() == 1;
    }));
    EXPECT_TRUE(heldAtReply);
    held.release();
    EXPECT_EQ(other.replies.at(0).first(), head("KXHZ", "003"));
    if (engine() == TestEngine::Postgres) {
        EXPECT_EQ(other.replies.at(0).last(), "空闲餐台总数:4");
    }
    for (const auto &waiter : waiters)
        ASSERT_TRUE(waitUntil([&] { return waiter->replies.size() == 1; }));
}

// A terminal may send its next request before the last one is answered: while the first waits for
// a lock, the second (the same desk's, or without a desk the same terminal's) waits behind it
// instead of running beside it on a desk not yet open or a terminal not yet logged in.
TEST_P(TerminalServiceTest,
       requests_for_one_desk_or_terminal_are_interpreted_in_the_order_they_came)
{
    struct Case
    {
        const char *name;
        QString heldSql;
        QVariantList heldValues;
        QStringList first;
        const char *firstAnswer;
        QStringList second;
        const char *secondAnswer; // how the last line of its reply begins
    };
    const Case cases[] = {
        {"one desk",
         "update zzgl set GuestNumber=GuestNumber where SerialNumber=?",
         {"0002"},
         {head("KT"), at({{1, "0002"}, {6, "2"}, {9, "5"}})},
         "开台成功",
         {head("DC"), at({{1, "0002"}}), dish("00001", "1")},
         "点菜条目数:1"},
        {"one terminal",
         "update pda set ServicerNo=ServicerNo where OrderMachineNo=?",
         {"002"},
         {head("DL", "002"), at({{1, "0000"}, {12, "0005"}, {17, "123"}})},
         "1 服务员登陆成功",
         {head("KXHZ", "002")},
         "空闲餐台总数:"},
    };
    // Longer than the lock is held: the first request waits for it and goes through.
    auto service = startService(20, {}, 10000, true, 15000);
    const quint16 port = service->port();
    TerminalDouble terminal(terminalAddress(2), port);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        terminal.replies.clear();
        {
            HeldRowLock held(m_database->config(), c.heldSql, c.heldValues);
            for (const QStringList &request : {c.first, c.second}) {
                QByteArray bytes;
                for (const QString &line : request)
                    bytes += toGbk(line) + "\r\n";
                QTcpSocket *socket = terminal.sendBytes(bytes + "\r\n", port, false);
                ASSERT_TRUE(waitUntil(
                    [&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
            }
        }
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
        for (const QStringList &reply : std::as_const(terminal.replies)) {
            if (reply.first() == c.first.first()) {
                EXPECT_EQ(reply.last(), c.firstAnswer);
            } else {
                EXPECT_TRUE(reply.last().startsWith(c.secondAnswer))
                    << reply.join('|').toStdString();
            }
        }
    }
}

namespace {

/** A clock for the service that the test sets. */
struct TestClock
{
    std::atomic<qint64> msecs {
        QDateTime::fromString("2024-05-02 12:00:00", "yyyy-MM-dd hh:mm:ss").toMSecsSinceEpoch()};
    void advance(int seconds) { msecs += qint64(seconds) * 1000; }
    std::function<QDateTime()> function()
    {
        return [this] { return QDateTime::fromMSecsSinceEpoch(msecs); };
    }
};

bool isTimeOnly(const QStringList &reply)
{
    static const QRegularExpression time("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    return reply.size() == 1 && time.match(reply.first()).hasMatch();
}

} // namespace

// The same order sent again: within 5 s after one that was taken it is answered with the time
// only. An answer of the time is no order taken, so it starts no window of its own.
TEST_P(TerminalServiceTest, only_a_taken_request_starts_the_repeat_window)
{
    struct Case
    {
        const char *name;
        QList<int> seconds; // when each copy is sent
        QList<bool> taken;
    };
    const Case cases[] = {
        {"again at 4 s and 8 s", {0, 4, 8}, {true, false, true}},
        {"again at 5 s and 6 s", {0, 5, 6}, {true, false, true}},
        {"again at 3 s and 5 s", {0, 3, 5}, {true, false, false}},
        {"again at 6 s", {0, 6}, {true, true}},
    };
    TestClock clock;
    auto service = startService(20, {}, 10000, true, 3000, [&clock](TerminalService::Settings &s) {
        s.clock = clock.function();
    });
    TerminalDouble terminal(terminalAddress(2), service->port());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dishNo = QStringLiteral("0000%1").arg(++n);
        const QStringList order {head("DC"), at({{1, "0003"}}), dish(dishNo, "1")};
        clock.advance(60);
        int at = 0;
        int taken = 0;
        for (int i = 0; i < c.seconds.size(); ++i) {
            clock.advance(c.seconds.at(i) - at);
            at = c.seconds.at(i);
            const int before = terminal.replies.size();
            terminal.send(order, service->port());
            ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == before + 1; }));
            const QStringList reply = terminal.replies.last();
            if (c.taken.at(i)) {
                EXPECT_EQ(reply.last(), "点菜条目数:1") << at;
                ++taken;
            } else {
                EXPECT_TRUE(isTimeOnly(reply)) << at << ' ' << reply.join('|').toStdString();
            }
        }
        EXPECT_EQ(count("select count(*) from xsmx where ProductNo=?", {dishNo}), taken);
    }
}

// A repeat is answered before its row is marked. The terminal's copy sent the moment it hears
// that answer, out of the window of the order taken, is a new order though the repeat's row is
// still being marked.
TEST_P(TerminalServiceTest, a_copy_sent_as_soon_as_a_repeat_is_answered_is_a_new_order)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a lock that holds only the marking of a repeat needs the server";
    // Marking a repeat (its text emptied) waits while the test holds its lock.
    db().exec(QStringLiteral(
        "create function hold_repeat_mark() returns trigger as $$ begin perform "
        "pg_advisory_xact_lock_shared(hashtext(current_schema())); return new; end $$ "
        "language plpgsql"));
    db().exec(QStringLiteral("create trigger hold_repeat_mark before update on t1 for each row "
                             "when (new.Receive = '') execute function hold_repeat_mark()"));
    const QString lock = QStringLiteral("select pg_advisory_lock(hashtext(current_schema()))");
    const QString unlock = QStringLiteral("select pg_advisory_unlock(hashtext(current_schema()))");
    TestClock clock;
    // The repeat's marking waits for the test however long that takes.
    auto service = startService(20, {}, 10000, true, 60000, [&clock](TerminalService::Settings &s) {
        s.clock = clock.function();
    });
    TerminalDouble terminal(terminalAddress(2), service->port());
    const QStringList order {head("DC"), at({{1, "0003"}}), dish("00001", "1")};
    terminal.send(order, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "点菜条目数:1");
    db().scalar(lock);
    clock.advance(4);
    terminal.send(order, service->port());
    const bool repeatAnswered = waitUntil([&] { return terminal.replies.size() == 2; });
    if (repeatAnswered) {
        EXPECT_TRUE(isTimeOnly(terminal.replies.at(1)))
            << terminal.replies.at(1).join('|').toStdString();
        clock.advance(4);
        QByteArray bytes;
        for (const QString &line : order)
            bytes += toGbk(line) + "\r\n";
        // Closed by the service once it has taken the request in.
        QTcpSocket *socket = terminal.sendBytes(bytes + "\r\n", service->port(), false);
        EXPECT_TRUE(
            waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
    }
    db().scalar(unlock);
    ASSERT_TRUE(repeatAnswered);
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 3; }));
    EXPECT_EQ(terminal.replies.at(2).last(), "点菜条目数:1")
        << terminal.replies.at(2).join('|').toStdString();
    EXPECT_EQ(count("select count(*) from xsmx where ProductNo='00001'"), 2);
}

// The server hangs with the connections up (here another till holds the desks the orders need,
// on SQLite the write lock, and the service waits for it as long as the server keeps it): the
// terminals hear nothing and send their orders again every 14 s. Once the server answers, each
// order is taken once, with one kitchen ticket, and every copy that waited behind it is answered
// as a repeat however long ago the order came; so is a copy sent just after the answer.
TEST_P(TerminalServiceTest, orders_sent_again_while_the_server_hangs_are_taken_once)
{
    GintXtcsIsKitchenPrint = 1;
    GintXtcsKitchenMode = 0;
    const QStringList terminals {"001", "003", "005", "006", "007", "008"};
    for (const QString &no : terminals.mid(2))
        db().exec(QStringLiteral("insert into pda (OrderMachineNo, OrderMachineName, ServicerNo, "
                                 "ServicerName) values (?, ?, '0005', '小张')"),
                  {no, no});
    TestClock clock;
    auto service
        = startService(20, {}, 10000, true, 600000,
                       [&clock](TerminalService::Settings &s) { s.clock = clock.function(); });
    const quint16 port = service->port();
    std::vector<std::unique_ptr<TerminalDouble>> doubles;
    QList<QStringList> orders;
    for (int i = 0; i < terminals.size(); ++i) {
        doubles.push_back(std::make_unique<TerminalDouble>(terminalAddress(2 + i), port));
        orders << QStringList {head("DC", terminals.at(i)), at({{1, i % 2 ? "0003" : "0001"}}),
                               dish("00001", "1")};
    }
    const auto sendAll = [&] {
        for (int i = 0; i < terminals.size(); ++i) {
            QByteArray bytes;
            for (const QString &line : orders.at(i))
                bytes += toGbk(line) + "\r\n";
            // Closed by the service once it has taken the request in.
            QTcpSocket *socket = doubles.at(size_t(i))->sendBytes(bytes + "\r\n", port, false);
            if (!waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }))
                return false;
        }
        return true;
    };
    const auto allAnswered = [&](int replies) {
        return std::all_of(doubles.cbegin(), doubles.cend(),
                           [replies](const auto &t) { return t->replies.size() == replies; });
    };
    constexpr int whileHung = 3;
    {
        HeldRowLock held(m_database->config(),
                         QStringLiteral("update zzgl set GuestNumber=GuestNumber where "
                                        "SerialNumber in ('0001', '0003')"),
                         {});
        for (int round = 0; round < whileHung; ++round) {
            if (round > 0)
                clock.advance(14);
            ASSERT_TRUE(sendAll());
        }
        EXPECT_TRUE(held.holding()) << "the orders came after the server answered again";
        EXPECT_TRUE(allAnswered(0));
    }
    ASSERT_TRUE(waitUntil([&] { return allAnswered(whileHung); }));
    clock.advance(3);
    ASSERT_TRUE(sendAll());
    const int sends = whileHung + 1;
    ASSERT_TRUE(waitUntil([&] { return allAnswered(sends); }));
    for (int i = 0; i < terminals.size(); ++i) {
        SCOPED_TRACE(terminals.at(i).toStdString());
        const TerminalDouble &terminal = *doubles.at(size_t(i));
        EXPECT_TRUE(isTimeOnly(terminal.replies.last()));
        const auto taken = std::count_if(terminal.replies.cbegin(), terminal.replies.cend(),
                                         [](const QStringList &reply) {
                                             return reply.last() == QStringLiteral("点菜条目数:1");
                                         });
        const auto repeats
            = std::count_if(terminal.replies.cbegin(), terminal.replies.cend(), isTimeOnly);
        QStringList shown;
        for (const QStringList &reply : terminal.replies)
            shown << reply.join('|');
        EXPECT_EQ(taken, 1) << shown.join('\n').toStdString();
        EXPECT_EQ(repeats, sends - 1) << shown.join('\n').toStdString();
        EXPECT_EQ(count("select count(*) from xsmx where OrderMachine=?", {terminals.at(i)}), 1);
    }
    EXPECT_EQ(count("select count(*) from dyrw"), terminals.size());
    EXPECT_EQ(count("select count(*) from t1"), terminals.size() * sends);
}

// A request stored but never interpreted (the till stopped before its tick) was not taken: the
// terminal's copy sent to the till started again is interpreted.
TEST_P(TerminalServiceTest, a_request_stored_but_never_interpreted_starts_no_repeat_window)
{
    TestClock clock;
    const auto withClock = [&clock](TerminalService::Settings &s) { s.clock = clock.function(); };
    const QStringList order {head("DC"), at({{1, "0003"}}), dish("00001", "1")};
    {
        auto stopped = startService(600000, {}, 10000, false, 3000, withClock);
        TerminalDouble terminal(terminalAddress(2), stopped->port());
        int stored = 0;
        QObject::connect(stopped.get(), &TerminalService::stored, [&stored] { ++stored; });
        terminal.send(order, stopped->port());
        ASSERT_TRUE(waitUntil([&] { return stored == 1; }));
    }
    clock.advance(2);
    auto service = startService(20, {}, 10000, true, 3000, withClock);
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.send(order, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "点菜条目数:1");
    EXPECT_EQ(count("select count(*) from xsmx"), 1);
}

// The network breaks right after a command's COMMIT reached the server: the change is saved
// though its answer never came back. The terminal hears it taken, and its copy sent again at once
// is a repeat that changes nothing, for every command that writes.
TEST_P(TerminalServiceTest, a_command_whose_commit_answer_was_lost_is_answered_as_taken_once)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file loses no answer to its COMMIT on the way";
    struct Case
    {
        const char *name;
        QStringList request;
        const char *taken; // the last line of its answer
        const char *check; // a count the repeat must leave as the command made it, if any
        int count;
    };
    const Case cases[] = {
        {"KT",
         {head("KT"), at({{1, "0002"}, {6, "2"}, {9, "5"}})},
         "开台成功",
         "select count(*) from zzgl where SerialNumber='0002' and Flag=1",
         1},
        {"DC",
         {head("DC"), at({{1, "0002"}}), dish("00001", "6"), dish("00002", "6")},
         "点菜条目数:2",
         "select count(*) from xsmx where SerialNumber='0002'",
         2},
        {"TC",
         {head("TC"), returnLine("0002", "00001", "1")},
         "宫保鸡丁 数量:1   ",
         "select count(*) from xsmx where SerialNumber='0002'",
         3},
        {"XGTT",
         {head("XGTT"), at({{1, "0002"}, {9, "3"}, {12, "0005"}})},
         "修改台头成功",
         "select GuestNumber from zzgl where SerialNumber='0002'",
         3},
        {"HT",
         {head("HT"), at({{1, "0002"}, {9, "0004"}})},
         "转台成功",
         "select count(*) from xsmx where SerialNumber='0004'",
         3},
        {"BT",
         {head("BT"), at({{1, "0004"}, {9, "0003"}})},
         "并台成功",
         "select count(*) from zzgl where SerialNumber='0004' and Flag=1",
         0},
        {"GT", {head("GT"), at({{1, "0003"}, {9, "1"}})}, "勾挑成功", nullptr, 0},
        {"DXFD",
         {head("DXFD"), at({{1, "0003"}})},
         "0003号台账单打印成功",
         "select count(*) from zzgl where SerialNumber='0003' and Flag=1",
         1},
        {"DL",
         {head("DL", "002"), at({{1, "0000"}, {12, "0005"}, {17, "123"}})},
         "1 服务员登陆成功",
         "select count(*) from pda where OrderMachineNo='002' and ServicerNo='0005'",
         1},
        {"CT",
         {head("CT"), at({{1, "0006"}})},
         "0006号清台成功",
         "select count(*) from zzgl where SerialNumber='0006' and Flag=0",
         1},
    };
    // The day's serial guard is there: giving a serial commits nothing of its own on the way.
    db().exec(QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (?, ?, 0)"),
              {static_cast<int>(SerialGuard::DailySerial), QStringLiteral("guard1")});
    TestClock clock;
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const MainThroughRelay throughRelay(relay, m_database->config());
    {
        auto service
            = startService(20, {}, 10000, true, 3000,
                           [&clock](TerminalService::Settings &s) { s.clock = clock.function(); });
        TerminalDouble terminal(terminalAddress(2), service->port());
        const QStringList tables {"zzgl", "xsmx", "zzczjl", "dyrw", "pda"};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            terminal.replies.clear();
            relay.cutAfter(QByteArray("COMMIT", 7));
            terminal.send(c.request, service->port());
            ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
            EXPECT_TRUE(relay.cut());
            // Marked answered with the change it is known by, before the terminal heard it.
            EXPECT_EQ(count("select count(*) from t1 where Processing='否'"), 0);
            EXPECT_EQ(terminal.replies.at(0).first(), c.request.first());
            EXPECT_EQ(terminal.replies.at(0).last(), c.taken)
                << terminal.replies.at(0).join('|').toStdString();
            const QString stored = snapshot(tables);

            terminal.send(c.request, service->port());
            ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
            EXPECT_TRUE(isTimeOnly(terminal.replies.at(1)))
                << terminal.replies.at(1).join('|').toStdString();
            // The repeat's row is marked after its reply: the next command counts on none left.
            ASSERT_TRUE(waitUntil(
                [&] { return count("select count(*) from t1 where Processing='否'") == 0; }));
            EXPECT_EQ(snapshot(tables), stored);
            if (c.check) {
                EXPECT_EQ(count(c.check), c.count);
            }
        }
    }
}

// The network breaks while a command's last statements and COMMIT are still on their way, and
// they reach the server only while the service asks what is stored: the service waits for them,
// the terminal hears the command taken, and its copy is a repeat that changes nothing.
TEST_P(TerminalServiceTest, a_commit_landing_after_its_answer_was_lost_is_waited_for)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file loses no answer to its COMMIT on the way";
    struct Case
    {
        const char *name;
        QStringList request;
        const char *taken; // the last line of its answer
        const char *check; // a count the command raises by one
    };
    const Case cases[] = {
        {"DC",
         {head("DC"), at({{1, "0001"}}), dish("00001", "1")},
         "点菜条目数:1",
         "select count(*) from xsmx where SerialNumber='0001'"},
        {"GT",
         {head("GT"), at({{1, "0001"}, {9, "2"}})},
         "勾挑成功",
         "select count(*) from xsmx where ServiceMark='已上'"},
    };
    // The day's serial guard is there: giving a serial commits nothing of its own on the way.
    db().exec(QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (?, ?, 0)"),
              {static_cast<int>(SerialGuard::DailySerial), QStringLiteral("guard1")});
    // A dish of desk 0001's bill to be marked served.
    using namespace MoneyLiterals;
    SaleLineRow("00015")
        .desk("0001", "A1")
        .dish("00002", "拍黄瓜")
        .priced(12_yuan, 1)
        .sent()
        .set("Remarks", "1")
        .insert(db());
    TestClock clock;
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const MainThroughRelay throughRelay(relay, m_database->config());
    // The check waits for the landing as long as the test may take to see it wait.
    auto service = startService(20, {}, 10000, true, 60000, [&clock](TerminalService::Settings &s) {
        s.clock = clock.function();
    });
    TerminalDouble terminal(terminalAddress(2), service->port());
    const QStringList tables {"zzgl", "xsmx", "zzczjl", "dyrw", "pda"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        terminal.replies.clear();
        const int before = count(c.check);
        relay.cutBeforeDelivering(QByteArray("COMMIT", 7));
        terminal.send(c.request, service->port());
        // The COMMIT lands after the service heard the connection fail: the service waits for
        // the server to end that session before it asks what is stored.
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1 || relay.cut(); }));
        EXPECT_EQ(terminal.replies.size(), 0);
        relay.deliverHeld();
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
        EXPECT_EQ(terminal.replies.at(0).last(), c.taken)
            << terminal.replies.at(0).join('|').toStdString();
        ASSERT_TRUE(waitUntil([&] { return count(c.check) == before + 1; }));
        EXPECT_EQ(count("select count(*) from t1 where Processing='否'"), 0);
        const QString stored = snapshot(tables);

        terminal.send(c.request, service->port());
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
        EXPECT_TRUE(isTimeOnly(terminal.replies.at(1)))
            << terminal.replies.at(1).join('|').toStdString();
        ASSERT_TRUE(
            waitUntil([&] { return count("select count(*) from t1 where Processing='否'") == 0; }));
        EXPECT_EQ(snapshot(tables), stored);
    }
}

// The server goes away while an order is on its way. The order is not taken, so the terminal
// hears its failure word, never the answer of a repeat; a request's row the service knows it
// stored is marked answered once the server is back, without the till starting again; and the
// copy the terminal sends then is taken. A row whose storing lost its answer holds no digest, so
// it never makes the copy a repeat. A request that could not be stored at all, run after it on
// the same worker, leaves the row to be marked all the same.
TEST_P(TerminalServiceTest, a_request_cut_off_by_an_outage_is_failed_and_marked_once_it_is_over)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file has no server to go away";
    struct Case
    {
        const char *name;
        QByteArray cutAfter; // what reaches the server last
        bool storedFirst; // the row's key came back before the cut
        bool unstoredAfter; // another order comes while the server is away, on the same worker
    };
    const Case cases[] = {
        {"while ordering", QByteArray("BEGIN", 6), true, false},
        {"while storing and checking for a repeat", QByteArray("from t1 where Time>="), false,
         false},
        {"while ordering, another not stored after it", QByteArray("BEGIN", 6), true, true},
    };
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const MainThroughRelay throughRelay(relay, m_database->config());
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dishNo = QStringLiteral("0000%1").arg(++n);
        const QStringList order {head("DC"), at({{1, "0003"}}), dish(dishNo, "1")};
        TestClock clock;
        // A service of its own: its connections are new and prepare every statement anew.
        auto service
            = startService(20, {}, 10000, true, 3000, [&clock, &c](TerminalService::Settings &s) {
                  s.clock = clock.function();
                  if (c.unstoredAfter)
                      s.workers = 1;
              });
        QList<qint64> stored;
        QObject::connect(service.get(), &TerminalService::stored,
                         [&stored](qint64 zj) { stored << zj; });
        TerminalDouble terminal(terminalAddress(2 + n), service->port());
        relay.cutAfter(c.cutAfter, true);
        terminal.send(order, service->port());
        ASSERT_TRUE(waitUntil([&] {
            return terminal.replies.size() == 1 && stored.size() == (c.storedFirst ? 1 : 0);
        }));
        EXPECT_TRUE(relay.cut());
        EXPECT_EQ(terminal.replies.at(0), (QStringList {head("DC"), "点菜失败"}));
        const QString processing = QStringLiteral("select Processing from t1 where zj=?");
        if (c.storedFirst)
            EXPECT_EQ(value(processing, {stored.at(0)}).toString(), "否");
        if (c.unstoredAfter) {
            terminal.send({head("DC"), at({{1, "0001"}}), dish(dishNo, "2")}, service->port());
            ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
            EXPECT_EQ(terminal.replies.at(1), (QStringList {head("DC"), "点菜失败"}));
            EXPECT_EQ(stored.size(), 1);
        }

        relay.setAway(false);
        if (c.storedFirst)
            EXPECT_TRUE(waitUntil([&] { return value(processing, {stored.at(0)}) == "是"; }))
                << "still " << value(processing, {stored.at(0)}).toString().toStdString();
        const int before = terminal.replies.size();
        terminal.send(order, service->port());
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == before + 1; }));
        EXPECT_EQ(terminal.replies.last().last(), "点菜条目数:1")
            << terminal.replies.last().join('|').toStdString();
        EXPECT_EQ(count("select count(*) from xsmx where ProductNo=?", {dishNo}), 1);
    }
}

// Each worker connects (on the server a second connection for the day's serials) while the
// service starts, so the first terminals wait for no connection.
TEST_P(TerminalServiceTest, a_started_service_has_its_workers_connected_before_the_first_request)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file is opened, not connected to";
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const MainThroughRelay throughRelay(relay, m_database->config());
    Database::main().scalar(QStringLiteral("select 1"));
    // Counted from the start of the service kept: one started on a port a terminal could not
    // take its replies on connected too, and is gone.
    int before = 0;
    {
        auto service = startService(
            20, {}, 10000, true, 3000, [](TerminalService::Settings &s) { s.workers = 3; },
            [&] { before = relay.connectionsTried(); });
        EXPECT_EQ(relay.connectionsTried() - before, 3 * 2);
        TerminalDouble terminal(terminalAddress(2), service->port());
        terminal.send({head("KXHZ")}, service->port());
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
        EXPECT_EQ(terminal.replies.at(0).last(), "空闲餐台总数:4");
        EXPECT_EQ(relay.connectionsTried() - before, 3 * 2);
    }
}

// The server went away while the workers connected at the start: the service starts all the
// same, and a worker that connects later still waits only briefly for a lock another holds.
TEST_P(TerminalServiceTest, a_worker_that_could_not_connect_at_the_start_still_waits_briefly)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file has no server to go away";
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const MainThroughRelay throughRelay(relay, m_database->config());
    Database::main().scalar(QStringLiteral("select 1"));
    relay.cutAfter(QByteArray("SET lock_timeout"), true);
    auto service = startService(20, {}, 10000, true, 1000,
                                [](TerminalService::Settings &s) { s.workers = 1; });
    EXPECT_TRUE(relay.cut());
    relay.setAway(false);
    TerminalDouble terminal(terminalAddress(2), service->port());
    // Asked until the worker is connected again (the first tries may still find it away).
    const QString answer = QStringLiteral("空闲餐台总数:4");
    QElapsedTimer asking;
    asking.start();
    for (int asked = 1; asking.elapsed() < 20000; ++asked) {
        terminal.send({head("KXHZ")}, service->port());
        ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == asked; }));
        if (terminal.replies.last().last() == answer)
            break;
    }
    ASSERT_EQ(terminal.replies.last().last(), answer);
    terminal.replies.clear();
    HeldDeskLock held(m_database->config(), QStringLiteral("0003"));
    terminal.send({head("DC"), at({{1, "0003"}}), dish("00001", "1")}, service->port());
    const bool answered = waitUntil([&] { return terminal.replies.size() == 1; }, 8000);
    const bool stillHeld = held.holding();
    held.release();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(stillHeld);
    EXPECT_EQ(terminal.replies.at(0), (QStringList {head("DC"), "点菜失败"}));
    service.reset();
}

// A busy restaurant's last seconds hold many requests: the repeat check reaches a request's copies
// through its digest, not by reading every request of those seconds.
TEST_P(TerminalServiceTest, the_repeat_check_finds_copies_by_their_digest)
{
    QVector<QVariantList> requests;
    for (int i = 0; i < 2000; ++i)
        requests.append({QStringLiteral("2024-05-02 12:00:00"), QString::number(i)});
    db().insertRows(QStringLiteral("t1"), {QStringLiteral("Time"), QStringLiteral("Digest")},
                    requests);
    SqlTraceCapture trace;
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.send({head("KXHZ")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    const QStringList checks
        = tracedStatements(trace.text()).filter(QRegularExpression("from t1 .*Digest=\\?"));
    ASSERT_FALSE(checks.isEmpty());
    for (const QString &sql : checks) {
        const QString plan = planOf(db(), sql);
        EXPECT_TRUE(plan.contains(QLatin1String("ix_t1_digest_time"))) << sql.toStdString() << "\n"
                                                                       << plan.toStdString();
    }
}

// The till cannot read whether the same request was taken a moment ago (here: the column is not
// there): the request is not taken, and the terminal hears its failure word, not the time a repeat
// hears.
TEST_P(TerminalServiceTest, a_request_that_cannot_be_checked_for_a_repeat_hears_its_failure_word)
{
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());
    const QStringList order {head("DC"), at({{1, "0003"}}), dish("00001", "1")};
    db().exec(QStringLiteral("alter table t1 rename column Digest to DigestGone"));
    terminal.send(order, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    db().exec(QStringLiteral("alter table t1 rename column DigestGone to Digest"));
    EXPECT_EQ(terminal.replies.at(0), (QStringList {head("DC"), "点菜失败"}));
    EXPECT_EQ(count("select count(*) from xsmx"), 0);
    EXPECT_TRUE(
        waitUntil([&] { return count("select count(*) from t1 where Processing='否'") == 0; }));

    terminal.send(order, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 2; }));
    EXPECT_EQ(terminal.replies.at(1).last(), "点菜条目数:1");
    EXPECT_EQ(count("select count(*) from xsmx"), 1);
}

// A terminal that cannot take its reply at once (busy, or a moment off the network) gets it on a
// later try while it still waits; a reply no try delivered in that time is reported where the
// operator sees it, not only in the debug log.
TEST_P(TerminalServiceTest, a_reply_not_taken_is_tried_again_while_the_terminal_waits)
{
    struct Case
    {
        const char *name;
        int replyMs;
        bool listensAgain;
        const char *terminalNo; // another each time, so that no request is a repeat
    };
    const Case cases[]
        = {{"taken on a later try", 10000, true, "001"}, {"never taken", 600, false, "003"}};
    LoggedWarnings warnings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        auto service = startService(20, {}, 10000, true, 3000, [&c](TerminalService::Settings &s) {
            s.replyMilliseconds = c.replyMs;
        });
        TerminalDouble terminal(terminalAddress(2), service->port());
        terminal.stopListening();
        int retries = 0;
        QStringList lost;
        QStringList outcomes;
        QObject::connect(service.get(), &TerminalService::replyRetrying, [&retries] { ++retries; });
        QObject::connect(service.get(), &TerminalService::replyLost,
                         [&lost](const QString &text) { lost << text; });
        QObject::connect(service.get(), &TerminalService::replyFinished,
                         [&outcomes](const QString &host, bool delivered) {
                             outcomes << host + (delivered ? "+" : "-");
                         });
        terminal.send({head("KXHZ", c.terminalNo)}, service->port());
        ASSERT_TRUE(waitUntil([&] { return retries > 0 || !outcomes.isEmpty(); }));
        if (c.listensAgain) {
            ASSERT_TRUE(terminal.listenAgain());
            ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
            EXPECT_EQ(terminal.replies.at(0).last(), "空闲餐台总数:4");
            ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1; }));
            EXPECT_EQ(outcomes, QStringList {terminalAddress(2) + "+"});
            EXPECT_TRUE(lost.isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1; }));
            EXPECT_EQ(outcomes, QStringList {terminalAddress(2) + "-"});
            EXPECT_EQ(lost,
                      QStringList {"回复点菜机失败:" + terminalAddress(2) + " "
                                   + head("KXHZ", c.terminalNo)});
            const QStringList logged = warnings.taken();
            EXPECT_FALSE(logged.filter("terminal reply").isEmpty())
                << logged.join("\n").toStdString();
        }
        EXPECT_EQ(service->repliesInFlight(), 0);
    }
}

// The service's thread never reads the globals the main thread writes: the fast-food screen sets
// the machine number, a login the cashier.
TEST_P(TerminalServiceTest, lines_and_tickets_name_the_till_as_it_was_when_the_request_came)
{
    GintXtcsIsKitchenPrint = 1;
    auto service = startService(600000, {}, 10000, false);
    QList<qint64> stored;
    QObject::connect(service.get(), &TerminalService::stored,
                     [&stored](qint64 zj) { stored << zj; });
    TerminalDouble terminal(terminalAddress(2), service->port());
    terminal.send({head("DC"), at({{1, "0003"}}), dish("00001", "1")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return stored.size() == 1; }));
    GstrMachineNo = QStringLiteral("009");
    GstrCashierNo = QStringLiteral("0002");
    GstrCashierName = QStringLiteral("李四");
    service->timefhTimer();
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "点菜条目数:1");
    EXPECT_EQ(rows("select MachineNo, CashierNo, CashierName from xsmx"),
              QStringList {"001|0001|张三"});
    ASSERT_GT(count("select count(*) from dyrw"), 0);
    EXPECT_EQ(rows("select distinct MachineNo from dyrw"), QStringList {"001"});
}

// The bridge road and the TCP service on one till: a terminal's reply that comes while the
// bridge program has yet to read its answer in txt/r1.txt leaves the answer there; the reply
// follows once the bridge rang again.
TEST_P(TerminalServiceTest, a_reply_over_tcp_never_takes_the_place_of_an_unread_bridge_answer)
{
    TerminalBridge bridge(m_folder->path(), thisTill);
    ASSERT_TRUE(bridge.start());
    BridgeDouble bridgeProgram(m_folder->path(), bridge.doorbell());
    bridgeProgram.announce();
    ASSERT_TRUE(waitUntil([&] { return !bridge.bridgeDoorbell().isEmpty(); }));
    auto service = startService();
    TerminalDouble terminal(terminalAddress(2), service->port());

    ASSERT_TRUE(bridgeProgram.request({head("KXHZ", "003")}));
    terminal.send({head("KXHZ")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    const QStringList answer = bridgeProgram.readReply();
    EXPECT_EQ(answer.first(), head("KXHZ", "003"));
    EXPECT_EQ(answer.last(), "空闲餐台总数:4");

    // A ring with nothing to ask, which is not answered: the answer was read.
    QFile blank(m_folder->file("txt/t1.txt"));
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly | QIODevice::Truncate));
    blank.close();
    bridgeProgram.ring("REQUEST");
    EXPECT_TRUE(waitUntil([&] { return bridgeProgram.readReply() == terminal.replies.at(0); }))
        << bridgeProgram.readReply().join('|').toStdString();
}

TEST_P(TerminalServiceTest, only_listed_hosts_are_heard)
{
    auto service = startService(20, {QHostAddress(terminalAddress(3))});
    TerminalDouble stranger(terminalAddress(2), service->port());
    TerminalDouble known(terminalAddress(3), service->port());
    stranger.send({head("KXHZ")}, service->port());
    known.send({head("KXHZ", "003")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return known.replies.size() == 1; }));
    // Anything stored before the next request of the known host is answered before it.
    known.send({head("KXHZ", "003")}, service->port());
    ASSERT_TRUE(waitUntil([&] { return known.replies.size() == 2; }));
    EXPECT_TRUE(stranger.replies.isEmpty());
    EXPECT_EQ(rows("select ip from t1"), QStringList(2, terminalAddress(3)));
}

// The main window starts the service and shows what a terminal changed.
class TerminalWindowTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        TillSettings::setOverride(QStringLiteral("Terminal/ListenAddress"), QString());
        MainWindowTest::TearDown();
    }
};

TEST_P(TerminalWindowTest, the_window_starts_the_service_and_follows_a_terminal)
{
    // Port 0: the service listens where the system gives, which no other process holds.
    db().exec("update xtcs set IsTableComputer=1, PortTableComputer=0");
    db().exec("insert into pda (OrderMachineNo, ServicerNo, ServicerName) values ('001', '0005', "
              "'小张')");
    db().exec("insert into fwy (JobNo, UserName) values ('0005', '小张')");
    TillSettings::setOverride(QStringLiteral("Terminal/ListenAddress"),
                              QStringLiteral("127.0.0.1"));
    InstallTerminalService();
    Tfrmmain &window = form();
    ASSERT_TRUE(terminalService());
    const quint16 port = terminalService()->port();
    ASSERT_NE(port, 0);

    int n = 2;
    while (n < 31 && !portFreeAtTerminal(n, port))
        ++n;
    TerminalDouble terminal(terminalAddress(n), port);
    ASSERT_TRUE(terminal.listening());
    terminal.send({head("KT"), at({{1, "0001"}, {6, "2"}})}, port);
    ASSERT_TRUE(waitUntil([&] { return terminal.replies.size() == 1; }));
    EXPECT_EQ(terminal.replies.at(0).last(), "开台成功");
    // The reply and the window's news go out side by side: either may come first.
    EXPECT_TRUE(waitUntil([&] { return window.txtjs->text() == "收到消息:0001开台"; }))
        << window.txtjs->text().toStdString();
    EXPECT_EQ(window.GetLstvData("0001")->intFlag, 1);
    // A reply the service gave up on is shown in the pane.
    emit terminalService()->replyLost(QStringLiteral("回复点菜机失败:127.0.0.9 KXHZ 001"));
    EXPECT_EQ(window.txtjs->text(), "回复点菜机失败:127.0.0.9 KXHZ 001");
}

// The file is written over in place: a shorter reply leaves nothing of a longer one before it,
// and replies saved at once from several threads leave one of them whole.
TEST(SaveTerminalReplyTest, the_reply_file_holds_exactly_one_whole_reply)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path() + QStringLiteral("/");
    const auto fileText = [&dir] {
        QFile file(dir + QStringLiteral("txt/r1.txt"));
        return file.open(QIODevice::ReadOnly) ? fromGbk(file.readAll()) : QStringLiteral("(none)");
    };
    SaveTerminalReply(dir, {head("DC"), QStringLiteral("点菜成功 0001台"), QString(300, 'x')});
    SaveTerminalReply(dir, {head("KXHZ")});
    EXPECT_EQ(fileText(), head("KXHZ") + "\r\n");

    constexpr int writers = 4;
    QList<QStringList> replies;
    for (int w = 0; w < writers; ++w)
        replies << QStringList {head("DC"), QString(40 + 200 * w, QChar('a' + w))};
    const auto isWhole = [&replies](const QString &text) {
        return std::any_of(replies.cbegin(), replies.cend(),
                           [&](const QStringList &r) { return text == r.join("\r\n") + "\r\n"; });
    };
    SaveTerminalReply(dir, replies.first());
    // The bridge reads the file while the till may be writing the next reply.
    std::atomic<bool> writing {true};
    std::atomic<int> torn {0};
    std::thread reader([&] {
        while (writing)
            if (!isWhole(fileText()))
                ++torn;
    });
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> ready {0};
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                ++ready;
                while (ready < writers) { }
                SaveTerminalReply(dir, replies.at(w));
            });
        for (std::thread &t : threads)
            t.join();
        const QString text = fileText();
        EXPECT_TRUE(isWhole(text)) << "round " << round << ": " << text.size() << " characters";
    }
    writing = false;
    reader.join();
    EXPECT_EQ(torn, 0) << "reads of half a reply";
}

INSTANTIATE_TEST_SUITE_P(Engines, TerminalWindowTest, ::testing::ValuesIn(testEngines()),
                         engineName);

INSTANTIATE_TEST_SUITE_P(Engines, TerminalServiceTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
