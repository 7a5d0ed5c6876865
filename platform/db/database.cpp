#include "database.h"

#include "storageerror.h"

#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

namespace {

struct ConnectionState
{
    int depth = 0;
    bool rollbackOnly = false;
    QHash<QString, QStringList> columns;   // lower-case table name -> column names
    QHash<QString, QSqlQuery> statements;  // prepared once, run many times
};

constexpr int kStatementCacheSize = 128;

// Connections belong to the thread that opened them; this closes them when the thread ends.
struct ThreadConnections
{
    QHash<QString, ConnectionState> states;

    ~ThreadConnections() { closeAll(); }

    void close(const QString &name)
    {
        states.remove(name);   // prepared statements go before their connection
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

bool isSchemaChange(const QString &sql)
{
    const QString head = sql.trimmed().left(6).toLower();
    return head == QLatin1String("create") || head == QLatin1String("alter ")
        || head.startsWith(QLatin1String("drop"));
}

} // namespace

void traceSql(const QString &sql, const QVariantList &values)
{
    static const bool enabled = qEnvironmentVariableIsSet("TILL_SQL_TRACE");
    if (!enabled)
        return;
    QStringList shown;
    for (const QVariant &v : values)
        shown << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    std::fprintf(stderr, "SQL: %s  [%s]\n", qPrintable(sql), qPrintable(shown.join(", ")));
}

Database::Database(const DbConfig &config, const QString &connectionName)
    : m_config(config)
    , m_driver(config.engine)
    , m_connectionName(connectionName)
{
}

Database Database::forConfig(const DbConfig &config)
{
    if (!config.isValid())
        throw StorageError(QStringLiteral("数据库未配置"));
    const QString name = connectionName(config);
    Database handle(config, name);
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(handle.m_driver.qtDriverName(), name);
        try {
            handle.m_driver.open(db, config);
        } catch (...) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        stateOf(name) = ConnectionState();
    }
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

QSqlDatabase Database::sql()
{
    if (!QSqlDatabase::contains(m_connectionName))
        *this = forConfig(m_config);   // closed since this handle was made: open again
    return QSqlDatabase::database(m_connectionName, false);
}

void Database::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    traceSql(sql, values);
    bool ok;
    if (values.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                query.addBindValue(v);
            ok = query.exec();
        }
    }
    if (!ok)
        throw StorageError(query.lastError().text(), sql, values);
    if (isSchemaChange(sql))
        forgetSchema();
}

void Database::forgetSchema()
{
    ConnectionState &state = stateOf(m_connectionName);
    state.columns.clear();
    state.statements.clear();
}

QSqlQuery &Database::prepared(const QString &sqlText, const QVariantList &values)
{
    ConnectionState &state = stateOf(m_connectionName);
    auto it = state.statements.find(sqlText);
    if (it == state.statements.end()) {
        if (state.statements.size() >= kStatementCacheSize)
            state.statements.clear();
        QSqlQuery q(sql());
        q.setForwardOnly(true);
        if (!q.prepare(sqlText))
            throw StorageError(q.lastError().text(), sqlText, values);
        it = state.statements.insert(sqlText, q);
    }
    QSqlQuery &q = *it;
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    return q;
}

int Database::exec(const QString &sql, const QVariantList &values)
{
    if (values.isEmpty() || isSchemaChange(sql)) {
        QSqlQuery q(this->sql());
        run(q, sql, values);
        return q.numRowsAffected();
    }
    traceSql(sql, values);
    QSqlQuery &q = prepared(sql, values);
    // A statement that failed stays prepared: freeing it inside an aborted transaction fails.
    if (!q.exec())
        throw StorageError(q.lastError().text(), sql, values);
    const int rows = q.numRowsAffected();
    q.finish();
    return rows;
}

QVariant Database::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(this->sql());
    q.setForwardOnly(true);
    run(q, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QStringList Database::tableColumns(const QString &table)
{
    ConnectionState &state = stateOf(m_connectionName);
    const QString key = table.toLower();
    auto it = state.columns.constFind(key);
    if (it != state.columns.constEnd())
        return *it;
    const QStringList names = m_driver.tableColumns(sql(), table);
    if (!names.isEmpty())
        state.columns.insert(key, names);
    return names;
}

bool Database::tableExists(const QString &table)
{
    return !tableColumns(table).isEmpty();
}

qint64 Database::insertByPosition(const QString &table, const QVariantList &values)
{
    if (!isPlainIdentifier(table))
        throw StorageError(QStringLiteral("invalid table name: %1").arg(table));
    const QStringList columns = tableColumns(table);
    if (columns.isEmpty())
        throw StorageError(QStringLiteral("table %1 does not exist").arg(table));
    if (values.size() > columns.size())
        throw StorageError(QStringLiteral("%1 values for %2 columns of %3")
                               .arg(values.size())
                               .arg(columns.size())
                               .arg(table));
    QStringList names;
    QStringList marks;
    QVariantList bound;
    for (int i = 0; i < values.size(); ++i) {
        // A null key lets the engine number the row.
        if (i == 0 && values.at(0).isNull())
            continue;
        names << columns.at(i);
        marks << QStringLiteral("?");
        bound << values.at(i);
    }
    QString sqlText = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    sqlText += m_driver.returningKeyClause(columns.first());
    QSqlQuery q(sql());
    run(q, sqlText, bound);
    if (q.next())
        return q.value(0).toLongLong();
    const QVariant id = q.lastInsertId();
    if (id.isValid())
        return id.toLongLong();
    return values.isEmpty() ? 0 : values.at(0).toLongLong();
}

int Database::transactionDepth() const
{
    return t_connections.states.value(m_connectionName).depth;
}

void Database::beginTransaction()
{
    ConnectionState &state = stateOf(m_connectionName);
    if (state.depth == 0) {
        exec(m_driver.beginStatement());
        state.rollbackOnly = false;
    }
    ++state.depth;
}

void Database::commitTransaction()
{
    ConnectionState &state = stateOf(m_connectionName);
    if (state.depth <= 0)
        throw StorageError(QStringLiteral("commit without a transaction"));
    if (--state.depth > 0)
        return;
    if (state.rollbackOnly) {
        state.rollbackOnly = false;
        exec(QStringLiteral("ROLLBACK"));
        throw StorageError(QStringLiteral("an inner change failed; nothing was saved"));
    }
    try {
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT on PostgreSQL leaves the transaction aborted; end it.
        QSqlQuery q(sql());
        q.exec(QStringLiteral("ROLLBACK"));
        throw;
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
    QSqlQuery q(sql());
    traceSql(QStringLiteral("ROLLBACK"), {});
    q.exec(QStringLiteral("ROLLBACK"));
    // Column lists read inside the transaction may describe DDL that was just undone.
    forgetSchema();
}
