/*
 * Wraps SQLite and libpq directly, with none of the till's database layer, so that benchmarks can
 * time the same work done both ways. RawSqlite keeps one prepared statement per SQL text, binds
 * QVariant values by type, steps the statement to the end and resets it, and its rows, scalar and
 * records readers all go through select. RawPostgres prepares a named statement per SQL text and
 * can hold back work, in the form of queued execLater writes and an owed BEGIN, then send it in
 * one pipelined round trip with the next statement or COMMIT. timeBesideRaw measures a layer
 * callable against a raw callable in thread CPU time, and printPlan prints each engine's query
 * plan.
 */
#include "rawengines.h"

#include "roundtrips.h"

#include <platform/db/sqlitestatement.h>

#include <benchmark/benchmark.h>

#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

// Every failure in this file ends here, so callers never receive an error to handle, and a failed
// statement stops the benchmark at once.
[[noreturn]] void die(const char *what, const char *message)
{
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::abort();
}

QByteArray textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    return v.toString().toUtf8();
}

// With TILL_SQL_TRACE set, the raw sides print their statements as the till's layer prints its
// own, so the two lists can be set side by side.
const bool s_trace = qEnvironmentVariableIsSet("TILL_SQL_TRACE");

// Prints one RAW line per statement, and only when TILL_SQL_TRACE is set.
void trace(const char *sql, const QVector<QByteArray> &values)
{
    if (s_trace)
        std::fprintf(stderr, "RAW: %s  [%s]\n", sql, QByteArrayList(values).join(", ").constData());
}

// Converts the values only when tracing is on, so untraced runs pay nothing for it and get an
// empty vector back.
QVector<QByteArray> texts(const QVariantList &values)
{
    QVector<QByteArray> texts;
    if (s_trace) {
        for (const QVariant &v : values)
            texts << textOf(v);
    }
    return texts;
}

} // namespace

RawSqlite::RawSqlite(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        die("sqlite", sqlite3_errmsg(m_db));
    // With a lock held elsewhere, SQLite retries for up to 15000 ms before it reports busy.
    sqlite3_busy_timeout(m_db, 15000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
}

// Borrows the till's open handle. m_owned is false, so the destructor leaves this connection open
// for its owner.
RawSqlite::RawSqlite(Database db)
    : m_owned(false)
{
    m_db = DbAccess::sqliteHandleOf(db.sql());
    if (!m_db)
        die("sqlite", "the till's connection has no SQLite handle");
}

RawSqlite::~RawSqlite()
{
    // Finalizing every cached statement comes before sqlite3_close, since SQLite will not close a
    // connection that still has unfinalized statements.
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    if (m_owned)
        sqlite3_close(m_db);
}

sqlite3_stmt *RawSqlite::statement(const char *sql, const QVariantList &values)
{
    trace(sql, texts(values));
    // Looked up without copying the text: a copy per statement would be the raw side's own cost.
    sqlite3_stmt *s = m_statements.value(QByteArray::fromRawData(sql, qstrlen(sql)));
    if (!s) {
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK)
            die(sql, sqlite3_errmsg(m_db));
        m_statements.insert(QByteArray(sql), s);
    }
    // Parameters in SQLite are 1-based, so value i binds to slot i + 1. A bool is neither Int nor
    // Double, so it is bound as the text "true" or "false".
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &v = values.at(i);
        if (v.isNull()) {
            sqlite3_bind_null(s, i + 1);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(s, i + 1, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double) {
            sqlite3_bind_double(s, i + 1, v.toDouble());
        } else {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because text is destroyed at the end
            // of this block.
            sqlite3_bind_text(s, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    return s;
}

// Rows are stepped through and thrown away. The reset lets the cached statement run again.
// sqlite3_changes gives the row count of the most recent INSERT, UPDATE or DELETE on this
// connection.
int RawSqlite::exec(const char *sql, const QVariantList &values)
{
    sqlite3_stmt *s = statement(sql, values);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) { }
    if (rc != SQLITE_DONE)
        die(sql, sqlite3_errmsg(m_db));
    sqlite3_reset(s);
    return sqlite3_changes(m_db);
}

// read runs once per row while the statement sits on that row. Column pointers it reads stay valid
// only inside that call.
void RawSqlite::select(const char *sql, const QVariantList &values,
                       const std::function<void(sqlite3_stmt *)> &read)
{
    sqlite3_stmt *s = statement(sql, values);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        read(s);
    if (rc != SQLITE_DONE)
        die(sql, sqlite3_errmsg(m_db));
    sqlite3_reset(s);
}

QVector<QVector<QByteArray>> RawSqlite::rows(const char *sql, const QVariantList &values)
{
    QVector<QVector<QByteArray>> result;
    select(sql, values, [&result](sqlite3_stmt *s) {
        QVector<QByteArray> row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const unsigned char *t = sqlite3_column_text(s, c);
            // A NULL column has no text pointer and becomes a null QByteArray, while SQLite turns
            // numbers into their text.
            row << (t ? QByteArray(reinterpret_cast<const char *>(t)) : QByteArray());
        }
        result << row;
    });
    return result;
}

// Only the first row's first column is kept, although select still steps through every row. No
// rows or a NULL gives a null QByteArray.
QByteArray RawSqlite::scalar(const char *sql, const QVariantList &values)
{
    QByteArray first;
    bool seen = false;
    select(sql, values, [&](sqlite3_stmt *s) {
        if (seen)
            return;
        seen = true;
        if (const unsigned char *t = sqlite3_column_text(s, 0))
            first = QByteArray(reinterpret_cast<const char *>(t));
    });
    return first;
}

QVector<QVariantList> RawSqlite::records(const char *sql, const QVariantList &values)
{
    QVector<QVariantList> result;
    select(sql, values, [&result](sqlite3_stmt *s) {
        QVariantList row;
        const int columns = sqlite3_column_count(s);
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // Each value keeps its SQLite storage class. Text and blobs use the explicit byte
            // count, so zero bytes inside a value are kept. sqlite3_column_text is called before
            // sqlite3_column_bytes so the count matches the text form.
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER:
                row << qint64(sqlite3_column_int64(s, c));
                break;
            case SQLITE_FLOAT:
                row << sqlite3_column_double(s, c);
                break;
            case SQLITE_NULL:
                row << QVariant();
                break;
            default:
                row << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, c)),
                                  sqlite3_column_bytes(s, c));
            }
        }
        result << row;
    });
    return result;
}

