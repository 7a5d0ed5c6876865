#include "uploadarchive.h"

#include <common/GlobalVal.h>
#include <common/tillschema.h>
#include <common/timetext.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/sqltext.h>
#include <platform/db/storageerror.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>

namespace {

const QStringList archivedTables = {QStringLiteral("xsmx"), QStringLiteral("fkd")};
// The journal holds one run at a time: its key is the lock.
constexpr int journalKey = 1;
// Keys per delete when a crashed run is finished through the layer.
constexpr int keysPerDelete = 5000;

// Statements on the attached file are run once: the connection must not keep them prepared
// past the detach.
int runOnce(Database &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db.sql());
    db.run(q, sql, values);
    return q.numRowsAffected();
}

// The archive keeps the rows, not the look-ups of a working till: no secondary indexes to fill.
QVector<TableDef> archiveTables()
{
    QVector<TableDef> tables;
    for (const QString &name : archivedTables) {
        TableDef table = *TillTable(name);
        table.indexes.clear();
        table.partialIndexes.clear();
        tables << table;
    }
    return tables;
}

// A bill with an open debt stays whole in the live database, where the debt is collected.
QString withoutOpenDebts(const QString &schema = QString())
{
    return QStringLiteral(" AND OddNumbers NOT IN (SELECT OddNumbers FROM %1fkd WHERE "
                          "PaymentMethod='欠款' AND Checkout=1 AND OddNumbers IS NOT NULL)")
        .arg(schema);
}

QString columnList(const QString &table)
{
    return TillTable(table)->columnNames().join(QLatin1Char(','));
}

void removeArchiveFile(const QString &file)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
}

