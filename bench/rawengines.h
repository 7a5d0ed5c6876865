#pragma once

#include <platform/db/database.h>
#include <platform/db/dbconfig.h>

#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <QVector>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;

namespace benchmark {
class State;
}

/**
 * The raw side of the benchmarks: SQLite's C API with each statement text prepared once and its
 * values bound by type, nothing of Qt's SQL module in between. What the till's layer adds on
 * top of this is what the benchmarks show.
 */
class RawSqlite
{
public:
    explicit RawSqlite(const QString &path);
    /**
     * On the engine's own handle of the till's connection, so that both sides work with one
     * page cache: SQLite drops a connection's whole cache once another one has written, and a
     * raw side on a connection of its own would read its pages again after every set-up the
     * till's layer writes. Only statements of this class go through it; the handle stays open.
     */
    explicit RawSqlite(Database db);
    ~RawSqlite();
    RawSqlite(const RawSqlite &) = delete;
    RawSqlite &operator=(const RawSqlite &) = delete;

    /** Runs one statement with its values; returns the rows it changed. */
    int exec(const char *sql, const QVariantList &values = {});
    /** Runs a SELECT and hands each row to read. */
    void select(const char *sql, const QVariantList &values,
                const std::function<void(sqlite3_stmt *)> &read);
    /** Rows as texts, column by column. */
    QVector<QVector<QByteArray>> rows(const char *sql, const QVariantList &values = {});
    /** The first column of the first row as text (empty for none or NULL). */
    QByteArray scalar(const char *sql, const QVariantList &values = {});
    /** Rows with each value read as the engine holds it (integer, real, text as bytes, null):
     *  numbers are not printed as text and read back. */
    QVector<QVariantList> records(const char *sql, const QVariantList &values = {});
    void begin() { exec("BEGIN IMMEDIATE"); }
    void commit() { exec("COMMIT"); }
    /** As the server side's: at once, one file has no round trips. */
    void execLater(const char *sql, const QVariantList &values = {}, int *changed = nullptr)
    {
        const int n = exec(sql, values);
        if (changed)
            *changed = n;
    }
    void commitWith(const char *sql, const QVariantList &values = {})
    {
        exec(sql, values);
        commit();
    }
    sqlite3 *handle() const { return m_db; }

private:
    sqlite3_stmt *statement(const char *sql, const QVariantList &values);

    sqlite3 *m_db = nullptr;
    bool m_owned = true;
    QHash<QByteArray, sqlite3_stmt *> m_statements;
};

/** The same through libpq: each text prepared once per connection, values sent as text. */
class RawPostgres
{
public:
    explicit RawPostgres(const DbConfig &config);
    ~RawPostgres();
    RawPostgres(const RawPostgres &) = delete;
    RawPostgres &operator=(const RawPostgres &) = delete;

    /** Statements are written with '?' like the till's; they become $1, $2, ... here. */
    int exec(const char *sql, const QVariantList &values = {});
    /** Rows as texts, column by column. */
    QVector<QVector<QByteArray>> rows(const char *sql, const QVariantList &values = {});
    QByteArray scalar(const char *sql, const QVariantList &values = {});
    /** COPY ... FROM STDIN of the rows, written in COPY's text form here; the rows it took. */
    int copyIn(const char *sql, const QVector<QVariantList> &rows);
    /** BEGIN goes with the next statement, in its round trip, as the till's layer sends it. */
    void begin() { m_beginOwed = true; }
    void commit();
    /** A change whose answer is not needed at once goes with the next statement or the COMMIT;
     *  the rows it changed go to changed then. */
    void execLater(const char *sql, const QVariantList &values = {}, int *changed = nullptr);
    /** The transaction's last statement with its COMMIT, in one round trip. */
    void commitWith(const char *sql, const QVariantList &values = {});

private:
    struct Result;
    struct Later // a prepared statement's name and values, as texts
    {
        QByteArray name;
        QVector<QByteArray> texts;
        QVector<bool> nulls;
        int *changed = nullptr;
    };
    Result run(const char *sql, const QVariantList &values, bool commit = false);
    Result run(const Later &statement, const char *sql, bool commit);
    QByteArray preparedName(const char *sql, const QVariantList &values);

    pg_conn *m_conn = nullptr;
    bool m_beginOwed = false;
    QHash<QByteArray, QByteArray> m_names;
    QVector<Later> m_later;
};

/** "(?,?),(?,?)": a multi-row VALUES list of rows by columns. */
QByteArray valueRows(int rows, int columns);

/** Prints the engine's plan of a statement the benchmark times (EXPLAIN QUERY PLAN), once, so an
 *  index that stops being used shows in the output. */
void printPlan(RawSqlite &raw, const char *title, const char *sql, const QVariantList &values = {});
/** The same on PostgreSQL (EXPLAIN). */
void printPlan(RawPostgres &raw, const char *title, const char *sql,
               const QVariantList &values = {});

/**
 * Runs layer, then raw, in each round of state: the raw side untimed by the framework but both
 * timed here by this thread's CPU, so that they see the same load on the machine. Counts the
 * raw side's milliseconds ("raw_cpu_ms") and the layer's CPU over the raw side's (ratio). A
 * setUp, when given, runs untimed before each side.
 */
void timeBesideRaw(benchmark::State &state, const std::function<void()> &layer,
                   const std::function<void()> &raw, const char *ratio,
                   const std::function<void()> &setUp = {});
