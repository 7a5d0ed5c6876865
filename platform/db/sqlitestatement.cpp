#include "sqlitestatement.h"

#include "database.h"

#include <platform/money/money.h>

#include <QSqlDriver>
#include <QStringEncoder>

namespace {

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
        if (bytes->isNull())
            return sqlite3_bind_null(stmt, index);
        return sqlite3_bind_blob(stmt, index, bytes->constData(), int(bytes->size()),
                                 SQLITE_STATIC);
    }
    default:
        if (v.metaType() == QMetaType::fromType<Money>())
            return sqlite3_bind_double(stmt, index, SqlBindValue(v).toDouble());
        return SQLITE_MISUSE;
    }
}

} // namespace

namespace DbAccess {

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
                         const QVariantList &values)
{
    return StorageError(DbDriver::sqliteCause(sqlite3_extended_errcode(handle)), text, sql, values);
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
        if (sqlTraceEnabled())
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
    // Refused as Qt's driver refuses it: the engine would take the missing values as NULL.
    if (sqlite3_bind_parameter_count(stmt) != values.size())
        throw StorageError(QStringLiteral("Parameter count mismatch"), sql, values);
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

// The rows of a prepared statement (no more than most, when given), its values bound; false,
// with nothing read, when a value is of a type bound otherwise.
bool readSqlite(sqlite3 *handle, SqliteStatementData &s, const QString &sql,
                const QVariantList &values, QStringList *fields, QVector<QVector<QVariant>> *rows,
                int most)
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

} // namespace DbAccess
