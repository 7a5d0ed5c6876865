#pragma once

#include <platform/db/schema.h>

/**
 * Every table of the shared database with its columns in their stored order (rows are
 * appended by position, so the order matters), and the indexes that the screens filter on.
 * A new database gets all of it; an older one gains what it lacks (UpgradeSchema).
 */
const QVector<TableDef> &TillSchema();
/**
 * The version of TillSchema(), raised with every change of its indexes: tills of several
 * versions share a server, and only the newest retires what an older one made.
 */
constexpr int kTillSchemaVersion = 1;
/** The definition of one table, or nullptr. */
const TableDef *TillTable(const QString &name);
