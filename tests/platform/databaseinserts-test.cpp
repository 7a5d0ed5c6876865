/*
 * Checks Database::insertRows on each engine that testEngines lists, with large and small batches,
 * across the tables stock and line. SetUp builds a line table whose rows carry a batch number, and
 * batch reads one batch back in key order, so every case can keep its rows apart from earlier
 * ones. The tests check row counts, exact round trips of awkward texts and amounts, that refused
 * or malformed rows throw StorageError and leave nothing behind, that batched rows match rows
 * inserted one at a time through insertColumns, and that rows deferred with the later flag follow
 * their transaction.
 */
#include "dbpiecetest.h"

#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QDate>

#include <limits>

namespace {

// Rows inserted many at a time: multi-row inserts, SQLite's own statement, the server's COPY.
class DatabaseInsertsTest : public StockTableTest
{
protected:
    void SetUp() override
    {
        StockTableTest::SetUp();
        // The base SetUp may skip the test or fail; building the schema then would either run
        // against no database or add failures on top of the real one.
        if (IsSkipped() || HasFatalFailure())
            return;
        Database d = db();
        applySchema(d,
                    {{QStringLiteral("line"),
                      {{QStringLiteral("zj"), ColumnType::AutoKey},
                       {QStringLiteral("Batch"), ColumnType::Integer},
                       {QStringLiteral("Name"), ColumnType::Text},
                       {QStringLiteral("Amount"), ColumnType::Money},
                       {QStringLiteral("Count"), ColumnType::Integer},
                       {QStringLiteral("Weight"), ColumnType::Float}},
                      {}}});
        // Types the till's own tables do not hold, which a caller may bind all the same; the
        // names read as their own types on the server and keep what is bound on SQLite.
        d.exec(QStringLiteral("alter table line add column Bytes bytea"));
        // Bytes and Day come after applySchema, so lineColumns and the select in batch must name
        // them explicitly, as the last two columns.
        d.exec(QStringLiteral("alter table line add column Day date"));
    }

    // The order here is the order rowsOf builds each row in: the batch number first, then the six
    // values that batch reads back.
    const QStringList lineColumns {QStringLiteral("Batch"),  QStringLiteral("Name"),
                                   QStringLiteral("Amount"), QStringLiteral("Count"),
                                   QStringLiteral("Weight"), QStringLiteral("Bytes"),
                                   QStringLiteral("Day")};

    /** The rows of a batch of lines as stored, in the order inserted. */
    QVector<QVector<QVariant>> batch(int number)
    {
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        // Ordering by the auto key zj is what lets a stored row be paired with the row given at
        // the same index.
        db().readAll(QStringLiteral("select Name, Amount, Count, Weight, Bytes, Day from line "
                                    "where Batch=? order by zj"),
                     {number}, &fields, &rows);
        return rows;
    }
};

TEST_P(DatabaseInsertsTest, many_rows_go_in_with_every_value_bound_as_given)
{
    Database d = db();
    // Clearing stock first makes every count below a count of these rows alone.
    d.exec(QStringLiteral("delete from stock"));
    // More values than one statement may bind, so the rows take several statements.
    constexpr int n = 20000;
    QVector<QVariantList> rows;
    for (int i = 0; i < n; ++i)
        rows.append(
            {i % 3 == 0 ? QVariant(QStringLiteral("O'Neil;--{\"a,b\\\"}%1").arg(i)) : QVariant(),
             Money::fromText(QStringLiteral("0.1")).value().toVariant(), i});
    {
        // The braces end the transaction before the checks, so the checks read committed rows.
        DbTransaction tx(d);
        EXPECT_EQ(
            d.insertRows(QStringLiteral("stock"),
                         {QStringLiteral("Code"), QStringLiteral("Price"), QStringLiteral("Qty")},
                         rows),
            n);
        tx.commit();
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), n);
    // 20000 − 6667 = 13333 rows must have a null Code, so no null may become an empty or other
    // text.
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock where Code is null")).toInt(),
              n - (n + 2) / 3);
    // 19998 is a multiple of 3, so its Code must come back byte for byte, with the index appended.
    EXPECT_EQ(d.scalar(QStringLiteral("select Code from stock where Qty=?"), {19998}).toString(),
              QStringLiteral("O'Neil;--{\"a,b\\\"}19998"));
    // 20000 prices of 0.1 must add up to exactly 2000, which an inexact amount would miss.
    EXPECT_EQ(Money::fromVariant(d.scalar(QStringLiteral("select sum(Price) from stock"))),
              Money::yuan(2000));
    EXPECT_EQ(d.scalar(QStringLiteral("select max(Qty) from stock")).toInt(), n - 1);
}

