// What differs between the engines: each statement the driver words for one engine does on it
// what the other engine's does, run through the layer.
#include "dbpiecetest.h"

#include <tests/support/helddesklock.h>

#include <platform/db/storageerror.h>
#include <platform/money/money.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace {

class DbDriverTest : public StockTableTest
{
protected:
    DbDriver driver() const { return db().driver(); }

    // A failed statement's error; fails the test when it ran.
    static StorageError failureOf(const std::function<void()> &step)
    {
        try {
            step();
        } catch (const StorageError &e) {
            return e;
        }
        ADD_FAILURE() << "no error";
        return StorageError(QString());
    }
};

// The server's key lock holds one key only, until its transaction ends: a second till taking
// the same key waits, one taking another key goes on.
TEST_P(DbDriverTest, a_key_lock_holds_back_the_same_key_only_until_its_transaction_ends)
{
    if (driver().keyLockStatement().isEmpty())
        GTEST_SKIP() << "a SQLite write transaction holds the whole file";
    Database holder = db();
    Database taker = holder.sideConnection();
    // Any wait at all ends in the lock time-out.
    taker.exec(taker.driver().lockWaitStatement(200));
    const QString lock = driver().keyLockStatement();
    holder.beginTransaction();
    holder.exec(lock, {1, QStringLiteral("0001")});
    const struct
    {
        const char *name;
        QVariantList key;
        bool holderDone;
        bool waits;
    } cases[] = {
        {"the same key", {1, QStringLiteral("0001")}, false, true},
        {"another text", {1, QStringLiteral("0002")}, false, false},
        {"another class", {2, QStringLiteral("0001")}, false, false},
        {"the same key once the holder committed", {1, QStringLiteral("0001")}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.holderDone && holder.transactionDepth() > 0)
            holder.commitTransaction();
        taker.beginTransaction();
        bool waited = false;
        try {
            taker.exec(lock, c.key);
        } catch (const StorageError &e) {
            waited = true;
            EXPECT_EQ(e.sqlState(), QStringLiteral("55P03")) << e.logText().toStdString();
        }
        taker.rollbackTransaction();
        EXPECT_EQ(waited, c.waits);
    }
}

// A till that meets another's held rows waits only as long as its lock wait says, then fails
// with the engine's lock refusal; once the rows are free the same change goes through.
TEST_P(DbDriverTest, a_lock_wait_is_bounded_and_ends_in_the_engines_lock_refusal)
{
    const QString setA = QStringLiteral("update stock set Qty=? where Code='A'");
    HeldRowLock held(m_database->config(), setA, {1});
    Database d = db();
    d.exec(driver().lockWaitStatement(200));
    const StorageError e = failureOf([&] { d.exec(setA, {9}); });
    // The holder lets go after 10 s at the latest: the wait ended before.
    EXPECT_TRUE(held.holding());
    EXPECT_EQ(e.cause(), StorageError::Cause::Busy) << e.logText().toStdString();
    EXPECT_EQ(e.message(), StorageError(StorageError::Cause::Busy, QString()).message());
    if (engine() == TestEngine::Postgres)
        EXPECT_EQ(e.sqlState(), QStringLiteral("55P03")) << e.logText().toStdString();
    else
        EXPECT_TRUE(e.driverText().contains(QLatin1String("locked"))) << e.logText().toStdString();
    EXPECT_EQ(d.transactionDepth(), 0);
    held.release();
    EXPECT_EQ(d.exec(setA, {9}), 1);
    EXPECT_EQ(d.scalar(QStringLiteral("select Qty from stock where Code='A'")).toInt(), 9);
}

