#pragma once

// What the access layer keeps per connection of a thread: its transaction, the statements it
// keeps prepared (in Qt's driver, on SQLite's handle, on the server), the table shapes it read,
// and the connections of the thread themselves. Used by Database only.

#include "dbconfig.h"
#include "sqlitestatement.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <libpq-fe.h>

#include <functional>
#include <memory>

namespace DbAccess {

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
    int serverProcess = 0; // the server's process of that connection (its backend)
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

inline const QString kCommit = QStringLiteral("COMMIT");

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

// Names a thread's second connection to a database after its first.
constexpr QLatin1String kSideSuffix(":side");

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

extern thread_local ThreadConnections t_connections;

/** A statement after the transaction's carried COMMIT fails. */
void requireNoCarriedCommit(const ConnectionState &state, const QString &sql,
                            const QVariantList &values);
/** Makes room in Qt's statement cache: the least recently used quarter goes, none in use. */
void evictStatements(ConnectionState &state);
/**
 * The connection's own SQLite statement for the text, prepared on first use; null for a text
 * the engine will not take or one of more statements.
 */
SqliteStatement sqliteStatement(ConnectionState &state, sqlite3 *handle, const QString &sqlText);
/**
 * Runs a statement on SQLite's own handle, its rows passed over; false, with nothing run, when
 * the engine will not take the text or a value is bound otherwise.
 */
bool runSqlite(ConnectionState &state, sqlite3 *handle, const QString &sql,
               const QVariantList &values);
/** The name of the calling thread's connection to the configured database. */
QString connectionName(const DbConfig &config);
ConnectionState &stateOf(const QString &name);
/** NULL as the drivers bind it: a null text or byte array and an invalid date or time too. */
bool isSqlNull(const QVariant &v);
/** Whether binding b where a is bound would change nothing. */
bool sameBinding(const QVariant &a, const QVariant &b);
/** Whether the statement changes the schema (CREATE, ALTER, DROP). */
bool isSchemaChange(const QString &sql);

} // namespace DbAccess
