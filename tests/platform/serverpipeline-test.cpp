#include "dbpiecetest.h"

#include <platform/db/connectionstate.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

namespace {

// The round trips to the server: each statement by the name the server keeps it prepared under,
// what the connection owes going ahead of it, a statement gone stale prepared anew.
class ServerPipelineTest : public StockTableTest
{
};

TEST_P(ServerPipelineTest, one_text_is_prepared_once_on_the_server_whichever_path_runs_it)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite prepares in the process; nothing to count";
    Database d = db();
    const QString text = QStringLiteral("select Code, Qty from stock where Qty>=? /*once*/");
    // Spelt apart, or these statements' own texts would match.
    const QString marked = QStringLiteral(" from pg_prepared_statements "
                                          "where statement like '%/*' || 'once*/%'");
    QVariant preparedAt;
    for (int round = 1; round <= 3; ++round) {
        d.scalar(text, {round});
        d.rows(text, {round}).next();
        d.select(text, {round}, [](QSqlQuery &q) { q.next(); });
        Query q(d);
        q.setSql(text, {round});
        q.open();
        {
            DbTransaction tx(d);
            d.exec(QStringLiteral("update stock set Qty=Qty where Qty>=?"), {round});
        } // rolled back, which is routine: the statements stay
        if (round == 1)
            preparedAt = d.scalar(QStringLiteral("select max(prepare_time)") + marked);
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*)") + marked).toInt(), 1);
    EXPECT_EQ(d.scalar(QStringLiteral("select max(prepare_time)") + marked), preparedAt);
}

TEST_P(ServerPipelineTest, a_statement_is_run_by_name_and_prepared_again_on_a_new_connection)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite prepares in the process; nothing to count";
    Database d = db();
    const QString text = QStringLiteral("select Code from stock where Qty=? /*named*/");
    // The runs of the text on this connection's server side: each one by the statement's name.
    const auto runs = [&d] {
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        d.readAll(QStringLiteral("select count(*), sum(generic_plans + custom_plans) from "
                                 "pg_prepared_statements where statement like '%/*' || "
                                 "'named*/%'"),
                  {}, &fields, &rows);
        return qMakePair(rows.value(0).value(0).toInt(), rows.value(0).value(1).toInt());
    };
    for (int qty = 1; qty <= 3; ++qty)
        EXPECT_EQ(d.scalar(text, {qty}).toString(), QStringList({"A", "B", "C"}).at(qty - 1));
    EXPECT_EQ(runs(), qMakePair(1, 3));

    const QVariant pid = d.scalar(QStringLiteral("select pg_backend_pid()"));
    ASSERT_TRUE(
        d.sideConnection()
            .scalar(QStringLiteral("select pg_terminate_backend(cast(? as integer), 5000)"), {pid})
            .toBool());
    EXPECT_EQ(d.scalar(text, {2}).toString(), QStringLiteral("B"));
    EXPECT_NE(d.scalar(QStringLiteral("select pg_backend_pid()")), pid);
    EXPECT_EQ(runs(), qMakePair(1, 1));
}

TEST_P(ServerPipelineTest, the_server_keeps_a_bounded_number_of_statements_per_connection)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite prepares in the process";
    Database d = db();
    for (int i = 0; i < 1000; ++i)
        d.scalar(QStringLiteral("select %1 from stock where Qty=?").arg(i), {i});
    const int kept
        = d.scalar(QStringLiteral("select count(*) from pg_prepared_statements")).toInt();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 300);
    // The newest are among those kept and still run.
    EXPECT_EQ(d.scalar(QStringLiteral("select %1 from stock where Qty=?").arg(999), {1}).toInt(),
              999);
}

