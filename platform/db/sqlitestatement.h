#pragma once

// The access layer's own work on SQLite's handle: binding, stepping and reading a statement as
// Qt's driver would, without its cost per value. Used by Database only.

#include "database.h"
#include "storageerror.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace DbAccess {

/** The value types bound exactly as Qt's SQLite driver binds them. */
bool bindsPlainly(const QVariant &v);
/** The connection's own handle; null on another engine. */
sqlite3 *sqliteHandleOf(const QSqlDatabase &db);
/** The engine's last error on the connection, with the cause the cashier is told. */
StorageError sqliteError(sqlite3 *handle, const QString &text, const QString &sql,
                         const QVariantList &values = QVariantList());
/**
 * Many rows through one prepared statement on the connection's own handle; nothing when a
 * value is of a type bound otherwise.
 */
std::optional<int> insertRowsSqlite(sqlite3 *handle, const QString &sqlText,
                                    const QVector<QVariantList> &rows);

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

/** A value as Qt's SQLite driver reads it: whole numbers as 64 bits, NULL as a null text. */
QVariant sqliteValue(sqlite3_stmt *stmt, int column);
/**
 * Binds the values to a statement of SQLite's own; false, with nothing bound, when a value is
 * of a type bound otherwise. The texts are bound from buffer, which must outlive the run.
 */
bool bindSqliteValues(sqlite3 *handle, sqlite3_stmt *stmt, const QString &sql,
                      const QVariantList &values, QByteArray &buffer);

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

/** A failed step, worded as Qt's driver words it. */
[[noreturn]] void throwStepError(sqlite3 *handle, const QString &sql, const QVariantList &values);
/** The statement's column names, taken again only when the engine names them otherwise. */
const QStringList &sqliteFields(SqliteStatementData &s);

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

/**
 * The rows of a prepared statement (no more than most, when given), its values bound; false,
 * with nothing read, when a value is of a type bound otherwise.
 */
bool readSqlite(sqlite3 *handle, SqliteStatementData &s, const QString &sql,
                const QVariantList &values, QStringList *fields, QVector<QVector<QVariant>> *rows,
                int most = -1);

} // namespace DbAccess
