#include "dbpiecetest.h"

#include <platform/money/money.h>

#include <limits>
#include <optional>

namespace {

// The rows of a statement: walked (DbRows) or viewed one at a time in place (DbRowView).
class DbRowsTest : public StockTableTest
{
};

// A row view gives each value as the walk of the same rows gives it: whether it is null, its
// value, and its text, which stays the same however often and in whatever order it is asked.
TEST_P(DbRowsTest, a_row_view_reads_each_column_as_the_walk_of_its_rows_does)
{
    Database d = db();
    const QVariantList added[] = {
        {QString(), QVariant(), QVariant()},
        {QStringLiteral(""), Money::yuan(0).toVariant(), 0},
        {QStringLiteral("宫保鸡丁"), Money::fromText(QStringLiteral("12.3456"))->toVariant(),
         99999},
        {QStringLiteral("x"), Money::fromText(QStringLiteral("-0.0001"))->toVariant(), -7},
    };
    for (const QVariantList &row : added)
        d.insertColumns(QStringLiteral("stock"),
                        {QStringLiteral("Code"), QStringLiteral("Price"), QStringLiteral("Qty")},
                        row);
    struct Case
    {
        const char *sql;
        QVariantList values;
    };
    const Case cases[] = {
        {"select * from stock order by zj", {}},
        {"select Code, Qty * 2 as twice, Price + 1 as more, null as none, Code is null as "
         "missing, count(*) over () as n from stock where Qty>=? or Qty is null order by zj",
         {0}},
        {"select * from stock where Code=?", {QStringLiteral("none")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        QVector<QVector<QVariant>> walked;
        {
            DbRows rows = d.rows(sql, c.values);
            const int columns = rows.record().count();
            while (rows.next()) {
                QVector<QVariant> row;
                for (int col = 0; col < columns; ++col)
                    row << rows.value(col);
                walked << row;
            }
        }
        int r = 0;
        d.readRows(sql, c.values, [&](const DbRowView &row) {
            ASSERT_LT(r, walked.size());
            const QVector<QVariant> &theirs = walked.at(r);
            ASSERT_EQ(row.count(), theirs.size());
            QVector<QByteArray> texts;
            for (int col = row.count() - 1; col >= 0; --col)
                texts.prepend(row.text(col).toByteArray());
            for (int col = 0; col < row.count(); ++col) {
                SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(col).toStdString());
                EXPECT_EQ(row.isNull(col), theirs.at(col).isNull());
                expectSameAsDriver(row.value(col), theirs.at(col));
                EXPECT_EQ(texts.at(col), theirs.at(col).toString().toUtf8());
                EXPECT_EQ(row.text(col).toByteArray(), texts.at(col));
            }
            ++r;
        });
        EXPECT_EQ(r, walked.size());
    }
}

// A walk handed on to another holder goes on there; the first holder's end neither ends the
// walk nor hands its statement back to the connection.
TEST_P(DbRowsTest, a_walk_handed_to_another_holder_goes_on_there)
{
    Database d = db();
    std::optional<DbRows> held;
    {
        DbRows rows = d.rows(byQty, {1});
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toString(), QStringLiteral("A"));
        held.emplace(std::move(rows));
    }
    {
        // The same text meanwhile reads from a statement of its own.
        DbRows meanwhile = d.rows(byQty, {3});
        ASSERT_TRUE(meanwhile.next());
        EXPECT_EQ(meanwhile.value(0).toString(), QStringLiteral("C"));
    }
    QStringList rest;
    while (held->next())
        rest << held->value(0).toString();
    EXPECT_EQ(rest, (QStringList {"B", "C"}));
    held->finish();
    held->finish();
    held.reset();
    QStringList again;
    DbRows rows = d.rows(byQty, {2});
    while (rows.next())
        again << rows.value(0).toString();
    EXPECT_EQ(again, (QStringList {"B", "C"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, DbRowsTest, ::testing::ValuesIn(testEngines()), engineName);

// Row views of the item table held against Qt's driver.
class DbRowViewTest : public ItemTableTest
{
};

// readRows() gives each value without a QVariant or a QString: its text, whether it is null and
// its value must come out as Qt's driver reads them.
TEST_P(DbRowViewTest, read_rows_gives_texts_and_values_as_the_driver_reads_them)
{
    db().exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
              {QStringLiteral("菜品 一"), QVariant(), QVariant()});
    db().exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
              {QStringLiteral(""), 12.3456, 1234567890});
    struct Case
    {
        const char *sql;
        QVariantList values;
    };
    const Case cases[] = {
        {"select * from item order by zj", {}},
        {"select Code, Qty+1, Price, null from item where Qty>=? or Qty is null order by zj", {1}},
        {"select * from item where Code=?", {QStringLiteral("none")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        QStringList driverFields;
        QVector<QVector<QVariant>> driverRows;
        readThroughDriver(db(), sql, c.values, &driverFields, &driverRows);
        for (int run = 0; run < 2; ++run) { // the second through the statement kept
            int r = 0;
            db().readRows(sql, c.values, [&](const DbRowView &row) {
                ASSERT_LT(r, driverRows.size());
                const QVector<QVariant> &theirs = driverRows.at(r++);
                ASSERT_EQ(row.count(), theirs.size());
                for (int col = 0; col < row.count(); ++col) {
                    SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(col).toStdString());
                    EXPECT_EQ(row.isNull(col), theirs.at(col).isNull());
                    EXPECT_EQ(row.text(col).toByteArray(), theirs.at(col).toString().toUtf8());
                    EXPECT_EQ(row.value(col).metaType(), theirs.at(col).metaType());
                    EXPECT_EQ(row.value(col), theirs.at(col));
                }
            });
            EXPECT_EQ(r, driverRows.size());
        }
    }
}

TEST_P(DbRowViewTest, read_rows_reports_a_failed_statement_with_its_sql_and_values)
{
    const struct
    {
        const char *sql;
        QVariantList values;
    } cases[] = {
        {"select NoSuchColumn from item where Code=?", {QStringLiteral("A")}},
        // Fails only when the row is read.
        {"select abs(cast(? as bigint)) from item", {std::numeric_limits<qint64>::min()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db().readRows(QString::fromUtf8(c.sql), c.values, [](const DbRowView &) {});
            ADD_FAILURE() << "no error";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.sql(), QString::fromUtf8(c.sql));
            EXPECT_EQ(e.values(), c.values);
        }
    }
    // The connection reads on.
    EXPECT_EQ(count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, DbRowViewTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
