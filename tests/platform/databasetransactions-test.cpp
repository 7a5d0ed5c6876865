#include "dbpiecetest.h"

#include <tests/support/serverrelay.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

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

// Commits of changes to the item table: whole or nothing, what waits for them, and a COMMIT
// whose answer was lost settled by what is stored.
class DatabaseCommitTest : public ItemTableTest
{
};

int failOnceAfterCommit(void *armed, sqlite3 *, const char *, int)
{
    return static_cast<std::atomic<bool> *>(armed)->exchange(false) ? SQLITE_IOERR : SQLITE_OK;
}

TEST_P(DatabaseCommitTest, transaction_without_commit_rolls_back)
{
    {
        DbTransaction tx(db());
        db().exec(QStringLiteral("delete from item"));
    }
    EXPECT_EQ(count(), 2);
    {
        DbTransaction tx(db());
        db().exec(QStringLiteral("delete from item"));
        tx.commit();
    }
    EXPECT_EQ(count(), 0);
}

TEST_P(DatabaseCommitTest, failed_inner_guard_makes_outer_commit_fail_and_keeps_everything)
{
    DbTransaction outer(db());
    db().exec(QStringLiteral("delete from item where Code='A'"));
    {
        DbTransaction inner(db());
        db().exec(QStringLiteral("delete from item where Code='B'"));
        // leaves without commit: an error happened inside
    }
    EXPECT_THROW(outer.commit(), StorageError);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(db().transactionDepth(), 0);
}