TEST_P(DatabaseInsertsTest, texts_and_amounts_of_many_rows_come_back_as_given)
{
    Database d = db();
    d.exec(QStringLiteral("delete from stock"));
    struct Case
    {
        QVariant code;
        const char *price;
    };
    // What a text form of rows has to escape: separators, line ends, its own escape and null.
    const Case cases[] = {
        {QString(), "0"},
        {QStringLiteral(""), "0.1"},
        {QStringLiteral("\\N"), "25.2"},
        {QStringLiteral("a\tb"), "-3.5"},
        {QStringLiteral("line\nnext"), "99999999.99"},
        {QStringLiteral("cr\r\n"), "0.0001"},
        {QStringLiteral("back\\slash\\"), "1234.5678"},
        {QStringLiteral("\\."), "-0.0001"},
        {QStringLiteral(" 宫保鸡丁 "), "28"},
        {QStringLiteral("O'Neil;--{\"a,b\"}"), "11.2"},
        {QVariant(), "7"},
    };
    // n is 11, the number of cases.
    const int n = int(std::size(cases));
    // A few rows go as one insert, many as a copy of rows on the server engine: both ways.
    for (const int copies : {1, Database::kCopyFromRows / n + 1}) {
        d.exec(QStringLiteral("delete from stock"));
        QVector<QVariantList> rows;
        for (int i = 0; i < n * copies; ++i)
            rows.append({cases[i % n].code,
                         Money::fromText(QString::fromLatin1(cases[i % n].price))->toVariant(), i});
        {
            DbTransaction tx(d);
            ASSERT_EQ(d.insertRows(
                          QStringLiteral("stock"),
                          {QStringLiteral("Code"), QStringLiteral("Price"), QStringLiteral("Qty")},
                          rows),
                      n * copies);
            tx.commit();
        }
        DbRows read = d.rows(QStringLiteral("select Code, Price, Qty from stock order by Qty"));
        for (int i = 0; i < n * copies; ++i) {
            const Case &c = cases[i % n];
            ASSERT_TRUE(read.next());
            const QVariant code = read.value(0);
            const QString expected = c.code.toString();
            // A null QString and an empty literal must stay apart. The first case must come back
            // null, while the second must come back as an empty text that is not null.
            EXPECT_EQ(code.isNull(), c.code.isNull() || expected.isNull()) << c.price;
            EXPECT_EQ(code.toString(), expected) << c.price;
            EXPECT_EQ(Money::fromVariant(read.value(1)),
                      Money::fromText(QString::fromLatin1(c.price)))
                << c.price;
        }
        // No extra row may appear, such as one split off by a line end inside a text.
        EXPECT_FALSE(read.next());
    }
}

