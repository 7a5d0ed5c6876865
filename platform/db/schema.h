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

/** An index of only the rows that meet a condition: our own fixed text, never a value. Its
 *  name carries a digest of the condition, so a changed condition is a new index. */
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
 * Brings a database up to the given tables of the given schema version: creates each missing
 * table complete, adds each missing column, creates missing indexes and drops those of its own
 * naming that a table no longer defines. The database records the highest version that
 * brought it up; a program of a lower version (or of none, 0, once a version is recorded) only
 * adds tables and columns and leaves the indexes of the tables it found as they are. Running
 * it again changes nothing. The whole pass runs in one transaction, which the advisory lock of
 * the server (the write lock of SQLite) keeps apart from another program's pass. Throws
 * StorageError when a statement fails, naming the table in Chinese.
 */
void applySchema(Database &db, const QVector<TableDef> &tables, int version = 0);

/**
 * The same at a till's start: a step that fails rolls the whole pass back and is given to
 * onFailure (logged without one). Returns why the upgrade failed, in the cashier's words with
 * the table's name, or empty when the schema is complete.
 */
QString upgradeSchema(Database &db, const QVector<TableDef> &tables, int version,
                      const std::function<void(const StorageError &)> &onFailure = {});

/** The names of the indexes the table defines (unique ones included), as the engine keeps
 *  them. */
QStringList definedIndexNames(const TableDef &table);

/** Creates the table's indexes (unique ones included) that are missing. */
void createIndexes(Database &db, const TableDef &table);
/** Drops the table's indexes but its unique keys (before most of its rows go; createIndexes()
 *  makes them again). */
void dropIndexes(Database &db, const TableDef &table);

/** The CREATE TABLE statement of a table for the engine of the database. */
QString createTableSql(const DbDriver &driver, const TableDef &table);