// What waits for a change to be saved runs once it is, and never for a change undone whole or
// in part; outside a transaction it runs at once.
TEST_P(DatabaseCommitTest, an_action_waiting_for_the_commit_runs_only_after_a_saved_change)
{
    using Wait = std::function<void()>;
    struct Case
    {
        const char *name;
        std::function<void(Database &, const Wait &, const int &runs)> change;
        int runs;
    };
    const Case cases[] = {
        {"no transaction", [](Database &, const Wait &wait, const int &) { wait(); }, 1},
        {"committed",
         [](Database &d, const Wait &wait, const int &runs) {
             DbTransaction tx(d);
             {
                 DbTransaction inner(d);
                 wait();
                 inner.commit();
             }
             EXPECT_EQ(runs, 0);
             tx.commit();
         },
         1},
        {"rolled back",
         [](Database &d, const Wait &wait, const int &) {
             DbTransaction tx(d);
             wait();
         },
         0},
        {"inner failed",
         [](Database &d, const Wait &wait, const int &) {
             DbTransaction tx(d);
             {
                 DbTransaction inner(d);
                 wait();
             }
             EXPECT_THROW(tx.commit(), StorageError);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database d = db();
        int runs = 0;
        c.change(
            d, [&] { d.whenCommitted([&] { ++runs; }); }, runs);
        EXPECT_EQ(runs, c.runs);
        // Nothing is left over for the next change.
        {
            DbTransaction tx(d);
            tx.commit();
        }
        EXPECT_EQ(runs, c.runs);
    }
}

// A change's final statement takes the COMMIT along to the server: the change is saved as that
// statement returns. Steps of an inner transaction keep their own trips; a change that fails
// anywhere, also in that statement, leaves nothing behind and the connection ready.
TEST_P(DatabaseCommitTest, a_commit_travels_with_the_final_statement_and_saves_all_or_nothing)
{
    const bool server = engine() == TestEngine::Postgres;
    const QString insert = QStringLiteral("insert into item (Code, Price, Qty) values (?, 1, 1)");
    struct Case
    {
        const char *name;
        std::function<void(Database &, const std::function<void()> &seen)> last;
        bool failsOnServer; // the change fails on the server engine
        bool failsOnFile;
        bool seenOnServer; // the new row is stored as its statement returns
        bool committedFirst = false; // on the server a later step fails after the COMMIT went
    };
    const auto add = [&](Database &d) { d.exec(insert, {QStringLiteral("C")}); };
    const Case cases[] = {
        {"one statement",
         [&](Database &d, const auto &seen) {
             add(d);
             seen();
         },
         false, false, true},
        {"in an inner transaction",
         [&](Database &d, const auto &seen) {
             DbTransaction inner(d);
             add(d);
             seen();
             inner.commit();
         },
         false, false, false},
        {"after an inner one's",
         [&](Database &d, const auto &seen) {
             {
                 DbTransaction inner(d);
                 inner.commitWith([&] { d.exec(QStringLiteral("update item set Qty=Qty")); });
             }
             add(d);
             seen();
         },
         false, false, true},
        {"the statement fails",
         [&](Database &d, const auto &) {
             d.exec(QStringLiteral("insert into item (NoSuch) values (1)"));
         },
         true, true, false},
        {"a statement after it",
         [&](Database &d, const auto &) {
             add(d);
             d.exec(QStringLiteral("update item set Qty=Qty+1 where Code='B'"));
         },
         true, false, false, true},
        {"an inner change failed",
         [&](Database &d, const auto &seen) {
             {
                 DbTransaction inner(d);
             }
             add(d);
             seen();
         },
         true, true, false},
        {"a step throws first",
         [&](Database &, const auto &) { throw std::runtime_error("refused"); }, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database d = db();
        const int before = count();
        int afterCommit = 0;
        bool seen = false;
        bool failed = false;
        try {
            DbTransaction tx(d);
            d.exec(QStringLiteral("delete from item where Code='A'"));
            d.whenCommitted([&] { ++afterCommit; });
            tx.commitWith([&] {
                c.last(d, [&] {
                    seen = d.sideConnection()
                               .scalar(QStringLiteral("select count(*) from item where Code='C'"))
                               .toInt()
                        == 1;
                });
            });
        } catch (const std::exception &) {
            failed = true;
        }
        const bool fails = server ? c.failsOnServer : c.failsOnFile;
        EXPECT_EQ(failed, fails);
        EXPECT_EQ(seen, server && c.seenOnServer);
        EXPECT_EQ(d.transactionDepth(), 0);
        if (!fails) {
            EXPECT_EQ(afterCommit, 1);
            EXPECT_EQ(count(), before);
        } else if (c.committedFirst) {
            // Never run on its own, outside the transaction.
            EXPECT_EQ(db().scalar(QStringLiteral("select Qty from item where Code='B'")).toInt(),
                      2);
        } else {
            EXPECT_EQ(afterCommit, 0);
            EXPECT_EQ(count(), before);
            EXPECT_EQ(
                db().scalar(QStringLiteral("select count(*) from item where Code='A'")).toInt(), 1);
        }
        // The connection is ready for the next change.
        {
            DbTransaction tx(d);
            d.exec(QStringLiteral("delete from item where Code in ('C', 'D')"));
            d.exec(QStringLiteral("insert into item (Code, Price, Qty) values ('A', 2.5, 1)"));
            d.exec(QStringLiteral(
                "delete from item where zj not in (select min(zj) from item group by Code)"));
            d.exec(QStringLiteral("update item set Qty=2 where Code='B'"));
            tx.commit();
        }
        EXPECT_EQ(count(), 2);
    }
}

// On the server a failed statement ends the whole transaction, also when the caller went on past
// its error (here a change sent later, failing at a read): the commit says so, never success.
TEST_P(DatabaseCommitTest, a_transaction_the_server_ended_on_an_error_never_counts_as_committed)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite statement that fails leaves its transaction open";
    const QString setA = QStringLiteral("update item set Qty=? where Code='A'");
    for (const bool withLast : {false, true}) {
        SCOPED_TRACE(withLast ? "with the final statement" : "alone");
        Database d = db();
        int afterCommit = 0;
        DbTransaction tx(d);
        d.execLater(setA, {13});
        d.execLater(QStringLiteral("update item set NoSuch=1"));
        EXPECT_THROW(d.scalar(QStringLiteral("select count(*) from item")), StorageError);
        d.whenCommitted([&] { ++afterCommit; });
        try {
            if (withLast)
                tx.commitWith([&] { d.exec(setA, {14}); });
            else
                tx.commit();
            ADD_FAILURE() << "committed";
        } catch (const StorageError &) { }
        EXPECT_EQ(afterCommit, 0);
        EXPECT_EQ(d.transactionDepth(), 0);
        EXPECT_EQ(db().scalar(QStringLiteral("select Qty from item where Code='A'")).toInt(), 1);
    }
}

// The change was saved but the answer to its COMMIT was lost (the network broke right after the
// COMMIT reached the server; on a file, an error after the commit): a commit that is told what to
// look for counts as done when that is stored, runs what waited for it and saves nothing twice;
// one that finds nothing, cannot look, or was told nothing fails with COMMIT's error.
TEST_P(DatabaseCommitTest, a_commit_whose_answer_was_lost_is_settled_by_what_is_stored)
{
    DbConfig config = m_database->config();
    const std::unique_ptr<ServerRelay> relay = relayIfServer(config);
    Database d = Database::forConfig(config);
    std::atomic<bool> armed {false};
    const auto loseNextCommitAnswer = [&] {
        if (relay) {
            relay->cutAfter("COMMIT");
            return;
        }
        const QVariant handle = d.sql().driver()->handle();
        sqlite3_wal_hook(*static_cast<sqlite3 *const *>(handle.constData()), failOnceAfterCommit,
                         &armed);
        armed = true;
    };
    const auto stored = [&](const QString &code) {
        return db()
            .scalar(QStringLiteral("select count(*) from item where Code=?"), {code})
            .toInt();
    };
    QString code; // of the case under way
    struct Case
    {
        const char *name;
        const char *code;
        std::function<bool()> saved; // null: no check given
        bool done;
        bool inDoubt; // nothing told whether it was saved
    };
    const Case cases[] = {
        {"the row is there", "found", [&] { return stored(code) == 1; }, true, false},
        {"no check", "unchecked", nullptr, false, true},
        {"the check finds nothing", "missed", [] { return false; }, false, false},
        {"the check fails", "unread",
         [&] {
             d.scalar(QStringLiteral("select NoSuchColumn from item"));
             return true;
         },
         false, true},
        {"the check throws something else", "thrown",
         []() -> bool { throw std::logic_error("not a storage error"); }, false, false},
    };
    // The COMMIT goes alone, or with the change's final statement.
    for (const bool withLast : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(withLast ? "with the final statement" : "alone");
            code = QString::fromLatin1(c.code) + (withLast ? "+" : "");
            int afterCommit = 0;
            loseNextCommitAnswer();
            bool done = false;
            try {
                DbTransaction tx(d);
                const auto insert = [&] {
                    d.exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
                           {code, 1.0, 1});
                };
                d.whenCommitted([&] { ++afterCommit; });
                if (withLast) {
                    tx.commitWith(insert, c.saved);
                } else {
                    insert();
                    tx.commit(c.saved);
                }
                done = true;
            } catch (const StorageError &e) {
                EXPECT_EQ(e.sql(), QStringLiteral("COMMIT")) << e.logText().toStdString();
                EXPECT_EQ(e.cause() == StorageError::Cause::InDoubt, c.inDoubt)
                    << e.logText().toStdString();
                if (c.inDoubt)
                    EXPECT_EQ(e.message(),
                              QStringLiteral("保存时与数据库的连接断开，不能确定是否已经保存，"
                                             "请先查看是否已保存再操作！"));
            } catch (const std::logic_error &) {
                EXPECT_EQ(c.code, std::string("thrown"));
            }
            EXPECT_TRUE(relay ? relay->cut() : !armed);
            EXPECT_EQ(done, c.done);
            EXPECT_EQ(afterCommit, c.done ? 1 : 0);
            // The change reached the database every time, and once; on the server the lost
            // COMMIT may still be on its way when nobody waited for it.
            QDeadlineTimer deadline(10000);
            while (stored(code) == 0 && !deadline.hasExpired())
                QThread::msleep(5);
            EXPECT_EQ(stored(code), 1);
            EXPECT_EQ(d.transactionDepth(), 0);
            DbTransaction next(d);
            d.exec(QStringLiteral("update item set Qty=Qty+1 where Code=?"), {code});
            next.commit();
        }
    if (!relay)
        d.exec(QStringLiteral("PRAGMA wal_autocheckpoint=1000"));
    Database::closeConnections(config);
}

// The COMMIT whose answer was lost is still at work on the server (a deferred check that takes
// its time) when the program asks what is stored: the program waits for the lost session to
// end, so the answer is what the server did, not what it had not yet done.
TEST_P(DatabaseCommitTest, a_lost_commit_still_at_work_on_the_server_is_settled_once_it_ended)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file's commit ends before its answer";
    {
        QSqlQuery setUp(db().sql());
        ASSERT_TRUE(setUp.exec(
            QStringLiteral("create function slow_check() returns trigger language plpgsql as "
                           "$$ begin perform pg_sleep(0.5); return null; end $$")));
        ASSERT_TRUE(setUp.exec(QStringLiteral(
            "create constraint trigger slow_check after insert on item deferrable initially "
            "deferred for each row execute function slow_check()")));
    }
    ServerRelay relay(m_database->config().host, m_database->config().port);
    const DbConfig config = relay.through(m_database->config());
    Database d = Database::forConfig(config);
    const auto stored = [&] {
        return db()
            .scalar(QStringLiteral("select count(*) from item where Code=?"), {"slow"})
            .toInt();
    };
    relay.cutAfter("COMMIT");
    bool done = false;
    try {
        DbTransaction tx(d);
        d.exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
               {QStringLiteral("slow"), 1.0, 1});
        tx.commit([&] { return stored() == 1; });
        done = true;
    } catch (const StorageError &e) {
        ADD_FAILURE() << e.logText().toStdString();
    }
    EXPECT_TRUE(relay.cut());
    EXPECT_TRUE(done);
    EXPECT_EQ(stored(), 1);
    EXPECT_EQ(d.transactionDepth(), 0);
    Database::closeConnections(config);
}