// Owns one PGresult and clears it on destruction. Callers hand a result out by exchanging r for
// nullptr, so nothing gets cleared twice.
struct RawPostgres::Result
{
    PGresult *r = nullptr;
    ~Result() { PQclear(r); }
};

RawPostgres::RawPostgres(const DbConfig &config)
{
    m_conn = PQconnectdb(libpqConnInfo(config).constData());
    if (PQstatus(m_conn) != CONNECTION_OK)
        die("libpq", PQerrorMessage(m_conn));
    // Keeps the server from sending notices below warning level.
    PQclear(PQexec(m_conn, "SET client_min_messages TO warning"));
}

RawPostgres::~RawPostgres()
{
    PQfinish(m_conn);
}

// Names run raw0, raw1 and so on, taken from the cache size. Each ? becomes $n in order, so
// "VALUES (?, ?)" is prepared as "VALUES ($1, $2)". Types are left for the server to infer, and
// the parameter count comes from the first call's values.
QByteArray RawPostgres::preparedName(const char *sql, const QVariantList &values)
{
    QByteArray name = m_names.value(QByteArray::fromRawData(sql, qstrlen(sql)));
    if (!name.isEmpty())
        return name;
    name = "raw" + QByteArray::number(m_names.size());
    QByteArray text;
    int n = 0;
    for (const char *c = sql; *c; ++c) {
        if (*c == '?')
            text += '$' + QByteArray::number(++n);
        else
            text += *c;
    }
    Result prepared {
        PQprepare(m_conn, name.constData(), text.constData(), int(values.size()), nullptr)};
    if (PQresultStatus(prepared.r) != PGRES_COMMAND_OK)
        die(sql, PQerrorMessage(m_conn));
    m_names.insert(QByteArray(sql), name);
    return name;
}

// Sends nothing yet. When the queue is flushed, the statement's affected-row count goes to
// changed, so that pointer must stay valid until then.
void RawPostgres::execLater(const char *sql, const QVariantList &values, int *changed)
{
    Later later {preparedName(sql, values), {}, {}, changed};
    for (const QVariant &v : values) {
        later.texts << textOf(v);
        later.nulls << v.isNull();
    }
    trace(sql, later.texts);
    m_later << later;
}

void RawPostgres::commitWith(const char *sql, const QVariantList &values)
{
    run(sql, values, true);
}

// Every parameter is sent as text, with a null flag where the QVariant is null.
RawPostgres::Result RawPostgres::run(const char *sql, const QVariantList &values, bool commit)
{
    Later statement {preparedName(sql, values), {}, {}};
    for (const QVariant &v : values) {
        statement.texts << textOf(v);
        statement.nulls << v.isNull();
    }
    trace(sql, statement.texts);
    return run(statement, sql, commit);
}

