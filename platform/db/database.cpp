#include "database.h"

#include "dbtransaction.h"
#include "sqltext.h"
#include "storageerror.h"

#include <platform/money/money.h>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringEncoder>
#include <QThread>
#include <QVarLengthArray>

#include <libpq-fe.h>
#include <sqlite3.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

static std::atomic<bool> s_traceEnabled {qEnvironmentVariableIsSet("TILL_SQL_TRACE")};

namespace {

// The value types the SQLite path below binds exactly as Qt's SQLite driver does.
bool bindsPlainly(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

sqlite3 *sqliteHandleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// The engine's last error on the connection, with the cause the cashier is told.
StorageError sqliteError(sqlite3 *handle, const QString &text, const QString &sql,
                         const QVariantList &values = QVariantList())
{
    return StorageError(DbDriver::sqliteCause(sqlite3_extended_errcode(handle)), text, sql, values);
}

// Room for the texts of one row in the file's encoding.
qsizetype sqliteTextRoom(const QVariantList &row)
{
    qsizetype room = 0;
    for (const QVariant &v : row) {
        if (v.userType() == QMetaType::QString)
            room += static_cast<const QString *>(v.constData())->size() * 3;
    }
    return room;
}

// Binds as Qt's SQLite driver does: a null (or null text) as NULL. Text goes into the
// caller's buffer after the row's earlier texts, which SQLite reads from there until the row
// is stepped (sqliteTextRoom() sized it first): an allocation and a copy per text would cost
// more than the insert.
int bindSqlite(sqlite3_stmt *stmt, int index, const QVariant &v, QStringEncoder &utf8,
               QByteArray &buffer, qsizetype &used)
{
    if (v.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (v.userType()) {
    case QMetaType::QString: {
        const QString *text = static_cast<const QString *>(v.constData());
        if (text->isNull())
            return sqlite3_bind_null(stmt, index);
        // In the file's own encoding: SQLite's conversion from UTF-16 costs more than the
        // insert.
        char *start = buffer.data() + used;
        const char *end = utf8.appendToBuffer(start, *text);
        used = end - buffer.constData();
        return sqlite3_bind_text(stmt, index, start, int(end - start), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, v.toInt());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob(stmt, index, bytes->constData(), int(bytes->size()),
                                 SQLITE_STATIC);
    }
    default:
        if (v.metaType() == QMetaType::fromType<Money>())
            return sqlite3_bind_double(stmt, index, SqlBindValue(v).toDouble());
        return SQLITE_MISUSE;
    }
}

// Many rows through one prepared statement on the connection's own handle: Qt's binding costs
// more per value than the engine's insert (a name formatted and looked up for each). Nothing
// when a value is of a type bound otherwise.
std::optional<int> insertRowsSqlite(sqlite3 *handle, const QString &sqlText,
                                    const QVector<QVariantList> &rows)
{
    for (const QVariantList &row : rows) {
        for (const QVariant &v : row) {
            if (!bindsPlainly(v) && v.metaType() != QMetaType::fromType<Money>())
                return std::nullopt;
        }
    }
    const QByteArray utf8 = sqlText.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
        throw sqliteError(handle, QString::fromUtf8(sqlite3_errmsg(handle)), sqlText);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalize(stmt, sqlite3_finalize);
    // The values as they were bound, for the trace and for an error.
    const auto bound = [](const QVariantList &row) {
        QVariantList values;
        values.reserve(row.size());
        for (const QVariant &v : row)
            values.append(SqlBindValue(v));
        return values;
    };
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QByteArray buffer;
    int inserted = 0;
    for (const QVariantList &row : rows) {
        if (s_traceEnabled)
            traceSql(sqlText, bound(row));
        sqlite3_reset(stmt);
        if (const qsizetype room = sqliteTextRoom(row); buffer.size() < room)
            buffer.resize(room);
        qsizetype used = 0;
        for (int c = 0; c < row.size(); ++c) {
            if (bindSqlite(stmt, c + 1, row.at(c), encoder, buffer, used) != SQLITE_OK)
                throw sqliteError(handle, QString::fromUtf8(sqlite3_errmsg(handle)), sqlText,
                                  bound(row));
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw sqliteError(handle, QString::fromUtf8(sqlite3_errmsg(handle)), sqlText,
                              bound(row));
        inserted += sqlite3_changes(handle);
    }
    return inserted;
}

// A statement on SQLite's own handle, with the column names of its last read: the names of a
// wide table cost more to describe again than its row does to read.
struct SqliteStatementData
{
    explicit SqliteStatementData(sqlite3_stmt *s)
        : stmt(s)
    { }
    ~SqliteStatementData() { sqlite3_finalize(stmt); }
    SqliteStatementData(const SqliteStatementData &) = delete;
    SqliteStatementData &operator=(const SqliteStatementData &) = delete;

    sqlite3_stmt *stmt;
    QVector<QByteArray> names; // as the engine names the columns
    QStringList fields; // the same as Qt's driver gives them
};
using SqliteStatement = std::shared_ptr<SqliteStatementData>;

// A value as Qt's SQLite driver reads it: whole numbers as 64 bits, NULL as a null text.
QVariant sqliteValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                   sqlite3_column_bytes(stmt, column)));
    default:
        // In the file's own encoding: SQLite's conversion to UTF-16 costs more than Qt's.
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                              sqlite3_column_bytes(stmt, column)));
    }
}

// Binds the values to a statement of SQLite's own; false, with nothing bound, when a value is
// of a type bound otherwise. The texts are bound from buffer, which must outlive the run.
bool bindSqliteValues(sqlite3 *handle, sqlite3_stmt *stmt, const QString &sql,
                      const QVariantList &values, QByteArray &buffer)
{
    for (const QVariant &v : values) {
        if (!bindsPlainly(v) && v.metaType() != QMetaType::fromType<Money>())
            return false;
    }
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    buffer.resize(sqliteTextRoom(values));
    qsizetype used = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (bindSqlite(stmt, i + 1, values.at(i), encoder, buffer, used) != SQLITE_OK)
            throw sqliteError(handle,
                              QString::fromUtf8(sqlite3_errmsg(handle))
                                  + QStringLiteral(" Unable to bind parameters"),
                              sql, values);
    }
    return true;
}

// Leaves a statement kept for the next run clean, also when this one fails.
struct SqliteRun
{
    sqlite3_stmt *stmt;
    ~SqliteRun()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// A failed step, worded as Qt's driver words it.
[[noreturn]] void throwStepError(sqlite3 *handle, const QString &sql, const QVariantList &values)
{
    throw sqliteError(
        handle, QString::fromUtf8(sqlite3_errmsg(handle)) + QStringLiteral(" Unable to fetch row"),
        sql, values);
}

// The statement's column names, taken again only when the engine names them otherwise than at
// the last read (another connection changed the table, and the engine prepared it anew).
const QStringList &sqliteFields(SqliteStatementData &s)
{
    const int columns = sqlite3_column_count(s.stmt);
    bool same = s.names.size() == columns;
    for (int c = 0; same && c < columns; ++c)
        same = qstrcmp(sqlite3_column_name(s.stmt, c), s.names.at(c)) == 0;
    if (same)
        return s.fields;
    s.names.clear();
    s.fields.clear();
    for (int c = 0; c < columns; ++c) {
        s.names << QByteArray(sqlite3_column_name(s.stmt, c));
        s.fields << QString::fromUtf8(s.names.last()).remove(QLatin1Char('"'));
    }
    return s.fields;
}

// Binds the values to a statement of SQLite's own, runs it and hands each row to row() until it
// returns false; false, with nothing run, when a value is of a type bound otherwise. Throws
// StorageError with the text and values when a step fails. The statement is clean afterwards.
template<typename Row>
bool stepSqlite(sqlite3 *handle, sqlite3_stmt *stmt, const QString &sql, const QVariantList &values,
                Row &&row)
{
    QByteArray texts;
    const SqliteRun run {stmt};
    if (!bindSqliteValues(handle, stmt, sql, values, texts))
        return false;
    traceSql(sql, values);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            throwStepError(handle, sql, values);
        if (!row())
            return true;
    }
}

// The rows of a prepared statement (no more than most, when given), its values bound; false,
// with nothing read, when a value is of a type bound otherwise.
bool readSqlite(sqlite3 *handle, SqliteStatementData &s, const QString &sql,
                const QVariantList &values, QStringList *fields, QVector<QVector<QVariant>> *rows,
                int most = -1)
{
    sqlite3_stmt *const stmt = s.stmt;
    int columns = -1;
    const bool ran = stepSqlite(handle, stmt, sql, values, [&] {
        // Named after the first step: a statement the engine prepared anew there, as the
        // table changed, names the columns as they are now.
        if (columns < 0) {
            *fields = sqliteFields(s);
            columns = int(fields->size());
        }
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c)
            row[c] = sqliteValue(stmt, c);
        rows->append(std::move(row));
        return rows->size() != most;
    });
    // Without a row the step that ended it has prepared the statement anew all the same.
    if (ran && columns < 0)
        *fields = sqliteFields(s);
    return ran;
}

PGconn *postgresHandleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the handle by the structure PGconn stands for.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0
            && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// Between actions the server may have ended the connection (a restart, an administrator): its
