/*
 * Tests the database layer on each engine the suite offers (SQLite and a PostgreSQL server), then
 * covers SQLite-only file modes and disk errors. The parameterized DatabaseTest cases run against
 * an item table that starts with two rows, Code A with Qty 1 and Code B with Qty 2, reached
 * through db(), count() and snapshot(). Cases that change those rows put Qty back to 1 and 2 at
 * the end of each loop turn, so every turn starts from the same table. Server-only cases end
 * connections with pg_terminate_backend, or through a ServerRelay that can make the server seem
 * away. DatabaseSqliteTest works in a TempProgramFolder of its own, where PlainUserFiles and
 * SmallFileSystem make the unwritable or full file system whose messages are checked.
 */
#include "dbpiecetest.h"

#include <tests/support/serverrelay.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <malloc.h>
#include <sqlite3.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// No members of its own: the fixture and its item table come from ItemTableTest, and
// INSTANTIATE_TEST_SUITE_P further down runs each TEST_P once per engine that testEngines() gives.
class DatabaseTest : public ItemTableTest
{
};

// A sorting statement's buffer freed and taken again must not cost the system's page faults
// each time: the freed top of the heap stays with the process.
TEST_P(DatabaseTest, freed_memory_stays_with_a_process_that_opened_a_database)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Sized well inside Database::kFreedHeapKept, so that once freed the block is within what the
    // process is meant to keep rather than hand back to the system.
    constexpr size_t block = Database::kFreedHeapKept / 2 - 64 * 1024;
    // std::malloc rather than new, so the bytes come straight from glibc's heap, which mallinfo2
    // reports on.
    char *memory = static_cast<char *>(std::malloc(block));
    ASSERT_NE(memory, nullptr);
    // Writing every byte touches every page, so the pages are really taken before the block is
    // freed.
    std::memset(memory, 1, block);
    std::free(memory);
    // keepcost is the size of the free chunk at the top of the heap that glibc could still
    // release; a value of at least the block means the freed bytes were not trimmed away when free
    // returned.
    EXPECT_GE(mallinfo2().keepcost, block);
#else
    // With AddressSanitizer or another C library, mallinfo2 and glibc's trimming do not apply, so
    // the case is skipped rather than failed.
    GTEST_SKIP() << "glibc's heap only, which AddressSanitizer replaces with its own";
#endif
}

// A change nobody reads the answer of waits for the transaction's next round trip: what follows
// sees it, the commit saves it, a rollback drops it, and its failure fails the change whole,
// named by its own statement.
TEST_P(DatabaseTest, a_change_run_later_is_part_of_its_transaction)
{
    // Qty is the one bound value; each case sets its own number, so the final Qty of A shows which
    // case's change was kept.
    const QString setA = QStringLiteral("update item set Qty=? where Code='A'");
    // NoSuch is a column item lacks, so this statement fails when it runs, and the StorageError
    // must then name exactly this text as its sql().
    const QString bad = QStringLiteral("update item set NoSuch=1");
    struct Case
    {
        const char *name;
        std::function<void(Database &)> change;
        int qtyOfA; // afterwards
        QString failedSql; // empty: no failure
    };
    // For each case, a final Qty of A equal to 1 means its queued change was dropped; any other
    // number is the one that case committed.
    const Case cases[] = {
        {"alone, then the commit",
         [&](Database &d) {
             DbTransaction tx(d);
             // execLater only queues the change; the commit, the transaction's next round trip, is
             // what sends it.
             d.execLater(setA, {5});
             tx.commit();
         },
         5,
         {}},
        {"read by the next statement",
         [&](Database &d) {
             DbTransaction tx(d);
             d.execLater(setA, {6});
             // The select must already read 6, so a queued change is sent ahead of the next
             // statement on the same connection.
             EXPECT_EQ(d.scalar(QStringLiteral("select Qty from item where Code='A'")).toInt(), 6);
             tx.commit();
         },
         6,
         {}},
        {"outside a transaction",
         [&](Database &d) {
             // Without a transaction there is nothing to wait for: the separate connection from
             // sideConnection already reads 7, so the change ran and was committed by the time
             // execLater returned.
             d.execLater(setA, {7});
             EXPECT_EQ(d.sideConnection()
                           .scalar(QStringLiteral("select Qty from item where Code='A'"))
                           .toInt(),
                       7);
         },
         7,
         {}},
        {"rolled back",
         [&](Database &d) {
             DbTransaction tx(d);
             // No commit: the DbTransaction's destructor rolls back, and the queued change goes
             // with it, leaving Qty at 1.
             d.execLater(setA, {8});
         },
         1,
         {}},
        {"with the final statement",
         [&](Database &d) {
             DbTransaction tx(d);
             d.execLater(setA, {9});
             // commitWith runs the given statement as the transaction's last; the queued change is
             // sent before it, and both are committed together.
             tx.commitWith([&] { d.exec(QStringLiteral("update item set Qty=3 where Code='B'")); });
         },
         9,
         {}},
        {"ahead of a statement through Qt's driver",
         [&](Database &d) {
             DbTransaction tx(d);
             d.execLater(setA, {12});
             // A QSqlQuery on d.sql() goes through Qt's driver, yet d.run must still send the
             // queued change first so the select reads 12.
             QSqlQuery q(d.sql());
             d.run(q, QStringLiteral("select Qty from item where Code='A'"), {});
             EXPECT_TRUE(q.next());
             EXPECT_EQ(q.value(0).toInt(), 12);
             tx.commit();
         },
         12,
         {}},
        {"fails at the next statement",
         [&](Database &d) {
             DbTransaction tx(d);
             d.execLater(setA, {10});
             // Two changes queued, the good one first: when bad fails the whole transaction fails,
             // so Qty of A stays 1 although setA came before it.
             d.execLater(bad);
             // The failure shows at this first statement after the queue, and the error names bad,
             // not this select that caused the queue to be sent.
             d.scalar(QStringLiteral("select count(*) from item"));
             tx.commit();
         },
         1, bad},
        {"fails at the commit",
         [&](Database &d) {
             DbTransaction tx(d);
             d.execLater(setA, {11});
             d.execLater(bad);
             // With no statement in between, the queued failure shows at the commit itself.
             tx.commit();
         },
         1, bad},
    };
    // Each case gets its own Database handle; afterwards transactionDepth must be 0, so an error
    // thrown from inside a transaction left none open.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database d = db();
        QString failedSql;
        try {
            c.change(d);
        } catch (const StorageError &e) {
            // e.sql() names the statement that failed; for a queued change it must be the queued
            // text, not whatever statement sent it.
            failedSql = e.sql();
        }
        EXPECT_EQ(failedSql, c.failedSql);
        EXPECT_EQ(d.transactionDepth(), 0);
        // Read after the transaction ended, so only what was committed counts.
        EXPECT_EQ(db().scalar(QStringLiteral("select Qty from item where Code='A'")).toInt(),
                  c.qtyOfA);
        // Reset both rows: the commitWith case sets B to 3, and the next case expects the table as
        // the fixture made it.
        d.exec(QStringLiteral("update item set Qty=1 where Code='A'"));
        d.exec(QStringLiteral("update item set Qty=2 where Code='B'"));
    }
}

