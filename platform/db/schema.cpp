#include "schema.h"

#include "database.h"
#include "dbtransaction.h"
#include "storageerror.h"

#include <platform/money/money.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
#include <QSet>

#include <cmath>

namespace {

// The server cuts longer names short without a word: a name read back would then never be the
// one defined, and every start would drop and make the index again.
constexpr int kLongestName = 63;

// The table where a database keeps the schema version of the newest program that brought it
// up: only that program changes the indexes of the tables it found.
const char kVersionTable[] = "schema_version";

// Held while a program brings the schema up, so that two programs starting together read the
// recorded version one after the other (SQLite's write transaction holds the whole file).
constexpr int kUpgradeLock = 2;

QString shortHash(const QString &text, int digits)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(digits));
}

QString boundedName(const QString &name)
{
    if (name.size() <= kLongestName)
        return name;
    return name.left(kLongestName - 9) + QLatin1Char('_') + shortHash(name, 8);
}

} // namespace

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
    return boundedName(
        (QStringLiteral("ix_") + table.name + QLatin1Char('_') + columns.join(QLatin1Char('_')))
            .toLower());
}

// The condition is in the name: an index whose condition changed is another index, made anew
// and the old one retired. Names of an older program ("..._part") are found as ours and retired
// the same way.
static QString partialIndexName(const TableDef &table, const PartialIndex &index)
{
    const QString base = (QStringLiteral("ix_") + table.name + QLatin1Char('_')
                          + index.columns.join(QLatin1Char('_')) + QStringLiteral("_part"))
                             .toLower();
    return boundedName(base + QLatin1Char('_') + shortHash(index.condition.simplified(), 6));
}

static QString uniqueIndexName(const TableDef &table, const QStringList &columns)
{
    return boundedName(QStringLiteral("u") + indexName(table, columns));
}

// A value of an older table as the column of the new one takes it. A number that is empty or
// cannot be read is no number: NULL, as a new row without it.
static QVariant converted(const QVariant &value, ColumnType type)
{
    if (value.isNull())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    switch (type) {
    case ColumnType::Text:
        return value.toString();
    case ColumnType::Money: {
        if (isText) {
            const std::optional<Money> m = Money::fromText(value.toString());
            return m ? m->toVariant() : QVariant();
        }
        bool ok = false;
        value.toDouble(&ok);
        if (!ok)
            return QVariant();
        try {
            return Money::fromVariant(value).toVariant();
        } catch (const MoneyRangeError &) {
            return QVariant();
        }
    }
    case ColumnType::AutoKey:
    case ColumnType::Integer:
    case ColumnType::Float: {
        bool ok = false;
        const double d = isText ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return QVariant();
        if (type == ColumnType::Float)
            return d;
        // A count with a fraction is not a count the till can read.
        if (d != std::trunc(d) || std::fabs(d) > 9e15)
            return QVariant();
        return qint64(d);
    }
    }
    return QVariant();
}

// A key column cannot be added to a table that has rows (an older receiver made its tables
// without one): the table is made again complete and its rows copied over, each given its key
// and each value converted to its column's type. Columns the code does not know are kept, after
// the known ones.
static void rebuildWithKey(Database &db, const TableDef &table, const QStringList &present)
{
    TableDef rebuilt = table;
    rebuilt.name = table.name + QStringLiteral("_rebuilt");
    QHash<QString, ColumnType> known;
    for (const ColumnDef &c : table.columns)
        known.insert(c.name.toLower(), c.type);
    QVector<ColumnType> types;
    for (const QString &name : present) {
        const auto it = known.constFind(name.toLower());
        types << (it == known.constEnd() ? ColumnType::Text : *it);
        if (it == known.constEnd())
            rebuilt.columns.append({name, ColumnType::Text});
    }
    db.exec(createTableSql(db.driver(), rebuilt));
    QStringList fields;
    QVector<QVector<QVariant>> rows;
    db.readAll(QStringLiteral("SELECT %1 FROM %2").arg(present.join(QLatin1Char(',')), table.name),
               {}, &fields, &rows);
    QVector<QVariantList> values;
    values.reserve(rows.size());
    for (const QVector<QVariant> &row : rows) {
        QVariantList v;
        for (int i = 0; i < row.size(); ++i)
            v << converted(row.at(i), types.at(i));
        values << v;
    }
    db.insertRows(rebuilt.name, present, values);
    db.exec(QStringLiteral("DROP TABLE %1").arg(table.name));
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(rebuilt.name, table.name));
    keepFillFactor(db, table);
}