// last words and the end of the stream are already waiting on the socket, and reading them
// costs no round trip. An action is started on a new connection then, and nothing is ever sent
// twice. Only a socket with something to read is read, once for the words and once for the end.
void readFarewell(PGconn *conn)
{
    if (PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    pollfd waiting {PQsocket(conn), POLLIN, 0};
    if (poll(&waiting, 1, 0) <= 0)
        return;
    for (int i = 0; i < 2 && PQstatus(conn) == CONNECTION_OK; ++i)
        PQconsumeInput(conn);
}

// Many rows through the server's COPY on the connection's own handle: the server reads them
// in a third of the time it takes to unpack one array a column. Nothing while the connection
// is busy with another statement.
std::optional<int> copyRowsPostgres(PGconn *conn, const QString &sqlText,
                                    const QVector<QVariantList> &rows)
{
    if (PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        return std::nullopt;
    if (s_traceEnabled) {
        for (const QVariantList &row : rows)
            traceSql(sqlText, row);
    }
    const QByteArray data = DbDriver::copyRowsData(rows);
    const QByteArray statement = sqlText.toUtf8();
    QString error;
    PGresult *started = PQexec(conn, statement.constData());
    if (PQresultStatus(started) == PGRES_COPY_IN) {
        if (PQputCopyData(conn, data.constData(), int(data.size())) != 1
            || PQputCopyEnd(conn, nullptr) != 1)
            error = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        error = QString::fromUtf8(PQresultErrorMessage(started));
    }
    PQclear(started);
    int inserted = 0;
    while (PGresult *result = PQgetResult(conn)) {
        if (PQresultStatus(result) == PGRES_COMMAND_OK)
            inserted = std::atoi(PQcmdTuples(result));
        else if (error.isEmpty())
            error = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
    }
    if (!error.isEmpty())
        throw StorageError(PQstatus(conn) == CONNECTION_OK ? StorageError::Cause::Statement
                                                           : StorageError::Cause::ConnectionLost,
                           error.trimmed(), sqlText);
    return inserted;
}

// A bound value as the text the server reads for its parameter; false for NULL. Worded as Qt's
// driver words the value in a statement, so that both read the same.
bool serverParameter(const QVariant &bound, QByteArray *text)
{
    const QVariant v = SqlBindValue(bound);
    if (v.isNull())
        return false;
    switch (v.userType()) {
    case QMetaType::QString: {
        const QString *s = static_cast<const QString *>(v.constData());
        if (s->isNull())
            return false;
        *text = s->toUtf8();
        return true;
    }
    case QMetaType::Bool:
        *text = v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        *text = QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        *text = QByteArray::number(v.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            *text = QByteArrayLiteral("NaN");
        else if (std::isinf(d))
            *text = d < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
        else
            *text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(v.constData());
        if (bytes->isNull())
            return false;
        *text = QByteArrayLiteral("\\x") + bytes->toHex();
        return true;
    }
    case QMetaType::QDate: {
        const QDate date = v.toDate();
        if (!date.isValid())
            return false;
        *text = date.toString(Qt::ISODate).toLatin1();
        return true;
    }
    case QMetaType::QTime: {
        const QTime time = v.toTime();
        if (!time.isValid())
            return false;
        *text = QLocale::c().toString(time, u"hh:mm:ss.zzz").toLatin1();
        return true;
    }
    case QMetaType::QDateTime: {
        // With its offset, so that the server's time zone changes nothing.
        const QDateTime at = v.toDateTime();
        if (!at.isValid())
            return false;
        *text = at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1();
        return true;
    }
    default:
        *text = v.toString().toUtf8();
        return true;
    }
}

// Type identifiers of the server's built-in types, as its catalogue numbers them.
enum ServerType : Oid {
    BoolType = 16,
    ByteaType = 17,
    Int8Type = 20,
    Int2Type = 21,
    Int4Type = 23,
    RegprocType = 24,
    OidType = 26,
    XidType = 28,
    CidType = 29,
    Float4Type = 700,
    Float8Type = 701,
    AbstimeType = 702,
    ReltimeType = 703,
    DateType = 1082,
    TimeType = 1083,
    TimestampType = 1114,
    TimestampTzType = 1184,
    TimeTzType = 1266,
    NumericType = 1700,
};

// The type Qt's driver gives a column of the server's type.
QMetaType serverColumnType(Oid type)
{
    switch (type) {
    case BoolType:
        return QMetaType::fromType<bool>();
    case Int8Type:
        return QMetaType::fromType<qlonglong>();
    case Int2Type:
    case Int4Type:
    case OidType:
    case RegprocType:
    case XidType:
    case CidType:
        return QMetaType::fromType<int>();
    case NumericType:
    case Float4Type:
    case Float8Type:
        return QMetaType::fromType<double>();
    case AbstimeType:
    case ReltimeType:
    case DateType:
        return QMetaType::fromType<QDate>();
    case TimeType:
    case TimeTzType:
        return QMetaType::fromType<QTime>();
    case TimestampType:
    case TimestampTzType:
        return QMetaType::fromType<QDateTime>();
    case ByteaType:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// A value of a result as Qt's driver reads it: the type by the column's, NULL a null of it.
QVariant serverValue(const PGresult *result, int row, int column)
{
    const Oid type = PQftype(result, column);
    const QMetaType meta = serverColumnType(type);
    if (PQgetisnull(result, row, column))
        return QVariant(meta, nullptr);
    const char *text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (meta.id()) {
    case QMetaType::Bool:
        return QVariant(text[0] == 't');
    case QMetaType::QString:
        return QVariant(QString::fromUtf8(text, length));
    case QMetaType::LongLong:
        // As Qt's driver reads it: a count or a key comes as an unsigned number.
        if (text[0] == '-')
            return QVariant(QByteArray::fromRawData(text, length).toLongLong());
        return QVariant(QByteArray::fromRawData(text, length).toULongLong());
    case QMetaType::Int:
        return QVariant(std::atoi(text));
    case QMetaType::Double: {
        bool ok = false;
        const double d = QByteArray::fromRawData(text, length).toDouble(&ok);
        if (ok)
            return QVariant(d);
        if (qstricmp(text, "NaN") == 0)
            return QVariant(qQNaN());
        if (qstricmp(text, "Infinity") == 0)
            return QVariant(qInf());
        if (qstricmp(text, "-Infinity") == 0)
            return QVariant(-qInf());
        return QVariant();
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate));
    case QMetaType::QDateTime: {
        const QString stamp = QString::fromLatin1(text, length);
        const QStringView time = QStringView(stamp).mid(11);
        if (time.contains(QLatin1Char('-')) || time.contains(QLatin1Char('+'))
            || time.endsWith(QLatin1Char('Z')))
            return QVariant(QDateTime::fromString(stamp, Qt::ISODate));
        return QVariant(QDateTime::fromString(stamp + QLatin1Char('Z'), Qt::ISODate));
    }
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char *bytes
            = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    default:
        return QVariant();
    }
}

struct ServerResultFree
{
    void operator()(PGresult *result) const { PQclear(result); }
};
using ServerResult = std::unique_ptr<PGresult, ServerResultFree>;

// A result of the server's walked through a QSqlQuery, as the rows of Qt's own driver are.
class ServerRows final : public QSqlResult
{
public:
    ServerRows(const QSqlDriver *driver, ServerResult result)
        : QSqlResult(driver)
        , m_result(std::move(result))
    {
        setForwardOnly(true);
        setSelect(PQresultStatus(m_result.get()) == PGRES_TUPLES_OK);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        return valid(i) ? serverValue(m_result.get(), at(), i) : QVariant();
    }
    bool isNull(int i) override { return !valid(i) || PQgetisnull(m_result.get(), at(), i); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        if (!m_result || i < 0 || i >= PQntuples(m_result.get()))
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return m_result && fetch(PQntuples(m_result.get()) - 1); }
    int size() override { return m_result ? PQntuples(m_result.get()) : -1; }
    int numRowsAffected() override
    {
        return m_result ? std::atoi(PQcmdTuples(m_result.get())) : -1;
    }
    QSqlRecord record() const override
    {
        QSqlRecord record;
        if (!m_result)
            return record;
        for (int c = 0; c < PQnfields(m_result.get()); ++c)
            record.append(QSqlField(QString::fromUtf8(PQfname(m_result.get(), c)),
                                    serverColumnType(PQftype(m_result.get(), c))));
        return record;
    }
    void detachFromResultSet() override { m_result.reset(); }

private:
    bool valid(int column) const
    {
        return m_result && at() >= 0 && at() < PQntuples(m_result.get()) && column >= 0
            && column < PQnfields(m_result.get());
    }

    ServerResult m_result;
};

struct NamedInsert
{
    QString table;
    QStringList columns;
    QString sql;
};

struct CachedStatement
{
    std::shared_ptr<QSqlQuery> query;
    quint64 lastUse = 0;
    bool busy = false; // an open DbRows walks it
};

// A statement the server keeps prepared for this connection, run by its name.
struct ServerStatement
{
    QByteArray name;
    int parameters = 0;
    quint64 lastUse = 0;
};

struct PendingWrite
{
    QString sql;
    QVariantList values;
    std::shared_ptr<int> changed; // the caller's count, when it asked for one
};

struct ConnectionState
{
    int depth = 0;
    bool rollbackOnly = false;
    QVector<std::function<void()>> afterCommit;
    QHash<QString, QStringList> columns; // lower-case table name -> column names
    QHash<QString, QHash<QString, QString>> columnTypes; // the same -> lower-case column -> type
    QHash<QString, CachedStatement> statements; // prepared once, run many times
    QHash<QString, SqliteStatement> sqliteStatements; // on SQLite's own handle
    quint64 useClock = 0;
    bool schemaChanged = false; // by DDL inside the open transaction
    QHash<QString, QString> inserts; // "table/values/keyed" -> INSERT text
    QHash<size_t, NamedInsert> namedInserts; // by the hash of table and columns
    // A write failed as the file could not be written: SQLite keeps a file it opened only
    // for reading so, and the next action opens it again.
    bool reopen = false;
    PGconn *server = nullptr; // the server connection's own handle, once looked up
    QHash<QString, ServerStatement> serverStatements; // by text
    QVector<QByteArray> serverStatementsToFree; // sent with the next statement
    int serverStatementsNamed = 0;
    // The transaction's BEGIN goes to the server with its first statement, in one round trip.
    bool beginOwed = false;
    QVector<PendingWrite> pendingWrites; // go with the next round trip
    // The next statement of the outermost transaction takes its COMMIT along (commitWith).
    bool commitArmed = false;
    bool commitSent = false; // and it went: no statement may follow in this transaction
};

const QString kCommit = QStringLiteral("COMMIT");

void requireNoCarriedCommit(const ConnectionState &state, const QString &sql,
                            const QVariantList &values)
{
    if (state.commitSent)
        throw StorageError(QStringLiteral("a statement after the transaction's COMMIT"), sql,
                           values);
}

// A connection that broke is opened again at its next use; while the server does not answer,
// each try waits a little longer, up to kLongestReopenWait.
struct Reopening
{
    int failures = 0;
    qint64 notBefore = 0; // msecs since the epoch
};

constexpr qint64 kFirstReopenWait = 250;
constexpr qint64 kLongestReopenWait = 1000;

constexpr int kStatementCacheSize = 128;
constexpr int kServerStatementsKept = 256;

// Makes room for a new statement: the least recently used quarter goes, never one in use. A
// statement kept costs nothing, one prepared again a round trip on the server engine.
void evictStatements(ConnectionState &state)
{
    QVector<quint64> uses;
    for (const CachedStatement &s : std::as_const(state.statements)) {
        if (!s.busy)
            uses.append(s.lastUse);
    }
    if (uses.isEmpty())
        return;
    const auto cut = uses.begin() + (uses.size() - 1) / 4;
    std::nth_element(uses.begin(), cut, uses.end());
    const quint64 oldest = *cut;
    for (auto it = state.statements.begin(); it != state.statements.end();) {
        if (!it->busy && it->lastUse <= oldest)
            it = state.statements.erase(it);
        else
            ++it;
    }
}

// The connection's own SQLite statement for the text, prepared on first use; null for a text
// the engine will not take or one of more statements: those go through Qt, which words the
// refusal.
SqliteStatement sqliteStatement(ConnectionState &state, sqlite3 *handle, const QString &sqlText)
{
    SqliteStatement stmt = state.sqliteStatements.value(sqlText);
    if (stmt)
        return stmt;
    const QByteArray utf8 = sqlText.toUtf8();
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &prepared, &tail)
            != SQLITE_OK
        || !prepared || !QByteArray(tail).trimmed().isEmpty()) {
        sqlite3_finalize(prepared);
        return nullptr;
    }
    stmt = std::make_shared<SqliteStatementData>(prepared);
    if (state.sqliteStatements.size() >= kStatementCacheSize)
        state.sqliteStatements.clear();
    state.sqliteStatements.insert(sqlText, stmt);
    return stmt;
}

// Names a thread's second connection to a database after its first.
constexpr QLatin1String kSideSuffix(":side");

// Runs a statement on SQLite's own handle, its rows (a RETURNING clause) passed over; false,
// with nothing run, when the engine will not take the text or a value is bound otherwise.
bool runSqlite(ConnectionState &state, sqlite3 *handle, const QString &sql,
               const QVariantList &values)
{
    const SqliteStatement s = sqliteStatement(state, handle, sql);
    return s && stepSqlite(handle, s->stmt, sql, values, [] { return true; });
}

// Connections belong to the thread that opened them; this closes them when the thread ends.
struct ThreadConnections
{
    QHash<QString, ConnectionState> states;
    QHash<QString, Reopening> reopenings; // connections dropped as broken, by name
    QHash<QString, QStringList> sessionStatements; // run again on each new connection

    ~ThreadConnections() { closeAll(); }

    // A broken connection goes, without its second one; it is opened again at its next use.
    void drop(const QString &name)
    {
        // The engine's own statements go while their file is open; Qt's after their driver,
        // which closing finalizes on SQLite and which has nothing to free on a connection the
        // server ended.
        if (const auto state = states.find(name); state != states.end())
            state->sqliteStatements.clear();
        if (QSqlDatabase::contains(name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        states.remove(name);
        reopenings.insert(name, reopenings.value(name));
    }

    void close(const QString &name)
    {
        if (!name.endsWith(kSideSuffix))
            close(name + kSideSuffix);
        reopenings.remove(name);
        sessionStatements.remove(name);
        states.remove(name); // prepared statements go before their connection
        if (QSqlDatabase::contains(name)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }

    void closeAll()
    {
        const QStringList names = states.keys();
        for (const QString &name : names)
            close(name);
    }
};

thread_local ThreadConnections t_connections;

QMutex s_mainMutex;
DbConfig s_mainConfig;
bool s_mainConfigSet = false;
std::function<DbConfig()> s_mainProvider;

QString connectionName(const DbConfig &config)
{
    return config.key() + QStringLiteral("@")
        + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
}

ConnectionState &stateOf(const QString &name)
{
    return t_connections.states[name];
}

// NULL as the drivers bind it: a null text or byte array and an invalid date or time too.
bool isSqlNull(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDate:
        return !static_cast<const QDate *>(v.constData())->isValid();
    case QMetaType::QTime:
        return !static_cast<const QTime *>(v.constData())->isValid();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime *>(v.constData())->isValid();
    default:
        return false;
    }
}

// Whether binding b where a is bound would change nothing: same type, and both NULL or equal
// ("" and a null text compare equal, yet one is a text and the other NULL).
bool sameBinding(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    const bool null = isSqlNull(a);
    return null == isSqlNull(b) && (null || a == b);
}

// Asked of every statement, so it looks at the text in place.
bool isSchemaChange(const QString &sql)
{
    const QStringView head = QStringView(sql).trimmed();
    return head.startsWith(QLatin1String("create"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("alter "), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("drop"), Qt::CaseInsensitive);
}

} // namespace

void setSqlTraceEnabled(bool enabled)
{
    s_traceEnabled = enabled;
}

void traceSql(const QString &sql, const QVariantList &values)
{
    if (s_traceEnabled)
        std::fprintf(stderr, "%s\n", qPrintable(sqlTraceText(sql, values)));
}

// PostgreSQL runs every statement of a text it is given unbound, and even one given to PREPARE.
static void requireSingleStatement(const QString &sql, const QVariantList &values)
{
    if (!isSingleStatement(sql))
        throw StorageError(QStringLiteral("一次只能执行一条SQL语句"), sql, values);
}

// The server keeps no U+0000 in a text, and would cut the text there: refused whole instead.
static void requireNoNulInText(const QVariantList &values, const QString &sql)
{
    for (const QVariant &v : values) {
        if (v.userType() == QMetaType::QString
            && static_cast<const QString *>(v.constData())->contains(QChar(0)))
            throw StorageError(QStringLiteral("文字中含有空字符（U+0000），数据库不能保存，"
                                              "请删除该字符后再试！"),
                               sql, values);
    }
}

namespace {

// Makes room on the server: the least recently used quarter of the statements goes with the
// next one sent.
void freeServerStatements(ConnectionState &state)
{
    QVector<quint64> uses;
    uses.reserve(state.serverStatements.size());
    for (const ServerStatement &s : std::as_const(state.serverStatements))
        uses.append(s.lastUse);
    const auto cut = uses.begin() + (uses.size() - 1) / 4;
    std::nth_element(uses.begin(), cut, uses.end());
    const quint64 oldest = *cut;
    for (auto it = state.serverStatements.begin(); it != state.serverStatements.end();) {
        if (it->lastUse <= oldest) {
            state.serverStatementsToFree.append(it->name);
            it = state.serverStatements.erase(it);
        } else {
            ++it;
        }
    }
}

// One statement of a round trip to the server, by the name the server keeps it prepared under.
struct ServerCommand
{
    const QString *sql = nullptr;
    const QVariantList *values = nullptr;
    int *changed = nullptr; // set once it ran
    QByteArray name;
    QByteArray prepare; // the text to prepare, on the statement's first run here
    int parameters = 0;
    bool byText = false;
    int preparedAt = -1; // the pipeline's command that prepares it
    int runAt = -1;
    bool preparedOk = false;
    bool ok = false;
};

// Names sql's statement: known, prepared in this round trip already, or to prepare now.
void nameServerCommand(ConnectionState &state, QHash<QString, QByteArray> &preparing,
                       ServerCommand &command)
{
    const QString &sql = *command.sql;
    // Ending a transaction has no plan to keep: it goes by its text and takes no kept name.
    command.byText = command.values->isEmpty()
        && (sql == QLatin1String("COMMIT") || sql == QLatin1String("ROLLBACK"));
    if (command.byText) {
        command.name = sql.toUtf8();
    } else if (const auto known = state.serverStatements.constFind(sql);
               known != state.serverStatements.constEnd()) {
        command.name = known->name;
        command.parameters = known->parameters;
    } else if (const auto early = preparing.constFind(sql); early != preparing.constEnd()) {
        command.name = *early;
        numberedPlaceholders(sql, &command.parameters);
    } else {
        requireSingleStatement(sql, *command.values);
        command.prepare = numberedPlaceholders(sql, &command.parameters).toUtf8();
        command.name
            = QByteArrayLiteral("till_") + QByteArray::number(++state.serverStatementsNamed);
        preparing.insert(sql, command.name);
    }
    requireNoNulInText(*command.values, sql);
    if (command.parameters != command.values->size())
        throw StorageError(QStringLiteral("%1 values for %2 placeholders")
                               .arg(command.values->size())
                               .arg(command.parameters),
                           sql, *command.values);
}

// SQLSTATEs of a statement the server no longer holds as this connection prepared it.
const QByteArray kStalePlanState = QByteArrayLiteral("0A000"); // its result type changed
const QByteArray kNoSuchStatementState = QByteArrayLiteral("26000"); // freed by someone else
// Owed instead of single names once the server lost some: names are never used twice.
const QByteArray kFreeAll = QByteArrayLiteral("ALL");

// Forgets what the server keeps prepared for this connection; each statement is prepared anew
// at its next use. Names the server lost are freed all at once with what it may still hold.
void forgetServerStatements(ConnectionState &state, bool namesLost)
{
    if (namesLost) {
        state.serverStatementsToFree = {kFreeAll};
    } else {
        for (const ServerStatement &s : std::as_const(state.serverStatements))
            state.serverStatementsToFree.append(s.name);
    }
    state.serverStatements.clear();
}

// One round trip to the server, in the order the server answers: BEGIN, the DEALLOCATEs owed,
// each command (its PREPARE first on its first run here), a carried COMMIT.
struct ServerTrip
{
    QVector<ServerCommand> commands;
    QVector<QByteArray> freeing;
    int freeFrom = 0; // the number of the first DEALLOCATE
    QVector<bool> freed;
    bool begin = false;
    bool carryCommit = false;
    int commit = -1;
    int sent = 0;
};

// What came back: the statement's result, or the first error and what it tells.
struct TripOutcome
{
    ServerResult result;
    QString error;
    QByteArray errorState; // SQLSTATE
    // Valid while its trip lives: what failed first, a statement or a DEALLOCATE.
    const ServerCommand *failed = nullptr;
    const QByteArray *failedFree = nullptr;
    std::optional<StorageError> failure;
    bool committed = true;
    bool synced = false;
    bool stale = false; // the server refused a kept statement as stale or unknown
};

// The commands of the trip, the DEALLOCATEs owed, and their names: a DEALLOCATE waits while
// the transaction is aborted, where the server would refuse it and skip what follows (a
// ROLLBACK TO SAVEPOINT).
ServerTrip planTrip(ConnectionState &state, PGconn *conn, const QString &sql,
                    const QVariantList &values, bool withStatement)
{
    ServerTrip trip;
    const QVector<PendingWrite> &pending = state.pendingWrites;
    trip.commands.resize(pending.size() + (withStatement ? 1 : 0));
    for (int i = 0; i < pending.size(); ++i) {
        trip.commands[i].sql = &pending.at(i).sql;
        trip.commands[i].values = &pending.at(i).values;
        trip.commands[i].changed = pending.at(i).changed.get();
    }
    if (withStatement) {
        trip.commands.last().sql = &sql;
        trip.commands.last().values = &values;
    }
    if (PQtransactionStatus(conn) != PQTRANS_INERROR) {
        trip.freeing = state.serverStatementsToFree;
        // Freeing all takes every name owed and the statements prepared since: they go too.
        if (trip.freeing.contains(kFreeAll)) {
            trip.freeing = {kFreeAll};
            state.serverStatementsToFree = trip.freeing;
            state.serverStatements.clear();
        }
    }
    QHash<QString, QByteArray> preparing;
    for (ServerCommand &command : trip.commands)
        nameServerCommand(state, preparing, command);
    trip.freed.fill(false, trip.freeing.size());
    return trip;
}

bool sendText(PGconn *conn, const char *text)
{
    return PQsendQueryParams(conn, text, 0, nullptr, nullptr, nullptr, nullptr, 0);
}

bool sendCommand(PGconn *conn, ServerCommand &command, int *sentCommands)
{
    bool sent = true;
    if (!command.prepare.isEmpty()) {
        sent = PQsendPrepare(conn, command.name.constData(), command.prepare.constData(), 0,
                             nullptr);
        command.preparedAt = (*sentCommands)++;
    }
    const QVariantList &bound = *command.values;
    QVarLengthArray<QByteArray, 64> texts(bound.size());
    QVarLengthArray<const char *, 64> pointers(bound.size());
    for (int i = 0; i < bound.size(); ++i)
        pointers[i] = serverParameter(bound.at(i), &texts[i]) ? texts[i].constData() : nullptr;
    traceSql(*command.sql, bound);
    if (command.byText)
        sent = sent && sendText(conn, command.name.constData());
    else
        sent = sent
            && PQsendQueryPrepared(conn, command.name.constData(), int(bound.size()),
                                   pointers.constData(), nullptr, nullptr, 0);
    command.runAt = (*sentCommands)++;
    return sent;
}

bool sendTrip(PGconn *conn, ServerTrip &trip)
{
    bool sent = true;
    if (trip.begin) {
        sent = sendText(conn, "BEGIN");
        ++trip.sent;
    }
    trip.freeFrom = trip.sent;
    for (const QByteArray &old : std::as_const(trip.freeing)) {
        const QByteArray deallocate = QByteArrayLiteral("DEALLOCATE ") + old;
        sent = sent && sendText(conn, deallocate.constData());
        ++trip.sent;
    }
    for (ServerCommand &command : trip.commands)
        sent = sent && sendCommand(conn, command, &trip.sent);
    if (trip.carryCommit) {
        sent = sent && sendText(conn, "COMMIT");
        trip.commit = trip.sent++;
    }
    return sent && PQpipelineSync(conn);
}

// Takes one answer of the trip's command number `command`.
void takeAnswer(ServerTrip &trip, TripOutcome &out, int command, ServerResult r, bool withStatement)
{
    PGresult *got = r.get();
    const ExecStatusType status = PQresultStatus(got);
    auto &commands = trip.commands;
    const auto of = std::find_if(commands.begin(), commands.end(), [command](const auto &c) {
        return c.runAt == command || c.preparedAt == command;
    });
    ServerCommand *const ofCommand = of == commands.end() ? nullptr : &*of;
    const int freeing = command - trip.freeFrom;
    const bool isFree = freeing >= 0 && freeing < trip.freeing.size();
    if (status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR
        || status == PGRES_BAD_RESPONSE) {
        if (!out.error.isEmpty())
            return;
        out.error = QString::fromUtf8(PQresultErrorMessage(got));
        out.errorState = QByteArray(PQresultErrorField(got, PG_DIAG_SQLSTATE));
        out.failed
            = ofCommand && !(withStatement && ofCommand == &commands.last()) ? ofCommand : nullptr;
        if (isFree)
            out.failedFree = &trip.freeing.at(freeing);
        // Only a statement kept from an earlier trip can be stale: one prepared in this trip
        // is as the tables are now.
        const bool keptRun = ofCommand && command == ofCommand->runAt
            && ofCommand->prepare.isEmpty() && !ofCommand->byText;
        out.stale = out.errorState == kNoSuchStatementState
            || (out.errorState == kStalePlanState && keptRun);
    } else if (isFree) {
        trip.freed[freeing] = status == PGRES_COMMAND_OK;
    } else if (ofCommand && command == ofCommand->preparedAt) {
        ofCommand->preparedOk = status == PGRES_COMMAND_OK;
    } else if (ofCommand && command == ofCommand->runAt
               && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)) {
        // An aborted transaction answers COMMIT with ROLLBACK, and no error.
        if (ofCommand->byText && *ofCommand->sql == kCommit
            && qstrcmp(PQcmdStatus(got), "COMMIT") != 0) {
            if (out.error.isEmpty())
                out.error = QStringLiteral("the transaction was rolled back");
            return;
        }
        ofCommand->ok = true;
        if (ofCommand->changed)
            *ofCommand->changed = std::atoi(PQcmdTuples(got));
        if (withStatement && ofCommand == &commands.last())
            out.result = std::move(r);
    } else if (command == trip.commit) {
        out.committed = status == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(got), "COMMIT") == 0;
        if (!out.committed && out.error.isEmpty())
            out.error = QStringLiteral("the transaction was rolled back");
    }
}

TripOutcome readTrip(PGconn *conn, ServerTrip &trip, bool withStatement)
{
    TripOutcome out;
    out.committed = trip.commit < 0;
    for (int command = 0; command <= trip.sent;) {
        PGresult *got = PQgetResult(conn);
        if (!got) {
            ++command;
            if (PQstatus(conn) != CONNECTION_OK)
                break;
            continue;
        }
        if (PQresultStatus(got) == PGRES_PIPELINE_SYNC) {
            PQclear(got);
            out.synced = true;
            break;
        }
        takeAnswer(trip, out, command, ServerResult(got), withStatement);
    }
    if (out.synced)
        PQexitPipelineMode(conn);
    out.stale = out.stale && PQstatus(conn) == CONNECTION_OK;
    return out;
}

// Keeps the statements the trip prepared, and owes again the DEALLOCATEs that did not run; one
// of a name the server does not have is owed no more.
void keepTrip(ConnectionState &state, const ServerTrip &trip, const TripOutcome &out)
{
    for (const ServerCommand &command : trip.commands) {
        if (command.byText)
            continue;
        auto known = state.serverStatements.find(*command.sql);
        if (command.preparedOk && known == state.serverStatements.end()) {
            if (state.serverStatements.size() >= kServerStatementsKept)
                freeServerStatements(state);
            known = state.serverStatements.insert(*command.sql,
                                                  {command.name, command.parameters, 0});
        }
        if (known != state.serverStatements.end())
            known->lastUse = ++state.useClock;
    }
    QVector<QByteArray> owed;
    for (int i = 0; i < trip.freeing.size(); ++i) {
        const bool gone
            = out.failedFree == &trip.freeing.at(i) && out.errorState == kNoSuchStatementState;
        if (!trip.freed.at(i) && !gone)
            owed.append(trip.freeing.at(i));
    }
    for (const QByteArray &name : std::as_const(state.serverStatementsToFree)) {
        if (!trip.freeing.contains(name))
            owed.append(name);
    }
    state.serverStatementsToFree = owed;
}

// The error of a trip that failed, naming what failed: a statement, a DEALLOCATE, the COMMIT
// it carried (past the statement, or with its answer lost too), else the statement.
StorageError tripFailure(PGconn *conn, const ServerTrip &trip, const TripOutcome &out,
                         const QString &sql, const QVariantList &values)
{
    const bool lost = PQstatus(conn) != CONNECTION_OK;
    QString message = out.error.trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("no connection to the server");
    const StorageError::Cause cause
        = lost ? StorageError::Cause::ConnectionLost : StorageError::Cause::Statement;
    const QString state = QString::fromLatin1(out.errorState);
    if (out.failed)
        return StorageError(cause, message, *out.failed->sql, *out.failed->values, state);
    if (out.failedFree)
        return StorageError(cause, message,
                            QStringLiteral("DEALLOCATE ") + QString::fromLatin1(*out.failedFree),
                            {}, state);
    if (trip.carryCommit && (lost || trip.commands.last().ok))
        return StorageError(cause, message, kCommit, {}, state);
    return StorageError(cause, message, sql, values, state);
}

// Runs the commands of one round trip; the outcome tells how it went.
TripOutcome runTrip(ConnectionState &state, PGconn *conn, const QString &sql,
                    const QVariantList &values, bool withStatement)
{
    ServerTrip trip = planTrip(state, conn, sql, values, withStatement);
    // Only once each can be sent: one that cannot stays, and fails the transaction's commit.
    const QVector<PendingWrite> pending = std::exchange(state.pendingWrites, {});
    // Only the outermost transaction's own statement, and never after an inner change failed.
    trip.carryCommit = withStatement && state.commitArmed && state.depth == 1 && !state.rollbackOnly
        && !trip.commands.last().byText;
    // Rows of Qt's that nobody read stand in the way, as they do for Qt's driver.
    while (PGresult *left = PQgetResult(conn))
        PQclear(left);
    TripOutcome out;
    if (!PQenterPipelineMode(conn)) {
        out.failure.emplace(tripFailure(conn, trip, out, sql, values));
        return out;
    }
    trip.begin = std::exchange(state.beginOwed, false);
    if (trip.carryCommit) {
        state.commitArmed = false;
        state.commitSent = true;
    }
    if (!sendTrip(conn, trip)) {
        keepTrip(state, trip, out);
        out.failure.emplace(tripFailure(conn, trip, out, sql, values));
        return out;
    }
    out = readTrip(conn, trip, withStatement);
    keepTrip(state, trip, out);
    const bool allRan = std::all_of(trip.commands.cbegin(), trip.commands.cend(),
                                    [](const ServerCommand &c) { return c.ok; });
    if (out.error.isEmpty() && allRan && out.committed && out.synced)
        return out;
    if (!out.failed && !out.failedFree) {
        // The first that did not run, unless it is the statement itself.
        for (const ServerCommand &command : std::as_const(trip.commands)) {
            if (!command.ok && !(withStatement && &command == &trip.commands.last())) {
                out.failed = &command;
                break;
            }
        }
    }
    out.failure.emplace(tripFailure(conn, trip, out, sql, values));
    return out;
}

// Ends the transaction a refused trip began, so that the trip can go again; false when the
// server cannot be told.
bool endRefusedTrip(PGconn *conn, bool begun)
{
    if (!begun)
        return true; // a trip outside a transaction ended with its own failure
    traceSql(QStringLiteral("ROLLBACK"), {});
    const ServerResult done(PQexec(conn, "ROLLBACK"));
    return PQresultStatus(done.get()) == PGRES_COMMAND_OK;
}

// Runs a statement on the server connection's own handle and returns its result. What is owed
// goes in the same round trip ahead of it: the transaction's BEGIN, statements to free, the
// changes waiting for the next round trip (execLater), and each statement's preparation on its
// first run on this connection; a COMMIT asked to travel with it goes after it. Without sql,
// only what is owed goes. A trip the server refuses as it no longer holds a statement as this
// connection prepared it (another program changed a table, or freed the statements) goes once
// more, on statements prepared anew, where nothing else of its transaction ran; elsewhere it
// fails with StorageError::Cause::StalePlan and the next use prepares anew. Throws StorageError
// with the text and values of the statement that failed.
ServerResult runOnServer(ConnectionState &state, PGconn *conn, const QString &sql,
                         const QVariantList &values, bool withStatement = true)
{
    if (withStatement)
        requireNoCarriedCommit(state, sql, values);
    // What a trip takes from the connection's state, given back when it goes again.
    const QVector<PendingWrite> pending = state.pendingWrites;
    const bool commitArmed = state.commitArmed;
    const bool begin = state.beginOwed;
    bool again = state.depth == 0 || begin;
    for (;;) {
        TripOutcome out = runTrip(state, conn, sql, values, withStatement);
        if (!out.failure)
            return std::move(out.result);
        if (!out.stale)
            throw *out.failure;
        forgetServerStatements(state, out.errorState == kNoSuchStatementState);
        if (!std::exchange(again, false) || !endRefusedTrip(conn, begin))
            throw out.failure->withCause(StorageError::Cause::StalePlan);
        state.pendingWrites = pending;
        state.beginOwed = begin;
        state.commitArmed = commitArmed;
        state.commitSent = false;
    }
}

} // namespace

Database::Database(const DbConfig &config, const QString &connectionName)
    : m_config(config)
    , m_driver(config.engine)
    , m_connectionName(connectionName)
{ }

Database Database::forConfig(const DbConfig &config)
{
    if (!config.isValid())
        throw StorageError(QStringLiteral("数据库未配置"));
    return opened(config, connectionName(config));
}

Database Database::sideConnection() const
{
    if (m_connectionName.endsWith(kSideSuffix))
        return *this;
    return opened(m_config, m_connectionName + kSideSuffix);
}

namespace {

// A statement that sorts (GROUP BY, an ORDER BY without its index) takes a sorter buffer of a
// few hundred kB from the heap and frees it again. glibc gave that top of the heap back to the
// system at each free, and the next statement faulted the pages in anew: on a virtual machine
// that cost more than the statements themselves. The other threads' TLBs were flushed each time.
void keepFreedHeap()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, Database::kFreedHeapKept / 2);
        mallopt(M_TRIM_THRESHOLD, Database::kFreedHeapKept);
    });