// A change run later whose count the caller reads once the next statement returned: the count is
// the change's own, read before that statement it sends the change first, and a change its
// transaction dropped has none.
TEST_P(DatabaseTest, a_change_run_later_gives_its_row_count_once_it_ran)
{
    // Two codes per change: with A and B both rows match and the count is 2; with Z, which no row
    // has, only A matches and the count is 1.
    const QString setQty = QStringLiteral("update item set Qty=? where Code in (?, ?)");
    const QString qtyOfA = QStringLiteral("select Qty from item where Code='A'");
    struct Case
    {
        const char *name;
        QString second; // of the two codes changed; 'A' is always one
        std::function<int(Database &, const QVariantList &)> count;
        int changed; // -1: reading the count fails
        int qtyOfA; // afterwards
    };
    const Case cases[] = {
        {"after the next statement", QStringLiteral("B"),
         [&](Database &d, const QVariantList &values) {
             DbTransaction tx(d);
             // execLaterCounted queues the change and returns a LaterCount whose changed() gives
             // the rows that change touched once it has run.
             const LaterCount c = d.execLaterCounted(setQty, values);
             // This select sends the queued change first, so A already reads 7 and the count is
             // known without another round trip.
             EXPECT_EQ(d.scalar(qtyOfA).toInt(), 7);
             const int n = c.changed();
             tx.commit();
             return n;
         },
         2, 7},
        {"none changed", QStringLiteral("Z"),
         [&](Database &d, const QVariantList &values) {
             DbTransaction tx(d);
             // The added Qty<0 matches no row: the change runs and its count is 0, unlike the -1
             // of a count that cannot be read.
             const LaterCount c = d.execLaterCounted(QStringLiteral("update item set Qty=? where "
                                                                    "Code in (?, ?) and Qty<0"),
                                                     values);
             d.scalar(qtyOfA);
             tx.commit();
             return c.changed();
         },
         0, 1},
        {"read before any statement", QStringLiteral("Z"),
         [&](Database &d, const QVariantList &values) {
             DbTransaction tx(d);
             const LaterCount c = d.execLaterCounted(setQty, values);
             // Reading the count before any other statement makes changed() send the change
             // itself; with codes A and Z it gives 1.
             const int n = c.changed();
             // The side connection still reads 1: the change was sent but its transaction is not
             // yet committed.
             EXPECT_EQ(d.sideConnection().scalar(qtyOfA).toInt(), 1);
             tx.commit();
             return n;
         },
         1, 7},
        {"after the commit", QStringLiteral("B"),
         [&](Database &d, const QVariantList &values) {
             DbTransaction tx(d);
             const LaterCount c = d.execLaterCounted(setQty, values);
             tx.commit();
             // After the commit, changed() reads the count that the commit's round trip brought
             // back.
             return c.changed();
         },
         2, 7},
        {"outside a transaction", QStringLiteral("B"),
         [&](Database &d, const QVariantList &values) {
             // Outside a transaction the change runs at once, so the count is there as soon as
             // execLaterCounted returns.
             return d.execLaterCounted(setQty, values).changed();
         },
         2, 7},
        {"rolled back", QStringLiteral("B"),
         [&](Database &d, const QVariantList &values) {
             // Held in an optional so the LaterCount outlives the transaction's scope and
             // changed() is asked only after the rollback.
             std::optional<LaterCount> c;
             {
                 DbTransaction tx(d);
                 c = d.execLaterCounted(setQty, values);
             }
             // The rolled back change never ran on the server, so reading its count fails there;
             // on SQLite it had already run, hence the engine check below.
             return c->changed();
         },
         -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database d = db();
        int changed = -1;
        try {
            // Qty 7 and the two codes; when changed() throws, the catch leaves changed at its
            // starting -1.
            changed = c.count(d, {7, QStringLiteral("A"), c.second});
        } catch (const StorageError &) { }
        // SQLite has no round trip to wait for: the change ran, and the rollback took it back.
        if (engine() == TestEngine::Sqlite && c.changed < 0)
            EXPECT_EQ(changed, 2);
        else
            EXPECT_EQ(changed, c.changed);
        // No transaction stays open, whichever way the case ended.
        EXPECT_EQ(d.transactionDepth(), 0);
        // 7 where the change was committed, 1 where it was dropped or matched no row.
        EXPECT_EQ(db().scalar(qtyOfA).toInt(), c.qtyOfA);
        d.exec(QStringLiteral("update item set Qty=1 where Code='A'"));
        d.exec(QStringLiteral("update item set Qty=2 where Code='B'"));
    }
}

TEST_P(DatabaseTest, failed_statement_reports_sql_and_values)
{
    try {
        // nowhere is a table that does not exist, so the insert fails and its error must carry the
        // statement and value.
        db().exec(QStringLiteral("insert into nowhere (a) values (?)"), {QStringLiteral("x")});
        FAIL() << "no error";
    } catch (const StorageError &e) {
        EXPECT_TRUE(e.sql().contains(QLatin1String("nowhere")));
        // values() keeps the bound values as given, here the one string.
        EXPECT_EQ(e.values(), QVariantList {QStringLiteral("x")});
        EXPECT_FALSE(e.message().isEmpty());
        // The log text leaves out the bound value in its quoted form, while values() still hands
        // it to the caller.
        EXPECT_FALSE(e.logText().contains(QLatin1String("\"x\"")));
    }
}

TEST_P(DatabaseTest, bound_values_are_never_sql)
{
    // Pasted into the SQL this text would match every row; bound, it is compared as one plain
    // value.
    const QString hostile = QStringLiteral("A' or '1'='1");
    Query q(db());
    q.setSql(QStringLiteral("select * from item where Code=?"), {hostile});
    q.open();
    // No Code equals the whole text, so the result is empty rather than both rows.
    EXPECT_TRUE(q.isEmpty());
    db().exec(QStringLiteral("update item set Code=? where Code='A'"), {hostile});
    // The update stores the whole text as the Code of the row with Qty 1, row A, so it was bound
    // as data.
    EXPECT_EQ(db().scalar(QStringLiteral("select Code from item where Qty=1")).toString(), hostile);
}

TEST_P(DatabaseTest, query_walks_rows_and_reads_fields_without_regard_to_case)
{
    Query q(db());
    q.setSql(QStringLiteral("select * from item order by Code"));
    q.open();
    // Both rows are there after open, and bof holds on the first.
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_TRUE(q.bof());
    // Field names are matched without regard to case: CODE, price, Price and qty each find their
    // column.
    EXPECT_EQ(q.asString(QStringLiteral("CODE")), QStringLiteral("A"));
    EXPECT_EQ(q.asFloat(QStringLiteral("price")), 2.5);
    // asString of the price 2.5 reads "2.5", not a longer decimal form.
    EXPECT_EQ(q.asString(QStringLiteral("Price")), QStringLiteral("2.5"));
    q.next();
    EXPECT_EQ(q.asInteger(QStringLiteral("qty")), 2);
    EXPECT_FALSE(q.eof());
    // A next past the last row sets eof but leaves the current row on B.
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.asString(QStringLiteral("Code")), QStringLiteral("B")); // stays on the last
    // An unknown field name throws StorageError rather than giving an empty value.
    EXPECT_THROW(q.value(QStringLiteral("NoSuchField")), StorageError);
}

TEST_P(DatabaseTest, locate_finds_the_first_row_whose_value_reads_as_the_same_text)
{
    // A third row whose Code is the text "7" and whose Qty is 7, so a number can be looked for in
    // a text column.
    db().exec(QStringLiteral("insert into item (Code, Price, Qty) values ('7', 1, 7)"));
    Query q(db());
    // Ordered by zj, so the row just inserted, with the highest key, is at index 2.
    q.setSql(QStringLiteral("select * from item order by zj"));
    q.open();
    // valueAt reads a row and column by index without moving the cursor.
    const qint64 lastKey = q.valueAt(2, q.fieldIndex(QStringLiteral("zj"))).toLongLong();
    struct Case
    {
        const char *field;
        QVariant value;
        const char *found; // Code of the row found; nullptr when none
    };
    // The key given as qint64, int or text finds the same row, as values are compared by their
    // text; "02" misses Qty 2 because the texts differ, lastKey+1 is on no row, and an unknown
    // field finds nothing rather than throwing.
    const Case cases[] = {
        {"zj", lastKey, "7"},
        {"zj", int(lastKey), "7"},
        {"zj", QString::number(lastKey), "7"},
        {"Qty", 2, "B"},
        {"Qty", QStringLiteral("2"), "B"},
        {"Code", 7, "7"}, // a text column found by a number
        {"Code", qint64(7), "7"},
        {"Qty", QStringLiteral("02"), nullptr},
        {"zj", lastKey + 1, nullptr},
        {"NoSuchField", 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value.toString().toStdString());
        // first() before each search, so every locate starts from row A and a miss shows as the
        // cursor staying there.
        q.first();
        const bool found = q.locate(QString::fromLatin1(c.field), c.value);
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(q.asString(QStringLiteral("Code")),
                  QString::fromUtf8(c.found ? c.found : "A")); // stays put when not found
    }
}

