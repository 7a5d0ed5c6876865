// Database: the table shapes it reads, and rows inserted by position, by column, and many at a
// time (multi-row inserts, SQLite's own statement, the server's COPY).
#include "database.h"

#include "connectionstate.h"
#include "serverpipeline.h"
#include "servervalues.h"
#include "sqlitestatement.h"
#include "sqltext.h"
#include "storageerror.h"

#include <platform/money/money.h>

#include <QSqlQuery>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace DbAccess;

// Looks up the column names per connection, keyed by the lower-cased table name, so "Sale" and
// "sale" share one entry. An empty answer is not cached, so a table created after a miss is found
// on the next call. The state reference lives only in the inner block, and the state is looked up
// again after sql(), which may open the connection anew.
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

// A table counts as existing only when the driver reports at least one column for it; repeated
// checks come from the column cache.
bool Database::tableExists(const QString &table)
{
    return !tableColumns(table).isEmpty();
}

// Builds the insert text from the cached columns and appends the driver's clause that returns the
// table's first column as the key. With no columns it becomes DEFAULT VALUES; with columns a,b it
// lists them and fills VALUES with sqlPlaceholders(2). Throws when the table has no known columns.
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

// Returns the new key. On the server it is the first field of the first returned row, or 0 when no
// row came back. On SQLite the engine runs the text itself; otherwise the Qt statement is used and
// its key is read from the returned row or lastInsertId, with 0 when neither gives one.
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
        // With no raw handle, or when runSqlite returns false, control falls through to the Qt
        // prepared path. A failure is passed to noteFailure before it is rethrown, so the
        // connection state sees it.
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
    // Releases the result so the cached statement can run again.
    q->finish();
    return key;
}

// Caches the text per table, value count and whether the row is numbered. For example, "Sale" with
// [null, 5, "x"] gets the key "sale/3/n" and inserts into the 2nd and 3rd columns, while [7, 5,
// "x"] gets "sale/3" and inserts into the first three.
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
        // More values than columns throws; fewer values leave the trailing columns to their
        // defaults.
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

// A leading null is dropped before binding, since the text leaves that column out. When the engine
// reports no key, the caller's first value is taken as the key: [42, …] returns 42. A numbered row
// then yields 0, because its null first value reads as 0.
qint64 Database::insertByPosition(const QString &table, const QVariantList &values)
{
    const QString sqlText = insertByPositionText(table, values);
    const bool numbered = !values.isEmpty() && values.at(0).isNull();
    const qint64 newKey = runInsert(sqlText, numbered ? values.mid(1) : values);
    return newKey != 0 || values.isEmpty() ? newKey : values.at(0).toLongLong();
}

// Builds the same text as insertByPosition, but the row goes through execLater, so no key is read.
void Database::insertByPositionLater(const QString &table, const QVariantList &values)
{
    const QString sqlText = insertByPositionText(table, values);
    const bool numbered = !values.isEmpty() && values.at(0).isNull();
    execLater(sqlText, numbered ? values.mid(1) : values);
}

// Unlike insertByPosition, empty columns and values insert a row of defaults.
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
    // A hash hit counts only when the table and columns match exactly (case-sensitive). Otherwise
    // the text is rebuilt and replaces the entry under that hash.
    const auto found = state.namedInserts.constFind(key);
    if (found != state.namedInserts.constEnd() && found->table == table
        && found->columns == columns)
        sqlText = found->sql;
    // Names are validated only when the text is built; a cached text passed these checks when it
    // was stored.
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

namespace {

// Checked before the first statement: rows that do not fit insert nothing.
void requireRowsFit(const DbDriver &driver, const QString &table, const QStringList &columns,
                    const QVector<QVariantList> &rows)
{
    if (!isPlainIdentifier(table))
        throw StorageError(QStringLiteral("invalid table name: %1").arg(table));
    if (columns.isEmpty())
        throw StorageError(QStringLiteral("no columns to insert into %1").arg(table));
    for (const QString &column : columns) {
        if (!isPlainIdentifier(column))
            throw StorageError(QStringLiteral("invalid column name: %1").arg(column));
    }
    const int width = columns.size();
    for (const QVariantList &row : rows) {
        if (row.size() != width)
            throw StorageError(QStringLiteral("%1 values for %2 columns of %3")
                                   .arg(row.size())
                                   .arg(width)
                                   .arg(table));
        if (!driver.keepsNulInText())
            requireNoNulInText(row, table);
    }
}

// The values of n rows from the first given for one multi-row insert: every value of every row
// in turn, or one array text a column where the driver binds columns as arrays.
QVariantList batchValues(const DbDriver &driver, const QVector<QVariantList> &rows, int from, int n,
                         int width)
{
    QVariantList values;
    QVector<QVariantList> byColumn(driver.bindsColumnsAsArrays() ? width : 0);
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
    return values;
}

} // namespace

