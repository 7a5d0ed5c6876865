#include "connectionstate.h"

#include "storageerror.h"

#include <QThread>

#include <algorithm>

namespace DbAccess {

thread_local ThreadConnections t_connections;

void requireNoCarriedCommit(const ConnectionState &state, const QString &sql,
                            const QVariantList &values)
{
    if (state.commitSent)
        throw StorageError(QStringLiteral("a statement after the transaction's COMMIT"), sql,
                           values);
}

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

// Runs a statement on SQLite's own handle, its rows (a RETURNING clause) passed over; false,
// with nothing run, when the engine will not take the text or a value is bound otherwise.
bool runSqlite(ConnectionState &state, sqlite3 *handle, const QString &sql,
               const QVariantList &values)
{
    const SqliteStatement s = sqliteStatement(state, handle, sql);
    return s && stepSqlite(handle, s->stmt, sql, values, [] { return true; });
}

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

} // namespace DbAccess