#endif
}

} // namespace

Database Database::opened(const DbConfig &config, const QString &name)
{
    Database handle(config, name);
    if (QSqlDatabase::contains(name))
        return handle;
    keepFreedHeap();
    const auto reopening = t_connections.reopenings.find(name);
    const bool again = reopening != t_connections.reopenings.end();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (again && now < reopening->notBefore)
        throw StorageError(StorageError::Cause::ConnectionLost,
                           QStringLiteral("waiting to connect again"));
    QSqlDatabase db = QSqlDatabase::addDatabase(handle.m_driver.qtDriverName(), name);
    try {
        handle.m_driver.open(db, config);
        for (const QString &statement : t_connections.sessionStatements.value(name)) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw handle.m_driver.failure(db, q.lastError(), statement);
        }
    } catch (const StorageError &e) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (!again || config.engine != DbConfig::Engine::Postgres)
            throw;
        reopening->failures += 1;
        reopening->notBefore = now
            + std::min(kLongestReopenWait,
                       kFirstReopenWait << std::min(reopening->failures - 1, 4));
        // The server does not answer yet: the connection it had is what was lost.
        throw StorageError(StorageError::Cause::ConnectionLost, e.driverText());
    }
    t_connections.reopenings.remove(name);
    stateOf(name) = ConnectionState();
    return handle;
}