// Another program changes a table (a newer till's upgrade) or frees what this connection keeps
// prepared (DEALLOCATE ALL, as a pooler does): a statement the server then refuses as stale is
// prepared anew and goes again where nothing else of its transaction ran; after other
// statements of its transaction the action fails once, in words, and the next one works.
TEST_P(ServerPipelineTest, a_statement_the_server_no_longer_holds_as_prepared_is_prepared_anew)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite prepares a changed table's statements anew on its own";
    Database d = db();
    Database other = d.sideConnection();
    d.exec(QStringLiteral("create table note (n integer)"));
    const QString everything = QStringLiteral("select * from stock where Code=?");
    // Names only the column whose type changes.
    const QString qtyOf = QStringLiteral("select Qty from stock where Code=?");
    const QString setQty = QStringLiteral("update stock set Qty=? where Code=?");
    const QString noted = QStringLiteral("select count(*) from note where n=?");
    int round = 0;
    bool wide = false; // Qty a bigint
    struct Change
    {
        const char *name;
        std::function<void()> run;
    };
    const Change changes[] = {
        {"a column added",
         [&] {
             other.exec(QStringLiteral("alter table stock add column Extra%1 integer").arg(round));
         }},
        {"a column's type changed",
         [&] {
             wide = !wide;
             other.exec(QStringLiteral("alter table stock alter column Qty type %1")
                            .arg(wide ? QStringLiteral("bigint") : QStringLiteral("integer")));
         }},
        {"every statement freed",
         [&] {
             QSqlQuery free(d.sql());
             ASSERT_TRUE(free.exec(QStringLiteral("DEALLOCATE ALL")));
         }},
        // This connection's own DDL left it owing the DEALLOCATEs of all it kept.
        {"every statement freed while some wait to be freed",
         [&] {
             d.exec(QStringLiteral("create table owed%1 (n integer)").arg(round));
             QSqlQuery free(d.sql());
             ASSERT_TRUE(free.exec(QStringLiteral("DEALLOCATE ALL")));
         }},
    };
    // Reads the row of B both ways; the columns of the whole row as they are now.
    const auto readB = [&] {
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        d.readAll(everything, {QStringLiteral("B")}, &fields, &rows);
        EXPECT_EQ(rows.size(), 1);
        EXPECT_EQ(fields, other.tableColumns(QStringLiteral("stock")));
        return d.scalar(qtyOf, {QStringLiteral("B")}).toInt();
    };
    struct Action
    {
        const char *name;
        bool failsOnce;
        std::function<void(const std::function<void()> &change)> run;
    };
    const Action actions[] = {
        {"a statement alone", false,
         [&](const std::function<void()> &change) {
             change();
             EXPECT_EQ(readB(), round);
             d.exec(setQty, {++round, QStringLiteral("B")});
         }},
        {"the first statements of a transaction", false,
         [&](const std::function<void()> &change) {
             change();
             DbTransaction tx(d);
             EXPECT_EQ(readB(), round);
             d.exec(setQty, {++round, QStringLiteral("B")});
             tx.commit();
         }},
        {"a change run later with a read", false,
         [&](const std::function<void()> &change) {
             change();
             DbTransaction tx(d);
             d.execLater(setQty, {round + 1, QStringLiteral("B")});
             EXPECT_EQ(d.scalar(qtyOf, {QStringLiteral("B")}).toInt(), round + 1);
             tx.commit();
             ++round;
         }},
        {"after another statement of its transaction", true,
         [&](const std::function<void()> &change) {
             DbTransaction tx(d);
             d.scalar(noted, {round});
             change();
             readB();
             d.exec(setQty, {round + 1, QStringLiteral("B")});
             tx.commit();
             ++round;
         }},
    };
    d.exec(setQty, {round, QStringLiteral("B")});
    for (const Change &change : changes) {
        for (const Action &action : actions) {
            SCOPED_TRACE(change.name);
            SCOPED_TRACE(action.name);
            // Every statement of the action kept prepared before the change.
            readB();
            d.scalar(noted, {round});
            d.exec(setQty, {round, QStringLiteral("B")});
            const int before = round;
            bool failed = false;
            try {
                action.run(change.run);
            } catch (const StorageError &e) {
                failed = true;
                EXPECT_EQ(e.cause(), StorageError::Cause::StalePlan) << e.logText().toStdString();
                EXPECT_EQ(
                    e.message(),
                    QStringLiteral("数据库结构已被其他程序更新，此次操作未能完成，请再试一次！"));
                EXPECT_FALSE(e.sqlState().isEmpty());
            }
            EXPECT_EQ(failed, action.failsOnce);
            EXPECT_EQ(d.transactionDepth(), 0);
            EXPECT_EQ(readB(), failed ? before : before + 1);
            // The next action works.
            DbTransaction tx(d);
            d.scalar(noted, {round});
            d.exec(setQty, {++round, QStringLiteral("B")});
            tx.commit();
            EXPECT_EQ(readB(), round);
        }
    }
    // What the server kept under the old names was freed.
    EXPECT_LE(d.scalar(QStringLiteral("select count(*) from pg_prepared_statements")).toInt(), 12);
}

// A refused statement that fills the server's statement cache owes the DEALLOCATEs of older
// ones: they wait while its transaction is aborted, so a rollback to a savepoint goes
// through, and are sent once the transaction is sound again; nothing is left kept unnamed.
TEST_P(ServerPipelineTest, a_savepoint_rolls_back_after_a_refused_statement_at_every_cache_size)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "SQLite prepares in the process";
    const QString refused = QStringLiteral("insert into stock (zj, Code) values (?, ?)");
    const QString kept = QStringLiteral("select count(*) from pg_prepared_statements");
    for (int filled = 245; filled <= 262; ++filled) {
        SCOPED_TRACE(filled);
        Database::closeConnections(m_database->config());
        Database d = db();
        for (int i = 0; i < filled; ++i)
            d.scalar(QStringLiteral("select %1 from stock where Qty=?").arg(i), {i});
        const QString code = QStringLiteral("after%1").arg(filled);
        {
            DbTransaction tx(d);
            d.exec(QStringLiteral("savepoint before_refusal"));
            // A key that is taken.
            EXPECT_THROW(d.exec(refused, {1, QStringLiteral("again")}), StorageError);
            d.exec(QStringLiteral("rollback to savepoint before_refusal"));
            d.exec(QStringLiteral("insert into stock (Code, Qty) values (?, ?)"), {code, 9});
            tx.commit();
        }
        EXPECT_EQ(
            d.scalar(QStringLiteral("select count(*) from stock where Code=?"), {code}).toInt(), 1);
        d.scalar(kept);
        EXPECT_LE(d.scalar(kept).toInt(), 256);
    }
}

