#include "dbpiecetest.h"

#include <platform/db/connectionstate.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// Statements bound, stepped and read on SQLite's own handle, as Qt's driver would run them.
class SqliteStatementTest : public StockTableTest
{
};

// Each value a caller binds goes to the engine as Qt's driver binds it (the same storage class)
// and comes back as Qt's driver reads it; a type the handle does not bind goes through Qt.
TEST_P(SqliteStatementTest, a_value_bound_and_read_back_is_what_qts_driver_gives)
{
    const QVariant values[] = {
        QVariant(),
        QString(),
        QStringLiteral(""),
        QStringLiteral(" 宫保鸡丁 O'Neil \\ \"x\" "),
        -7,
        true,
        4294967295u,
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(),
        qint64(9007199254740993),
        std::numeric_limits<quint64>::max(),
        0.1,
        1e-7,
        std::numeric_limits<double>::quiet_NaN(),
        Money::fromText(QStringLiteral("0.0001"))->toVariant(),
        Money::fromText(QStringLiteral("-99999999.99"))->toVariant(),
        QByteArray("\0\xff\x01'\\", 5),
        QByteArray(""),
        QByteArray(),
        QDate(2024, 2, 29),
        QDate(),
    };
    for (const QVariant &v : values) {
        SCOPED_TRACE(typeName(v) + " " + v.toString().toStdString());
        expectReadsAsDriver(db(), QStringLiteral("select ? as v, typeof(?) as stored"), {v, v});
    }
}

// Values of the engine's own making: each storage class as Qt's driver reads it.
TEST_P(SqliteStatementTest, a_column_of_each_storage_class_reads_as_qts_driver_reads_it)
{
    const char *const expressions[] = {
        "9007199254740993",
        "-1",
        "1.5",
        "1e308 * 10",
        "x'00ff'",
        "x''",
        "''",
        "'宫保鸡丁'",
        "null",
        // A column that holds a text in one row and a number in the next.
        "case when Qty = 2 then 'two' else Qty end",
        "Price",
    };
    db().exec(QStringLiteral("update stock set Price=? where Code=?"),
              {Money::fromText(QStringLiteral("12.3456"))->toVariant(), QStringLiteral("B")});
    for (const char *expression : expressions) {
        SCOPED_TRACE(expression);
        expectReadsAsDriver(
            db(), QStringLiteral("select %1 as v, Code from stock order by zj").arg(expression),
            {});
    }
}

// Qt's driver refuses a statement given another number of values than it has placeholders;
// SQLite itself would run it with the missing ones NULL, here changing a row not meant.
TEST_P(SqliteStatementTest, a_statement_given_too_few_or_too_many_values_runs_nothing)
{
    Database d = db();
    d.exec(QStringLiteral("insert into stock (Qty) values (?)"), {4});
    const QString setQty = QStringLiteral("update stock set Qty=? where Code is ?");
    struct Case
    {
        const char *name;
        std::function<void(const QVariantList &)> run;
    };
    const Case cases[] = {
        {"exec", [&](const QVariantList &values) { d.exec(setQty, values); }},
        {"a change run later", [&](const QVariantList &values) { d.execLater(setQty, values); }},
        {"in a transaction",
         [&](const QVariantList &values) {
             DbTransaction tx(d);
             d.exec(setQty, values);
             tx.commit();
         }},
        {"scalar",
         [&](const QVariantList &values) {
             d.scalar(QStringLiteral("select count(*) from stock where Qty=? and Code is ?"),
                      values);
         }},
        {"readRows",
         [&](const QVariantList &values) {
             d.readRows(QStringLiteral("select Code from stock where Qty=? and Code is ?"), values,
                        [](const DbRowView &) {});
         }},
        {"readAll",
         [&](const QVariantList &values) {
             QStringList fields;
             QVector<QVector<QVariant>> rows;
             d.readAll(QStringLiteral("select Code from stock where Qty=? and Code is ?"), values,
                       &fields, &rows);
         }},
    };
    const QString before = snapshot({QStringLiteral("stock")});
    for (const Case &c : cases) {
        for (const QVariantList &values : {QVariantList {9}, QVariantList {9, "A", "B"}}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(values.size());
            EXPECT_THROW(c.run(values), StorageError);
            EXPECT_EQ(d.transactionDepth(), 0);
        }
    }
    EXPECT_EQ(snapshot({QStringLiteral("stock")}), before);
    EXPECT_EQ(d.exec(setQty, {9, QString()}), 1);
}