Database Database::main()
{
    return forConfig(mainConfig());
}

void Database::setMainConfig(const DbConfig &config)
{
    QMutexLocker lock(&s_mainMutex);
    s_mainConfig = config;
    s_mainConfigSet = config.isValid();
}

void Database::setMainConfigProvider(std::function<DbConfig()> provider)
{
    QMutexLocker lock(&s_mainMutex);
    s_mainProvider = std::move(provider);
}

DbConfig Database::mainConfig()
{
    QMutexLocker lock(&s_mainMutex);
    if (s_mainConfigSet)
        return s_mainConfig;
    if (s_mainProvider)
        return s_mainProvider();
    throw StorageError(QStringLiteral("数据库未配置"));
}

void Database::closeConnections(const DbConfig &config)
{
    t_connections.close(connectionName(config));
}

void Database::closeAllConnections()
{
    t_connections.closeAll();
}

void Database::releaseCachedPages()
{
    for (auto it = t_connections.states.cbegin(); it != t_connections.states.cend(); ++it)
        if (QSqlDatabase::contains(it.key()))
            if (sqlite3 *handle = sqliteHandleOf(QSqlDatabase::database(it.key(), false)))
                sqlite3_db_release_memory(handle);
}

void Database::releaseStatements()
{
    for (auto it = t_connections.states.begin(); it != t_connections.states.end(); ++it) {
        if (!QSqlDatabase::contains(it.key())
            || !sqliteHandleOf(QSqlDatabase::database(it.key(), false)))
            continue;
        // One that a DbRows still walks stays: the walk's end frees the entry of its text, which
        // must not be a newer statement that another walk reads from.
        for (auto s = it->statements.begin(); s != it->statements.end();)
            s = s->busy ? std::next(s) : it->statements.erase(s);
        it->sqliteStatements.clear();
    }
}

