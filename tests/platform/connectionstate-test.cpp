#include "dbpiecetest.h"

#include <platform/db/connectionstate.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDate>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <limits>
#include <thread>

namespace {

// What a connection keeps between statements: the statements prepared for it, the table shapes
// it read, and the connection itself, one per thread.
class ConnectionStateTest : public StockTableTest
{
};

// Between bills the till finalizes what it keeps prepared. A walk still open keeps its
// statement, and the end of that walk must not hand out one that a newer walk reads from.
TEST_P(ConnectionStateTest, statements_given_back_are_prepared_again_and_an_open_walk_keeps_its_own)
{
    Database d = db();
    const bool sqlite = engine() == TestEngine::Sqlite;
    const QString price = QStringLiteral("update stock set Price=? where Code=?");
    d.exec(price, {1.5, QStringLiteral("A")});
    EXPECT_EQ(d.scalar(byQty, {3}).toString(), QStringLiteral("C"));
    DbRows walked = d.rows(byQty, {1});
    ASSERT_TRUE(walked.next());
    if (sqlite)
        ASSERT_GE(preparedOnSqlite(d), 2);

    Database::releaseStatements();
    if (sqlite)
        EXPECT_EQ(preparedOnSqlite(d), 1);
    ASSERT_TRUE(walked.next());
    EXPECT_EQ(walked.value(0).toString(), QStringLiteral("B"));
    DbRows newer = d.rows(byQty, {2});
    walked.finish();
    QString third;
    d.select(byQty, {3}, [&third](QSqlQuery &q) {
        if (q.next())
            third = q.value(0).toString();
    });
    EXPECT_EQ(third, QStringLiteral("C"));
    QStringList read;
    while (newer.next())
        read << newer.value(0).toString();
    EXPECT_EQ(read, (QStringList {"B", "C"}));

    d.exec(price, {2.5, QStringLiteral("A")});
    EXPECT_EQ(d.scalar(QStringLiteral("select Price from stock where Code=?"), {"A"}).toDouble(),
              2.5);
}

TEST_P(ConnectionStateTest, a_text_run_again_while_its_rows_are_walked_gets_a_statement_of_its_own)
{
    Database d = db();
    QStringList outer;
    QStringList inner;
    {
        DbRows rows = d.rows(byQty, {2});
        while (rows.next()) {
            outer << rows.value(0).toString();
            inner << d.scalar(byQty, {3}).toString();
        }
    }
    EXPECT_EQ(outer, (QStringList {"B", "C"}));
    EXPECT_EQ(inner, (QStringList {"C", "C"}));
    // Back with the connection: the next walk starts afresh.
    EXPECT_EQ(d.scalar(byQty, {1}).toString(), QStringLiteral("A"));
}

TEST_P(ConnectionStateTest, an_open_walk_survives_the_connection_making_room_for_newer_statements)
{
    Database d = db();
    DbRows rows = d.rows(byQty, {1});
    ASSERT_TRUE(rows.next());
    for (int i = 0; i < 300; ++i)
        d.scalar(QStringLiteral("select %1 from stock where Qty=?").arg(i), {i});
    QStringList rest;
    while (rows.next())
        rest << rows.value(0).toString();
    EXPECT_EQ(rest, (QStringList {"B", "C"}));
}

// A statement kept for its text keeps what was bound from one run to the next, and only a value
// that would bind otherwise is bound again: NULL against "", a first NULL, a type change.
TEST_P(ConnectionStateTest, a_kept_statement_takes_each_value_that_binds_otherwise)
{
    Database d = db();
    const QString shown = QStringLiteral("select coalesce(cast(? as text), '<null>')");
    struct Run
    {
        QVariant value;
        const char *read;
    };
    const Run runs[] = {
        {QStringLiteral(""), ""},   {QString(), "<null>"},
        {QStringLiteral(""), ""},   {QVariant(), "<null>"},
        {QStringLiteral("x"), "x"}, {1, "1"},
        {QStringLiteral("1"), "1"}, {QDate(2024, 1, 2), "2024-01-02"},
        {QDate(), "<null>"},        {QDate(2024, 1, 2), "2024-01-02"},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(typeName(run.value) + " " + run.value.toString().toStdString());
        DbRows rows = d.rows(shown, {run.value});
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toString(), QString::fromUtf8(run.read));
    }
}