// The print loop's reading transaction on its read-only connection: reads go, a write is
// refused, and on the server a statement that runs too long is stopped.
TEST_P(DbDriverTest, a_read_only_transaction_reads_and_refuses_writes_and_overlong_statements)
{
    DbConfig config = m_database->config();
    config.readOnly = true;
    Database reader = Database::forConfig(config);
    const bool server = engine() == TestEngine::Postgres;
    const struct
    {
        const char *name;
        QString sql;
        bool refused;
        const char *sqlState; // on the server
    } cases[] = {
        {"a read", QStringLiteral("select count(*) from stock"), false, ""},
        {"a write", QStringLiteral("update stock set Qty=0"), true, "25006"},
        {"a write after a refusal", QStringLiteral("delete from stock"), true, "25006"},
        {"a read after a refusal", QStringLiteral("select count(*) from stock"), false, ""},
        {"a statement past the time-out",
         server ? QStringLiteral("select pg_sleep(10)") : QStringLiteral("select 1"), server,
         "57014"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &statement : reader.driver().readOnlyBeginStatements(200))
            reader.exec(statement);
        bool refused = false;
        try {
            reader.scalar(c.sql);
        } catch (const StorageError &e) {
            refused = true;
            if (server) {
                EXPECT_EQ(e.sqlState(), QString::fromLatin1(c.sqlState))
                    << e.logText().toStdString();
            }
        }
        EXPECT_EQ(refused, c.refused);
        try {
            reader.exec(QStringLiteral("ROLLBACK"));
        } catch (const StorageError &e) {
            ADD_FAILURE() << e.logText().toStdString();
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select sum(Qty) from stock")).toInt(), 6);
    Database::closeConnections(config);
}

// A report's reading transaction sees the rows as they were at its first read, whatever
// another till commits meanwhile.
TEST_P(DbDriverTest, a_snapshot_transaction_sees_nothing_committed_after_its_first_read)
{
    Database d = db();
    Database other = d.sideConnection();
    for (const QString &statement : driver().snapshotBeginStatements())
        d.exec(statement);
    const QString countAll = QStringLiteral("select count(*) from stock");
    EXPECT_EQ(d.scalar(countAll).toInt(), 3);
    other.exec(QStringLiteral("insert into stock (Code, Qty) values ('D', 4)"));
    other.exec(QStringLiteral("update stock set Qty=0 where Code='A'"));
    EXPECT_EQ(d.scalar(countAll).toInt(), 3);
    EXPECT_EQ(d.scalar(QStringLiteral("select sum(Qty) from stock")).toInt(), 6);
    d.exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(d.scalar(countAll).toInt(), 4);
}

// The texts an expression of the driver's gives, one engine as the other: numbers padded, a
// list of texts, rows as JSON. What comes back in no promised order is sorted first.
TEST_P(DbDriverTest, the_drivers_expressions_give_the_same_results_on_both_engines)
{
    Database d = db();
    d.exec(QStringLiteral("update stock set Price=? where Code='A'"), {2.5});
    d.exec(QStringLiteral("update stock set Price=? where Code='B'"),
           {Money::fromText(QStringLiteral("0.1")).value().toVariant()});
    d.insertColumns(QStringLiteral("stock"), {QStringLiteral("Code"), QStringLiteral("Qty")},
                    {QStringLiteral("王\"小\\明\n🍜"), 4});
    const auto sortedList = [](const QVariant &v) {
        if (v.isNull())
            return QStringLiteral("null");
        QStringList items = v.toString().split(QLatin1Char(','));
        items.sort();
        return items.join(QLatin1Char(','));
    };
    // Rows by their first value; numbers as JSON writes a double, so 2.5000 reads as 2.5.
    const auto sortedRows = [](const QVariant &v) {
        if (v.isNull())
            return QStringLiteral("[]"); // no rows, as the server says it
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return QStringLiteral("not JSON: ") + v.toString();
        QVariantList rows = json.array().toVariantList();
        std::sort(rows.begin(), rows.end(), [](const QVariant &a, const QVariant &b) {
            return a.toList().value(0).toString() < b.toList().value(0).toString();
        });
        return QString::fromUtf8(
            QJsonDocument(QJsonArray::fromVariantList(rows)).toJson(QJsonDocument::Compact));
    };
    const auto asText
        = [](const QVariant &v) { return v.isNull() ? QStringLiteral("null") : v.toString(); };
    const QString padded = QStringLiteral("select ")
        + driver().zeroPadded(QStringLiteral("cast(? as integer)+1"), 5);
    const QString codes = QStringLiteral("select %1 from stock where Qty>=?")
                              .arg(driver().textListAggregate(QStringLiteral("Code")));
    const QString codesButB
        = QStringLiteral("select %1 from stock where Qty>=?")
              .arg(driver().textListAggregate(QStringLiteral("case when Code='B' then null else "
                                                             "Code end")));
    const QString rows
        = QStringLiteral("select %1 from stock where Qty>=?")
              .arg(driver().jsonRowsAggregate({QStringLiteral("Code"), QStringLiteral("Qty"),
                                               QStringLiteral("Price"), QStringLiteral("Qty*2")}));
    const struct
    {
        const char *name;
        QString sql;
        QVariant value;
        std::function<QString(const QVariant &)> shown;
        QString expected;
    } cases[] = {
        {"a number padded", padded, 6, asText, QStringLiteral("00007")},
        {"nought padded", padded, -1, asText, QStringLiteral("00000")},
        {"a number of the full width", padded, 99998, asText, QStringLiteral("99999")},
        {"a longer number's last digits", padded, 123455, asText, QStringLiteral("23456")},
        {"the texts of several rows", codes, 2, sortedList, QStringLiteral("B,C,王\"小\\明\n🍜")},
        {"the text of one row", codes, 4, sortedList, QStringLiteral("王\"小\\明\n🍜")},
        {"a null among the texts", codesButB, 1, sortedList, QStringLiteral("A,C,王\"小\\明\n🍜")},
        {"the texts of no rows", codes, 9, sortedList, QStringLiteral("null")},
        {"rows as JSON", rows, 1, sortedRows,
         QStringLiteral("[[\"A\",1,2.5,2],[\"B\",2,0.1,4],[\"C\",3,null,6],"
                        "[\"王\\\"小\\\\明\\n🍜\",4,null,8]]")},
        {"no rows as JSON", rows, 9, sortedRows, QStringLiteral("[]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown(d.scalar(c.sql, {c.value})), c.expected);
    }
}

// Each column type keeps what it is given, and a money column the amount exactly, on both
// engines: what is stored reads back as the same amount, text or number.
TEST_P(DbDriverTest, each_column_type_reads_back_what_was_stored)
{
    Database d = db();
    applySchema(d,
                {{QStringLiteral("kinds"),
                  {{QStringLiteral("zj"), ColumnType::AutoKey},
                   {QStringLiteral("M"), ColumnType::Money},
                   {QStringLiteral("T"), ColumnType::Text},
                   {QStringLiteral("I"), ColumnType::Integer},
                   {QStringLiteral("F"), ColumnType::Float}},
                  {}}});
    const auto money = [](const char *text) {
        return Money::fromText(QString::fromUtf8(text)).value().toVariant();
    };
    const auto sameMoney = [](const QVariant &a, const QVariant &b) {
        return Money::fromVariant(a) == Money::fromVariant(b);
    };
    const auto sameText = [](const QVariant &a, const QVariant &b) {
        return a.isNull() == b.isNull() && a.toString() == b.toString();
    };
    const auto sameInteger
        = [](const QVariant &a, const QVariant &b) { return a.toLongLong() == b.toLongLong(); };
    const auto sameFloat
        = [](const QVariant &a, const QVariant &b) { return a.toDouble() == b.toDouble(); };
    const struct
    {
        const char *column;
        QVariant value;
        std::function<bool(const QVariant &, const QVariant &)> same;
    } cases[] = {
        {"M", money("0.1"), sameMoney},
        {"M", money("19.99"), sameMoney},
        {"M", money("-0.01"), sameMoney},
        {"M", money("1234567.8912"), sameMoney},
        {"M", money("99999999.9999"), sameMoney},
        {"T", QStringLiteral("王小明"), sameText},
        {"T", QStringLiteral("🍜 a'b\\c\td\n"), sameText},
        {"T", QString(""), sameText},
        {"T", QString(10000, QChar(0x8336)), sameText},
        {"I", 0, sameInteger},
        {"I", -1, sameInteger},
        {"I", std::numeric_limits<qint32>::max(), sameInteger},
        {"I", std::numeric_limits<qint32>::min(), sameInteger},
        {"F", 0.1, sameFloat},
        {"F", 1.0 / 3, sameFloat},
        {"F", -123456.789, sameFloat},
        {"F", 1e-7, sameFloat},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value.toString().left(20).toStdString());
        const qint64 key
            = d.insertColumns(QStringLiteral("kinds"), {QString::fromLatin1(c.column)}, {c.value});
        const QVariant back
            = d.scalar(QStringLiteral("select %1 from kinds where zj=?").arg(c.column), {key});
        EXPECT_FALSE(back.isNull());
        EXPECT_TRUE(c.same(back, c.value)) << back.toString().left(40).toStdString();
        // Found by the value it was stored as.
        EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from kinds where %1=?").arg(c.column),
                           {c.value})
                      .toInt(),
                  1);
    }
}

// A table, its columns, their types and its indexes read back as the schema made them, by its
// name in any case; a table that is not there has none of them.
TEST_P(DbDriverTest, the_schema_reads_back_by_its_names_in_any_case)
{
    Database d = db();
    const TableDef dish {QStringLiteral("Dish"),
                         {{QStringLiteral("zj"), ColumnType::AutoKey},
                          {QStringLiteral("Code"), ColumnType::Text},
                          {QStringLiteral("Price"), ColumnType::Money},
                          {QStringLiteral("Qty"), ColumnType::Integer},
                          {QStringLiteral("Weight"), ColumnType::Float}},
                         {{QStringLiteral("Code")}}};
    applySchema(d, {dish});
    const QStringList columns {"zj", "code", "price", "qty", "weight"};
    // The server's names of the types; SQLite gives none.
    const QHash<QString, QString> types = engine() == TestEngine::Postgres
        ? QHash<QString, QString> {{"zj", "integer"},
                                   {"code", "text"},
                                   {"price", "numeric"},
                                   {"qty", "integer"},
                                   {"weight", "double precision"}}
        : QHash<QString, QString>();
    QStringList indexes;
    for (const QString &name : definedIndexNames(dish))
        indexes << name.toLower();
    ASSERT_FALSE(indexes.isEmpty());
    const struct
    {
        QString name;
        bool exists;
    } cases[] = {{"Dish", true}, {"dish", true}, {"DISH", true}, {"Dishes", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(d.tableExists(c.name), c.exists);
        QStringList lower;
        for (const QString &column : driver().tableColumns(d.sql(), c.name))
            lower << column.toLower();
        EXPECT_EQ(lower, c.exists ? columns : QStringList());
        const QHash<QString, QString> expected = c.exists ? types : QHash<QString, QString>();
        EXPECT_EQ(driver().columnTypes(d.sql(), c.name), expected);
    }
    QStringList found;
    DbRows q = d.rows(driver().indexesQuery());
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("dish"))
            found << q.value(1).toString();
    }
    for (const QString &index : indexes)
        EXPECT_TRUE(found.contains(index))
            << index.toStdString() << " in " << found.join(' ').toStdString();
}

