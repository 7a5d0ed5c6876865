#pragma once

#include "dbdriver.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class Database;
class StorageError;

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Text;
};

/** An index of only the rows that meet a condition: our own fixed text, never a value. */
struct PartialIndex
{
    QStringList columns;
    QString condition;
};

/** One table as the code expects it: columns in their stored order, and its indexes. */
struct TableDef
{
    QString name;
    QVector<ColumnDef> columns;
    QVector<QStringList> indexes; // each: the columns of one index
    /** False for a table another program creates: only its missing columns are added. */
    bool createIfMissing = true;
    QVector<PartialIndex> partialIndexes {};
    /** Unique keys (each: its columns), so that rows stored from several places at once are
     *  stored once. */
    QVector<QStringList> uniqueIndexes {};
    /** Run on an existing table before its unique keys are made: keeps one of the rows an older
     *  database may hold twice under a key (and whatever hangs on them). */
    std::function<void(Database &)> keepOneUnderUniqueKeys {};
    /** How full the engine fills a page with new rows, in percent, where it can keep room for
     *  updates beside the row; 0 leaves the engine's own. */
    int fillFactor = 0;

    QStringList columnNames() const;
};

/**
 * Brings a database up to the given tables: creates each missing table complete, adds each
 * missing column on its own (one that is already there never stops the others), creates
 * missing indexes and drops those of its own naming that a table no longer defines. Running it
 * again changes nothing. Throws StorageError when a statement that
 * should succeed fails; the whole pass runs in one transaction.
 */
void applySchema(Database &db, const QVector<TableDef> &tables);

/**
 * The same at a till's start, step by step: each table with its columns and indexes is one
 * step, its unique keys with the rows kept under them another. A step that fails is rolled
 * back and given to onFailure (logged without one), and the others still run. Gives the
 * messages of the failed table steps: a table left without its columns is not the one the
 * code expects, while keys left out only leave copies stored twice as they were.
 */
QStringList upgradeSchema(Database &db, const QVector<TableDef> &tables,
                          const std::function<void(const StorageError &)> &onFailure = {});

/** Creates the table's indexes (unique ones included) that are missing. */
void createIndexes(Database &db, const TableDef &table);
/** Drops the table's indexes but its unique keys (before most of its rows go; createIndexes()
 *  makes them again). */
void dropIndexes(Database &db, const TableDef &table);

/** The CREATE TABLE statement of a table for the engine of the database. */
QString createTableSql(const DbDriver &driver, const TableDef &table);