// readAll() and scalar() read SQLite without Qt's driver: names, values and their types must
// come out as the driver gives them, which every form reads through.
TEST_P(DatabaseTest, read_all_gives_names_values_and_types_as_the_driver_does)
{
    // Chinese text with a space, with Price given as a null QString and Qty as an empty QVariant,
    // so both kinds of missing value are bound.
    db().exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
              {QStringLiteral("菜品 一"), QString(), QVariant()});
    // An empty text, a price with four decimals and a large integer.
    db().exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
              {QStringLiteral(""), 12.3456, 1234567890});
    struct Case
    {
        const char *sql;
        QVariantList values;
        bool sqliteOnly;
    };
    // Statements whose literals or bound types only SQLite takes as written, such as x'00ff' or a
    // bool value, are marked sqliteOnly and skipped on the server.
    const Case cases[] = {
        {"select * from item order by zj", {}, false},
        {"select zj, Code as \"a b\", Price*2 as twice, count(*) over () as n from item "
         "where Qty>=? or Qty is null order by zj",
         {1},
         false},
        {"select Code, Price from item where Code=? or Price=? order by zj",
         {QStringLiteral("菜品 一"), Money::fromText(QStringLiteral("12.3456"))->toVariant()},
         false},
        {"select * from item where Code=?", {QStringLiteral("none")}, false},
        {"select 9007199254740993, 1.5, null, '', x'00ff', max(zj) from item", {}, true},
        {"select Code from item where Qty in (?, ?) and Code<>? order by zj",
         {qint64(1234567890), 1, QString()},
         false},
        {"select Code from item where Qty=? or Qty=?", {true, 1u}, true},
        // Counts, sums, flags and typed nulls: each engine's types as its driver reads them.
        {"select count(*), -count(*), sum(Price), Qty>1 as big, cast(null as integer), "
         "cast(? as bigint) as given, cast(? as text) as none from item group by Qty>1 "
         "order by 4",
         {qint64(-7), QString()},
         false},
    };
    for (const Case &c : cases) {
        if (c.sqliteOnly && engine() != TestEngine::Sqlite)
            continue;
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        QStringList driverFields;
        QVector<QVector<QVariant>> driverRows;
        // The reference: field names and rows as Qt's driver reads them.
        readThroughDriver(db(), sql, c.values, &driverFields, &driverRows);
        // Each read is done twice, so a statement kept prepared from the first run must read the
        // same on the second.
        for (int run = 0; run < 2; ++run) { // the second through the statement kept
            QStringList fields;
            QVector<QVector<QVariant>> rows;
            // readAll fills names and rows in one call; select hands a QSqlQuery to the callback,
            // which collects the same.
            db().readAll(sql, c.values, &fields, &rows);
            QStringList selectFields;
            QVector<QVector<QVariant>> selected;
            db().select(sql, c.values, [&](QSqlQuery &q) {
                const QSqlRecord rec = q.record();
                for (int i = 0; i < rec.count(); ++i)
                    selectFields << rec.fieldName(i);
                while (q.next()) {
                    QVector<QVariant> row;
                    for (int i = 0; i < rec.count(); ++i)
                        row << q.value(i);
                    selected << row;
                }
            });
            EXPECT_EQ(fields, driverFields);
            EXPECT_EQ(selectFields, driverFields);
            ASSERT_EQ(rows.size(), driverRows.size());
            ASSERT_EQ(selected.size(), driverRows.size());
            for (int r = 0; r < rows.size(); ++r) {
                for (int col = 0; col < rows.at(r).size(); ++col) {
                    SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(col).toStdString());
                    const QVariant &theirs = driverRows.at(r).at(col);
                    for (const QVariant &mine : {rows.at(r).at(col), selected.at(r).at(col)}) {
                        // QVariant equality can hold across numeric types, so the type and whether
                        // the value is null are compared on their own as well.
                        EXPECT_EQ(mine.metaType(), theirs.metaType());
                        EXPECT_EQ(mine.isNull(), theirs.isNull());
                        EXPECT_EQ(mine, theirs);
                    }
                }
            }
            // scalar() takes the same way: the first value of the first row, or none.
            const QVariant first = db().scalar(sql, c.values);
            // The first column of the first driver row, or an empty QVariant when no row came
            // back.
            const QVariant theirs = driverRows.isEmpty() ? QVariant() : driverRows.first().first();
            EXPECT_EQ(first.metaType(), theirs.metaType());
            EXPECT_EQ(first.isNull(), theirs.isNull());
            EXPECT_EQ(first, theirs);
        }
    }
    // A column the table lacks must throw from readAll as it does through the driver.
    EXPECT_THROW(
        {
            QStringList fields;
            QVector<QVector<QVariant>> rows;
            db().readAll(QStringLiteral("select NoSuchColumn from item"), {}, &fields, &rows);
        },
        StorageError);
}