// A statement the engine refuses through Qt's driver (a query of the caller's, a schema change)
// is the statement's own failure, not a lost connection, and keeps the server's SQLSTATE.
TEST_P(DbDriverTest, a_refusal_through_qts_driver_keeps_the_servers_code)
{
    Database d = db();
    d.exec(QStringLiteral("create unique index stock_code on stock (Code)"));
    d.exec(QStringLiteral("create table strict (n integer not null)"));
    const bool server = engine() == TestEngine::Postgres;
    const struct
    {
        const char *name;
        std::function<void(QSqlQuery &)> run;
        const char *sqlState; // on the server
        bool serverOnly = false;
    } cases[] = {
        {"a key stored twice",
         [&](QSqlQuery &q) {
             d.run(q, QStringLiteral("insert into stock (Code, Qty) values (?, ?)"),
                   {QStringLiteral("A"), 5});
         },
         "23505"},
        {"no value where one is needed",
         [&](QSqlQuery &q) {
             d.run(q, QStringLiteral("insert into strict (n) values (?)"), {QVariant()});
         },
         "23502"},
        {"a unique index over rows stored twice",
         [&](QSqlQuery &) {
             d.exec(QStringLiteral("create unique index stock_qty on stock (Qty)"));
         },
         "23505"},
        // A SQLite statement is prepared anew on its own once its table changed.
        {"a statement kept since another till changed its table",
         [&](QSqlQuery &q) {
             const QString all = QStringLiteral("select * from stock where Qty>=?");
             d.run(q, all, {1});
             d.sideConnection().exec(QStringLiteral("alter table stock add column Extra integer"));
             if (!q.exec())
                 throw driver().failure(d.sql(), q.lastError(), all, {1});
         },
         "0A000", true},
    };
    d.exec(QStringLiteral("update stock set Qty=1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serverOnly && !server)
            continue;
        QSqlQuery q(d.sql());
        const StorageError e = failureOf([&] { c.run(q); });
        EXPECT_EQ(e.cause(), StorageError::Cause::Statement) << e.logText().toStdString();
        EXPECT_EQ(e.sqlState(), server ? QString::fromLatin1(c.sqlState) : QString())
            << e.logText().toStdString();
        EXPECT_EQ(d.transactionDepth(), 0);
    }
    EXPECT_EQ(d.scalar(QStringLiteral("select count(*) from stock")).toInt(), 3);
}

// A COMMIT that failed may have saved only when its answer never came: on the server a lost
// connection that said nothing (or a commit already in doubt); on SQLite one whose transaction
// the failure ended. A refusal, or a session the server ended and said so, saved nothing.
TEST_P(DbDriverTest, a_failed_commit_may_have_saved_only_when_its_answer_was_lost)
{
    using Cause = StorageError::Cause;
    Database d = db();
    if (engine() == TestEngine::Sqlite) {
        const StorageError error(Cause::DiskError, QStringLiteral("disk I/O error"),
                                 QStringLiteral("COMMIT"));
        d.beginTransaction();
        EXPECT_FALSE(driver().commitMayHaveSaved(d.sql(), error)) << "still open: refused";
        d.rollbackTransaction();
        EXPECT_TRUE(driver().commitMayHaveSaved(d.sql(), error)) << "ended by the failure";
        return;
    }
    const struct
    {
        const char *name;
        Cause cause;
        const char *sqlState;
        bool mayHaveSaved;
    } cases[] = {
        {"the answer lost with the connection", Cause::ConnectionLost, "", true},
        {"already in doubt", Cause::InDoubt, "", true},
        {"the session ended by the server", Cause::ConnectionLost, "57P01", false},
        {"a deferred check refused", Cause::Statement, "23503", false},
        {"a stale plan", Cause::StalePlan, "0A000", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StorageError error(c.cause, QStringLiteral("the server's words"),
                                 QStringLiteral("COMMIT"), {}, QString::fromLatin1(c.sqlState));
        EXPECT_EQ(driver().commitMayHaveSaved(d.sql(), error), c.mayHaveSaved);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DbDriverTest, ::testing::ValuesIn(testEngines()), engineName);

// SQLite's result codes, plain or extended, name the cause the cashier can act on.
TEST(DbDriverSqliteTest, sqlite_result_codes_name_their_causes)
{
    using Cause = StorageError::Cause;
    const struct
    {
        int code;
        Cause cause;
    } cases[] = {
        {SQLITE_READONLY, Cause::ReadOnly},
        {SQLITE_READONLY_DBMOVED, Cause::ReadOnly},
        {SQLITE_CANTOPEN, Cause::ReadOnly},
        {SQLITE_PERM, Cause::ReadOnly},
        {SQLITE_FULL, Cause::DiskFull},
        {SQLITE_IOERR, Cause::DiskError},
        {SQLITE_IOERR_WRITE, Cause::DiskError},
        {SQLITE_IOERR_SHMSIZE, Cause::DiskError},
        {SQLITE_CORRUPT, Cause::Damaged},
        {SQLITE_CORRUPT_INDEX, Cause::Damaged},
        {SQLITE_NOTADB, Cause::Damaged},
        {SQLITE_BUSY, Cause::Busy},
        {SQLITE_LOCKED, Cause::Busy},
        {SQLITE_BUSY_SNAPSHOT, Cause::Busy},
        {SQLITE_CONSTRAINT_UNIQUE, Cause::Statement},
        {SQLITE_ERROR, Cause::Statement},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DbDriver::sqliteCause(c.code), c.cause) << sqlite3_errstr(c.code);
}

} // namespace
