// Tests run side by side on one PostgreSQL server, each in a process of its own: what the server
// holds per database, a bill's key lock above all, must never make one test wait on another.
#include <tests/support/testdatabase.h>

#include <platform/db/storageerror.h>

#include <QProcess>

#include <memory>

namespace {

class TestDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TILL_TEST_PG")) {
            if (qEnvironmentVariableIsSet("TILL_REQUIRE_PG"))
                FAIL() << "TILL_TEST_PG is not set";
            GTEST_SKIP() << "TILL_TEST_PG is not set";
        }
    }

    // A test's database, as the process of another test would have it.
    std::unique_ptr<TestDatabase> testDatabase()
    {
        auto database = std::make_unique<TestDatabase>(TestEngine::Postgres, m_folder.path());
        EXPECT_TRUE(database->available()) << database->unavailableReason().toStdString();
        return database;
    }

    static bool serverHas(const QString &database)
    {
        return Database::forConfig(testPostgresServer())
                   .scalar(QStringLiteral("select count(*) from pg_database where datname=?"),
                           {database})
                   .toInt()
            > 0;
    }

    TempProgramFolder m_folder;
};

// The till's own lock on a bill, taken where the first test holds it: by the first test's
// other connection (a second till of that test) and by another test.
TEST_F(TestDatabaseTest, a_bills_key_lock_held_by_one_test_makes_no_other_test_wait)
{
    const std::unique_ptr<TestDatabase> first = testDatabase();
    const std::unique_ptr<TestDatabase> second = testDatabase();
    ASSERT_TRUE(first->available() && second->available());
    Database holder = first->db();
    const QString lock = holder.driver().keyLockStatement();
    const QVariantList bill {1, QStringLiteral("0001")};
    holder.beginTransaction();
    holder.exec(lock, bill);

    const struct
    {
        const char *who;
        Database taker;
        bool waits;
    } cases[] = {
        {"a second till of the same test", first->db().sideConnection(), true},
        {"another test", second->db(), false},
    };
    for (auto c : cases) {
        // Any wait at all ends in the server's lock time-out.
        c.taker.exec(c.taker.driver().lockWaitStatement(200));
        c.taker.beginTransaction();
        bool waited = false;
        try {
            c.taker.exec(lock, bill);
        } catch (const StorageError &) {
            waited = true;
        }
        c.taker.rollbackTransaction();
        EXPECT_EQ(waited, c.waits) << c.who;
    }
    holder.rollbackTransaction();
}

// A database is dropped with its test; one left by a test process that died goes when the next
// test starts, one of a process still running stays.
TEST_F(TestDatabaseTest, databases_of_ended_test_processes_are_dropped_and_others_kept)
{
    QString name;
    {
        const std::unique_ptr<TestDatabase> database = testDatabase();
        name = database->config().database;
        ASSERT_TRUE(serverHas(name));
    }
    EXPECT_FALSE(serverHas(name));

    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const struct
    {
        qint64 pid;
        bool kept;
    } cases[] = {{endedPid, false}, {1, true}}; // 1: init, which runs as long as the machine
    Database server = Database::forConfig(testPostgresServer());
    for (const auto &c : cases) {
        const QString left = QStringLiteral("t_%1_0_0").arg(c.pid);
        server.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + left);
        server.exec(QStringLiteral("CREATE DATABASE ") + left);
        testDatabase();
        EXPECT_EQ(serverHas(left), c.kept) << c.pid;
        server.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + left);
    }
}

} // namespace
