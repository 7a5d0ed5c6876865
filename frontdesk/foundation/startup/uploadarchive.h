#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

/** What one archive run did. */
struct ArchiveResult
{
    bool ran = false; // the database had reached the limit
    QString archiveFile; // data/Save/<yyyymmddhhmmss>[-n].mdb when rows were moved
    int salesLines = 0; // xsmx rows moved
    int payments = 0; // fkd rows moved
    QString error; // why it stopped; the rows it had not moved yet are where they were
};

/**
 * Moves the sale lines and payments already uploaded to the cloud (xsmx and fkd rows with
 * ReturnPut '1') from the business database into a new SQLite archive
 * data/Save/<yyyymmddhhmmss>.mdb with the same table layout, once the live data of the
 * database has reached the limit.
 *
 * Rows move in key order, set-based. On SQLite the archive is attached: each table is copied in
 * chunks, each committed in the archive, and then exactly the rows the archive holds are deleted
 * here in one transaction (with the table's indexes made again after it when most of the table
 * went). On the server each chunk is copied through the layer, committed in the archive and
 * deleted here by its keys. A row marked as uploaded after its chunk was copied stays for the
 * next run. The run is noted in archivejournal (one row: the till and its file) before the
 * file exists and the note goes after the last delete; a run that a crash stopped is finished
 * at the till's next run by deleting here what its file already holds, so a sale is never in two
 * archive files and never lost. While another till's run is noted, this till does not archive.
 * The fast-food bill numbers of the lines moved stay taken (fastfoodwatermark).
 */
class UploadArchive
{
public:
    explicit UploadArchive(Database db);

    /** Live bytes of the business database (DbDriver::liveDataSize). */
    qint64 liveDataSize();

    ArchiveResult run(qint64 limitBytes);

    /** Steps done of all (each row counts once copied there and once deleted here); called
     *  before the first chunk and after each. */
    std::function<void(int done, int total)> onProgress;
    /** Tests: runs after a chunk was copied into the archive, before it is deleted here. */
    std::function<void()> afterRowsChosen;
    /** Rows per chunk. */
    int chunkRows = 20000;

private:
    void finishUnfinishedRun();
    /** Moves the table's uploaded rows up to lastKey, counting them into moved as they go. */
    void moveTable(const QString &table, qint64 lastKey, int &moved, int total);
    /** One chunk through the layer; returns the rows moved and sets m_lastCopied. */
    int moveChunkThroughLayer(const QString &table, qint64 after, qint64 lastKey);
    /** Deletes here the rows of the attached archive in the key ranges (after, to]. */
    void deleteCopied(const QString &table, const QVector<QPair<qint64, qint64>> &chunks,
                      int copied, int total);
    void step(int rows, int total);
    /** Deletes here the rows of the table that the archive file holds. */
    void deleteArchived(const QString &table, const QString &file);
    void undoCopiedChunk(const QString &table, qint64 after);
    /** Raises the tills' fast-food water marks (fastfoodwatermark) to the lines about to move. */
    void keepFastFoodWaterMarks(qint64 lastKey);

    Database m_db;
    QString m_file;
    int m_steps = 0;
    qint64 m_lastCopied = 0;
    std::optional<qint64> m_copiedAfter; // a chunk copied but not deleted here: keys above this
};

/**
 * The login form's close: archives when the live data reached the limit in MiB (100 at the
 * till), telling progress (see UploadArchive::onProgress). Never raises; every failure only goes
 * to the log.
 */
ArchiveResult ArchiveUploadedRows(int limitMiB,
                                  const std::function<void(int done, int total)> &progress = {});
