// Database: transactions, their nesting, the COMMIT that travels with a final statement, and a
// COMMIT whose answer was lost settled by what is stored.
#include "database.h"

#include "connectionstate.h"
#include "dbtransaction.h"
#include "serverpipeline.h"
#include "servervalues.h"
#include "sqlitestatement.h"
#include "storageerror.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

#include <optional>

using namespace DbAccess;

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
    // Only the outermost transaction's COMMIT ends it, and only a round trip can carry it.
    if (transactionDepth() != 1 || !m_driver.pipelinesStatements()) {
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
    try {
        last();
    } catch (const StorageError &e) {
        if (!commitWentAlong()) {
            rollbackTransaction();
            throw;
        }
        settleCarriedCommit(e, saved);
        return;
    } catch (...) {
        if (commitWentAlong())
            endCarriedTransaction();
        else
            rollbackTransaction();
        throw;
    }
    // last ran no statement that could carry it: the COMMIT goes alone.
    if (!commitWentAlong()) {
        commitTransaction(saved);
        return;
    }
    ConnectionState &state = stateOf(m_connectionName);
    const QVector<std::function<void()>> committed = std::exchange(state.afterCommit, {});
    state.depth = 0;
    for (const std::function<void()> &action : committed)
        action();
}

bool Database::commitWentAlong()
{
    // Looked up anew, as a statement may have opened the connection again.
    ConnectionState &state = stateOf(m_connectionName);
    state.commitArmed = false;
    return std::exchange(state.commitSent, false);
}

void Database::endCarriedTransaction()
{
    ConnectionState &state = stateOf(m_connectionName);
    state.depth = 0;
    state.rollbackOnly = false;
    state.afterCommit.clear();
    // A failed COMMIT on PostgreSQL leaves the transaction aborted; end it.
    endTransaction();
}

void Database::settleCarriedCommit(const StorageError &error, const std::function<bool()> &saved)
{
    // Taken before the transaction ends, which forgets them: they run once the change counts
    // as saved.
    const QVector<std::function<void()>> committed
        = std::exchange(stateOf(m_connectionName).afterCommit, {});
    const bool mayHaveSaved
        = m_driver.commitMayHaveSaved(QSqlDatabase::database(m_connectionName, false), error);
    endCarriedTransaction();
    settleFailedCommit(error, mayHaveSaved, saved);
    for (const std::function<void()> &action : committed)
        action();
}

namespace {

// How long a COMMIT whose answer was lost may keep the server's process of its connection
// busy: the server ends a session whose other side fell silent within about this time.
constexpr int kLostSessionEndsMs = 2 * DbDriver::kSilentPeerMs;

// Waits until the server's process of a connection whose COMMIT answer was lost has ended, so
// that the COMMIT is done or undone and what is stored tells which; false when it did not end
// in time or the server cannot be asked.
bool lostSessionEnded(Database db, int process)
{
    const QDeadlineTimer deadline(kLostSessionEndsMs);
    try {
        for (;;) {
            if (db.scalar(QStringLiteral(
                              "select count(*) from pg_stat_activity where pid=cast(? as integer)"),
                          {process})
                    .toInt()
                == 0)
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
    } catch (const StorageError &) {
        return false;
    }
}

} // namespace

void Database::settleFailedCommit(const StorageError &error, bool mayHaveSaved,
                                  const std::function<bool()> &saved)
{
    if (!mayHaveSaved)
        throw error;
    // A COMMIT that reached the server may still be at work there (a deferred check, the disk);
    // what is stored tells only once it ended. Only the server has such a process.
    const int process = stateOf(m_connectionName).serverProcess;
    if (saved && process != 0 && !lostSessionEnded(*this, process))
        throw error.withCause(StorageError::Cause::InDoubt);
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