TEST_P(DatabaseTest, refreshing_keys_reads_only_their_rows_and_keeps_the_rest)
{
    struct Case
    {
        const char *name;
        const char *change; // run before the keys are read again
        QString narrowed; // the statement for the keys, "%1" their placeholders
        QStringList codesAfter; // every row's Code and Qty, in order
        // Code of the current row after the refresh.
        QString currentAfter;
    };
    // %1 becomes "?,?" for the two keys; the Qty>0 condition lets a change drop a row from what
    // the statement gives.
    const QString byKeys
        = QStringLiteral("select * from item where Qty>0 and zj in (%1) order by zj");
    // Each case changes the table, then refreshes the keys of A and of C, and checks every row's
    // Code and Qty and which row is current.
    const Case cases[] = {
        {"a row changed in place",
         "update item set Qty=5 where Code='A'",
         byKeys,
         {"A5", "B2"},
         "B"},
        {"a new row comes last",
         "insert into item (Code, Price, Qty) values ('C', 1, 3)",
         byKeys,
         {"A1", "B2", "C3"},
         "B"},
        {"a row the statement no longer gives goes",
         "update item set Qty=0 where Code='A'",
         byKeys,
         {"B2"},
         "B"},
        // Rows not asked for stay as read before, even when the table changed under them.
        {"other rows stay as read", "update item set Qty=9", byKeys, {"A9", "B2"}, "B"},
        // Other columns than the query's: it reads itself whole instead.
        {"other columns read the query whole",
         "update item set Qty=7 where Code='B'",
         QStringLiteral("select zj, Code from item where zj in (%1)"),
         {"A1", "B7"},
         "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case: no C, A with Qty 1, B with Qty 2.
        db().exec(QStringLiteral("delete from item where Code='C'"));
        db().exec(QStringLiteral("update item set Qty=1 where Code='A'"));
        db().exec(QStringLiteral("update item set Qty=2 where Code='B'"));
        Query q(db());
        q.setSql(QStringLiteral("select * from item where Qty>0 order by zj"));
        q.open();
        // last() puts the cursor on B, which must stay current through every refresh.
        q.last();
        db().exec(QString::fromUtf8(c.change));
        // The keys of A and of C, or 0 where no C exists; 0 matches no row, so only A is read
        // again.
        const QVector<qint64> keys {
            db().scalar(QStringLiteral("select zj from item where Code='A'")).toLongLong(),
            db().scalar(QStringLiteral("select coalesce(max(zj),0) from item where Code='C'"))
                .toLongLong()};
        QVariantList values;
        for (qint64 k : keys)
            values << k;
        // refreshKeys runs the narrowed statement for those keys only: a key's row read again
        // replaces the old one, a new key's row is added last, a key no longer given loses its
        // row, and rows of other keys stay as read.
        q.refreshKeys(c.narrowed.arg(QStringLiteral("?,?")), values, keys);
        QStringList rows;
        // Each row as Code followed by Qty, such as "A5".
        for (int r = 0; r < q.recordCount(); ++r)
            rows << q.valueAt(r, q.fieldIndex(QStringLiteral("Code"))).toString()
                    + q.valueAt(r, q.fieldIndex(QStringLiteral("Qty"))).toString();
        EXPECT_EQ(rows, c.codesAfter);
        EXPECT_EQ(q.asString(QStringLiteral("Code")), c.currentAfter);
    }
}

TEST_P(DatabaseTest, edit_and_post_write_only_the_current_row)
{
    Query q(db());
    q.setSql(QStringLiteral("select * from item order by Code"));
    q.open();
    q.next();
    // The edit shows in the query at once; post then writes only this row, so B becomes 7 and A
    // stays 1.
    q.edit();
    q.setValue(QStringLiteral("qty"), 7);
    EXPECT_EQ(q.asInteger(QStringLiteral("Qty")), 7); // the edit shows before posting
    q.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select Qty from item where Code='B'")).toInt(), 7);
    EXPECT_EQ(db().scalar(QStringLiteral("select Qty from item where Code='A'")).toInt(), 1);
}

TEST_P(DatabaseTest, post_refuses_a_row_another_till_changed_or_removed_since_it_was_read)
{
    struct Case
    {
        const char *name;
        const char *before; // run before the read, or null
        const char *meanwhile; // what another till runs after the read, or null
        const char *field; // what this one then changes
        bool refused;
    };
    // Changing or removing the row after it was read refuses the post, while a change of another
    // column does not; a null read must still be null, so a value set meanwhile refuses too.
    const QList<Case> cases {
        {"same column changed", nullptr, "update item set Qty=9", "Qty", true},
        {"row removed", nullptr, "delete from item", "Qty", true},
        {"another column changed", nullptr, "update item set Code='C'", "Price", false},
        {"money column", nullptr, nullptr, "Price", false},
        {"null read and still null", "update item set Price=null", nullptr, "Price", false},
        {"null read, set meanwhile", "update item set Price=null", "update item set Price=1",
         "Price", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One row, B with Price 3.3 and Qty 2, before each case.
        db().exec(QStringLiteral("delete from item"));
        db().exec(QStringLiteral("insert into item (Code, Price, Qty) values ('B', 3.3, 2)"));
        if (c.before)
            db().exec(QString::fromLatin1(c.before));
        Query q(db());
        q.setSql(QStringLiteral("select * from item"));
        q.open();
        ASSERT_EQ(q.recordCount(), 1);
        if (c.meanwhile)
            db().exec(QString::fromLatin1(c.meanwhile));
        // Taken before the post, so a refused post can be shown to have changed nothing.
        const QString before = snapshot({QStringLiteral("item")});
        q.edit();
        q.setValue(QString::fromLatin1(c.field), 7);
        if (c.refused) {
            // Refused with StorageError, and the table is exactly as before.
            EXPECT_THROW(q.post(), StorageError);
            EXPECT_EQ(snapshot({QStringLiteral("item")}), before);
        } else {
            q.post();
            EXPECT_EQ(db().scalar(QStringLiteral("select %1 from item").arg(c.field)).toInt(), 7);
        }
    }

    // A value read back in full (no shorter text gives the same number) still finds its row.
    db().exec(QStringLiteral("alter table item add column Weight double precision"));
    // 0.1 + 0.2 gives 0.30000000000000004 in double, so post must match the stored value by its
    // full value, not by a short text of it.
    db().exec(QStringLiteral("update item set Weight=?"), {0.1 + 0.2});
    Query q(db());
    q.setSql(QStringLiteral("select * from item"));
    q.open();
    q.edit();
    q.setValue(QStringLiteral("Weight"), 1.5);
    // The row is still found, and the post goes through.
    EXPECT_NO_THROW(q.post());
}

TEST_P(DatabaseTest, one_statement_per_call_on_both_engines)
{
    // Two statements in one text; exec must refuse it, with values and without, and run neither
    // part.
    const QString twice = QStringLiteral("update item set Code='x'; drop table item");
    EXPECT_THROW(db().exec(twice), StorageError);
    EXPECT_THROW(
        db().exec(QStringLiteral("update item set Code=?; drop table item"), {QStringLiteral("x")}),
        StorageError);
    Query q(db());
    q.setSql(QStringLiteral("select * from item; drop table item"));
    // open refuses it as well.
    EXPECT_THROW(q.open(), StorageError);
    // Both rows still exist and no Code became 'x', so not even the first part ran.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from item where Code='x'")).toInt(), 0);
    // A closing ';' is still one statement.
    EXPECT_EQ(db().exec(QStringLiteral("update item set Qty=5;")), 2);
}

TEST_P(DatabaseTest, append_by_position_numbers_the_key_and_leaves_missing_columns_null)
{
    Query q(db());
    // zj=0 matches no row, giving an empty query that still has the table's columns.
    q.setSql(QStringLiteral("select * from item where zj=0"));
    q.open();
    EXPECT_TRUE(q.isEmpty());
    // Values go by column position: null for zj lets the key be numbered, then Code and Price;
    // Qty, not given, stays null. append returns the new key.
    const qint64 key = q.append({QVariant(), QStringLiteral("C"), 9.75});
    // The new key is past 2.
    EXPECT_GT(key, 2);
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asInteger(QStringLiteral("zj")), key);
    EXPECT_TRUE(q.isNull(QStringLiteral("Qty")));
    EXPECT_EQ(db().scalar(QStringLiteral("select Price from item where zj=?"), {key}).toDouble(),
              9.75);
    // Five values for the table's four columns throws.
    EXPECT_THROW(q.append({QVariant(), 1, 2, 3, 4}), StorageError);
}

// insertColumns() writes SQLite without Qt's driver: each value must be stored as the driver
// stores it (same value, same kind), and a refused row must change nothing.
TEST_P(DatabaseTest, insert_columns_stores_values_as_the_driver_does_and_numbers_each_row)
{
    const QStringList columns {QStringLiteral("Code"), QStringLiteral("Price"),
                               QStringLiteral("Qty")};
    // Chinese text with a space; an empty text with a Money value and a negative qint64; all
    // nulls; quotes of both kinds; an unsigned int; and texts for the number columns.
    const QVariantList rows[] = {
        {QStringLiteral("菜品 一"), 12.5, 3},
        {QStringLiteral(""), Money::fromText(QStringLiteral("0.0001"))->toVariant(), qint64(-7)},
        {QString(), QVariant(), QVariant()},
        {QStringLiteral("x'y\"z"), 123456.78, 1u},
        {QStringLiteral("12"), QStringLiteral("3.5"), QStringLiteral("4")},
    };
    const QString read = QStringLiteral("select Code, Price, Qty from item where zj=?");
    // The highest key so far; each new key must be above it.
    qint64 last = db().scalar(QStringLiteral("select max(zj) from item")).toLongLong();
    for (const QVariantList &values : rows) {
        SCOPED_TRACE(QVariant(values).toString().toStdString());
        // insertColumns writes through the engine directly and returns the new row's key.
        const qint64 mine = db().insertColumns(QStringLiteral("item"), columns, values);
        EXPECT_GT(mine, last);
        // The same values written the driver's way, as the reference to compare with.
        db().exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"), values);
        const qint64 theirs = db().scalar(QStringLiteral("select max(zj) from item")).toLongLong();
        // The driver's row comes after, so its key is higher still.
        EXPECT_GT(theirs, mine);
        last = theirs;
        for (const qint64 key : {mine, theirs}) {
            EXPECT_EQ(
                db().scalar(QStringLiteral("select count(*) from item where zj=?"), {key}).toInt(),
                1);
        }
        QStringList fields;
        QVector<QVector<QVariant>> stored[2];
        db().select(read, {mine}, [&](QSqlQuery &q) {
            while (q.next())
                stored[0] << QVector<QVariant> {q.value(0), q.value(1), q.value(2)};
        });
        db().select(read, {theirs}, [&](QSqlQuery &q) {
            while (q.next())
                stored[1] << QVector<QVariant> {q.value(0), q.value(1), q.value(2)};
        });
        ASSERT_EQ(stored[0].size(), 1);
        ASSERT_EQ(stored[1].size(), 1);
        for (int c = 0; c < 3; ++c) {
            // Type, nullness and value of each column must match the driver's row.
            EXPECT_EQ(stored[0][0][c].metaType(), stored[1][0][c].metaType()) << c;
            EXPECT_EQ(stored[0][0][c].isNull(), stored[1][0][c].isNull()) << c;
            EXPECT_EQ(stored[0][0][c], stored[1][0][c]) << c;
        }
    }
    const int before = count();
    // Giving zj as the key already used is refused, and the row count does not change.
    EXPECT_THROW(db().insertColumns(QStringLiteral("item"), {QStringLiteral("zj")}, {last}),
                 StorageError);
    EXPECT_EQ(count(), before);
    // After the refusal the next insert still works and gets a new key.
    EXPECT_GT(db().insertColumns(QStringLiteral("item"), columns, {QStringLiteral("after"), 1, 1}),
              last);
}

TEST_P(DatabaseTest, a_statement_run_again_takes_each_new_value)
{
    // Statements are prepared once and keep what was bound: a value equal to the last one is
    // not bound again, so NULL against "", a type change and a first NULL must still reach it.
    struct Row
    {
        QVariant code;
        QVariant price;
        QVariant qty;
        const char *codeRead; // "<null>" for NULL
    };
    // One statement is bound again for each row: "" follows a null, a null QString follows "", an
    // empty QVariant follows "", and doubles follow ints, each a value that compares close to the
    // last yet must bind otherwise.
    const Row rows[] = {
        {QStringLiteral("A1"), 1.5, QVariant(), "A1"},
        {QStringLiteral(""), 1.5, 3, ""},
        {QVariant(QString()), 1.5, 3, "<null>"},
        {QStringLiteral(""), 1.5, 3, ""},
        {QVariant(), 2, 3, "<null>"},
        {QStringLiteral("A1"), 2.0, 3.0, "A1"},
    };
    // The table is emptied, so each key stands for one row of these.
    db().exec(QStringLiteral("delete from item"));
    QVector<qint64> keys;
    for (const Row &r : rows)
        keys << db().insertColumns(
            QStringLiteral("item"),
            {QStringLiteral("Code"), QStringLiteral("Price"), QStringLiteral("Qty")},
            {r.code, r.price, r.qty});
    const QString select = QStringLiteral("select * from item where zj=?");
    for (int i = 0; i < keys.size(); ++i) {
        Query q(db());
        q.setSql(select, {keys.at(i)});
        q.open();
        ASSERT_EQ(q.recordCount(), 1) << i;
        // A null Code is shown as "<null>" to compare with codeRead.
        const QString code = q.isNull(QStringLiteral("Code")) ? QStringLiteral("<null>")
                                                              : q.asString(QStringLiteral("Code"));
        EXPECT_EQ(code, QString::fromUtf8(rows[i].codeRead)) << i;
        EXPECT_EQ(q.asFloat(QStringLiteral("Price")), rows[i].price.toDouble()) << i;
        EXPECT_EQ(q.isNull(QStringLiteral("Qty")), rows[i].qty.isNull()) << i;
        // The scalar path agrees: Code is null exactly where the given code's text is null, as for
        // QString() and QVariant() but not "".
        EXPECT_EQ(
            db().scalar(QStringLiteral("select Code from item where zj=?"), {keys.at(i)}).isNull(),
            rows[i].code.toString().isNull())
            << i;
    }
    // A column name holding ';' is refused rather than put into the statement.
    EXPECT_THROW(db().insertColumns(QStringLiteral("item"), {QStringLiteral("Code;")}, {1}),
                 StorageError);
    // No values for the column is refused as well.
    EXPECT_THROW(db().insertColumns(QStringLiteral("item"), {QStringLiteral("Code")}, {}),
                 StorageError);
}

TEST_P(DatabaseTest, delete_record_and_refresh_keep_the_cursor_sensible)
{
    Query q(db());
    q.setSql(QStringLiteral("select * from item order by Code"));
    q.open();
    q.next();
    // Code '0' sorts before A, so after the refresh B moves from index 1 to index 2.
    db().exec(QStringLiteral("insert into item (Code, Qty) values ('0', 0)"));
    // refresh keeps the cursor on the same key, so B stays current.
    q.refresh();
    EXPECT_EQ(q.asString(QStringLiteral("Code")), QStringLiteral("B")); // same key, new row 2
    // deleteRecord removes B from the table and from the query: three rows become two in each.
    q.deleteRecord();
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(q.recordCount(), 2);
}

TEST_P(DatabaseTest, reopening_empty_keeps_the_columns_and_takes_the_new_values)
{
    const QString byCode = QStringLiteral("select * from item where Code=?");
    Query q(db());
    q.setSql(byCode, {QStringLiteral("A")});
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    // The same statement with new values: the query is empty and active without reading, and keeps
    // its columns.
    q.reopenEmpty(byCode, {QStringLiteral("C")});
    EXPECT_TRUE(q.isActive());
    EXPECT_TRUE(q.isEmpty());
    EXPECT_TRUE(q.hasField(QStringLiteral("Qty")));
    // The values given are the statement's now: a line added under them is read on refresh.
    db().exec(QStringLiteral("insert into item (Code, Qty) values ('C', 3)"));
    // refresh reads with the new values, so the row with Code C added since is found.
    q.refresh();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.asInteger(QStringLiteral("Qty")), 3);

    // Another statement is no reopening: it is read.
    q.reopenEmpty(QStringLiteral("select * from item where Qty=?"), {1});
    // Another statement text is read at once: Qty=1 gives row A.
    EXPECT_EQ(q.recordCount(), 1);
}

