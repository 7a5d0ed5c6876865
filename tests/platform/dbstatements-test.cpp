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