TEST_P(DatabaseInsertsTest, rows_the_engine_refuses_insert_nothing_and_leave_the_connection_usable)
{
    Database d = db();
    const QStringList columns {QStringLiteral("Code"), QStringLiteral("Qty")};
    struct Case
    {
        const char *what;
        QString table;
        QStringList columns;
        QVector<QVariantList> rows;
        // These cases run only on the Postgres engine, because there the text "five" in Qty is
        // refused.
        bool serverOnly; // SQLite keeps a text in an integer column
    };
    QVector<QVariantList> manyThenBad;
    for (int i = 0; i < Database::kCopyFromRows; ++i)
        manyThenBad.append({QStringLiteral("M"), i + 100});
    // The bad row comes last, after kCopyFromRows good ones, so this batch is large enough for the
    // copy path and every good row before it must be dropped too.
    manyThenBad.append({QStringLiteral("E"), QStringLiteral("five")});
    const Case cases[] = {
        {"a table that is not there",
         QStringLiteral("nothere"),
         columns,
         {{QStringLiteral("D"), 4}},
         false},
        {"a column that is not there",
         QStringLiteral("stock"),
         {QStringLiteral("Code"), QStringLiteral("Nothere")},
         {{QStringLiteral("D"), 4}},
         false},
        {"a value its column cannot take, after good rows",
         QStringLiteral("stock"),
         columns,
         {{QStringLiteral("D"), 4}, {QStringLiteral("E"), QStringLiteral("five")}},
         true},
        {"a value its column cannot take, after many good rows", QStringLiteral("stock"), columns,
         manyThenBad, true},
    };
    for (const Case &c : cases) {
        if (c.serverOnly && engine() != TestEngine::Postgres)
            continue;
        {
            DbTransaction tx(d);
            EXPECT_THROW(d.insertRows(c.table, c.columns, c.rows), StorageError) << c.what;
        }
        // The count must still be 3: no row of the refused batch, not even the good rows before
        // the bad one, may stay once its transaction is dropped.
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 3) << c.what;
        DbTransaction tx(d);
        // A fresh insert on the same connection must work after the failure. Its transaction is
        // never committed, so G is gone again before the next case counts.
        EXPECT_EQ(d.insertRows(QStringLiteral("stock"), columns, {{QStringLiteral("G"), 7}}), 1)
            << c.what;
        EXPECT_EQ(d.scalar(QStringLiteral("select Code from stock where Qty=7")).toString(),
                  QStringLiteral("G"))
            << c.what;
    } // each rolled back
}

TEST_P(DatabaseInsertsTest, rows_that_do_not_fit_their_columns_insert_nothing)
{
    Database d = db();
    const QStringList columns {QStringLiteral("Code"), QStringLiteral("Qty")};
    struct Case
    {
        const char *what;
        QString table;
        QStringList columns;
        QVector<QVariantList> rows;
    };
    // Each case must throw before anything is stored: a row shorter than the column list, a column
    // or table name carrying SQL, and a list with no columns at all.
    const Case cases[] = {
        {"a short row", QStringLiteral("stock"), columns, {{QStringLiteral("D"), 4}, {5}}},
        {"a column name that is SQL",
         QStringLiteral("stock"),
         {QStringLiteral("Code"), QStringLiteral("Qty) values (1,1);--")},
         {{1, 1}}},
        {"a table name that is SQL", QStringLiteral("stock;"), columns, {{1, 1}}},
        {"no columns", QStringLiteral("stock"), {}, {{}}},
    };
    for (const Case &c : cases) {
        DbTransaction tx(d);
        EXPECT_THROW(d.insertRows(c.table, c.columns, c.rows), StorageError) << c.what;
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 3);
    // An empty list of rows is not an error; it inserts nothing and returns 0.
    EXPECT_EQ(d.insertRows(QStringLiteral("stock"), columns, {}), 0);
}

