#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QVector>

#include <functional>

/** What one archive run did. */
struct ArchiveResult
{
    bool ran = false; // the database had reached the limit
    QString archiveFile; // data/Save/<yyyymmddhhmmss>[-n].mdb when rows were moved
    int salesLines = 0; // xsmx rows moved
    int payments = 0; // fkd rows moved
    QString error; // why it stopped; the database is then as it was
};

/**
 * Moves the sale lines and payments already uploaded to the cloud (xsmx and fkd rows with
 * ReturnPut '1') from the business database into a new SQLite archive
 * data/Save/<yyyymmddhhmmss>.mdb with the same table layout, once the live data of the
 * database has reached the limit.
 *
 * The rows to move are fixed first, inside one write transaction on the business database:
 * exactly those rows are copied, the copy is committed, and then exactly those rows are
 * deleted. A row marked as uploaded meanwhile stays for the next run; a failure before the
 * delete leaves every row where it was. The fast-food bill numbers of the lines moved stay
 * taken (fastfoodwatermark).
 */
class UploadArchive
{
public:
    explicit UploadArchive(Database db);

    /** Live bytes of the business database (DbDriver::liveDataSize). */
    qint64 liveDataSize();

    ArchiveResult run(qint64 limitBytes);

    /** Tests: runs after the rows to move were chosen, inside the transaction. */
    std::function<void()> afterRowsChosen;

private:
    int moveTable(const QString &table, Database &archive);
    /** Raises the tills' fast-food water marks (fastfoodwatermark) to the lines moved. */
    void keepFastFoodWaterMarks(const QVector<qint64> &keys);

    Database m_db;
};

/**
 * The login form's close: archives when the live data reached the limit in MiB (100 at the
 * till). Never raises; every failure only goes to the log.
 */
ArchiveResult ArchiveUploadedRows(int limitMiB);