namespace {

enum class Found { Missing, Created, Existing, Rebuilt };

// The table with every column it lacks.
Found bringTableUp(Database &db, const TableDef &table)
{
    const QStringList present = db.tableColumns(table.name);
    if (present.isEmpty()) {
        if (!table.createIfMissing)
            return Found::Missing;
        db.exec(createTableSql(db.driver(), table));
        return Found::Created;
    }
    QSet<QString> have;
    for (const QString &name : present)
        have.insert(name.toLower());
    for (const ColumnDef &c : table.columns) {
        if (c.type == ColumnType::AutoKey && !have.contains(c.name.toLower())) {
            rebuildWithKey(db, table, present);
            return Found::Rebuilt;
        }
    }
    for (const ColumnDef &c : table.columns) {
        if (have.contains(c.name.toLower()))
            continue;
        db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                    .arg(table.name, db.driver().columnDefinition(c.name, c.type)));
    }
    return Found::Existing;
}

using IndexNames = QHash<QString, QSet<QString>>; // by table, all in lower case

IndexNames indexNames(Database &db)
{
    IndexNames names;
    DbRows q = db.rows(db.driver().indexesQuery());
    while (q.next())
        names[q.value(0).toString()].insert(q.value(1).toString());
    return names;
}

// An index already there is left alone: even IF NOT EXISTS locks the table against every till's
// writes.
void createPlainIndexes(Database &db, const TableDef &table, const QSet<QString> &present)
{
    for (const QStringList &index : table.indexes) {
        const QString name = indexName(table, index);
        if (!present.contains(name))
            db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                        .arg(name, table.name, index.join(QLatin1Char(','))));
    }
    for (const PartialIndex &index : table.partialIndexes) {
        const QString name = partialIndexName(table, index);
        if (!present.contains(name))
            db.exec(
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3) WHERE %4")
                    .arg(name, table.name, index.columns.join(QLatin1Char(',')), index.condition));
    }
}

void createUniqueKeys(Database &db, const TableDef &table, bool hadRows,
                      const QSet<QString> &present)
{
    QStringList missing;
    for (const QStringList &index : table.uniqueIndexes) {
        if (!present.contains(uniqueIndexName(table, index)))
            missing << uniqueIndexName(table, index);
    }
    if (missing.isEmpty())
        return;
    if (hadRows && table.keepOneUnderUniqueKeys)
        table.keepOneUnderUniqueKeys(db);
    for (const QStringList &index : table.uniqueIndexes) {
        if (missing.contains(uniqueIndexName(table, index)))
            db.exec(
                QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(uniqueIndexName(table, index), table.name, index.join(QLatin1Char(','))));
    }
}

// Every index a till writes costs each new or changed row an entry: one the code no longer
// defines goes. Only the names this layer gives are ours to drop.
void dropRetiredIndexes(Database &db, const TableDef &table, const QSet<QString> &present)
{
    const QStringList names = definedIndexNames(table);
    const QSet<QString> defined(names.cbegin(), names.cend());
    const QString own = QStringLiteral("ix_") + table.name.toLower() + QLatin1Char('_');
    for (const QString &name : present) {
        if ((name.startsWith(own) || name.startsWith(QLatin1Char('u') + own))
            && !defined.contains(name) && isPlainIdentifier(name))
            db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
    }
}

int recordedVersion(Database &db)
{
    const QString table = QString::fromLatin1(kVersionTable);
    if (!db.tableExists(table))
        return 0;
    return db.scalar(QStringLiteral("select max(Version) from %1").arg(table)).toInt();
}