// However rows go in (one by one, a few at once, many at once, or later with the transaction's
// next round trip), each value is stored as a row inserted by its columns stores it, and the
// count is the rows given.
TEST_P(DatabaseInsertsTest, rows_are_stored_alike_whichever_way_they_go_in)
{
    Database d = db();
    // Each row fills Name, Amount, Count, Weight, Bytes and Day in that order. The rows cover
    // nulls, empty values, edge values, raw bytes, text bound to numeric columns, and numbers or a
    // bool bound to other types.
    const QVariantList values[] = {
        {QString(), QVariant(), QVariant(), QVariant(), QByteArray(), QDate()},
        {QStringLiteral(""), Money::yuan(0).toVariant(), 0, 0.0, QByteArray(""),
         QDate(2024, 2, 29)},
        {QStringLiteral("宫保鸡丁\t\n\\N\\."),
         Money::fromText(QStringLiteral("99999999.99"))->toVariant(),
         std::numeric_limits<int>::min(), 1e-7, QByteArray("\0\xff\\\t\n\"", 6),
         QDate(1999, 12, 31)},
        {QStringLiteral("O'Neil;--"), Money::fromText(QStringLiteral("-0.0001"))->toVariant(), -7,
         1.0 / 3, QByteArray("plain"), QVariant()},
        {QStringLiteral("12"), QStringLiteral("3.5"), QStringLiteral("4"), QStringLiteral("2.25"),
         QVariant(), QStringLiteral("2024-01-02")},
        {7, 12.5, true, 2, QByteArray(), QDate()},
    };
    const int n = int(std::size(values));
    const auto rowsOf = [&](int number, int copies) {
        QVector<QVariantList> rows;
        for (int i = 0; i < n * copies; ++i)
            rows.append(QVariantList {number} + values[i % n]);
        return rows;
    };
    // The rows one by one, as the others must store them.
    for (const QVariantList &row : rowsOf(0, 1))
        d.insertColumns(QStringLiteral("line"), lineColumns, row);
    const QVector<QVector<QVariant>> expected = batch(0);
    ASSERT_EQ(expected.size(), n);
    const int many = Database::kCopyFromRows / n + 1;
    struct Case
    {
        const char *name;
        int copies;
        bool later;
    };
    const Case cases[] = {
        {"a few at once", 1, false},
        {"many at once", many, false},
        {"a few later", 1, true},
        {"many later", many, true},
    };
    // Batch 0 is the reference, so each case takes the next number, from 1 to 4.
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        const QVector<QVariantList> rows = rowsOf(number, c.copies);
        {
            DbTransaction tx(d);
            EXPECT_EQ(d.insertRows(QStringLiteral("line"), lineColumns, rows, c.later),
                      rows.size());
            tx.commit();
        }
        const QVector<QVector<QVariant>> stored = batch(number);
        ASSERT_EQ(stored.size(), rows.size());
        for (int r = 0; r < stored.size(); ++r)
            for (int col = 0; col < expected.first().size(); ++col) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(col).toStdString());
                // r % n maps each copy back to the reference row it repeats.
                expectSameAsDriver(stored.at(r).at(col), expected.at(r % n).at(col));
            }
    }
}

// Rows run later go with their transaction: the next statement sees them, the commit saves
// them, a rollback drops them, and one the engine refuses fails the change whole.
TEST_P(DatabaseInsertsTest, rows_run_later_are_saved_or_dropped_with_their_transaction)
{
    Database d = db();
    // The key zj is bound explicitly, so a key that is already taken can force a refusal.
    const QStringList columns {QStringLiteral("zj"), QStringLiteral("Code"), QStringLiteral("Qty")};
    const auto rowsFrom = [](int key, int count) {
        QVector<QVariantList> rows;
        for (int i = 0; i < count; ++i)
            rows.append({key + i, QStringLiteral("L"), 10});
        return rows;
    };
    const auto stored = [&] {
        return d.scalar(QStringLiteral("select count(*) from stock where Qty=10")).toInt();
    };
    struct Case
    {
        const char *name;
        QVector<QVariantList> rows;
        bool commit;
        bool fails;
    };
    const Case cases[] = {
        {"committed", rowsFrom(100, 3), true, false},
        {"many committed", rowsFrom(200, Database::kCopyFromRows + 1), true, false},
        {"rolled back", rowsFrom(300, 3), false, false},
        // The key of A is taken.
        {"a row refused", rowsFrom(400, 2) + rowsFrom(1, 1), true, true},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        // The refusal may surface at the insert, at the count, or at the commit, so the catch
        // wraps the whole transaction.
        try {
            DbTransaction tx(d);
            EXPECT_EQ(d.insertRows(QStringLiteral("stock"), columns, c.rows, true), c.rows.size());
            // Deferred rows must already be visible to the next statement inside the same
            // transaction.
            EXPECT_EQ(stored(), expected + c.rows.size());
            if (c.commit)
                tx.commit();
        } catch (const StorageError &) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        // Every path, including a failed one, must leave no transaction open.
        EXPECT_EQ(d.transactionDepth(), 0);
        // Only a committed batch that did not fail adds to the running count. A rolled-back or
        // refused batch leaves it where it was.
        if (c.commit && !c.fails)
            expected += c.rows.size();
        EXPECT_EQ(stored(), expected);
    }
}

// Each test runs once for each engine in testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseInsertsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