QSqlDatabase Database::sql()
{
    if (const auto state = t_connections.states.constFind(m_connectionName);
        state != t_connections.states.constEnd())
        requireNoCarriedCommit(*state, QString(), {});
    QSqlDatabase db = connection();
    payOwedBegin();
    return db;
}

void Database::payOwedBegin()
{
    const auto state = t_connections.states.find(m_connectionName);
    if (state == t_connections.states.end())
        return;
    if (!state->pendingWrites.isEmpty()) {
        // Ahead of a statement that goes through Qt's driver, in a round trip of their own.
        if (PGconn *conn = serverHandle())
            runOnServer(stateOf(m_connectionName), conn, QString(), {}, false);
        return;
    }
    if (!state->beginOwed)
        return;
    state->beginOwed = false;
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery q(db);
    traceSql(m_driver.beginStatement(), {});
    if (!q.exec(m_driver.beginStatement()))
        fail(q.lastError(), m_driver.beginStatement(), {});
}

PGconn *Database::serverHandle()
{
    if (m_config.engine != DbConfig::Engine::Postgres)
        return nullptr;
    // The checks of connection() without looking the connection up by name, on every statement.
    const auto state = t_connections.states.find(m_connectionName);
    if (state != t_connections.states.end() && state->server
        && PQstatus(state->server) == CONNECTION_OK) {
        PGconn *conn = state->server;
        if (state->depth == 0)
            readFarewell(conn);
        if (PQstatus(conn) == CONNECTION_OK)
            return conn;
    }
    PGconn *conn = postgresHandleOf(connection());
    stateOf(m_connectionName).server = conn;
    return conn;
}

