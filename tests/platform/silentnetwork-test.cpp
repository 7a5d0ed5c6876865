// A network that goes silent (no reset, no close: a switch or a radio link gone dead) between
// a program and the database server: the action caught in it fails within seconds with the
// reconnect message, the server frees what the silent connection held, and the next action
// works once the network is back. A statement that is only slow is never cut short.
#include <tests/support/serverrelay.h>
#include <tests/support/testdatabase.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Far beyond the bound the connections keep, far below the kernel's own minutes: a wait that
// is not bounded shows as one that never ends here.
constexpr std::chrono::seconds kNeverEnds(30);

/** A program of its own thread, whose steps run there one after the other on its connection. */
class ProgramThread
{
public:
    explicit ProgramThread(const DbConfig &config)
        : m_config(config)
        , m_thread([this] { run(); })
    { }
    ~ProgramThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    std::future<void> start(std::function<void(Database)> step)
    {
        std::packaged_task<void()> task([this, step] { step(Database::forConfig(m_config)); });
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_steps.push_back(std::move(task));
        }
        m_changed.notify_all();
        return done;
    }
    void run(std::function<void(Database)> step) { start(std::move(step)).get(); }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<void()> step;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || !m_steps.empty(); });
                if (m_steps.empty())
                    break;
                step = std::move(m_steps.front());
                m_steps.pop_front();
            }
            step();
        }
        Database::closeAllConnections();
    }

    DbConfig m_config;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::packaged_task<void()>> m_steps;
    bool m_stop = false;
    std::thread m_thread;
};

class SilentNetworkTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (engine() != TestEngine::Postgres)
            GTEST_SKIP() << "a SQLite file has no network to go silent";
        Database d = db();
        applySchema(d,
                    {{QStringLiteral("item"),
                      {{QStringLiteral("zj"), ColumnType::AutoKey},
                       {QStringLiteral("Code"), ColumnType::Text},
                       {QStringLiteral("Qty"), ColumnType::Integer}},
                      {}}});
        for (const char *code : {"A", "B"})
            db().exec(QStringLiteral("insert into item (Code, Qty) values (?, 1)"),
                      {QString::fromLatin1(code)});
        m_relay
            = std::make_unique<ServerRelay>(m_database->config().host, m_database->config().port);
        m_program = std::make_unique<ProgramThread>(m_relay->through(m_database->config()));
        m_program->run([this](Database d) {
            m_backend = d.scalar(QStringLiteral("select pg_backend_pid()"));
        });
    }

    void TearDown() override
    {
        // A step still waiting (a wait that was not bounded) ends once the network is back.
        if (m_relay)
            m_relay->setSilent(false);
        m_program.reset();
        m_relay.reset();
        DbTest::TearDown();
    }

    static void setQty(Database d, const char *code, int qty)
    {
        DbTransaction tx(d);
        d.exec(QStringLiteral("update item set Qty=? where Code=?"),
               {qty, QString::fromLatin1(code)});
        tx.commit();
    }

    int qty(const char *code)
    {
        return db()
            .scalar(QStringLiteral("select Qty from item where Code=?"),
                    {QString::fromLatin1(code)})
            .toInt();
    }

    // Whether the server still runs the program's first session; read on a connection of its
    // own, as the test's may be inside a transaction.
    bool backendAlive()
    {
        Database observer = db().sideConnection();
        observer.scalar(QStringLiteral("select pg_stat_clear_snapshot()"));
        return observer
                   .scalar(QStringLiteral("select count(*) from pg_stat_activity where "
                                          "pid=cast(? as integer)"),
                           {m_backend})
                   .toInt()
            > 0;
    }

    // The step ends, within kNeverEnds, in the reconnect message.
    static void expectLost(std::future<void> step)
    {
        ASSERT_EQ(step.wait_for(kNeverEnds), std::future_status::ready)
            << "still waiting in the silence";
        try {
            step.get();
            ADD_FAILURE() << "succeeded in the silence";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.cause(), StorageError::Cause::ConnectionLost) << e.logText().toStdString();
            EXPECT_EQ(e.message(),
                      QStringLiteral("与数据库的连接已断开，正在重新连接，请稍后再试！"));
        }
    }

    // The network is back: the program's actions work again, the first ones perhaps after
    // the wait between tries to connect.
    void expectWorksAgain(const std::function<void(Database)> &action)
    {
        m_relay->setSilent(false);
        QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(kNeverEnds));
        QString lastError;
        for (;;) {
            try {
                m_program->run(action);
                return;
            } catch (const StorageError &e) {
                lastError = e.logText();
            }
            ASSERT_FALSE(deadline.hasExpired()) << lastError.toStdString();
            QThread::msleep(50);
        }
    }

    static bool waitUntil(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(std::chrono::duration_cast<std::chrono::milliseconds>(kNeverEnds));
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    std::unique_ptr<ServerRelay> m_relay;
    std::unique_ptr<ProgramThread> m_program;
    QVariant m_backend;
};

