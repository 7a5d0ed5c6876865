#include "serverpipeline.h"

#include "database.h"
#include "dbdriver.h"
#include "servervalues.h"
#include "sqltext.h"
#include "storageerror.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace DbAccess;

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
    const QString state = QString::fromLatin1(out.errorState);
    const StorageError::Cause cause
        = lost ? StorageError::Cause::ConnectionLost : DbDriver::serverCause(state);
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

} // namespace

namespace DbAccess {

ServerResult runOnServer(ConnectionState &state, PGconn *conn, const QString &sql,
                         const QVariantList &values, bool withStatement)
{
    if (withStatement)
        requireNoCarriedCommit(state, sql, values);
    // What a trip takes from the connection's state, given back when it goes again.
    const QVector<PendingWrite> pending = state.pendingWrites;
    const bool commitArmed = state.commitArmed;
    const bool begin = state.beginOwed;
    // A transaction the caller began by hand (BEGIN READ ONLY) ran statements before this one,
    // and the refusal aborted it: only the caller can run it again.
    bool again = (state.depth == 0 || begin) && PQtransactionStatus(conn) == PQTRANS_IDLE;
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

} // namespace DbAccess