QSqlDatabase Database::connection()
{
    if (!QSqlDatabase::contains(m_connectionName))
        *this = opened(m_config, m_connectionName); // closed since this handle was made
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (usable(db))
        return db;
    // Inside a transaction the connection stays, failing each statement, until the
    // transaction ends: its statements must never go on to a new connection.
    if (transactionDepth() > 0)
        throw StorageError(StorageError::Cause::ConnectionLost,
                           QStringLiteral("no connection to the server"));
    db = QSqlDatabase();
    t_connections.drop(m_connectionName);
    *this = opened(m_config, m_connectionName);
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::usable(const QSqlDatabase &db)
{
    const auto state = t_connections.states.constFind(m_connectionName);
    if (state == t_connections.states.constEnd())
        return true;
    if (state->reopen && state->depth == 0)
        return false;
    if (m_config.engine != DbConfig::Engine::Postgres)
        return true;
    PGconn *conn = postgresHandleOf(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    if (state->depth == 0)
        readFarewell(conn);
    return PQstatus(conn) == CONNECTION_OK;
}

void Database::keepSessionStatement(const QString &statement)
{
    exec(statement);
    QStringList &kept = t_connections.sessionStatements[m_connectionName];
    if (!kept.contains(statement))
        kept << statement;
}

void Database::noteFailure(const StorageError &error)
{
    if (error.cause() != StorageError::Cause::ReadOnly)
        return;
    const auto state = t_connections.states.find(m_connectionName);
    if (state != t_connections.states.end())
        state->reopen = true;
}

void Database::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    payOwedBegin();
    traceSql(sql, values);
    requireSingleStatement(sql, values);
    if (!m_driver.keepsNulInText())
        requireNoNulInText(values, sql);
    bool ok;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                query.addBindValue(SqlBindValue(v));
            ok = query.exec();
        }
    }
    if (!ok)
        fail(query.lastError(), sql, values);
    if (isSchemaChange(sql)) {
        forgetSchema();
        ConnectionState &state = stateOf(m_connectionName);
        state.schemaChanged = state.depth > 0;
    }
}

void Database::forgetSchema()
{
    ConnectionState &state = stateOf(m_connectionName);
    state.columns.clear();
    state.columnTypes.clear();
    state.statements.clear();
    state.sqliteStatements.clear();
    state.inserts.clear();
    state.namedInserts.clear();
    for (const ServerStatement &s : std::as_const(state.serverStatements))
        state.serverStatementsToFree.append(s.name);
    state.serverStatements.clear();
}

std::shared_ptr<QSqlQuery> Database::prepared(const QString &sqlText, const QVariantList &values,
                                              bool *cached, bool compareBindings)
{
    // First: a connection opened anew comes with statements of its own, none prepared yet.
    const QSqlDatabase db = sql();
    ConnectionState &state = stateOf(m_connectionName);
    auto it = state.statements.find(sqlText);
    const bool inUse = it != state.statements.end() && it->busy;
    if (it == state.statements.end() || inUse) {
        if (!inUse)
            requireSingleStatement(sqlText, values);
        auto q = std::make_shared<QSqlQuery>(db);
        q->setForwardOnly(m_driver.readsForwardOnly());
        if (!q->prepare(sqlText))
            fail(q->lastError(), sqlText, values);
        if (inUse) {
            // Run while the cached one is walked: a statement of its own, once.
            for (int i = 0; i < values.size(); ++i)
                q->bindValue(i, SqlBindValue(values.at(i)));
            *cached = false;
            return q;
        }
        if (state.statements.size() >= kStatementCacheSize)
            evictStatements(state);
        it = state.statements.insert(sqlText, {q, 0, false});
    }
    it->lastUse = ++state.useClock;
    *cached = true;
    std::shared_ptr<QSqlQuery> shared = it->query;
    QSqlQuery &q = *shared;
    if (!compareBindings) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, SqlBindValue(values.at(i)));
        return shared;
    }
    // A value stays bound from one run to the next, and binding is dear next to comparing: the
    // lines of one bill repeat most of their values.
    QVarLengthArray<int, 64> changed;
    {
        // Released before binding, or the first bind would copy the whole list.
        const QVariantList bound = q.boundValues();
        for (int i = 0; i < values.size(); ++i) {
            if (i >= bound.size() || !sameBinding(bound.at(i), SqlBindValue(values.at(i))))
                changed.append(i);
        }
    }
    for (int i : changed)
        q.bindValue(i, SqlBindValue(values.at(i)));
    return shared;
}

void Database::releaseStatement(const QString &connectionName, const QString &sql)
{
    const auto state = t_connections.states.find(connectionName);
    if (state == t_connections.states.end())
        return;
    const auto it = state->statements.find(sql);
    if (it != state->statements.end())
        it->busy = false;
}

void Database::execPrepared(QSqlQuery &q, const QString &sql, const QVariantList &values)
{
    traceSql(sql, values);
    // A statement that failed stays prepared: freeing it inside an aborted transaction fails.
    if (!q.exec())
        fail(q.lastError(), sql, values);
}

void Database::fail(const QSqlError &error, const QString &sql, const QVariantList &values)
{
    const StorageError failure
        = m_driver.failure(QSqlDatabase::database(m_connectionName, false), error, sql, values);
    noteFailure(failure);
    throw failure;
}

int Database::exec(const QString &sql, const QVariantList &values)
{
    const bool schemaChange = isSchemaChange(sql);
    // Through Qt's driver even a COMMIT is prepared anew each time.
    if (!schemaChange) {
        if (PGconn *conn = serverHandle()) {
            const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sql, values);
            return std::atoi(PQcmdTuples(result.get()));
        }
        sqlite3 *handle = sqliteHandleOf(this->sql());
        try {
            if (handle && runSqlite(stateOf(m_connectionName), handle, sql, values))
                return sqlite3_changes(handle);
        } catch (const StorageError &e) {
            noteFailure(e);
            throw;
        }
    }
    if (values.isEmpty() || schemaChange) {
        QSqlQuery q(this->sql());
        run(q, sql, values);
        return q.numRowsAffected();
    }
    bool cached = false;
    const std::shared_ptr<QSqlQuery> q = prepared(sql, values, &cached);
    execPrepared(*q, sql, values);
    const int rows = q->numRowsAffected();
    q->finish();
    return rows;
}

bool Database::queueForNextTrip(const QString &sql, const QVariantList &values,
                                std::shared_ptr<int> changed)
{
    if (transactionDepth() == 0 || m_config.engine != DbConfig::Engine::Postgres
        || isSchemaChange(sql))
        return false;
    requireNoNulInText(values, sql);
    ConnectionState &state = stateOf(m_connectionName);
    requireNoCarriedCommit(state, sql, values);
    state.pendingWrites.append({sql, values, std::move(changed)});
    return true;
}

void Database::execLater(const QString &sql, const QVariantList &values)
{
    if (!queueForNextTrip(sql, values, nullptr))
        exec(sql, values);
}

LaterCount Database::execLaterCounted(const QString &sql, const QVariantList &values)
{
    LaterCount count;
    if (queueForNextTrip(sql, values, count.m_changed))
        count.m_send = [db = *this]() mutable { db.payOwedBegin(); };
    else
        *count.m_changed = exec(sql, values);
    return count;
}

int LaterCount::changed() const
{
    if (*m_changed < 0 && m_send)
        m_send();
    if (*m_changed < 0)
        throw StorageError(QStringLiteral("a change's row count read after its transaction ended"));
    return *m_changed;
}

DbRows Database::rows(const QString &sql, const QVariantList &values)
{
    if (PGconn *conn = serverHandle()) {
        ServerResult result = runOnServer(stateOf(m_connectionName), conn, sql, values);
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        auto q = std::make_shared<QSqlQuery>(new ServerRows(db.driver(), std::move(result)));
        return DbRows(std::move(q), m_connectionName, sql, false);
    }
    bool cached = false;
    std::shared_ptr<QSqlQuery> q = prepared(sql, values, &cached);
    execPrepared(*q, sql, values);
    if (cached)
        stateOf(m_connectionName).statements[sql].busy = true;
    return DbRows(std::move(q), m_connectionName, sql, cached);
}

void Database::select(const QString &sql, const QVariantList &values,
                      const std::function<void(QSqlQuery &)> &read)
{
    DbRows found = rows(sql, values);
    read(*found.m_query);
}