// A statement waits on another till's lock longer than a silent network may last: it goes on.
// Then the network falls silent and the lock goes, so the server's answer is lost on the way:
// the program stops waiting for it within the bound, its change is undone on the server, and
// the next change of the same row works once the network is back.
TEST_P(SilentNetworkTest, a_slow_statement_goes_on_and_an_answer_lost_in_the_silence_fails_it)
{
    std::optional<DbTransaction> otherTill;
    otherTill.emplace(db());
    db().exec(QStringLiteral("update item set Qty=5 where Code='A'"));
    std::future<void> waiting = m_program->start([](Database d) { setQty(d, "A", 7); });

    const auto waitedPastTheBound = [this] {
        Database observer = db().sideConnection();
        observer.scalar(QStringLiteral("select pg_stat_clear_snapshot()"));
        return observer
                   .scalar(QStringLiteral("select count(*) from pg_stat_activity where "
                                          "pid=cast(? as integer) and wait_event_type='Lock' and "
                                          "clock_timestamp()-query_start > cast(? as interval)"),
                           {m_backend,
                            QStringLiteral("%1 milliseconds").arg(DbDriver::kSilentPeerMs + 1000)})
                   .toInt()
            > 0;
    };
    ASSERT_TRUE(waitUntil(waitedPastTheBound));
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "a slow statement was cut short";

    m_relay->setSilent(true);
    otherTill.reset();
    ASSERT_NO_FATAL_FAILURE(expectLost(std::move(waiting)));
    EXPECT_TRUE(waitUntil([this] { return !backendAlive(); }));
    EXPECT_EQ(qty("A"), 1);

    expectWorksAgain([](Database d) { setQty(d, "A", 9); });
    EXPECT_EQ(qty("A"), 9);
}

// The network falls silent while the program holds a row in an open transaction: its next
// statement fails within the bound, and so does the next action, which has to connect anew
// through the silence; the server ends the silent session, so the row is free once the
// network is back, and nothing of the transaction is stored.
TEST_P(SilentNetworkTest, a_statement_sent_into_the_silence_fails_and_the_server_frees_its_rows)
{
    std::optional<DbTransaction> open;
    m_program->run([&](Database d) {
        open.emplace(d);
        d.exec(QStringLiteral("update item set Qty=3 where Code='A'"));
    });

    m_relay->setSilent(true);
    ASSERT_NO_FATAL_FAILURE(expectLost(m_program->start([&](Database d) {
        const auto end = qScopeGuard([&] { open.reset(); });
        d.exec(QStringLiteral("update item set Qty=3 where Code='B'"));
        open->commit();
    })));
    ASSERT_NO_FATAL_FAILURE(expectLost(m_program->start([](Database d) { setQty(d, "B", 4); })));
    EXPECT_TRUE(waitUntil([this] { return !backendAlive(); }));

    expectWorksAgain([](Database d) { setQty(d, "A", 6); });
    EXPECT_EQ(qty("A"), 6);
    EXPECT_EQ(qty("B"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SilentNetworkTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
