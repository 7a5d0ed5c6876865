#include "dbpiecetest.h"

#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <functional>

namespace {

// Transactions: their nesting, what waits for their commit, and their BEGIN.
class DatabaseTransactionsTest : public StockTableTest
{
};

// Guards nest: only the outermost commit saves, an inner one that ends without its commit or
// rolls back makes the outer commit fail, and what waits for the commit runs after the
// outermost one, in the order asked, or never.
TEST_P(DatabaseTransactionsTest, nested_guards_save_whole_at_the_outermost_commit_or_not_at_all)
{
    Database d = db();
    QStringList ran; // the codes whose action ran after their commit, in order
    const auto add = [&](const QString &code) {
        d.exec(QStringLiteral("insert into stock (Code, Qty) values (?, 9)"), {code});
        d.whenCommitted([&ran, code] { ran << code; });
    };
    const auto depth = [&] { return d.transactionDepth(); };
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QStringList saved; // the codes stored, and whose actions ran, in order
        bool fails;
    };
    const Case cases[] = {
        {"two deep, both committed",
         [&] {
             DbTransaction outer(d);
             add(QStringLiteral("a"));
             {
                 DbTransaction inner(d);
                 EXPECT_EQ(depth(), 2);
                 add(QStringLiteral("b"));
                 inner.commit();
             }
             EXPECT_EQ(depth(), 1);
             EXPECT_TRUE(ran.isEmpty());
             add(QStringLiteral("c"));
             outer.commit();
         },
         {"a", "b", "c"},
         false},
        {"three deep, the middle left without its commit",
         [&] {
             DbTransaction outer(d);
             add(QStringLiteral("a"));
             {
                 DbTransaction middle(d);
                 {
                     DbTransaction inner(d);
                     EXPECT_EQ(depth(), 3);
                     add(QStringLiteral("b"));
                     inner.commit();
                 }
             }
             add(QStringLiteral("c"));
             outer.commit();
         },
         {},
         true},
        {"an inner one rolled back, the outer going on",
         [&] {
             DbTransaction outer(d);
             {
                 DbTransaction inner(d);
                 add(QStringLiteral("a"));
                 inner.rollback();
                 EXPECT_EQ(depth(), 1);
             }
             add(QStringLiteral("b"));
             outer.commit();
         },
         {},
         true},
        {"the outer rolled back after an inner commit",
         [&] {
             DbTransaction outer(d);
             {
                 DbTransaction inner(d);
                 add(QStringLiteral("a"));
                 inner.commit();
             }
             outer.rollback();
         },
         {},
         false},
        {"a final step of an inner one",
         [&] {
             DbTransaction outer(d);
             {
                 DbTransaction inner(d);
                 inner.commitWith([&] { add(QStringLiteral("a")); });
             }
             EXPECT_TRUE(ran.isEmpty());
             add(QStringLiteral("b"));
             outer.commit();
         },
         {"a", "b"},
         false},
        {"a commit with nothing open", [&] { d.commitTransaction(); }, {}, true},
        {"a rollback with nothing open", [&] { d.rollbackTransaction(); }, {}, false},
    };
    const QString stored = QStringLiteral("select Code from stock where Qty=9 order by zj");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        bool failed = false;
        try {
            c.change();
        } catch (const StorageError &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(depth(), 0);
        EXPECT_EQ(ran, c.saved);
        QStringList codes;
        d.readRows(stored, {},
                   [&](const DbRowView &row) { codes << QString::fromUtf8(row.text(0)); });
        EXPECT_EQ(codes, c.saved);
        // Nothing is left over for the next change.
        ran.clear();
        {
            DbTransaction next(d);
            d.exec(QStringLiteral("delete from stock where Qty=9"));
            add(QStringLiteral("next"));
            next.commit();
        }
        EXPECT_EQ(ran, QStringList {QStringLiteral("next")});
        d.exec(QStringLiteral("delete from stock where Qty=9"));
    }
}

// The transaction's BEGIN may wait for its first statement; a statement run through the
// driver's own query is one of the transaction's all the same.
TEST_P(DatabaseTransactionsTest,
       a_statement_through_a_query_of_the_callers_belongs_to_the_transaction)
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

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTransactionsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