// SQLite inserts row by row through one single-row statement. The server uses COPY once copiesRows
// accepts the count. Both paths run at once even when insertRows was asked for later. Returning
// nothing sends the rows to the multi-row inserts.
std::optional<int> Database::insertRowsAtOnce(const QString &table, const QStringList &columns,
                                              const QVector<QVariantList> &rows)
{
    if (m_driver.insertsRowByRow()) {
        if (sqlite3 *handle = sqliteHandleOf(sql())) {
            try {
                return insertRowsSqlite(handle, m_driver.insertRowsSql(table, columns, {}, 1),
                                        rows);
            } catch (const StorageError &e) {
                noteFailure(e);
                throw;
            }
        }
    }
    if (m_driver.copiesRows(rows.size())) {
        if (PGconn *conn = postgresHandleOf(sql()))
            return copyRowsPostgres(conn, DbDriver::copyRowsSql(table, columns), rows);
    }
    return std::nullopt;
}

// Types are cached per lower-cased table. A column the server did not report is bound as "text".
// Drivers that bind row-wise get an empty list.
QStringList Database::arrayColumnTypes(const QString &table, const QStringList &columns)
{
    QStringList types;
    if (!m_driver.bindsColumnsAsArrays())
        return types;
    const QString key = table.toLower();
    if (!stateOf(m_connectionName).columnTypes.contains(key)) {
        // Read before the state is looked up: sql() may open the connection anew.
        QHash<QString, QString> read = m_driver.columnTypes(sql(), table);
        stateOf(m_connectionName).columnTypes.insert(key, std::move(read));
    }
    // The reference is taken after sql() has run, so reopening cannot leave it stale.
    const QHash<QString, QString> &known = stateOf(m_connectionName).columnTypes[key];
    for (const QString &column : columns)
        types << known.value(column.toLower(), QStringLiteral("text"));
    return types;
}

int Database::runInsertBatch(const QString &sqlText, const QVariantList &values)
{
    if (PGconn *conn = serverHandle()) {
        const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sqlText, values);
        // PQcmdTuples gives the affected count as text; atoi reads an empty answer as 0.
        return std::atoi(PQcmdTuples(result.get()));
    }
    bool cached = false;
    // Each run binds other rows: comparing with the last would only cost.
    const std::shared_ptr<QSqlQuery> q = prepared(sqlText, values, &cached, false);
    execPrepared(*q, sqlText, values);
    const int inserted = q->numRowsAffected();
    q->finish();
    return inserted;
}

// An empty row list returns 0 before any validation. For example, 250 rows at 100 rows per
// statement run as batches of 100, 100 and 50. With later set, the rows given are counted, not the
// engine's answer.
int Database::insertRows(const QString &table, const QStringList &columns,
                         const QVector<QVariantList> &rows, bool later)
{
    if (rows.isEmpty())
        return 0;
    requireRowsFit(m_driver, table, columns, rows);
    if (const std::optional<int> inserted = insertRowsAtOnce(table, columns, rows))
        return *inserted;
    const int width = columns.size();
    const int perStatement = m_driver.rowsPerInsert(width);
    const QStringList types = arrayColumnTypes(table, columns);
    int inserted = 0;
    for (int from = 0; from < rows.size(); from += perStatement) {
        const int n = std::min<int>(perStatement, rows.size() - from);
        const QVariantList values = batchValues(m_driver, rows, from, n, width);
        const QString sqlText = m_driver.insertRowsSql(table, columns, types, n);
        if (later) {
            execLater(sqlText, values);
            inserted += n;
        } else {
            inserted += runInsertBatch(sqlText, values);
        }
    }
    return inserted;
}