TEST_P(DatabaseTest, only_single_table_queries_can_be_changed)
{
    Query q(db());
    q.setSql(QStringLiteral("select count(*) as n from item"));
    q.open();
    // A count over the table is no single table's rows, so edit refuses.
    EXPECT_THROW(q.edit(), StorageError);
}

TEST_P(DatabaseTest, schema_adds_each_missing_column_and_runs_twice_unchanged)
{
    Database d = db();
    // The older table lacks NewA and NewB.
    d.exec(QStringLiteral("create table legacy (zj integer, OldCol text)"));
    const TableDef legacy {QStringLiteral("legacy"),
                           {{QStringLiteral("zj"), ColumnType::AutoKey},
                            {QStringLiteral("OldCol"), ColumnType::Text},
                            {QStringLiteral("NewA"), ColumnType::Integer},
                            {QStringLiteral("NewB"), ColumnType::Money}},
                           {{QStringLiteral("NewA")}}};
    TableDef foreign {
        QStringLiteral("someone_elses"), {{QStringLiteral("x"), ColumnType::Text}}, {}};
    // With createIfMissing false, applySchema must leave a missing table missing.
    foreign.createIfMissing = false;
    applySchema(d, {legacy, foreign});
    // A second run must add nothing and not fail.
    applySchema(d, {legacy, foreign});
    QStringList lower;
    for (const QString &c : d.tableColumns(QStringLiteral("legacy")))
        lower << c.toLower();
    // Compared in lower case, as the engines may fold names; the new columns come after the old.
    EXPECT_EQ(lower, (QStringList {"zj", "oldcol", "newa", "newb"}));
    EXPECT_FALSE(d.tableExists(QStringLiteral("someone_elses")));
}

TEST_P(DatabaseTest, room_for_updates_in_place_reaches_new_and_older_tables)
{
    Database d = db();
    d.exec(QStringLiteral("create table older (zj integer, Code text)"));
    QVector<TableDef> tables;
    for (const char *name : {"older", "newer"}) {
        TableDef t {QString::fromLatin1(name),
                    {{QStringLiteral("zj"), ColumnType::AutoKey},
                     {QStringLiteral("Code"), ColumnType::Text}},
                    {}};
        // Both tables ask for a fill factor of 80: older exists already, newer is made by
        // applySchema.
        t.fillFactor = 80;
        tables << t;
    }
    applySchema(d, tables);
    applySchema(d, tables);
    for (const TableDef &t : tables) {
        // Each table still takes rows after the change.
        d.exec(QStringLiteral("insert into %1 (Code) values ('a')").arg(t.name));
        if (engine() == TestEngine::Postgres) {
            // On PostgreSQL the table's options must read fillfactor=80 for both.
            EXPECT_EQ(d.scalar(d.driver().tableOptionsQuery(), {t.name}).toString(),
                      QStringLiteral("fillfactor=80"))
                << qPrintable(t.name);
        }
    }
}

TEST_P(DatabaseTest, money_is_stored_and_read_back_exactly_on_both_engines)
{
    Database d = db();
    d.exec(QStringLiteral("delete from item"));
    // 8.80; the lines are 8.80×3 = 26.40, 16.80×3 = 50.40, 0.1 and 0.2.
    const Money price = Money::fromText(QStringLiteral("8.80")).value();
    const Money lines[]
        = {price.times(3), Money::fromText(QStringLiteral("16.80")).value().times(3),
           Money::fromText(QStringLiteral("0.1")).value(),
           Money::fromText(QStringLiteral("0.2")).value()};
    for (const Money &amount : lines)
        d.exec(QStringLiteral("insert into item (Code, Price, Qty) values ('m', ?, 1)"),
               {amount.toVariant()});

    Query q(d);
    q.setSql(QStringLiteral("select zj, Price from item order by zj"));
    q.open();
    // The first row by zj holds 26.4 exactly.
    EXPECT_EQ(q.asMoney(QStringLiteral("Price")), Money::fromText(QStringLiteral("26.4")).value());
    // What a reader without the money type sees is the plain decimal, not 26.400000000000002.
    EXPECT_EQ(q.asString(QStringLiteral("Price")), QStringLiteral("26.4"));

    // 26.4 + 50.4 + 0.1 + 0.2 sums to exactly 77.1.
    const Money total = Money::fromVariant(d.scalar(QStringLiteral("select sum(Price) from item")));
    EXPECT_EQ(total, Money::fromText(QStringLiteral("77.1")).value());
    const Money small
        = Money::fromVariant(d.scalar(QStringLiteral("select sum(Price) from item where Price<1")));
    // 0.1 + 0.2 comes back as exactly 0.3, unlike the sum of two doubles.
    EXPECT_EQ(small, Money::fromText(QStringLiteral("0.3")).value());

    // A whole-amount reduction leaves exactly nothing, on either engine.
    EXPECT_EQ(Money::fromVariant(d.scalar(QStringLiteral("select count(*) from item where Price=?"),
                                          {price.times(3).toVariant()})),
              Money::yuan(1));

    // Back on the first row: the edited price 19.99 must be stored and read back exactly.
    q.first();
    q.edit();
    q.setValue(QStringLiteral("Price"),
               Money::fromText(QStringLiteral("19.99")).value().toVariant());
    q.post();
    EXPECT_EQ(Money::fromVariant(d.scalar(QStringLiteral("select Price from item order by zj"))),
              Money::fromText(QStringLiteral("19.99")).value());
}

TEST_P(DatabaseTest, a_side_connection_works_apart_from_the_open_transaction_and_closes_with_it)
{
    // A second connection to the same database.
    Database side = db().sideConnection();
    // Taken after the side connection opened, so closing the config's connections must drop two
    // names.
    const QStringList before = QSqlDatabase::connectionNames();
    {
        DbTransaction tx(db());
        // The delete stays inside the open transaction.
        db().exec(QStringLiteral("delete from item where Code='A'"));
        // The same tables (the test's own schema), without the change not yet committed.
        EXPECT_EQ(side.scalar(QStringLiteral("select count(*) from item")).toInt(), 2);
        // A SQLite file has one writer at a time.
        if (db().driver().writesBesideOpenTransactions())
            side.exec(QStringLiteral("insert into item (Code, Price, Qty) values ('C', 1, 1)"));
    }
    // The transaction ended without a commit, so A is back; the side's row stays only where the
    // engine let it write: 3, else 2.
    EXPECT_EQ(count(), db().driver().writesBesideOpenTransactions() ? 3 : 2);

    // Closes every connection of this config; the count() after it opens again.
    Database::closeConnections(db().config());
    const QStringList after = QSqlDatabase::connectionNames();
    EXPECT_EQ(after.size(), before.size() - 2);
    EXPECT_EQ(count(), db().driver().writesBesideOpenTransactions() ? 3 : 2); // opened again
}