void Database::readAll(const QString &sqlText, const QVariantList &values, QStringList *fields,
                       QVector<QVector<QVariant>> *rows)
{
    if (PGconn *conn = serverHandle()) {
        const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sqlText, values);
        PGresult *r = result.get();
        const int columns = PQnfields(r);
        const int count = PQntuples(r);
        fields->reserve(columns);
        for (int c = 0; c < columns; ++c)
            *fields << QString::fromUtf8(PQfname(r, c));
        rows->reserve(rows->size() + count);
        for (int i = 0; i < count; ++i) {
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = serverValue(r, i, c);
            rows->append(std::move(row));
        }
        return;
    }
    if (sqlite3 *handle = sqliteHandleOf(sql())) {
        const SqliteStatement stmt = sqliteStatement(stateOf(m_connectionName), handle, sqlText);
        if (stmt && readSqlite(handle, *stmt, sqlText, values, fields, rows))
            return;
    }
    select(sqlText, values, [&](QSqlQuery &q) {
        const QSqlRecord rec = q.record();
        const int columns = rec.count();
        fields->reserve(columns);
        for (int i = 0; i < columns; ++i)
            *fields << rec.fieldName(i);
        while (q.next()) {
            QVector<QVariant> row(columns);
            for (int i = 0; i < columns; ++i)
                row[i] = q.value(i);
            rows->append(std::move(row));
        }
    });
}

void Database::readRows(const QString &sqlText, const QVariantList &values,
                        const std::function<void(const DbRowView &)> &read)
{
    if (PGconn *conn = serverHandle()) {
        const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sqlText, values);
        DbRowView row(result.get());
        for (int i = PQntuples(result.get()); i > 0; --i) {
            row.nextRow();
            read(row);
        }
        return;
    }
    if (sqlite3 *handle = sqliteHandleOf(sql())) {
        const SqliteStatement stmt = sqliteStatement(stateOf(m_connectionName), handle, sqlText);
        DbRowView row(stmt ? stmt->stmt : nullptr);
        if (stmt && stepSqlite(handle, stmt->stmt, sqlText, values, [&] {
                row.nextRow();
                read(row);
                return true;
            }))
            return;
    }
    select(sqlText, values, [&](QSqlQuery &q) {
        DbRowView row(&q);
        while (q.next()) {
            row.nextRow();
            read(row);
        }
    });
}

QVariant Database::scalar(const QString &sql, const QVariantList &values)
{
    if (PGconn *conn = isSchemaChange(sql) ? nullptr : serverHandle()) {
        const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sql, values);
        return PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0
            ? serverValue(result.get(), 0, 0)
            : QVariant();
    }
    if (sqlite3 *handle = isSchemaChange(sql) ? nullptr : sqliteHandleOf(this->sql())) {
        const SqliteStatement stmt = sqliteStatement(stateOf(m_connectionName), handle, sql);
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        if (stmt && readSqlite(handle, *stmt, sql, values, &fields, &rows, 1))
            return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }
    DbRows found = rows(sql, values);
    return found.next() ? found.value(0) : QVariant();
}

QStringList Database::tableColumns(const QString &table)
{
    const QString key = table.toLower();
    {
        const ConnectionState &state = stateOf(m_connectionName);
        auto it = state.columns.constFind(key);
        if (it != state.columns.constEnd())
            return *it;
    }
    const QStringList names = m_driver.tableColumns(sql(), table);
    if (!names.isEmpty())
        stateOf(m_connectionName).columns.insert(key, names);
    return names;
}

bool Database::tableExists(const QString &table)
{
    return !tableColumns(table).isEmpty();
}

QString Database::insertText(const QString &table, const QStringList &columns)
{
    const QStringList all = tableColumns(table);
    if (all.isEmpty())
        throw StorageError(QStringLiteral("table %1 does not exist").arg(table));
    QString sqlText = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, columns.join(QLatin1Char(',')), sqlPlaceholders(columns.size()));
    return sqlText + m_driver.returningKeyClause(all.first());
}

qint64 Database::runInsert(const QString &sql, const QVariantList &values)
{
    if (PGconn *conn = serverHandle()) {
        const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sql, values);
        return PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0
            ? QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong()
            : 0;
    }
    // A line written through Qt's driver pays for every text turned to UTF-16 and back.
    sqlite3 *handle = sqliteHandleOf(this->sql());
    try {
        if (handle && runSqlite(stateOf(m_connectionName), handle, sql, values))
            return sqlite3_last_insert_rowid(handle);
    } catch (const StorageError &e) {
        noteFailure(e);
        throw;
    }
    bool cached = false;
    const std::shared_ptr<QSqlQuery> q = prepared(sql, values, &cached);
    execPrepared(*q, sql, values);
    qint64 key = 0;
    if (q->next()) {
        key = q->value(0).toLongLong();
    } else {
        const QVariant id = q->lastInsertId();
        if (id.isValid())
            key = id.toLongLong();
    }
    q->finish();
    return key;
}

QString Database::insertByPositionText(const QString &table, const QVariantList &values)
{
    if (!isPlainIdentifier(table))
        throw StorageError(QStringLiteral("invalid table name: %1").arg(table));
    // A null key lets the engine number the row.
    const bool numbered = !values.isEmpty() && values.at(0).isNull();
    ConnectionState &state = stateOf(m_connectionName);
    const QString key = table.toLower() + QLatin1Char('/') + QString::number(values.size())
        + (numbered ? QStringLiteral("/n") : QString());
    QString sqlText = state.inserts.value(key);
    if (sqlText.isEmpty()) {
        const QStringList columns = tableColumns(table);
        if (columns.isEmpty())
            throw StorageError(QStringLiteral("table %1 does not exist").arg(table));
        if (values.size() > columns.size())
            throw StorageError(QStringLiteral("%1 values for %2 columns of %3")
                                   .arg(values.size())
                                   .arg(columns.size())
                                   .arg(table));
        const int from = numbered ? 1 : 0;
        sqlText = insertText(table, columns.mid(from, values.size() - from));
        stateOf(m_connectionName).inserts.insert(key, sqlText);
    }
    return sqlText;
}

qint64 Database::insertByPosition(const QString &table, const QVariantList &values)
{
    const QString sqlText = insertByPositionText(table, values);
    const bool numbered = !values.isEmpty() && values.at(0).isNull();
    const qint64 newKey = runInsert(sqlText, numbered ? values.mid(1) : values);
    return newKey != 0 || values.isEmpty() ? newKey : values.at(0).toLongLong();
}

void Database::insertByPositionLater(const QString &table, const QVariantList &values)
{
    const QString sqlText = insertByPositionText(table, values);
    const bool numbered = !values.isEmpty() && values.at(0).isNull();
    execLater(sqlText, numbered ? values.mid(1) : values);
}

qint64 Database::insertColumns(const QString &table, const QStringList &columns,
                               const QVariantList &values)
{
    if (columns.size() != values.size())
        throw StorageError(QStringLiteral("%1 values for %2 columns of %3")
                               .arg(values.size())
                               .arg(columns.size())
                               .arg(table));
    // Hashed rather than joined into a key: the lists are long and the inserts frequent.
    const size_t key = qHash(columns, qHash(table));
    ConnectionState &state = stateOf(m_connectionName);
    QString sqlText;
    const auto found = state.namedInserts.constFind(key);
    if (found != state.namedInserts.constEnd() && found->table == table
        && found->columns == columns)
        sqlText = found->sql;
    if (sqlText.isEmpty()) {
        if (!isPlainIdentifier(table))
            throw StorageError(QStringLiteral("invalid table name: %1").arg(table));
        for (const QString &column : columns) {
            if (!isPlainIdentifier(column))
                throw StorageError(QStringLiteral("invalid column name: %1").arg(column));
        }
        sqlText = insertText(table, columns);
        stateOf(m_connectionName).namedInserts.insert(key, {table, columns, sqlText});
    }
    return runInsert(sqlText, values);
}

int Database::insertRows(const QString &table, const QStringList &columns,
                         const QVector<QVariantList> &rows, bool later)
{
    if (rows.isEmpty())
        return 0;
    if (!isPlainIdentifier(table))
        throw StorageError(QStringLiteral("invalid table name: %1").arg(table));
    if (columns.isEmpty())
        throw StorageError(QStringLiteral("no columns to insert into %1").arg(table));
    for (const QString &column : columns) {
        if (!isPlainIdentifier(column))
            throw StorageError(QStringLiteral("invalid column name: %1").arg(column));
    }
    const int width = columns.size();
    // Checked before the first statement: rows that do not fit insert nothing.
    for (const QVariantList &row : rows) {
        if (row.size() != width)
            throw StorageError(QStringLiteral("%1 values for %2 columns of %3")
                                   .arg(row.size())
                                   .arg(width)
                                   .arg(table));
        if (!m_driver.keepsNulInText())
            requireNoNulInText(row, table);
    }
    if (m_config.engine == DbConfig::Engine::Sqlite) {
        if (sqlite3 *handle = sqliteHandleOf(sql())) {
            try {
                if (const std::optional<int> inserted
                    = insertRowsSqlite(handle, m_driver.insertRowsSql(table, columns, {}, 1), rows))
                    return *inserted;
            } catch (const StorageError &e) {
                noteFailure(e);
                throw;
            }
        }
    }
    // COPY takes two round trips where the array insert takes one: it pays from a few dozen rows.
    if (m_config.engine == DbConfig::Engine::Postgres && rows.size() >= kCopyFromRows) {
        if (PGconn *conn = postgresHandleOf(sql())) {
            if (const std::optional<int> inserted
                = copyRowsPostgres(conn, DbDriver::copyRowsSql(table, columns), rows))
                return *inserted;
        }
    }
    const int perStatement = m_driver.rowsPerInsert(width);
    QStringList types;
    if (m_driver.bindsColumnsAsArrays()) {
        const QString key = table.toLower();
        if (!stateOf(m_connectionName).columnTypes.contains(key)) {
            // Read before the state is looked up: sql() may open the connection anew.
            QHash<QString, QString> read = m_driver.columnTypes(sql(), table);
            stateOf(m_connectionName).columnTypes.insert(key, std::move(read));
        }
        const QHash<QString, QString> &known = stateOf(m_connectionName).columnTypes[key];
        for (const QString &column : columns)
            types << known.value(column.toLower(), QStringLiteral("text"));
    }
    int inserted = 0;
    for (int from = 0; from < rows.size(); from += perStatement) {
        const int n = std::min<int>(perStatement, rows.size() - from);
        QVariantList values;
        QVector<QVariantList> byColumn(m_driver.bindsColumnsAsArrays() ? width : 0);
        for (QVariantList &column : byColumn)
            column.reserve(n);
        for (int r = from; r < from + n; ++r) {
            const QVariantList &row = rows.at(r);
            if (byColumn.isEmpty()) {
                values += row;
                continue;
            }
            for (int c = 0; c < width; ++c)
                byColumn[c].append(SqlBindValue(row.at(c)));
        }
        for (const QVariantList &column : std::as_const(byColumn))
            values << DbDriver::arrayText(column);
        const QString sqlText = m_driver.insertRowsSql(table, columns, types, n);
        if (later) {
            execLater(sqlText, values);
            inserted += n;
            continue;
        }
        if (PGconn *conn = serverHandle()) {
            const ServerResult result
                = runOnServer(stateOf(m_connectionName), conn, sqlText, values);
            inserted += std::atoi(PQcmdTuples(result.get()));
            continue;
        }
        bool cached = false;
        // Each run binds other rows: comparing with the last would only cost.
        const std::shared_ptr<QSqlQuery> q = prepared(sqlText, values, &cached, false);
        execPrepared(*q, sqlText, values);
        inserted += q->numRowsAffected();
        q->finish();
    }
    return inserted;
}

