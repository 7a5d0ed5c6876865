#include <tests/support/testdatabase.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

namespace {

// Statements kept prepared per connection and text, and rows inserted many at a time.
class DbStatementsTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Database d = db();
        applySchema(d,
                    {{QStringLiteral("stock"),
                      {{QStringLiteral("zj"), ColumnType::AutoKey},
                       {QStringLiteral("Code"), ColumnType::Text},
                       {QStringLiteral("Price"), ColumnType::Money},
                       {QStringLiteral("Qty"), ColumnType::Integer}},
                      {}}});
        d.insertRows(
            QStringLiteral("stock"), {QStringLiteral("Code"), QStringLiteral("Qty")},
            {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
    }

    const QString byQty = QStringLiteral("select Code from stock where Qty>=? order by zj");

    /** The statements SQLite holds prepared on the connection; -1 on another engine. */
    static int preparedOnSqlite(Database d)
    {
        const QVariant handle = d.sql().driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return -1;
        sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
        int count = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(connection, nullptr); s;
             s = sqlite3_next_stmt(connection, s))
            ++count;
        return count;
    }
};

// Between bills the till finalizes what it keeps prepared. A walk still open keeps its
// statement, and the end of that walk must not hand out one that a newer walk reads from.
TEST_P(DbStatementsTest, statements_given_back_are_prepared_again_and_an_open_walk_keeps_its_own)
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

TEST_P(DbStatementsTest, a_text_run_again_while_its_rows_are_walked_gets_a_statement_of_its_own)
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

TEST_P(DbStatementsTest, an_open_walk_survives_the_connection_making_room_for_newer_statements)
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

TEST_P(DbStatementsTest, one_text_is_prepared_once_on_the_server_whichever_path_runs_it)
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

TEST_P(DbStatementsTest, a_statement_is_run_by_name_and_prepared_again_on_a_new_connection)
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

TEST_P(DbStatementsTest, the_server_keeps_a_bounded_number_of_statements_per_connection)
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
TEST_P(DbStatementsTest, a_statement_the_server_no_longer_holds_as_prepared_is_prepared_anew)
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
TEST_P(DbStatementsTest, a_savepoint_rolls_back_after_a_refused_statement_at_every_cache_size)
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

// The transaction's BEGIN may wait for its first statement; a statement run through the
// driver's own query is one of the transaction's all the same.
TEST_P(DbStatementsTest, a_statement_through_a_query_of_the_callers_belongs_to_the_transaction)
{
    Database d = db();
    const QString insert = QStringLiteral("insert into stock (Code, Qty) values (?, ?)");
    for (const bool queryFirst : {true, false}) {
        SCOPED_TRACE(queryFirst ? "query made before the transaction" : "query made inside it");
        {
            std::unique_ptr<QSqlQuery> q;
            if (queryFirst)
                q = std::make_unique<QSqlQuery>(d.sql());
            DbTransaction tx(d);
            if (!q)
                q = std::make_unique<QSqlQuery>(d.sql());
            d.run(*q, insert, {QStringLiteral("T"), 9});
        } // rolled back
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 3);
    }
    // A transaction that ran nothing commits nothing, and the next one works as ever.
    {
        DbTransaction tx(d);
        tx.commit();
    }
    DbTransaction tx(d);
    d.exec(insert, {QStringLiteral("T"), 9});
    tx.commit();
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbStatementsTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
