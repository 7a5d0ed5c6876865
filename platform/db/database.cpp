/*
 * Database is a handle onto this thread's named connection. It sends each statement down the
 * fastest path the engine offers: a pipelined server connection through libpq, SQLite statements
 * prepared on its own handle, or Qt's driver with a cache of prepared queries. Connections open
 * lazily by name. One that proves unusable outside a transaction is dropped and opened again, with
 * growing waits while the server stays unreachable. Per-connection state shapes each call: an owed
 * BEGIN and queued writes go out ahead of statements run through Qt, and a schema change forgets
 * every cached statement and table shape.
 */
#include "database.h"

#include "connectionstate.h"
#include "dbtransaction.h"
#include "serverpipeline.h"
#include "servervalues.h"
#include "sqlitestatement.h"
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

// This is read from the environment at startup. setSqlTraceEnabled can switch it later from any
// thread, which is why it is atomic.
static std::atomic<bool> s_traceEnabled {qEnvironmentVariableIsSet("TILL_SQL_TRACE")};

using namespace DbAccess;

namespace {

// Guards the three main-configuration values below, which any thread may set or read.
QMutex s_mainMutex;
DbConfig s_mainConfig;
bool s_mainConfigSet = false;
std::function<DbConfig()> s_mainProvider;

} // namespace

void setSqlTraceEnabled(bool enabled)
{
    s_traceEnabled = enabled;
}

bool sqlTraceEnabled()
{
    return s_traceEnabled;
}

void traceSql(const QString &sql, const QVariantList &values)
{
    if (s_traceEnabled)
        std::fprintf(stderr, "%s\n", qPrintable(sqlTraceText(sql, values)));
}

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
    // The side connection of a side connection is the same connection, so the suffix is never
    // added twice.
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
    // Runs once per process. Allocations below half of kFreedHeapKept come from the heap, and up
    // to kFreedHeapKept of freed space at the top is kept instead of being returned to the system.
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
    // A connection already registered under this name is reused with no checks here; connection()
    // judges whether it is usable.
    if (QSqlDatabase::contains(name))
        return handle;
    keepFreedHeap();
    const auto reopening = t_connections.reopenings.find(name);
    const bool again = reopening != t_connections.reopenings.end();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Within the back-off window no open is tried at all.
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
        // A first-time failure, or one on an engine that does not lose connections, rethrows the
        // driver's own error. Only a failed reopen enters back-off.
        if (!again || !handle.m_driver.losesConnections())
            throw;
        reopening->failures += 1;
        // After failure 1 the wait is 250 ms, after failure 2 it is 500 ms, and after failure 3 it
        // is 1000 ms, where kLongestReopenWait caps it. The shift is held at 4, so 250<<4 is 4000
        // at most before the cap applies.
        reopening->notBefore = now
            + std::min(kLongestReopenWait,
                       kFirstReopenWait << std::min(reopening->failures - 1, 4));
        // The server does not answer yet: the connection it had is what was lost.
        throw StorageError(StorageError::Cause::ConnectionLost, e.driverText());
    }
    // A successful open ends the back-off and starts from fresh state, so statements and table
    // shapes from the old connection are not used on the new one.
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
    // An invalid configuration counts as unset, so mainConfig() falls through to the provider.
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
    // The provider runs while the mutex is held, so it cannot call mainConfig() or the setters
    // without blocking on that mutex.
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
    // Connections that have no SQLite handle are skipped.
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
    // sql() hands out the raw connection. A COMMIT that has already been carried forbids that, and
    // the owed BEGIN or queued writes are sent first so that anything run through the connection
    // lands inside the transaction.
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
    // Only engines that pipeline statements go through libpq directly. A null result sends callers
    // to the SQLite or Qt paths.
    if (!m_driver.pipelinesStatements())
        return nullptr;
    // The checks of connection() without looking the connection up by name, on every statement.
    const auto state = t_connections.states.find(m_connectionName);
    if (state != t_connections.states.end() && state->server
        && PQstatus(state->server) == CONNECTION_OK) {
        PGconn *conn = state->server;
        // Outside a transaction, readFarewell runs and the status is checked again. A connection
        // found broken falls through to connection(), which may open it again.
        if (state->depth == 0)
            readFarewell(conn);
        if (PQstatus(conn) == CONNECTION_OK)
            return conn;
    }
    // Looked up through connection() and kept in the state together with its backend's process id,
    // so later statements skip the lookup by name.
    PGconn *conn = postgresHandleOf(connection());
    ConnectionState &kept = stateOf(m_connectionName);
    kept.server = conn;
    kept.serverProcess = conn ? PQbackendPID(conn) : 0;
    return conn;
}