void recordVersion(Database &db, int version)
{
    const QString table = QString::fromLatin1(kVersionTable);
    if (!db.tableExists(table))
        db.exec(createTableSql(db.driver(),
                               {table, {{QStringLiteral("Version"), ColumnType::Integer}}, {}}));
    db.exec(QStringLiteral("delete from %1").arg(table));
    db.exec(QStringLiteral("insert into %1 (Version) values (?)").arg(table), {version});
}

// The driver's text stays behind the table's name: the one who reads it can look it up.
[[noreturn]] void failWithTable(const StorageError &e, const QString &words)
{
    if (e.cause() != StorageError::Cause::Statement)
        throw e;
    throw StorageError(words + e.driverText(), e.sql(), e.values());
}

// The whole pass in the caller's transaction: a step that fails leaves nothing half-done.
void bringUp(Database &db, const QVector<TableDef> &tables, int version)
{
    if (const QString lock = db.driver().keyLockStatement(); !lock.isEmpty())
        db.exec(lock, {kUpgradeLock, QString::fromLatin1(kVersionTable)});
    const int recorded = recordedVersion(db);
    // An older program adds what it lacks but leaves the indexes and settings of tables it found
    // as they are: what it would drop or make again, the newer one made or retired on purpose.
    const bool newest = version >= recorded;
    IndexNames present = indexNames(db);
    QVector<Found> found;
    for (const TableDef &table : tables) {
        try {
            const Found f = bringTableUp(db, table);
            found << f;
            if (f == Found::Rebuilt) // its indexes went with the table dropped
                present.remove(table.name.toLower());
            if (f == Found::Missing || (f == Found::Existing && !newest))
                continue;
            if (f == Found::Existing)
                keepFillFactor(db, table);
            const QSet<QString> have = present.value(table.name.toLower());
            dropRetiredIndexes(db, table, have);
            createPlainIndexes(db, table, have);
        } catch (const StorageError &e) {
            failWithTable(e, QStringLiteral("数据表 %1 无法升级：").arg(table.name));
        }
    }
    // After every table is complete: keeping one of each order reads the lines' table too.
    for (int i = 0; i < tables.size(); ++i) {
        const TableDef &table = tables.at(i);
        if (table.uniqueIndexes.isEmpty() || found.at(i) == Found::Missing
            || (found.at(i) == Found::Existing && !newest))
            continue;
        try {
            createUniqueKeys(db, table, found.at(i) != Found::Created,
                             present.value(table.name.toLower()));
        } catch (const StorageError &e) {
            failWithTable(e, QStringLiteral("数据表 %1 的唯一键无法建立：").arg(table.name));
        }
    }
    if (version > recorded)
        recordVersion(db, version);
}

} // namespace

void applySchema(Database &db, const QVector<TableDef> &tables, int version)
{
    DbTransaction tx(db);
    bringUp(db, tables, version);
    tx.commit();
}

QString upgradeSchema(Database &db, const QVector<TableDef> &tables, int version,
                      const std::function<void(const StorageError &)> &onFailure)
{
    try {
        DbTransaction tx(db);
        bringUp(db, tables, version);
        tx.commit();
    } catch (const StorageError &e) {
        if (onFailure)
            onFailure(e);
        else
            qWarning().noquote() << "schema upgrade failed:" << e.logText();
        return e.message();
    }
    return QString();
}

QStringList definedIndexNames(const TableDef &table)
{
    QStringList names;
    for (const QStringList &index : table.indexes)
        names << indexName(table, index);
    for (const PartialIndex &index : table.partialIndexes)
        names << partialIndexName(table, index);
    for (const QStringList &index : table.uniqueIndexes)
        names << uniqueIndexName(table, index);
    return names;
}

void createIndexes(Database &db, const TableDef &table)
{
    createPlainIndexes(db, table, {});
    createUniqueKeys(db, table, false, {});
}

void dropIndexes(Database &db, const TableDef &table)
{
    for (const QStringList &index : table.indexes)
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(indexName(table, index)));
    for (const PartialIndex &index : table.partialIndexes)
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(partialIndexName(table, index)));
}