// A step that fails (a value the statement cannot take) leaves the statement kept for its text
// clean: the next run binds its own values and reads its own rows.
TEST_P(SqliteStatementTest, a_statement_that_failed_runs_again_with_other_values)
{
    Database d = db();
    const QString absolute
        = QStringLiteral("select abs(cast(? as integer)) from stock where Qty=?");
    const QString insert = QStringLiteral("insert into stock (zj, Code) values (?, ?)");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_THROW(d.scalar(absolute, {std::numeric_limits<qint64>::min(), 1}), StorageError);
        EXPECT_EQ(d.scalar(absolute, {-5, 1}).toLongLong(), 5);
        EXPECT_THROW(
            d.readRows(absolute, {std::numeric_limits<qint64>::min(), 2}, [](const DbRowView &) {}),
            StorageError);
        QStringList read;
        d.readRows(absolute, {-6, 2},
                   [&](const DbRowView &row) { read << QString::fromUtf8(row.text(0)); });
        EXPECT_EQ(read, QStringList {QStringLiteral("6")});
        // A key that is taken, then one that is free.
        EXPECT_THROW(d.exec(insert, {1, QStringLiteral("again")}), StorageError);
        EXPECT_EQ(d.exec(insert, {100 + round, QStringLiteral("new")}), 1);
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 5);
}

// The statements kept on SQLite's own handle stay few however many texts a connection runs; an
// older text is prepared again and reads as before.
TEST_P(SqliteStatementTest, the_statements_kept_on_the_handle_stay_bounded)
{
    Database d = db();
    const QString first = QStringLiteral("select Code from stock where Qty=? /*0*/");
    EXPECT_EQ(d.scalar(first, {1}).toString(), QStringLiteral("A"));
    for (int i = 1; i < 3 * DbAccess::kStatementCacheSize; ++i) {
        EXPECT_EQ(
            d.scalar(QStringLiteral("select %1 from stock where Qty=? /*%1*/").arg(i), {2}).toInt(),
            i);
        ASSERT_LE(preparedOnSqlite(d), DbAccess::kStatementCacheSize + 8) << i;
    }
    EXPECT_EQ(d.scalar(first, {3}).toString(), QStringLiteral("C"));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteStatementTest, ::testing::Values(TestEngine::Sqlite),
                         engineName);

// Another program (a companion, an upgrade) may change a table under a statement this
// connection keeps: the next read names the columns as they are now.
TEST(DatabaseSqliteTest, a_read_names_the_columns_another_connection_changed)
{
    struct Case
    {
        const char *change;
        QStringList fields;
    };
    const Case cases[] = {
        {"alter table sale add column y integer", {QStringLiteral("x"), QStringLiteral("y")}},
        {"alter table sale rename column x to z", {QStringLiteral("z")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        TempProgramFolder folder;
        const QString path = folder.file(QStringLiteral("data/Save/change.mdb"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const DbConfig config = DbConfig::sqlite(path, true);
        Database db = Database::forConfig(config);
        db.exec(QStringLiteral("create table sale (x integer)"));
        db.exec(QStringLiteral("insert into sale (x) values (?)"), {7});
        const QString sql = QStringLiteral("select * from sale");
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        db.readAll(sql, {}, &fields, &rows);
        ASSERT_EQ(fields, QStringList {QStringLiteral("x")});
        {
            QSqlDatabase other
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            ASSERT_TRUE(other.open());
            QSqlQuery change(other);
            ASSERT_TRUE(change.exec(QString::fromUtf8(c.change)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        fields.clear();
        rows.clear();
        db.readAll(sql, {}, &fields, &rows);
        EXPECT_EQ(fields, c.fields);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().size(), c.fields.size());
        EXPECT_EQ(rows.first().first().toInt(), 7);
        Database::closeConnections(config);
    }
}

} // namespace