// Making room in the statement cache drops those used longest ago, at least a quarter, and
// never one whose rows are still walked.
TEST(ConnectionStateCacheTest, making_room_drops_the_least_recently_used_and_no_open_walk)
{
    constexpr int size = DbAccess::kStatementCacheSize;
    struct Case
    {
        const char *name;
        std::function<bool(int use)> busy; // the statement used at that use is still walked
    };
    const Case cases[] = {
        {"none walked", [](int) { return false; }},
        {"the oldest walked", [](int use) { return use <= 2; }},
        {"some walked", [](int use) { return use == 3 || use == 40 || use == size; }},
        {"all walked", [](int) { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbAccess::ConnectionState state;
        int idle = 0;
        // Made in another order than used; named by their use, counted from 1.
        for (int i = 0; i < size; ++i) {
            const int use = (i * 37) % size + 1;
            state.statements.insert(QString::number(use), {nullptr, quint64(use), c.busy(use)});
            idle += c.busy(use) ? 0 : 1;
        }
        DbAccess::evictStatements(state);
        int keptIdle = 0;
        int newestDropped = 0;
        for (int use = 1; use <= size; ++use) {
            const bool kept = state.statements.contains(QString::number(use));
            if (c.busy(use)) {
                EXPECT_TRUE(kept) << use;
            } else if (kept) {
                ++keptIdle;
            } else {
                newestDropped = use;
            }
        }
        EXPECT_LE(keptIdle, idle - idle / 4);
        // Every one dropped was used before every idle one kept.
        for (int use = newestDropped + 1; use <= size; ++use)
            EXPECT_TRUE(state.statements.contains(QString::number(use))) << use;
    }
}

// A change of a table's columns inside a transaction that is rolled back is forgotten with it:
// the columns the connection knows and the inserts it made for them are the table's again.
TEST_P(ConnectionStateTest, a_change_of_a_table_undone_is_forgotten_with_it)
{
    Database d = db();
    const QStringList before = d.tableColumns(QStringLiteral("stock"));
    ASSERT_EQ(before.size(), 4);
    d.insertByPosition(QStringLiteral("stock"), {QVariant(), QStringLiteral("D"), 1, 4});
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        {
            DbTransaction tx(d);
            d.exec(QStringLiteral("alter table stock add column Extra integer"));
            EXPECT_EQ(d.tableColumns(QStringLiteral("stock")).size(), 5);
            d.insertByPosition(QStringLiteral("stock"),
                               {QVariant(), QStringLiteral("E"), 1, 5, 50});
            if (commit)
                tx.commit();
        }
        EXPECT_EQ(d.tableColumns(QStringLiteral("stock")).size(), commit ? 5 : 4);
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock where Code='E'")).toInt(),
                  commit ? 1 : 0);
        if (commit) {
            d.insertByPosition(QStringLiteral("stock"),
                               {QVariant(), QStringLiteral("F"), 1, 6, 60});
        } else {
            EXPECT_THROW(d.insertByPosition(QStringLiteral("stock"),
                                            {QVariant(), QStringLiteral("F"), 1, 6, 60}),
                         StorageError);
            d.insertByPosition(QStringLiteral("stock"), {QVariant(), QStringLiteral("F"), 1, 6});
        }
        EXPECT_EQ(d.scalar(QStringLiteral("select Qty from stock where Code='F'")).toInt(), 6);
        d.exec(QStringLiteral("delete from stock where Code='F'"));
    }
}

// Each thread has a connection of its own to a database, closed when the thread ends.
TEST_P(ConnectionStateTest, a_threads_connection_is_its_own_and_closes_with_the_thread)
{
    const bool server = engine() == TestEngine::Postgres;
    const QString process = QStringLiteral("select pg_backend_pid()");
    const QVariant mine = server ? db().scalar(process) : QVariant();
    const QStringList before = QSqlDatabase::connectionNames();
    QStringList during;
    QVariant theirs;
    std::thread worker([&] {
        Database d = Database::forConfig(m_database->config());
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 3);
        if (server)
            theirs = d.scalar(process);
        during = QSqlDatabase::connectionNames();
    });
    worker.join();
    EXPECT_EQ(during.size(), before.size() + 1);
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    if (!server)
        return;
    EXPECT_NE(theirs, mine);
    // The server's process of the thread's connection ends.
    const QString alive = QStringLiteral("select count(*) from pg_stat_activity where pid=?");
    QDeadlineTimer deadline(10000);
    while (db().scalar(alive, {theirs}).toInt() != 0 && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(db().scalar(alive, {theirs}).toInt(), 0);
    EXPECT_EQ(db().scalar(process), mine);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionStateTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
