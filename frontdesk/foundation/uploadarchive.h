#pragma once

#include <platform/db/database.h>

#include <QString>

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
 * Rows move in chunks in key order, set-based: each chunk is copied into the archive and
 * committed there, then exactly the rows the archive holds are deleted here and committed. A row
 * marked as uploaded after its chunk was copied stays for the next run. The run is noted in
 * archivejournal (one row: the till and its file) before the first chunk and the note goes
 * after the last; a run that a crash stopped is finished at the till's next run, by deleting
 * here what its file already holds, so a sale never lands in two archive files. While another
 * till's run is noted, this till does not archive.
 */
class UploadArchive
{
public:
    explicit UploadArchive(Database db);

    /** Live bytes of the business database (DbDriver::liveDataSize). */
    qint64 liveDataSize();

    ArchiveResult run(qint64 limitBytes);

    /** Rows moved so far of those to move; called before the first chunk and after each. */
    std::function<void(int moved, int total)> onProgress;
    /** Tests: runs after a chunk was copied into the archive, before it is deleted here. */
    std::function<void()> afterRowsChosen;
    /** Rows per chunk. */
    int chunkRows = 20000;

private:
    void finishUnfinishedRun();
    /** Moves the table's uploaded rows up to lastKey, counting them into moved as they go. */
    void moveTable(const QString &table, qint64 lastKey, int &moved, int total);
    // Each returns the rows moved and sets m_lastCopied.
    int moveChunkAttached(const QString &table, qint64 after, qint64 lastKey);
    int moveChunkThroughLayer(const QString &table, qint64 after, qint64 lastKey);
    /** Deletes here the rows of the table that the archive file holds. */
    void deleteArchived(const QString &table, const QString &file);
    void undoCopiedChunk(const QString &table, qint64 after);

    Database m_db;
    QString m_file;
    int m_movedBefore = 0; // of the tables done, for progress
    qint64 m_lastCopied = 0;
    std::optional<qint64> m_copiedAfter; // a chunk copied but not deleted here: keys above this
};

/**
 * The login form's close: archives when the live data reached the limit in MiB (100 at the
 * till), telling progress (see UploadArchive::onProgress). Never raises; every failure only goes
 * to the log.
 */
ArchiveResult ArchiveUploadedRows(int limitMiB,
                                  const std::function<void(int moved, int total)> &progress = {});