RawPostgres::Result RawPostgres::run(const Later &statement, const char *sql, bool commit)
{
    const QByteArray &name = statement.name;
    QVector<const char *> params;
    for (int i = 0; i < statement.texts.size(); ++i)
        params << (statement.nulls.at(i) ? nullptr : statement.texts.at(i).constData());
    // Pipelining happens only when something is owed: a BEGIN, queued statements, or a COMMIT.
    // Otherwise the plain synchronous call at the end of this method is enough.
    if (m_beginOwed || commit || !m_later.isEmpty()) {
        // What is owed, the statement and the COMMIT asked for, in one round trip.
        const bool begin = std::exchange(m_beginOwed, false);
        const QVector<Later> later = std::exchange(m_later, {});
        bool sent = PQenterPipelineMode(m_conn)
            && (!begin
                || PQsendQueryParams(m_conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0));
        for (const Later &l : later) {
            QVector<const char *> p;
            for (int i = 0; i < l.texts.size(); ++i)
                p << (l.nulls.at(i) ? nullptr : l.texts.at(i).constData());
            sent = sent
                && PQsendQueryPrepared(m_conn, l.name.constData(), int(p.size()), p.data(), nullptr,
                                       nullptr, 0);
        }
        sent = sent
            && PQsendQueryPrepared(m_conn, name.constData(), int(params.size()), params.data(),
                                   nullptr, nullptr, 0)
            && (!commit
                || PQsendQueryParams(m_conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0))
            && PQpipelineSync(m_conn);
        if (!sent)
            die(sql, PQerrorMessage(m_conn));
        Result result;
        // Each command's result ended by a null, then the sync.
        const int statement = (begin ? 1 : 0) + int(later.size());
        const int commands = statement + 1 + (commit ? 1 : 0);
        for (int step = 0; step < commands; ++step) {
            Result r {PQgetResult(m_conn)};
            if (PQresultStatus(r.r) != PGRES_COMMAND_OK && PQresultStatus(r.r) != PGRES_TUPLES_OK)
                die(sql, PQerrorMessage(m_conn));
            if (step == statement)
                std::swap(result.r, r.r);
            else if (const int at = step - (begin ? 1 : 0);
                     step < statement && at >= 0 && later.at(at).changed)
                *later.at(at).changed = atoi(PQcmdTuples(r.r));
            PQclear(PQgetResult(m_conn));
        }
        // The sync marker must come last, after which the connection leaves pipeline mode for the
        // next synchronous call.
        Result sync {PQgetResult(m_conn)};
        if (PQresultStatus(sync.r) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(m_conn))
            die(sql, PQerrorMessage(m_conn));
        return {std::exchange(result.r, nullptr)};
    }
    Result result {PQexecPrepared(m_conn, name.constData(), int(params.size()), params.data(),
                                  nullptr, nullptr, 0)};
    const ExecStatusType status = PQresultStatus(result.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        die(sql, PQerrorMessage(m_conn));
    return {std::exchange(result.r, nullptr)};
}

void RawPostgres::commit()
{
    // The last queued write stands in for the statement and carries the COMMIT in the same round
    // trip. Its count is written here because run fills changed only for the entries before the
    // statement.
    if (!m_later.isEmpty()) {
        const Later last = m_later.takeLast();
        const Result r = run(last, "COMMIT", true);
        if (last.changed)
            *last.changed = atoi(PQcmdTuples(r.r));
        return;
    }
    // A transaction that sent nothing has nothing to end.
    if (!std::exchange(m_beginOwed, false))
        exec("COMMIT");
}

int RawPostgres::exec(const char *sql, const QVariantList &values)
{
    // A parameterless statement sends the owed BEGIN first, on its own. With parameters, run sends
    // it in the pipeline instead.
    if (m_beginOwed && values.isEmpty()) {
        m_beginOwed = false;
        exec("BEGIN");
    }
    // The simple query protocol is used, with no prepared statement, when there are no parameters
    // and nothing is queued.
    if (values.isEmpty() && m_later.isEmpty()) {
        trace(sql, {});
        Result r {PQexec(m_conn, sql)};
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK && PQresultStatus(r.r) != PGRES_TUPLES_OK)
            die(sql, PQerrorMessage(m_conn));
        // Commands whose tag carries no row count give an empty string, which atoi turns into 0.
        return atoi(PQcmdTuples(r.r));
    }
    const Result r = run(sql, values);
    return atoi(PQcmdTuples(r.r));
}