int Database::transactionDepth() const
{
    return t_connections.states.value(m_connectionName).depth;
}

void Database::beginTransaction()
{
    if (transactionDepth() == 0) {
        // The action's first step: a connection that broke is opened anew here.
        if (serverHandle())
            stateOf(m_connectionName).beginOwed = true;
        else
            exec(m_driver.beginStatement());
        ConnectionState &state = stateOf(m_connectionName);
        state.rollbackOnly = false;
        state.schemaChanged = false;
    }
    ++stateOf(m_connectionName).depth;
}

void Database::commitTransaction(const std::function<bool()> &saved)
{
    ConnectionState &state = stateOf(m_connectionName);
    if (state.depth <= 0)
        throw StorageError(QStringLiteral("commit without a transaction"));
    if (state.depth > 1) {
        --state.depth;
        return;
    }
    const QVector<std::function<void()>> committed = std::exchange(state.afterCommit, {});
    if (state.rollbackOnly) {
        state.rollbackOnly = false;
        state.depth = 0;
        endTransaction();
        throw StorageError(QStringLiteral("an inner change failed; nothing was saved"));
    }
    if (state.pendingWrites.isEmpty() && std::exchange(state.beginOwed, false)) {
        // Nothing reached the server: there is nothing to commit.
        state.depth = 0;
        for (const std::function<void()> &action : committed)
            action();
        return;
    }
    // The transaction counts as open while COMMIT runs: a connection that broke fails it
    // instead of taking it to a new connection, where it would report success. Whether a
    // COMMIT that failed so reached the server is told by what is stored.
    try {
        exec(kCommit);
    } catch (const StorageError &e) {
        stateOf(m_connectionName).depth = 0;
        const bool mayHaveSaved
            = m_driver.commitMayHaveSaved(QSqlDatabase::database(m_connectionName, false), e);
        // A failed COMMIT on PostgreSQL leaves the transaction aborted; end it.
        endTransaction();
        settleFailedCommit(e, mayHaveSaved, saved);
    } catch (...) {
        stateOf(m_connectionName).depth = 0;
        endTransaction();
        throw;
    }
    stateOf(m_connectionName).depth = 0;
    for (const std::function<void()> &action : committed)
        action();
}

void Database::commitTransactionWith(const std::function<void()> &last,
                                     const std::function<bool()> &saved)
{
    if (transactionDepth() != 1 || m_config.engine != DbConfig::Engine::Postgres) {
        try {
            last();
        } catch (...) {
            rollbackTransaction();
            throw;
        }
        commitTransaction(saved);
        return;
    }
    stateOf(m_connectionName).commitArmed = true;
    // Whether the COMMIT went; the state is looked up again, as a statement may reconnect.
    const auto carried = [this] {
        ConnectionState &state = stateOf(m_connectionName);
        state.commitArmed = false;
        return std::exchange(state.commitSent, false);
    };
    const auto ended = [this] {
        ConnectionState &state = stateOf(m_connectionName);
        state.depth = 0;
        state.rollbackOnly = false;
        state.afterCommit.clear();
        // A failed COMMIT on PostgreSQL leaves the transaction aborted; end it.
        endTransaction();
    };
    try {
        last();
    } catch (const StorageError &e) {
        if (!carried()) {
            rollbackTransaction();
            throw;
        }
        const QVector<std::function<void()>> committed
            = std::exchange(stateOf(m_connectionName).afterCommit, {});
        const bool mayHaveSaved
            = m_driver.commitMayHaveSaved(QSqlDatabase::database(m_connectionName, false), e);
        ended();
        settleFailedCommit(e, mayHaveSaved, saved);
        for (const std::function<void()> &action : committed)
            action();
        return;
    } catch (...) {
        if (carried())
            ended();
        else
            rollbackTransaction();
        throw;
    }
    if (!carried()) {
        commitTransaction(saved);
        return;
    }
    ConnectionState &state = stateOf(m_connectionName);
    const QVector<std::function<void()>> committed = std::exchange(state.afterCommit, {});
    state.depth = 0;
    for (const std::function<void()> &action : committed)
        action();
}

void Database::settleFailedCommit(const StorageError &error, bool mayHaveSaved,
                                  const std::function<bool()> &saved)
{
    if (!mayHaveSaved)
        throw error;
    const std::optional<bool> stored = saved ? settledAsSaved(saved) : std::nullopt;
    if (!stored)
        throw error.withCause(StorageError::Cause::InDoubt);
    if (!*stored)
        throw error;
}

std::optional<bool> Database::settledAsSaved(const std::function<bool()> &saved)
{
    // In a transaction of its own, which leaves nothing behind: a check may write, to wait for
    // rows the lost transaction may still hold on the server and so see how it ended.
    try {
        DbTransaction check(*this);
        return saved();
    } catch (const StorageError &) {
        return std::nullopt;
    }
}

void Database::rollbackTransaction()
{
    ConnectionState &state = stateOf(m_connectionName);
    if (state.depth <= 0)
        return;
    if (--state.depth > 0) {
        state.rollbackOnly = true;
        return;
    }
    state.rollbackOnly = false;
    state.afterCommit.clear();
    const bool schemaChanged = std::exchange(state.schemaChanged, false);
    endTransaction();
    // Column lists and statements of the transaction may describe DDL that was just undone;
    // without DDL the prepared statements stay, as a refusal that rolls back is routine.
    if (schemaChanged)
        forgetSchema();
}

void Database::whenCommitted(std::function<void()> action)
{
    if (transactionDepth() == 0) {
        action();
        return;
    }
    stateOf(m_connectionName).afterCommit.append(std::move(action));
}

void Database::endTransaction()
{
    // Never on a connection opened anew, nor one that broke: the server ended its transaction
    // with it. Runs in destructors, so it throws nothing.
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    if (const auto state = t_connections.states.find(m_connectionName);
        state != t_connections.states.end()) {
        state->pendingWrites.clear();
        if (std::exchange(state->beginOwed, false))
            return; // nothing reached the server
    }
    const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!m_driver.isConnected(db))
        return;
    QSqlQuery q(db);
    traceSql(QStringLiteral("ROLLBACK"), {});
    q.exec(QStringLiteral("ROLLBACK"));
}

int DbRowView::count() const
{
    if (m_server)
        return PQnfields(m_server);
    return m_stmt ? sqlite3_column_count(m_stmt) : m_query->record().count();
}

bool DbRowView::isNull(int column) const
{
    if (m_server)
        return PQgetisnull(m_server, m_row, column);
    return m_stmt ? sqlite3_column_type(m_stmt, column) == SQLITE_NULL : m_query->isNull(column);
}

QByteArrayView DbRowView::text(int column) const
{
    // A text column's bytes are its text already; other types are worded as Qt words them.
    if (m_server && serverColumnType(PQftype(m_server, column)).id() == QMetaType::QString) {
        if (PQgetisnull(m_server, m_row, column))
            return {};
        return QByteArrayView(PQgetvalue(m_server, m_row, column),
                              PQgetlength(m_server, m_row, column));
    }
    if (m_stmt) {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_TEXT:
            return QByteArrayView(
                reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                sqlite3_column_bytes(m_stmt, column));
        case SQLITE_NULL:
            return {};
        default:
            break;
        }
    }
    if (column >= m_texts.size())
        m_texts.resize(column + 1);
    QByteArray &text = m_texts[column];
    if (text.isNull())
        text = value(column).toString().toUtf8();
    return text;
}

QVariant DbRowView::value(int column) const
{
    if (m_server)
        return serverValue(m_server, m_row, column);
    return m_stmt ? sqliteValue(m_stmt, column) : m_query->value(column);
}

DbRows::DbRows(std::shared_ptr<QSqlQuery> query, const QString &connection, const QString &sql,
               bool cached)
    : m_query(std::move(query))
    , m_connection(connection)
    , m_sql(sql)
    , m_cached(cached)
{ }

DbRows::DbRows(DbRows &&other) noexcept
    : m_query(std::move(other.m_query))
    , m_connection(std::move(other.m_connection))
    , m_sql(std::move(other.m_sql))
    , m_cached(other.m_cached)
    , m_open(std::exchange(other.m_open, false))
{ }

DbRows::~DbRows()
{
    finish();
}

void DbRows::finish()
{
    if (!m_open)
        return;
    m_open = false;
    // An unfinished statement would keep SQLite's read snapshot open.
    m_query->finish();
    if (m_cached)
        Database::releaseStatement(m_connection, m_sql);
}