// The server keeps the statements used most recently: one a till runs now and then stays
// prepared while many others come and go, and those used once long ago are freed.
TEST_P(ServerPipelineTest, the_server_frees_the_statements_used_longest_ago)
{
    Database d = db();
    const QString hot = QStringLiteral("select Code from stock where Qty=? /*hot*/");
    // Spelt apart, or these statements' own texts would match.
    const QString marked = QStringLiteral(" from pg_prepared_statements "
                                          "where statement like '%/*' || 'hot*/%'");
    const auto other
        = [](int i) { return QStringLiteral("select %1 from stock where Qty=? /*other*/").arg(i); };
    EXPECT_EQ(d.scalar(hot, {1}).toString(), QStringLiteral("A"));
    const QVariant preparedAt = d.scalar(QStringLiteral("select max(prepare_time)") + marked);
    for (int i = 0; i < 4 * DbAccess::kServerStatementsKept; ++i) {
        EXPECT_EQ(d.scalar(other(i), {2}).toInt(), i);
        if (i % 32 == 0) {
            EXPECT_EQ(d.scalar(hot, {2}).toString(), QStringLiteral("B"));
        }
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*)") + marked).toInt(), 1);
    EXPECT_EQ(d.scalar(QStringLiteral("select max(prepare_time)") + marked), preparedAt);
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from pg_prepared_statements "
                                      "where statement=?"),
                       {QStringLiteral("select 0 from stock where Qty=$1 /*other*/")})
                  .toInt(),
              0);
    EXPECT_LE(d.scalar(QStringLiteral("select count(*) from pg_prepared_statements")).toInt(),
              DbAccess::kServerStatementsKept);
}

// A connection that gave up its statements (its own change of a table) owes the server their
// DEALLOCATEs: they wait while its transaction is aborted or a trip failed, and go once the
// connection can send them; the server keeps nothing the connection no longer knows.
TEST_P(ServerPipelineTest, what_a_connection_owes_the_server_is_paid_once_it_can)
{
    Database d = db();
    const QString refused = QStringLiteral("insert into stock (zj, Code) values (?, ?)");
    const QString used[] = {
        byQty,
        QStringLiteral("select count(*) from stock where Code=?"),
        QStringLiteral("update stock set Qty=Qty where Code=?"),
    };
    const auto useAll = [&] {
        EXPECT_EQ(d.scalar(used[0], {3}).toString(), QStringLiteral("C"));
        EXPECT_EQ(d.scalar(used[1], {QStringLiteral("A")}).toInt(), 1);
        EXPECT_EQ(d.exec(used[2], {QStringLiteral("B")}), 1);
    };
    int tables = 0;
    const auto changeSchema
        = [&] { d.exec(QStringLiteral("create table owed%1 (n integer)").arg(++tables)); };
    // The server keeps exactly the statements the connection runs by name, and nothing is owed.
    const auto keptAsKnown = [&] {
        QStringList onServer;
        d.readRows(QStringLiteral("select name from pg_prepared_statements"), {},
                   [&](const DbRowView &row) { onServer << QString::fromUtf8(row.text(0)); });
        const DbAccess::ConnectionState &state
            = DbAccess::stateOf(DbAccess::connectionName(m_database->config()));
        QStringList known;
        for (const DbAccess::ServerStatement &s : state.serverStatements)
            known << QString::fromLatin1(s.name);
        onServer.sort();
        known.sort();
        EXPECT_EQ(onServer, known);
        EXPECT_TRUE(state.serverStatementsToFree.isEmpty());
    };
    struct Case
    {
        const char *name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a refusal after the change, rolled back to a savepoint",
         [&] {
             DbTransaction tx(d);
             d.exec(QStringLiteral("savepoint before_refusal"));
             changeSchema();
             EXPECT_THROW(d.exec(refused, {1, QStringLiteral("again")}), StorageError);
             d.exec(QStringLiteral("rollback to savepoint before_refusal"));
             useAll();
             tx.commit();
         }},
        {"a refusal right after the change",
         [&] {
             changeSchema();
             EXPECT_THROW(d.exec(refused, {1, QStringLiteral("again")}), StorageError);
         }},
        {"a change run later that fails, the transaction rolled back",
         [&] {
             DbTransaction tx(d);
             changeSchema();
             d.execLater(QStringLiteral("update stock set NoSuch=1"));
             EXPECT_THROW(d.scalar(used[1], {QStringLiteral("A")}), StorageError);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useAll();
        c.run();
        EXPECT_EQ(d.transactionDepth(), 0);
        useAll();
        keptAsKnown();
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerPipelineTest, ::testing::Values(TestEngine::Postgres),
                         engineName);

} // namespace