// Builds PostgreSQL's COPY text format: tab-separated columns, \N for null, and backslash escapes
// for backslash, tab, newline and carriage return. A value of a, tab, b is sent as a\tb. sql is
// run as is and must start a COPY FROM STDIN. Queued statements and an owed BEGIN are not sent
// first.
int RawPostgres::copyIn(const char *sql, const QVector<QVariantList> &rows)
{
    QByteArray data;
    for (const QVariantList &row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                data += '\t';
            if (row.at(c).isNull()) {
                data += "\\N";
                continue;
            }
            for (const char ch : textOf(row.at(c))) {
                if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r')
                    data += '\\';
                data += ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : ch;
            }
        }
        data += '\n';
    }
    Result started {PQexec(m_conn, sql)};
    if (PQresultStatus(started.r) != PGRES_COPY_IN)
        die(sql, PQerrorMessage(m_conn));
    if (PQputCopyData(m_conn, data.constData(), int(data.size())) != 1
        || PQputCopyEnd(m_conn, nullptr) != 1)
        die(sql, PQerrorMessage(m_conn));
    int copied = 0;
    while (PGresult *r = PQgetResult(m_conn)) {
        const Result result {r};
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            die(sql, PQerrorMessage(m_conn));
        // The count is read from the COPY command tag of the last result.
        copied = atoi(PQcmdTuples(r));
    }
    return copied;
}

QVector<QVector<QByteArray>> RawPostgres::rows(const char *sql, const QVariantList &values)
{
    const Result r = run(sql, values);
    QVector<QVector<QByteArray>> rows;
    for (int i = 0; i < PQntuples(r.r); ++i) {
        QVector<QByteArray> row;
        for (int c = 0; c < PQnfields(r.r); ++c)
            row << QByteArray(PQgetvalue(r.r, i, c));
        rows << row;
    }
    return rows;
}

QByteArray RawPostgres::scalar(const char *sql, const QVariantList &values)
{
    const Result r = run(sql, values);
    return PQntuples(r.r) > 0 ? QByteArray(PQgetvalue(r.r, 0, 0)) : QByteArray();
}

// Builds the placeholder groups for a multi-row VALUES list. rows 2 and columns 3 give
// "(?,?,?),(?,?,?)", and rows 0 gives empty text.
QByteArray valueRows(int rows, int columns)
{
    QByteArray group = "(";
    for (int c = 0; c < columns; ++c)
        group += c ? ",?" : "?";
    group += ')';
    QByteArray text;
    for (int r = 0; r < rows; ++r) {
        if (r)
            text += ',';
        text += group;
    }
    return text;
}

void printPlan(RawSqlite &raw, const char *title, const char *sql, const QVariantList &values)
{
    std::printf("plan: %s\n", title);
    const QByteArray explain = QByteArray("EXPLAIN QUERY PLAN ") + sql;
    for (const auto &row : raw.rows(explain.constData(), values))
        std::printf("    %s\n", row.at(3).constData());
    std::fflush(stdout);
}

void printPlan(RawPostgres &raw, const char *title, const char *sql, const QVariantList &values)
{
    std::printf("plan: %s\n", title);
    const QByteArray explain = QByteArray("EXPLAIN ") + sql;
    // PostgreSQL's EXPLAIN returns one text column, with one row per plan line.
    for (const auto &row : raw.rows(explain.constData(), values))
        std::printf("    %s\n", row.at(0).constData());
    std::fflush(stdout);
}

namespace {

// Counts only the calling thread's CPU, in nanoseconds, so time spent waiting on the server or the
// disk is left out for both sides.
qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// The benchmark's own timer covers only layer, because setUp and raw run between PauseTiming and
// ResumeTiming. Both sides are also measured in thread CPU, with setUp run untimed before each.
// raw_cpu_ms is the raw side's mean per iteration. The ratio counter is layer CPU over raw CPU, so
// 3 ms against 2 ms gives 1.5, and the max with 1 keeps both divisions off zero.
void timeBesideRaw(benchmark::State &state, const std::function<void()> &layer,
                   const std::function<void()> &raw, const char *ratio,
                   const std::function<void()> &setUp)
{
    qint64 layerNs = 0;
    qint64 rawNs = 0;
    for (auto _ : state) {
        if (setUp) {
            state.PauseTiming();
            setUp();
            state.ResumeTiming();
        }
        qint64 start = threadCpuNs();
        layer();
        layerNs += threadCpuNs() - start;
        state.PauseTiming();
        if (setUp)
            setUp();
        start = threadCpuNs();
        raw();
        rawNs += threadCpuNs() - start;
        state.ResumeTiming();
    }
    state.counters["raw_cpu_ms"] = rawNs / 1e6 / double(std::max<qint64>(1, state.iterations()));
    state.counters[ratio] = double(layerNs) / double(std::max<qint64>(1, rawNs));
}
