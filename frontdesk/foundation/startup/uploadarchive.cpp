#include "uploadarchive.h"

#include <common/tillschema.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/schema.h>
#include <platform/db/storageerror.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

const QStringList archivedTables = {QStringLiteral("xsmx"), QStringLiteral("fkd")};
constexpr int chunkSize = 500;

QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

} // namespace

UploadArchive::UploadArchive(Database db)
    : m_db(db)
{ }

qint64 UploadArchive::liveDataSize()
{
    return m_db.driver().liveDataSize(m_db.sql());
}

int UploadArchive::moveTable(const QString &table, Database &archive)
{
    const TableDef *def = TillTable(table);
    if (!def)
        throw StorageError(QStringLiteral("unknown table ") + table);
    // Chosen once: only these rows are copied, and only these are deleted.
    QVector<qint64> keys;
    {
        QSqlQuery q(m_db.sql());
        m_db.run(q, QStringLiteral("select zj from %1 where ReturnPut='1' order by zj").arg(table),
                 {});
        while (q.next())
            keys << q.value(0).toLongLong();
    }
    if (keys.isEmpty())
        return 0;
    if (afterRowsChosen)
        afterRowsChosen();

    const QStringList columns = def->columnNames();
    const QString insert
        = QStringLiteral("insert into %1 (%2) values (%3)")
              .arg(table, columns.join(QLatin1Char(',')), placeholders(columns.size()));
    DbTransaction copy(archive);
    for (int from = 0; from < keys.size(); from += chunkSize) {
        const QVector<qint64> chunk = keys.mid(from, chunkSize);
        QVariantList values;
        for (qint64 k : chunk)
            values << k;
        QSqlQuery q(m_db.sql());
        q.setForwardOnly(true);
        m_db.run(q,
                 QStringLiteral("select %1 from %2 where zj in (%3)")
                     .arg(columns.join(QLatin1Char(',')), table, placeholders(chunk.size())),
                 values);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < columns.size(); ++i)
                row << q.value(i);
            archive.exec(insert, row);
        }
    }
    copy.commit();
    if (table == QLatin1String("xsmx"))
        keepFastFoodWaterMarks(keys);

    for (int from = 0; from < keys.size(); from += chunkSize) {
        const QVector<qint64> chunk = keys.mid(from, chunkSize);
        QVariantList values;
        for (qint64 k : chunk)
            values << k;
        m_db.exec(QStringLiteral("delete from %1 where zj in (%2)")
                      .arg(table, placeholders(chunk.size())),
                  values);
    }
    return keys.size();
}

void UploadArchive::keepFastFoodWaterMarks(const QVector<qint64> &keys)
{
    // The next fast-food bill number is counted from the till's settled lines; those about to
    // leave take their highest number into the till's mark.
    QHash<QString, int> highest;
    for (int from = 0; from < keys.size(); from += chunkSize) {
        const QVector<qint64> chunk = keys.mid(from, chunkSize);
        QVariantList values {QStringLiteral("快餐外卖")};
        for (qint64 k : chunk)
            values << k;
        QSqlQuery q(m_db.sql());
        m_db.run(q,
                 QStringLiteral("select MachineNo, max(WaterNo) from xsmx where Remarks=? and "
                                "WaterNo is not null and zj in (%1) group by MachineNo")
                     .arg(placeholders(chunk.size())),
                 values);
        while (q.next()) {
            const QString machine = q.value(0).toString();
            highest[machine] = std::max(highest.value(machine), q.value(1).toInt());
        }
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
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create ") + folder;
        return result;
    }
    // Two closes within one second used to collide on the name and move nothing.
    const QString stem = folder + QLatin1Char('/')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString file = stem + QStringLiteral(".mdb");
    for (int n = 1; QFileInfo::exists(file); ++n)
        file = stem + QStringLiteral("-%1.mdb").arg(n);

    const DbConfig archiveConfig = DbConfig::sqlite(file, true);
    try {
        Database archive = Database::forConfig(archiveConfig);
        QVector<TableDef> tables;
        for (const QString &name : archivedTables)
            tables << *TillTable(name);
        applySchema(archive, tables);

        DbTransaction tx(m_db);
        result.salesLines = moveTable(QStringLiteral("xsmx"), archive);
        result.payments = moveTable(QStringLiteral("fkd"), archive);
        tx.commit();
        if (result.salesLines + result.payments > 0)
            result.archiveFile = file;
    } catch (const StorageError &e) {
        result.error = e.logText();
        result.salesLines = result.payments = 0;
    }
    Database::closeConnections(archiveConfig);
    // An archive that received nothing, or whose rows stayed live, would only mislead.
    if (result.archiveFile.isEmpty()) {
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(file + suffix);
    }
    return result;
}

ArchiveResult ArchiveUploadedRows(int limitMiB)
{
    try {
        UploadArchive archive(Database::main());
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