// A COMMIT the engine refuses (a deferred check) saved nothing: it fails with its own error,
// and nobody is asked what is stored, which a check reading another till's rows might find.
TEST_P(DatabaseCommitTest, a_commit_the_engine_refuses_fails_without_asking_what_is_stored)
{
    Database d = db();
    if (engine() == TestEngine::Sqlite)
        d.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    d.exec(QStringLiteral("create table parent (id integer primary key)"));
    d.exec(QStringLiteral("create table child (pid integer references parent(id) deferrable "
                          "initially deferred)"));
    const QString orphan = QStringLiteral("insert into child (pid) values (?)");
    for (const bool withLast : {false, true}) {
        SCOPED_TRACE(withLast ? "with the final statement" : "alone");
        int asked = 0;
        const auto saved = [&asked] {
            ++asked;
            return true;
        };
        try {
            DbTransaction tx(d);
            if (withLast) {
                tx.commitWith([&] { d.exec(orphan, {42}); }, saved);
            } else {
                d.exec(orphan, {42});
                tx.commit(saved);
            }
            ADD_FAILURE() << "the commit counted as done";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.cause(), StorageError::Cause::Statement) << e.logText().toStdString();
        }
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(d.transactionDepth(), 0);
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from child")).toInt(), 0);
    }
    d.exec(QStringLiteral("insert into parent (id) values (?)"), {42});
    DbTransaction tx(d);
    d.exec(orphan, {42});
    tx.commit();
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from child")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseCommitTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