QSqlDatabase Database::connection()
{
    // The connection may have been closed on this thread since this handle was made.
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
    // drop() keeps the failure count in reopenings, so the opened() call below treats this as a
    // reopen and applies the back-off.
    t_connections.drop(m_connectionName);
    *this = opened(m_config, m_connectionName);
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::usable(const QSqlDatabase &db)
{
    const auto state = t_connections.states.constFind(m_connectionName);
    if (state == t_connections.states.constEnd())
        return true;
    // A connection flagged after a read-only failure is opened again, but only between
    // transactions.
    if (state->reopen && state->depth == 0)
        return false;
    // Engines that do not lose connections count as usable without any probe.
    if (!m_driver.losesConnections())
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
    // The statement runs now and is remembered once per connection name, so opened() replays it on
    // each new connection after a drop.
    exec(statement);
    QStringList &kept = t_connections.sessionStatements[m_connectionName];
    if (!kept.contains(statement))
        kept << statement;
}

void Database::noteFailure(const StorageError &error)
{
    // Only a read-only failure flags the connection; every other cause leaves it as it is.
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
    // Both checks run before anything reaches the driver, and the NUL check is skipped only for a
    // driver that keeps NUL inside text.
    requireSingleStatement(sql, values);
    if (!m_driver.keepsNulInText())
        requireNoNulInText(values, sql);
    bool ok;
    // Text without values runs as it is. With values it is prepared and each value is bound by
    // position in list order.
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
    // A schema change makes every cached statement and table shape stale. schemaChanged records
    // whether the change happened inside a transaction.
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
    // Server statements are not freed here. Their names queue up and go out with the next
    // statement.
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
    // A cached statement that an open DbRows still walks cannot be rebound, so this call gets a
    // fresh, uncached query instead.
    const bool inUse = it != state.statements.end() && it->busy;
    if (it == state.statements.end() || inUse) {
        // Cached text already passed this check when it was first prepared.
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
        // With 128 entries and none busy, the cut is at index (128-1)/4 = 31. Every entry with a
        // lastUse at or below that value goes, which is 32 entries.
        if (state.statements.size() >= kStatementCacheSize)
            evictStatements(state);
        it = state.statements.insert(sqlText, {q, 0, false});
    }
    // Each use stamps the statement with a rising counter; evictStatements compares these stamps.
    it->lastUse = ++state.useClock;
    *cached = true;
    std::shared_ptr<QSqlQuery> shared = it->query;
    QSqlQuery &q = *shared;
    // Without comparison, every value is bound again.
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
            // A position past the bound list, or one whose type, nullness or value differs, is
            // bound again. If two bill lines differ only in quantity, only that index is rebound.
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
    // The walk is over, so the cached statement may be rebound and evicted again.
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
    // A schema change skips the fast paths so that run() can forget the cached schema.
    const bool schemaChange = isSchemaChange(sql);
    // Through Qt's driver even a COMMIT is prepared anew each time.
    if (!schemaChange) {
        if (PGconn *conn = serverHandle()) {
            const ServerResult result = runOnServer(stateOf(m_connectionName), conn, sql, values);
            // PQcmdTuples returns an empty string for commands without a row count, and atoi turns
            // that into 0.
            return std::atoi(PQcmdTuples(result.get()));
        }
        sqlite3 *handle = sqliteHandleOf(this->sql());
        try {
            // When runSqlite returns false, the engine did not take the text and it goes on to Qt.
            // A SQLite failure still flags a read-only connection before it is rethrown.
            if (handle && runSqlite(stateOf(m_connectionName), handle, sql, values))
                return sqlite3_changes(handle);
        } catch (const StorageError &e) {
            noteFailure(e);
            throw;
        }
    }
    // Statements without values, and schema changes, run uncached through run().
    if (values.isEmpty() || schemaChange) {
        QSqlQuery q(this->sql());
        run(q, sql, values);
        return q.numRowsAffected();
    }
    bool cached = false;
    const std::shared_ptr<QSqlQuery> q = prepared(sql, values, &cached);
    execPrepared(*q, sql, values);
    const int rows = q->numRowsAffected();
    // finish() releases the result, so the cached query holds nothing until its next run.
    q->finish();
    return rows;
}

bool Database::queueForNextTrip(const QString &sql, const QVariantList &values,
                                std::shared_ptr<int> changed)
{
    // Writes are queued only inside a transaction, on a pipelining engine, and never for DDL.
    // Otherwise the caller runs the statement at once.
    if (transactionDepth() == 0 || !m_driver.pipelinesStatements() || isSchemaChange(sql))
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
    // The count is shared with the queued write. m_send flushes the queue through payOwedBegin()
    // when the count is read.
    if (queueForNextTrip(sql, values, count.m_changed))
        count.m_send = [db = *this]() mutable { db.payOwedBegin(); };
    else
        *count.m_changed = exec(sql, values);
    return count;
}

int LaterCount::changed() const
{
    // A negative count is taken as not yet known. Reading it sends the queued writes, and if it is
    // still negative afterwards, the transaction has ended.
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
        // Rows from the server come fully fetched in the result. They are wrapped for Qt's
        // interface and never marked busy.
        auto q = std::make_shared<QSqlQuery>(new ServerRows(db.driver(), std::move(result)));
        return DbRows(std::move(q), m_connectionName, sql, false);
    }
    bool cached = false;
    std::shared_ptr<QSqlQuery> q = prepared(sql, values, &cached);
    execPrepared(*q, sql, values);
    // The statement stays busy until DbRows ends its walk and calls releaseStatement().
    if (cached)
        stateOf(m_connectionName).statements[sql].busy = true;
    return DbRows(std::move(q), m_connectionName, sql, cached);
}

void Database::select(const QString &sql, const QVariantList &values,
                      const std::function<void(QSqlQuery &)> &read)
{
    // found lives until read returns, so the statement stays busy for the whole callback.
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
        // New rows are appended after any that rows already holds.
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
        // When the statement is null or readSqlite returns false, the text goes through Qt
        // instead.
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
        // The loop counts down the result's rows; nextRow() moves the view onto each one in turn.
        for (int i = PQntuples(result.get()); i > 0; --i) {
            row.nextRow();
            read(row);
        }
        return;
    }
    if (sqlite3 *handle = sqliteHandleOf(sql())) {
        const SqliteStatement stmt = sqliteStatement(stateOf(m_connectionName), handle, sqlText);
        // The view wraps the statement, or null when there is none; it is read only when stmt is
        // set.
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
    // DDL skips both fast paths. The result is the first column of the first row, or an empty
    // QVariant when there is none.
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
        // The final argument limits the read to one row.
        if (stmt && readSqlite(handle, *stmt, sql, values, &fields, &rows, 1))
            return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }
    DbRows found = rows(sql, values);
    // The Qt path is the fallback; when no row comes back, an empty QVariant is returned.
    return found.next() ? found.value(0) : QVariant();
}
