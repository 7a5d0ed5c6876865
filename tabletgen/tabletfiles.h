#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

/**
 * The three SQLite files the ordering tablets read, under cashml/: their tables and columns in
 * the order the generator's inserts give the values. The tablet application reads them by
 * position; the key columns are the ones the generator deletes by (zj, id, reasonID).
 */
namespace TabletFiles {

struct Table
{
    QString name;
    QStringList columns; // "name TYPE", in the order of the values
};

struct File
{
    QString name; // under cashml/
    QVector<Table> tables;
};

const QString &folderName(); // "cashml"
const File &cashdb();
const File &cashdbnew();
const File &migration();
/** cashdb, cashdbnew.db and migration.sqlite3, in that order. */
const QVector<const File *> &all();

/**
 * The CREATE TABLE IF NOT EXISTS statements of a file, and the one row xtcsb needs; with a
 * schema, for the file attached under that name.
 */
QStringList createStatements(const File &file, const QString &schema = QString());

/**
 * Where the generator builds the new files before they replace the old ones: a folder beside
 * cashml (never inside it, so nothing of a killed run lies among the tablet files or goes to a
 * tablet with them).
 */
QString stagingFolder(const QString &cashmlFolder);

/**
 * Puts back what a killed run leaves: the generator's staging copies go, and a tablet file with
 * a -wal or -shm file beside it (as opened by older versions) is written back into one plain
 * file. False with a reason; what could not be put back stays as it was.
 */
bool settle(const QString &cashmlFolder, QString *error);

/**
 * Creates each missing tablet file of the folder (and the folder) with its empty tables, for
 * the front desk's owner only. Files that exist stay as they are. False with a reason.
 */
bool createMissing(const QString &cashmlFolder, QString *error);

} // namespace TabletFiles