// The server ends the till's connection (a restart, an administrator) at each point of an
// action: the action that meets it fails whole and says so in Chinese, and the next one works on
// a new connection, its statements prepared there again; nothing is stored twice or in part.
TEST_P(DatabaseTest, a_connection_the_server_ended_fails_at_most_its_own_action)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file has no server to end its connections";
    // Each row written here adds one to the count that the cases follow.
    const QString insert = QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)");
    int added = 0;
    // Inserts a code made unique by a counter, checks it is there once, then commits.
    const auto addItem = [&](Database d, const QString &code) {
        // Each a code of its own, to be found once.
        const QString unique = code + QString::number(++added);
        DbTransaction tx(d);
        d.exec(insert, {unique, 1.0, 1});
        EXPECT_EQ(
            d.scalar(QStringLiteral("select count(*) from item where Code=?"), {unique}).toInt(),
            1);
        tx.commit();
    };
    // Ended from the other connection of the thread, waiting until the backend is gone.
    const auto end = [](Database victim, Database other) {
        // The victim's backend process id, read on the victim itself.
        const QVariant pid = victim.scalar(QStringLiteral("select pg_backend_pid()"));
        // pg_terminate_backend with a timeout of 5000 ms waits for the backend to be gone and
        // returns true when it is.
        ASSERT_TRUE(other
                        .scalar(QStringLiteral("select pg_terminate_backend(cast(? as integer), "
                                               "5000)"),
                                {pid})
                        .toBool());
    };
    // The step must throw StorageError with cause ConnectionLost and the Chinese message, keeping
    // the driver's own text.
    const auto expectLost = [](const std::function<void()> &step) {
        try {
            step();
            ADD_FAILURE() << "no error";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.cause(), StorageError::Cause::ConnectionLost) << e.logText().toStdString();
            EXPECT_EQ(e.message(),
                      QStringLiteral("与数据库的连接已断开，正在重新连接，请稍后再试！"));
            EXPECT_FALSE(e.driverText().isEmpty());
        }
    };
    struct Case
    {
        const char *name;
        bool side; // the thread's second connection is ended, the first ends it
        std::function<void(Database, const std::function<void()> &)> action; // ends on the way
        // Whether the action's row is missing afterwards.
        bool fails;
    };
    const Case cases[] = {
        {"between two actions", false,
         [&](Database d, const std::function<void()> &endIt) {
             // Ended between actions: the next action connects again and its row is stored.
             endIt();
             addItem(d, QStringLiteral("between"));
         },
         false},
        {"inside a transaction", false,
         [&](Database d, const std::function<void()> &endIt) {
             // The first insert ran, then the connection ends; the inner expectLost calls show
             // each later statement failing too, and the third insert throws to the outer one, so
             // tx.commit is never reached.
             expectLost([&] {
                 DbTransaction tx(d);
                 d.exec(insert, {QStringLiteral("inside"), 1.0, 1});
                 endIt();
                 // Each later statement of the transaction fails too: none goes on alone.
                 expectLost([&] { d.exec(insert, {QStringLiteral("inside"), 2.0, 1}); });
                 expectLost([&] { d.scalar(QStringLiteral("select count(*) from item")); });
                 d.exec(insert, {QStringLiteral("inside"), 3.0, 1});
                 tx.commit();
             });
         },
         true},
        {"before the commit", false,
         [&](Database d, const std::function<void()> &endIt) {
             expectLost([&] {
                 // Nested transactions: the connection ends inside the inner one, and the outer
                 // expectLost must see ConnectionLost before anything is committed.
                 DbTransaction outer(d);
                 d.exec(insert, {QStringLiteral("commit"), 1.0, 1});
                 {
                     DbTransaction inner(d);
                     d.exec(insert, {QStringLiteral("commit"), 2.0, 1});
                     endIt();
                     inner.commit();
                 }
                 outer.commit();
             });
         },
         true},
        {"the second connection between two of its statements", true,
         [&](Database d, const std::function<void()> &endIt) {
             // The side connection is ended; its next statement connects again and works.
             endIt();
             d.exec(insert, {QStringLiteral("side"), 1.0, 1});
         },
         false},
    };
    // expected follows the rows: warm adds one, the action one unless it failed, and next two
    // more.
    int expected = count();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database main = db();
        // The connection ended and the one ending it are never the same.
        Database victim = c.side ? main.sideConnection() : main;
        Database other = c.side ? main : main.sideConnection();
        // Statements the connection keeps prepared, to be prepared again on the next one.
        addItem(victim, QStringLiteral("warm"));
        ++expected;
        // The action decides when the connection ends.
        c.action(victim, [&] { end(victim, other); });
        // No transaction is left open on the main connection, even after a failure.
        EXPECT_EQ(main.transactionDepth(), 0);
        expected += c.fails ? 0 : 1;
        EXPECT_EQ(count(), expected);
        // Both connections work after the loss, each on its own.
        addItem(victim, QStringLiteral("next"));
        addItem(main, QStringLiteral("next"));
        expected += 2;
        EXPECT_EQ(count(), expected);
        // Nothing of the failed transactions was stored.
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from item where Code in "
                                             "('inside', 'commit')"))
                      .toInt(),
                  0);
    }
}

// The server stopped for a while, then started again: while it is away each action fails and
// says the connection is being made again, the tries to connect are spaced out, and once the
// server answers an action works again without a restart, and only that action's row is there.
TEST_P(DatabaseTest, a_server_away_for_a_while_is_connected_to_again_once_it_answers)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file has no server to go away";
    // The relay sits between the test and the server; setAway stops it answering, and
    // connectionsTried counts the tries to connect through it.
    ServerRelay relay(m_database->config().host, m_database->config().port);
    // The same config pointed at the relay.
    const DbConfig throughRelay = relay.through(m_database->config());
    Database d = Database::forConfig(throughRelay);
    const QString insert = QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)");
    const auto addItem = [&](const QString &code) {
        DbTransaction tx(d);
        d.exec(insert, {code, 1.0, 1});
        tx.commit();
    };
    // Written while the server answers, so a connection exists before it goes away.
    addItem(QStringLiteral("before"));

    relay.setAway(true);
    const int triedBefore = relay.connectionsTried();
    // Each action must fail with ConnectionLost; ASSERT stops at the first other outcome.
    for (int i = 0; i < 50; ++i) {
        try {
            addItem(QStringLiteral("away"));
            ADD_FAILURE() << "written while the server was away";
        } catch (const StorageError &e) {
            ASSERT_EQ(e.cause(), StorageError::Cause::ConnectionLost) << e.logText().toStdString();
            ASSERT_EQ(e.message(),
                      QStringLiteral("与数据库的连接已断开，正在重新连接，请稍后再试！"));
        }
    }
    // Fifty actions in a row try the server a few times, not fifty.
    EXPECT_LT(relay.connectionsTried() - triedBefore, 10);

    // Tries to connect are spaced out, so the first actions after the server is back may still
    // fail; the loop tries every 20 ms for up to 20 seconds.
    relay.setAway(false);
    bool written = false;
    QString lastError;
    QDeadlineTimer deadline(20000);
    while (!written && !deadline.hasExpired()) {
        try {
            addItem(QStringLiteral("back"));
            written = true;
        } catch (const StorageError &e) {
            lastError = e.logText();
            QThread::msleep(20);
        }
    }
    ASSERT_TRUE(written) << lastError.toStdString();
    // Only the action that succeeded stored its row.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from item where Code='back'")).toInt(),
              1);
    // No action made while the server was away left a row.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from item where Code='away'")).toInt(),
              0);
    addItem(QStringLiteral("after"));
    // No connection through the relay outlives it.
    Database::closeConnections(throughRelay);
}

// A till, a terminal worker or a loop whose very first connection finds no server says so in
// Chinese, keeps the driver's reason for whoever fixes it, and connects once the server answers.
TEST_P(DatabaseTest, a_first_connection_to_a_server_that_does_not_answer_says_so_in_chinese)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file has no server to reach";
    ServerRelay relay(m_database->config().host, m_database->config().port);
    // Away before any connection was made.
    relay.setAway(true);
    const DbConfig throughRelay = relay.through(m_database->config());
    try {
        // forConfig itself must throw on the first connection.
        Database::forConfig(throughRelay);
        ADD_FAILURE() << "connected while the server was away";
    } catch (const StorageError &e) {
        // Unreachable, unlike the ConnectionLost of a connection that was once made.
        EXPECT_EQ(e.cause(), StorageError::Cause::Unreachable) << e.logText().toStdString();
        // Only the first line is fixed; the rest carries the driver's reason.
        const QString first = e.message().section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(first,
                  QStringLiteral("无法连接数据库服务器，请检查网络、数据库服务器及连接设置！"));
        EXPECT_TRUE(e.message().contains(e.driverText())) << e.message().toStdString();
        EXPECT_FALSE(e.driverText().isEmpty());
    }
    relay.setAway(false);
    // Once the relay answers, the next forConfig connects.
    Database d = Database::forConfig(throughRelay);
    EXPECT_EQ(d.scalar(QStringLiteral("select 1")).toInt(), 1);
    Database::closeConnections(throughRelay);
}