// Attaches the file to the business connection for as long as it lives.
class Attached
{
public:
    Attached(Database &db, const QString &file)
        : m_db(db)
    {
        runOnce(m_db, QStringLiteral("ATTACH DATABASE ? AS archive"), {file});
        // The business file may lose its last commits on a power cut, the archive must not:
        // a chunk is deleted there only once the archive has it on disk.
        runOnce(m_db, QStringLiteral("PRAGMA archive.journal_mode=DELETE"));
        runOnce(m_db, QStringLiteral("PRAGMA archive.synchronous=FULL"));
        // Written back once at the end, not a thousand pages at a time: a page of an index
        // changes many times over.
        runOnce(m_db, QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    }
    ~Attached()
    {
        try {
            runOnce(m_db, QStringLiteral("PRAGMA wal_autocheckpoint=1000"));
            runOnce(m_db, QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            runOnce(m_db, QStringLiteral("DETACH DATABASE archive"));
        } catch (const StorageError &e) {
            qWarning().noquote() << "archive not detached:" << e.logText();
        }
    }

private:
    Database &m_db;
};

Database openArchive(const QString &file)
{
    Database archive = Database::forConfig(DbConfig::sqlite(file, true));
    archive.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    return archive;
}

} // namespace

UploadArchive::UploadArchive(Database db)
    : m_db(db)
{ }

qint64 UploadArchive::liveDataSize()
{
    return m_db.driver().liveDataSize(m_db.sql());
}

int UploadArchive::moveChunkThroughLayer(const QString &table, qint64 after, qint64 lastKey)
{
    const QStringList columns = TillTable(table)->columnNames();
    QVector<QVariantList> rows;
    QVariantList keys;
    {
        DbRows found = m_db.rows(QStringLiteral("select %1 from %2 where ReturnPut='1' and zj>? "
                                                "and zj<=?%3 order by zj limit %4")
                                     .arg(columnList(table), table, withoutOpenDebts())
                                     .arg(chunkRows),
                                 {after, lastKey});
        while (found.next()) {
            QVariantList row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                row << found.value(i);
            keys << row.first();
            rows << row;
        }
    }
    if (rows.isEmpty())
        return 0;
    {
        Database archive = openArchive(m_file);
        DbTransaction tx(archive);
        archive.insertRows(table, columns, rows);
        tx.commit();
    }
    m_copiedAfter = after;
    if (afterRowsChosen)
        afterRowsChosen();
    m_db.exec(
        QStringLiteral("delete from %1 where zj in (%2)").arg(table, sqlPlaceholders(keys.size())),
        keys);
    m_copiedAfter.reset();
    m_lastCopied = keys.last().toLongLong();
    return rows.size();
}

void UploadArchive::step(int rows, int total)
{
    m_steps += rows;
    if (onProgress)
        onProgress(m_steps, total);
}

void UploadArchive::moveTable(const QString &table, qint64 lastKey, int &moved, int total)
{
    if (table == QLatin1String("xsmx"))
        keepFastFoodWaterMarks(lastKey);
    // Keys from the first uploaded one on; rows marked later with a higher key wait.
    qint64 after
        = m_db.scalar(QStringLiteral("select min(zj) from %1 where ReturnPut='1'").arg(table))
              .toLongLong()
        - 1;
    if (!m_db.driver().attachesFiles()) {
        for (int n; (n = moveChunkThroughLayer(table, after, lastKey)) > 0;) {
            moved += n;
            after = m_lastCopied;
            step(2 * n, total);
        }
        return;
    }
    // Copied chunk by chunk, each committed in the archive alone; along the key, as nearly
    // every row of a long history goes.
    const QString copy
        = QStringLiteral("INSERT INTO archive.%1 (%2) SELECT %2 FROM main.%1 WHERE zj>? AND "
                         "zj<=? AND coalesce(ReturnPut,'')='1'%3 ORDER BY zj LIMIT ?")
              .arg(table, columnList(table), withoutOpenDebts(QStringLiteral("main.")));
    QVector<QPair<qint64, qint64>> chunks;
    int copied = 0;
    for (int n; (n = runOnce(m_db, copy, {after, lastKey, chunkRows})) > 0;) {
        if (!m_copiedAfter)
            m_copiedAfter = after;
        if (afterRowsChosen)
            afterRowsChosen();
        QSqlQuery last(m_db.sql());
        m_db.run(last, QStringLiteral("SELECT max(zj) FROM archive.%1").arg(table), {});
        const qint64 to = last.next() ? last.value(0).toLongLong() : lastKey;
        chunks.append({after, to});
        after = to;
        copied += n;
        step(n, total);
    }
    deleteCopied(table, chunks, copied, total);
    m_copiedAfter.reset();
    moved = copied;
}

void UploadArchive::deleteCopied(const QString &table, const QVector<QPair<qint64, qint64>> &chunks,
                                 int copied, int total)
{
    if (chunks.isEmpty())
        return;
    // Exactly what the archive holds goes here, in one transaction of this file alone. When
    // most of the table goes, its indexes go first and come back over what stays: keeping
    // them up row by row would cost many times more.
    const TableDef &def = *TillTable(table);
    DbTransaction tx(m_db);
    const bool most = 2 * qint64(copied)
        > m_db.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong();
    if (most)
        dropIndexes(m_db, def);
    const QString remove = QStringLiteral("DELETE FROM main.%1 WHERE zj IN (SELECT zj FROM "
                                          "archive.%1 WHERE zj>? AND zj<=?)")
                               .arg(table);
    for (const auto &[from, to] : chunks) {
        const int n = runOnce(m_db, remove, {from, to});
        if (total > 0)
            step(n, total);
    }
    if (most)
        createIndexes(m_db, def);
    tx.commit();
}

void UploadArchive::undoCopiedChunk(const QString &table, qint64 after)
{
    const QString sql = QStringLiteral("delete from %1 where zj>?");
    if (m_db.driver().attachesFiles()) {
        Attached archive(m_db, m_file);
        runOnce(m_db, sql.arg(QStringLiteral("archive.") + table), {after});
    } else {
        openArchive(m_file).exec(sql.arg(table), {after});
    }
}

void UploadArchive::deleteArchived(const QString &table, const QString &file)
{
    if (m_db.driver().attachesFiles()) {
        Attached archive(m_db, file);
        QSqlQuery held(m_db.sql());
        m_db.run(held,
                 QStringLiteral("SELECT min(zj), max(zj), count(*) FROM archive.%1").arg(table),
                 {});
        if (held.next() && held.value(2).toInt() > 0) {
            const QVector<QPair<qint64, qint64>> all {
                {held.value(0).toLongLong() - 1, held.value(1).toLongLong()}};
            const int count = held.value(2).toInt();
            held.finish();
            deleteCopied(table, all, count, 0);
        }
        return;
    }
    QVector<qint64> keys;
    {
        Database archive = openArchive(file);
        DbRows found = archive.rows(QStringLiteral("select zj from %1 order by zj").arg(table));
        while (found.next())
            keys << found.value(0).toLongLong();
    }
    for (int from = 0; from < keys.size(); from += keysPerDelete) {
        QVariantList some;
        for (int i = from; i < std::min<int>(keys.size(), from + keysPerDelete); ++i)
            some << keys.at(i);
        m_db.exec(QStringLiteral("delete from %1 where zj in (%2)")
                      .arg(table, sqlPlaceholders(some.size())),
                  some);
    }
}

void UploadArchive::finishUnfinishedRun()
{
    QString machine;
    QString file;
    {
        DbRows note
            = m_db.rows(QStringLiteral("select MachineNo, FileName from archivejournal where zj=?"),
                        {journalKey});
        if (!note.next())
            return;
        machine = note.value(0).toString();
        file = note.value(1).toString();
    }
    if (machine != GstrMachineNo)
        throw StorageError(QStringLiteral("the archive of till %1 is not finished").arg(machine));
    // What the file holds was copied: whether or not its delete here was done, it goes now.
    if (QFileInfo::exists(file)) {
        for (const QString &table : archivedTables)
            deleteArchived(table, file);
        const DbConfig config = DbConfig::sqlite(file);
        int kept = 0;
        for (const QString &table : archivedTables)
            kept += Database::forConfig(config)
                        .scalar(QStringLiteral("select count(*) from %1").arg(table))
                        .toInt();
        Database::closeConnections(config);
        if (kept == 0)
            removeArchiveFile(file);
    }
    m_db.exec(QStringLiteral("delete from archivejournal where zj=?"), {journalKey});
}

void UploadArchive::keepFastFoodWaterMarks(qint64 lastKey)
{
    // The next fast-food bill number is counted from the till's settled lines; those about to
    // leave take their highest number into the till's mark.
    QHash<QString, int> highest;
    {
        DbRows q = m_db.rows(QStringLiteral("select MachineNo, max(WaterNo) from xsmx where "
                                            "Remarks=? and WaterNo is not null and "
                                            "ReturnPut='1' and zj<=? group by MachineNo"),
                             {QStringLiteral("快餐外卖"), lastKey});
        while (q.next())
            highest.insert(q.value(0).toString(), q.value(1).toInt());
    }
    for (auto it = highest.cbegin(); it != highest.cend(); ++it) {
        if (m_db.exec(QStringLiteral("update fastfoodwatermark set WaterNo=? where MachineNo=? "
                                     "and WaterNo<?"),
                      {it.value(), it.key(), it.value()})
                == 0
            && m_db.scalar(QStringLiteral("select count(*) from fastfoodwatermark where "
                                          "MachineNo=?"),
                           {it.key()})
                    .toInt()
                == 0)
            m_db.insertByPosition(QStringLiteral("fastfoodwatermark"),
                                  {QVariant(), it.key(), it.value()});
    }
}

ArchiveResult UploadArchive::run(qint64 limitBytes)
{
    ArchiveResult result;
    if (liveDataSize() < limitBytes)
        return result;
    result.ran = true;

    const QString folder = GstrAppPath + QStringLiteral("data/Save");
    bool noted = false;
    m_file.clear();
    m_steps = 0;
    m_copiedAfter.reset();
    QString current;
    try {
        finishUnfinishedRun();
        QVector<qint64> lastKeys;
        int total = 0;
        for (const QString &table : archivedTables) {
            // Both read off the index of uploaded rows: nothing to move costs nothing.
            const QVariant last = m_db.scalar(
                QStringLiteral("select max(zj) from %1 where ReturnPut='1'").arg(table));
            lastKeys << last.toLongLong();
            if (!last.isNull())
                total += m_db.scalar(QStringLiteral("select count(*) from %1 where "
                                                    "ReturnPut='1' and zj<=?%2")
                                         .arg(table, withoutOpenDebts()),
                                     {last})
                             .toInt();
        }
        if (total == 0)
            return result;
        total *= 2; // each row is copied there and deleted here

        if (!QDir().mkpath(folder)) {
            result.error = QStringLiteral("cannot create ") + folder;
            return result;
        }
        // Two closes within one second would collide on the name: the later one is numbered.
        const QString stem = folder + QLatin1Char('/')
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString file = stem + QStringLiteral(".mdb");
        for (int n = 1; QFileInfo::exists(file); ++n)
            file = stem + QStringLiteral("-%1.mdb").arg(n);

        // Noted before the file exists, so a crash from here on is finished next time.
        noted = m_db.exec(QStringLiteral("insert into archivejournal (zj, MachineNo, FileName, "
                                         "StartTime) values (?, ?, ?, ?) on conflict do nothing"),
                          {journalKey, GstrMachineNo, file,
                           QDateTime::currentDateTime().toString(TimeText::format)})
            == 1;
        if (!noted) {
            result.error = QStringLiteral("another till is archiving");
            return result;
        }
        m_file = file;
        {
            const DbConfig config = DbConfig::sqlite(file, true);
            Database archive = Database::forConfig(config);
            applySchema(archive, archiveTables());
            Database::closeConnections(config);
        }
        if (onProgress)
            onProgress(0, total);
        std::optional<Attached> attached;
        if (m_db.driver().attachesFiles())
            attached.emplace(m_db, file);
        current = QStringLiteral("xsmx");
        moveTable(current, lastKeys.at(0), result.salesLines, total);
        current = QStringLiteral("fkd");
        moveTable(current, lastKeys.at(1), result.payments, total);
        attached.reset();
        Database::closeConnections(DbConfig::sqlite(file));
        m_db.exec(QStringLiteral("delete from archivejournal where zj=?"), {journalKey});
        result.archiveFile = file;
        return result;
    } catch (const StorageError &e) {
        result.error = e.logText();
    }
    if (!noted)
        return result;
    // The chunk copied but not deleted here goes from the archive again; what the archive then
    // holds has left the business database, so the note can go. Should that fail, the note
    // stays and the next run finishes the work.
    try {
        if (m_copiedAfter)
            undoCopiedChunk(current, *m_copiedAfter);
        Database::closeConnections(DbConfig::sqlite(m_file));
        if (result.salesLines + result.payments == 0)
            removeArchiveFile(m_file);
        else
            result.archiveFile = m_file;
        m_db.exec(QStringLiteral("delete from archivejournal where zj=?"), {journalKey});
    } catch (const StorageError &e) {
        qWarning().noquote() << "archive left for the next run:" << e.logText();
    }
    return result;
}

ArchiveResult ArchiveUploadedRows(int limitMiB, const std::function<void(int, int)> &progress)
{
    try {
        UploadArchive archive(Database::main());
        archive.onProgress = progress;
        ArchiveResult result = archive.run(qint64(limitMiB) * 1048576);
        if (!result.error.isEmpty())
            qWarning().noquote() << "archive of uploaded rows stopped:" << result.error;
        return result;
    } catch (const StorageError &e) {
        qWarning().noquote() << "archive of uploaded rows stopped:" << e.logText();
        ArchiveResult result;
        result.error = e.logText();
        return result;
    }
}
