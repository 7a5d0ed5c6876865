#include "schema.h"

#include "database.h"
#include "dbtransaction.h"
#include "storageerror.h"

#include <QDebug>
#include <QHash>
#include <QSet>

QStringList TableDef::columnNames() const
{
    QStringList names;
    for (const ColumnDef &c : columns)
        names << c.name;
    return names;
}

QString createTableSql(const DbDriver &driver, const TableDef &table)
{
    QStringList defs;
    for (const ColumnDef &c : table.columns)
        defs << driver.columnDefinition(c.name, c.type);
    QString sql
        = QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, defs.join(QLatin1Char(',')));
    if (table.fillFactor > 0)
        sql += driver.fillFactorClause(table.fillFactor);
    return sql;
}

// Only when it differs: the change takes a lock every till's start-up would queue for.
static void keepFillFactor(Database &db, const TableDef &table)
{
    const QString alter = db.driver().setFillFactorStatement(table.name, table.fillFactor);
    if (table.fillFactor <= 0 || alter.isEmpty())
        return;
    const QString options = db.scalar(db.driver().tableOptionsQuery(), {table.name}).toString();
    if (!options.split(QLatin1Char(','))
             .contains(QStringLiteral("fillfactor=%1").arg(table.fillFactor)))
        db.exec(alter);
}

static QString indexName(const TableDef &table, const QStringList &columns)
{
    return (QStringLiteral("ix_") + table.name + QLatin1Char('_') + columns.join(QLatin1Char('_')))
        .toLower();
}

// A key column cannot be added to a table that has rows (an older receiver made its tables
// without one): the table is made again complete and its rows copied over, each given its key.
// Columns the code does not know are kept, after the known ones.
static void rebuildWithKey(Database &db, const TableDef &table, const QStringList &present)
{
    TableDef rebuilt = table;
    rebuilt.name = table.name + QStringLiteral("_rebuilt");
    QSet<QString> known;
    for (const ColumnDef &c : table.columns)
        known.insert(c.name.toLower());
    for (const QString &name : present) {
        if (!known.contains(name.toLower()))
            rebuilt.columns.append({name, ColumnType::Text});
    }
    db.exec(createTableSql(db.driver(), rebuilt));
    const QString columns = present.join(QLatin1Char(','));
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                .arg(rebuilt.name, columns, table.name));
    db.exec(QStringLiteral("DROP TABLE %1").arg(table.name));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt.name, table.name));
    keepFillFactor(db, table);
}

// The table with every column it lacks; false when it was missing and was created.
static bool bringTableUp(Database &db, const TableDef &table)
{
    const QStringList present = db.tableColumns(table.name);
    if (present.isEmpty()) {
        if (table.createIfMissing)
            db.exec(createTableSql(db.driver(), table));
        return false;
    }
    QSet<QString> have;
    for (const QString &name : present)
        have.insert(name.toLower());
    for (const ColumnDef &c : table.columns) {
        if (c.type == ColumnType::AutoKey && !have.contains(c.name.toLower())) {
            rebuildWithKey(db, table, present);
            return true;
        }
    }
    for (const ColumnDef &c : table.columns) {
        if (have.contains(c.name.toLower()))
            continue;
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                    .arg(table.name, db.driver().columnDefinition(c.name, c.type)));
    }
    keepFillFactor(db, table);
    return true;
}

static void createPlainIndexes(Database &db, const TableDef &table);
static void createUniqueKeys(Database &db, const TableDef &table, bool hadRows);
using IndexNames = QHash<QString, QStringList>; // by table, all in lower case
static IndexNames indexNames(Database &db);
static void dropRetiredIndexes(Database &db, const TableDef &table, const IndexNames &present);

void applySchema(Database &db, const QVector<TableDef> &tables)
{
    DbTransaction tx(db);
    const IndexNames present = indexNames(db);
    for (const TableDef &table : tables) {
        const bool existed = bringTableUp(db, table);
        if (!existed && !table.createIfMissing)
            continue;
        if (existed)
            dropRetiredIndexes(db, table, present);
        createPlainIndexes(db, table);
        createUniqueKeys(db, table, existed);
    }
    tx.commit();
}