// The server keeps no U+0000 in a text: a text holding one is stored whole where the engine
// keeps it, else refused in words with nothing stored, whichever way it is written; never cut
// short at it.
TEST_P(DatabaseTest, a_text_holding_a_nul_character_is_stored_whole_or_refused_in_words)
{
    // A U+0000 between the Chinese characters.
    const QString text = QStringLiteral("王") + QChar(0) + QStringLiteral("小明");
    const QString insert = QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)");
    const QStringList columns {QStringLiteral("Code"), QStringLiteral("Qty")};
    struct Case
    {
        const char *name;
        std::function<void(Database, int qty)> write; // rows of that Qty
    };
    const Case cases[] = {
        {"a bound value",
         [&](Database d, int qty) {
             d.exec(insert, {text, 1.0, qty});
         }},
        {"a change run later",
         [&](Database d, int qty) {
             DbTransaction tx(d);
             d.execLater(insert, {text, 1.0, qty});
             tx.commit();
         }},
        {"named columns",
         [&](Database d, int qty) {
             d.insertColumns(QStringLiteral("item"), columns, {text, qty});
         }},
        {"a few rows at once",
         [&](Database d, int qty) {
             // A plain row before the one with the character, so a refusal must drop it as well:
             // no row of that Qty stays.
             d.insertRows(QStringLiteral("item"), columns,
                          {{QStringLiteral("before"), qty}, {text, qty}});
         }},
        {"rows many enough for COPY",
         [&](Database d, int qty) {
             // kCopyFromRows rows, to take the COPY path on PostgreSQL, with the character in the
             // last row only.
             QVector<QVariantList> rows(Database::kCopyFromRows, {QStringLiteral("plain"), qty});
             rows.last() = {text, qty};
             d.insertRows(QStringLiteral("item"), columns, rows);
         }},
        {"an update",
         [&](Database d, int qty) {
             // The plain row is its own statement and stays; on refusal it is deleted by hand
             // before the error goes on, so no row of this Qty remains.
             d.exec(insert, {QStringLiteral("plain"), 1.0, qty});
             try {
                 d.exec(QStringLiteral("update item set Code=? where Qty=?"), {text, qty});
             } catch (const StorageError &) {
                 d.exec(QStringLiteral("delete from item where Qty=?"), {qty});
                 throw;
             }
         }},
    };
    // Each case writes its own Qty from 101 up, so its rows are told apart.
    int qty = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database d = db();
        ++qty;
        bool refused = false;
        try {
            c.write(d, qty);
        } catch (const StorageError &e) {
            refused = true;
            EXPECT_EQ(e.message(),
                      QStringLiteral("文字中含有空字符（U+0000），数据库不能保存，"
                                     "请删除该字符后再试！"));
        }
        // PostgreSQL refuses the text; SQLite stores it.
        EXPECT_EQ(refused, engine() == TestEngine::Postgres);
        EXPECT_EQ(d.transactionDepth(), 0);
        // The filler codes are left out, so only the row with the character is read.
        const QVariant kept
            = d.scalar(QStringLiteral("select Code from item where Qty=? and Code<>'before' and "
                                      "Code<>'plain'"),
                       {qty});
        if (refused) {
            EXPECT_EQ(
                d.scalar(QStringLiteral("select count(*) from item where Qty=?"), {qty}).toInt(),
                0);
        } else {
            // The stored Code is the whole text, the character and what follows it included.
            EXPECT_EQ(kept.toString(), text);
        }
    }
}

// A setting of the session (a terminal worker's lock wait) holds on the connection that
// replaces one the server ended.
TEST_P(DatabaseTest, a_kept_session_setting_holds_on_the_new_connection)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "a SQLite file has no server to end its connections";
    Database d = db();
    // keepSessionStatement keeps a statement to run on each new connection; here the lock wait of
    // 1234 ms.
    d.keepSessionStatement(d.driver().lockWaitStatement(1234));
    const QVariant pid = d.scalar(QStringLiteral("select pg_backend_pid()"));
    ASSERT_TRUE(
        d.sideConnection()
            .scalar(QStringLiteral("select pg_terminate_backend(cast(? as integer), 5000)"), {pid})
            .toBool());
    // A new process id shows the connection was replaced.
    EXPECT_NE(d.scalar(QStringLiteral("select pg_backend_pid()")), pid);
    // The setting ran again on the new connection.
    EXPECT_EQ(d.scalar(QStringLiteral("select current_setting('lock_timeout')")).toString(),
              QStringLiteral("1234ms"));
}

// Between bills the till gives back the pages its connections keep; an open transaction and
// the next statements go on as before.
TEST_P(DatabaseTest, cached_pages_are_given_back_and_the_connections_read_on)
{
    // Bytes of SQLite's page cache for the connection; 0 on other engines, where sqliteHandleOf
    // gives no handle.
    const auto cachedBytes = [](Database d) {
        int used = 0;
        int highest = 0;
        if (sqlite3 *handle = DbAccess::sqliteHandleOf(d.sql()))
            sqlite3_db_status(handle, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
        return used;
    };
    Database side = db().sideConnection();
    {
        DbTransaction tx(db());
        // 400 rows of over 200 characters, enough for more than 50 KiB of cached pages on each
        // connection.
        for (int i = 0; i < 400; ++i)
            db().exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
                      {QString(200, QLatin1Char('x')) + QString::number(i), 1.0, i});
        tx.commit();
    }
    // 402 is the fixture's two rows plus these 400.
    EXPECT_EQ(side.scalar(QStringLiteral("select count(*) from item")).toInt(), 402);
    const bool sqlite = engine() == TestEngine::Sqlite;
    if (sqlite) {
        ASSERT_GT(cachedBytes(db()), 50 * 1024);
        ASSERT_GT(cachedBytes(side), 50 * 1024);
    }

    DbTransaction tx(db());
    // Qty below 100 removes the new rows 0 to 99 and rows A and B, 102 in all, leaving 300.
    db().exec(QStringLiteral("delete from item where Qty < 100"));
    // Released while a transaction is open: the side connection's cache drops, while the pages the
    // transaction changed stay until it ends.
    Database::releaseCachedPages();
    if (sqlite) {
        // What the open transaction changed stays until it ends.
        EXPECT_LT(cachedBytes(side), 16 * 1024);
    }
    // The open transaction reads on after the release.
    EXPECT_EQ(count(), 300);
    tx.commit();
    // After the commit the main connection's cache can drop too.
    Database::releaseCachedPages();
    if (sqlite)
        EXPECT_LT(cachedBytes(db()), 16 * 1024);
    EXPECT_EQ(count(), 300);
    // The side connection still reads the committed rows.
    EXPECT_EQ(side.scalar(QStringLiteral("select count(*) from item")).toInt(), 300);
}

// Each TEST_P of DatabaseTest runs once per engine, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, ::testing::ValuesIn(testEngines()), engineName);

