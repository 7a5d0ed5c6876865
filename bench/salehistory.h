#pragma once

#include <tests/support/testdatabase.h>

#include <QString>

struct sqlite3;

/** Aborts the benchmark with SQLite's message unless rc is a success code. */
void checkSqlite(int rc, sqlite3 *db);
/** A new file for the cache at path with the till's schema, open in one bulk transaction. */
sqlite3 *openForFilling(const QString &path);
/** Commits and closes the filled file and puts it in place as the cache at path. */
void finishFilling(sqlite3 *db, const QString &path);

/**
 * A till with a long history for the benchmarks: 500 desks, 1,000,000 settled sale lines over
 * 300 days. Generated once and kept under /tmp, keyed by the layout of the tables it fills;
 * each run works on a copy set as the main database, so the cache stays as generated.
 */
struct SaleHistory
{
    SaleHistory();
    ~SaleHistory();

    TempProgramFolder folder;
    QString path;
};

/**
 * The same history on the PostgreSQL server of TILL_TEST_PG, in a schema of its own that goes
 * with it; not the main database. Generated on the server by one statement each run: a copy of
 * a kept schema would write the same rows and indexes. Without the server, available() is false.
 */
struct PgSaleHistory
{
    PgSaleHistory();

    bool available() const { return database.available(); }
    const DbConfig &config() const { return database.config(); }

    TempProgramFolder folder;
    TestDatabase database;
};

/** Now as the till stores times, "yyyy-mm-dd hh:mm:ss". */
QString benchNow();
/** Today as the till stores days, "yyyy-mm-dd". */
QString benchToday();
/** The desk occupied (zzgl) with the open bill and water number, started now. */
void occupyDesk(const QString &desk, const QString &bill, int waterNo);

/**
 * The newest n lines of the history become today's, five to a daily serial from "00001" on;
 * the lines made today's before go back to a day long past, and the serial guard forgets the
 * day, so the first serial taken reads the whole day once.
 */
void makeTodaysLines(int n);