QStringList upgradeSchema(Database &db, const QVector<TableDef> &tables,
                          const std::function<void(const StorageError &)> &onFailure)
{
    QStringList failures;
    const auto step = [&](const std::function<void()> &change) {
        try {
            DbTransaction tx(db);
            change();
            tx.commit();
        } catch (const StorageError &e) {
            if (onFailure)
                onFailure(e);
            else
                qWarning().noquote() << "schema upgrade step failed:" << e.logText();
            return e.message();
        }
        return QString();
    };
    // Read once for all tables: a read for each would cost every till's start a round trip a table.
    IndexNames present;
    step([&] { present = indexNames(db); });
    for (const TableDef &table : tables) {
        bool existed = false;
        const QString failed = step([&] {
            existed = bringTableUp(db, table);
            if (existed)
                dropRetiredIndexes(db, table, present);
            if (existed || table.createIfMissing)
                createPlainIndexes(db, table);
        });
        if (!failed.isEmpty()) {
            failures << failed;
            continue;
        }
        // Rows stored twice stay as they were; the table itself is complete.
        if (!table.uniqueIndexes.isEmpty() && (existed || table.createIfMissing))
            step([&] { createUniqueKeys(db, table, existed); });
    }
    return failures;
}

static QString partialIndexName(const TableDef &table, const PartialIndex &index)
{
    return indexName(table, index.columns) + QStringLiteral("_part");
}

static void createPlainIndexes(Database &db, const TableDef &table)
{
    for (const QStringList &index : table.indexes) {
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(indexName(table, index), table.name, index.join(QLatin1Char(','))));
    }
    for (const PartialIndex &index : table.partialIndexes) {
        db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3) WHERE %4")
                    .arg(partialIndexName(table, index), table.name,
                         index.columns.join(QLatin1Char(',')), index.condition));
    }
}

static void createUniqueKeys(Database &db, const TableDef &table, bool hadRows)
{
    if (hadRows && !table.uniqueIndexes.isEmpty() && table.keepOneUnderUniqueKeys)
        table.keepOneUnderUniqueKeys(db);
    for (const QStringList &index : table.uniqueIndexes) {
        db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(QStringLiteral("u") + indexName(table, index), table.name,
                         index.join(QLatin1Char(','))));
    }
}

static IndexNames indexNames(Database &db)
{
    IndexNames names;
    DbRows q = db.rows(db.driver().indexesQuery());
    while (q.next())
        names[q.value(0).toString()] << q.value(1).toString();
    return names;
}

// Every index a till writes costs each new or changed row an entry: one the code no longer
// defines goes. Only the names this layer gives are ours to drop.
static void dropRetiredIndexes(Database &db, const TableDef &table, const IndexNames &present)
{
    QSet<QString> defined;
    for (const QStringList &index : table.indexes)
        defined.insert(indexName(table, index));
    for (const PartialIndex &index : table.partialIndexes)
        defined.insert(partialIndexName(table, index));
    for (const QStringList &index : table.uniqueIndexes)
        defined.insert(QStringLiteral("u") + indexName(table, index));
    const QString own = QStringLiteral("ix_") + table.name.toLower() + QLatin1Char('_');
    for (const QString &name : present.value(table.name.toLower())) {
        if ((name.startsWith(own) || name.startsWith(QLatin1Char('u') + own))
            && !defined.contains(name) && isPlainIdentifier(name))
            db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
    }
}

void createIndexes(Database &db, const TableDef &table)
{
    createPlainIndexes(db, table);
    createUniqueKeys(db, table, false);
}

void dropIndexes(Database &db, const TableDef &table)
{
    for (const QStringList &index : table.indexes)
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(indexName(table, index)));
    for (const PartialIndex &index : table.partialIndexes)
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(partialIndexName(table, index)));
}