TEST(DatabaseSqliteTest, a_database_it_creates_is_for_its_owner_only)
{
    TempProgramFolder folder;
    // Inside the temporary program folder.
    const QString path = folder.file(QStringLiteral("data/Save/new.mdb"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // With true the file is made when missing, unlike the call without it in the missing-file
    // case.
    Database::forConfig(DbConfig::sqlite(path, true))
        .exec(QStringLiteral("create table sale (x integer)"));
    // Every bit for group and others.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The write-ahead log takes the database's mode.
    for (const QString &file : {path, path + QStringLiteral("-wal")}) {
        // Both files must exist before their modes are checked.
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions()) << file.toStdString();
    }
    Database::closeConnections(DbConfig::sqlite(path, true));
}

/**
 * This thread reaches files as a user without root's right to write anything, for as long as
 * it lives: a file's mode stops the till as it stops a till run by a plain user. The folder and
 * what it holds become that user's.
 */
class PlainUserFiles
{
public:
    explicit PlainUserFiles(const QString &folder)
    {
        // Only root can chown and change its file ids; a plain user already meets file modes, so
        // nothing changes.
        if (::geteuid() != 0)
            return;
        // The id the code calls nobody, taken as owner and file ids.
        const uid_t nobody = 65534;
        // The folder and everything under it, hidden entries included.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList paths {folder};
        while (it.hasNext())
            paths << it.next();
        for (const QString &path : paths)
            EXPECT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        ::setfsgid(nobody);
        ::setfsuid(nobody);
        // The files became nobody's while the thread was still root; the group id is set before
        // the user id, since once the file user id is not 0 the thread may no longer set any group
        // id.
        m_switched = true;
    }
    // Gives the thread root's file ids back, the user id first, which restores the right to set
    // the group id.
    ~PlainUserFiles()
    {
        if (m_switched) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    // Not copied, so only one object restores the ids.
    PlainUserFiles(const PlainUserFiles &) = delete;
    PlainUserFiles &operator=(const PlainUserFiles &) = delete;

private:
    // True only once the ids were changed, so the destructor acts only then.
    bool m_switched = false;
};

void expectCause(const std::function<void()> &step, StorageError::Cause cause,
                 const QString &message)
{
    try {
        step();
        ADD_FAILURE() << "no error";
    } catch (const StorageError &e) {
        // Cause and Chinese message must both match what was asked.
        EXPECT_EQ(e.cause(), cause) << e.logText().toStdString();
        EXPECT_EQ(e.message(), message) << e.logText().toStdString();
        // The engine's own words stay for the log.
        EXPECT_FALSE(e.driverText().isEmpty());
        // The log text keeps the driver's words beside the message.
        EXPECT_TRUE(e.logText().contains(e.driverText()));
    }
}

// The database file turned read-only (its mode, a disk mounted read-only): each write says so in
// Chinese, and once the file can be written the next action writes, without a restart.
TEST(DatabaseSqliteTest, a_file_that_cannot_be_written_says_so_and_is_written_once_it_can)
{
    const QString readOnly = QStringLiteral(
        "数据库文件只读或无法打开，数据不能保存，请检查数据库文件及其文件夹的权限！");
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("data/ro.mdb"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const DbConfig config = DbConfig::sqlite(path, true);
    // Made and closed before the mode changes, so the connection below opens on a read-only file.
    Database::forConfig(config).exec(QStringLiteral("create table sale (x integer)"));
    Database::closeConnections(config);
    // From here, when the test runs as root, this thread reaches files as nobody.
    PlainUserFiles user(folder.path());
    // The owner may read only.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));

    // Opening and reading still work on a read-only file.
    Database db = Database::forConfig(config);
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sale")).toInt(), 0);
    const struct
    {
        const char *name;
        std::function<void()> write;
    } writes[] = {
        {"a statement", [&] { db.exec(QStringLiteral("insert into sale (x) values (?)"), {1}); }},
        {"a transaction",
         [&] {
             DbTransaction tx(db);
             db.exec(QStringLiteral("insert into sale (x) values (?)"), {2});
             tx.commit();
         }},
        {"an insert",
         [&] { db.insertColumns(QStringLiteral("sale"), {QStringLiteral("x")}, {3}); }},
    };
    // Each kind of write must fail as ReadOnly with the Chinese message.
    for (const auto &w : writes) {
        SCOPED_TRACE(w.name);
        expectCause(w.write, StorageError::Cause::ReadOnly, readOnly);
    }

    // The write-ahead files the engine made meanwhile took the database's mode.
    for (const QString &file : QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::setPermissions(QFileInfo(path).absolutePath() + QLatin1Char('/') + file,
                                          QFile::ReadOwner | QFile::WriteOwner));
    // Writable again: each write works on the same Database, with no new connection.
    for (const auto &w : writes) {
        SCOPED_TRACE(w.name);
        EXPECT_NO_THROW(w.write());
    }
    // Three rows, one from each write.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sale")).toInt(), 3);
    Database::closeConnections(config);
}

// A disk that fills (here the file's page limit, which the engine reports as a full disk): the
// write says so in Chinese, and the next write after room was made works.
TEST(DatabaseSqliteTest, a_full_disk_says_so_and_the_next_write_works_once_there_is_room)
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("data/full.mdb"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const DbConfig config = DbConfig::sqlite(path, true);
    Database db = Database::forConfig(config);
    db.exec(QStringLiteral("create table sale (x blob)"));
    // The file's present size in pages.
    const int pages = db.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    // No page may be added, so any insert needing one fails as if the disk were full.
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    const QString insert = QStringLiteral("insert into sale (x) values (zeroblob(?))");
    // A zeroblob of 100000 bytes needs new pages.
    expectCause([&] { db.exec(insert, {100000}); }, StorageError::Cause::DiskFull,
                QStringLiteral("磁盘已满，数据不能保存，请清理磁盘空间后再试！"));
    // The failed insert stored nothing.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sale")).toInt(), 0);
    // 1000 more pages allowed: the same insert now fits.
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 1000));
    db.exec(insert, {100000});
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sale")).toInt(), 1);
    Database::closeConnections(config);
}

/** A file system of its own, small enough to fill (a size-limited tmpfs; mounting needs root). */
class SmallFileSystem
{
public:
    SmallFileSystem(const QString &dir, const char *size)
        : m_dir(dir)
    {
        QDir().mkpath(dir);
        // The tmpfs size option, such as "size=256k".
        const QByteArray options = QByteArray("size=") + size;
        // Mounting needs root; on failure the reason is kept for the skip message.
        if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData())
            == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        // MNT_DETACH unmounts even while files on it are still open.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    // False when mounting failed, and error() says why.
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    /** Takes every free block with one file; returns its name. */
    QString fill() const
    {
        // Left in place to hold the space, until the caller removes it.
        const QString name = m_dir + QStringLiteral("/filler");
        QFile filler(name);
        if (filler.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, '\0');
            // Writes 4 KiB blocks until a write falls short or a flush fails, that is until the
            // file system is full.
            while (filler.write(block) == block.size() && filler.flush()) { }
        }
        return name;
    }

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_error;
};

// A real disk that fills: whether the sale rows fill it or another file did before the till
// opened the database (which WAL mode's shared memory then meets), the cashier reads Chinese,
// and the next write works once there is room.
TEST(DatabaseSqliteTest, a_real_full_disk_says_so_in_chinese_and_the_next_write_works_after)
{
    const QString diskFull = QStringLiteral("磁盘已满，数据不能保存，请清理磁盘空间后再试！");
    const QString diskError = QStringLiteral(
        "读写数据库文件时磁盘出错，数据不能保存，请检查磁盘是否已满或损坏后再试！");
    // Rows filling the disk give DiskFull; a disk full before opening gives DiskError.
    const struct
    {
        const char *name;
        bool fillBeforeOpening;
        StorageError::Cause cause;
        QString message;
    } cases[] = {
        {"the rows fill the disk", false, StorageError::Cause::DiskFull, diskFull},
        {"another file filled it before", true, StorageError::Cause::DiskError, diskError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        // A 256 KiB tmpfs mounted on the data folder.
        SmallFileSystem disk(folder.file(QStringLiteral("data")), "256k");
        // GTEST_SKIP here ends the whole test, both cases.
        if (!disk.mounted())
            GTEST_SKIP() << "no small file system to fill: mounting a tmpfs failed ("
                         << disk.error().toStdString() << "; it needs root)";
        const DbConfig config
            = DbConfig::sqlite(folder.file(QStringLiteral("data/full.mdb")), true);
        // The table is made while there is room.
        Database::forConfig(config).exec(QStringLiteral("create table sale (x blob)"));
        const QString insert = QStringLiteral("insert into sale (x) values (zeroblob(?))");
        QString filler;
        if (c.fillBeforeOpening) {
            // Closed, so the next forConfig opens afresh on the full disk.
            Database::closeConnections(config);
            filler = disk.fill();
            expectCause([&] { Database::forConfig(config).exec(insert, {1}); }, c.cause, c.message);
        } else {
            Database db = Database::forConfig(config);
            expectCause(
                [&] {
                    // Up to 1000 rows of 4000 bytes, about 4 MB against 256 KiB, so a write fails
                    // long before the loop ends.
                    for (int i = 0; i < 1000; ++i)
                        db.exec(insert, {4000});
                },
                c.cause, c.message);
            // Filled afterwards as well, so both cases end with a filler file to remove.
            filler = disk.fill();
        }
        Database::closeConnections(config);

        // Removing the filler makes room again.
        ASSERT_TRUE(QFile::remove(filler));
        Database db = Database::forConfig(config);
        // The rows stored before the disk filled.
        const int before = db.scalar(QStringLiteral("select count(*) from sale")).toInt();
        db.exec(insert, {1});
        // The next write after room was made stores its row.
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sale")).toInt(), before + 1);
        Database::closeConnections(config);
    }
}

TEST(DatabaseSqliteTest, missing_file_is_an_error_and_is_not_created)
{
    TempProgramFolder folder;
    const QString path = folder.file(QStringLiteral("data/none.mdb"));
    // Without the create flag a missing file throws, and no file is made.
    EXPECT_THROW(Database::forConfig(DbConfig::sqlite(path)), StorageError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
