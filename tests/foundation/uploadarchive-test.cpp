/*
 * Tests UploadArchive, which moves uploaded sales lines (xsmx) and payments (fkd), the rows with
 * ReturnPut='1', out of the live database into a new SQLite file under data/Save, then deletes
 * them from the live tables. Each test runs once per engine that testEngines lists. The
 * afterRowsChosen hook fires between choosing the rows and deleting them, which lets tests mark
 * extra rows, throw errors or simulate a crash mid-run. chunkRows sets batch size and onProgress
 * reports counts. The archivejournal table records runs that have not finished; the next run
 * completes them, and an unfinished run from another till blocks this one.
 */
#include "../support/salelinerow.h"
#include <frontdesk/foundation/startup/uploadarchive.h>

#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>
#include <tests/support/testdatabase.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

class UploadArchiveTest : public DbTest
{
protected:
    // Line keys follow insertion order, so the uploaded lines are 1, 3 and 4; the other two carry
    // "" and "0".
    void SetUp() override
    {
        DbTest::SetUp();
        // When DbTest skipped this engine or its setup failed, no rows are inserted.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Three uploaded lines and two not yet; two uploaded payments and one not yet.
        for (const char *put : {"1", "", "1", "1", "0"})
            addLine(QString::fromLatin1(put));
        // The null ReturnPut payment is the one that is not uploaded, so two of the three payments
        // are archived.
        for (const QVariant &put : {QVariant(QStringLiteral("1")), QVariant(), QVariant("1")})
            db().exec(QStringLiteral("insert into fkd(OddNumbers,PaymentMethod,PaymentMoney,"
                                     "ReturnPut) values('A0101','现金',12.5,?)"),
                      {put});
    }

    void addLine(const QString &returnPut)
    {
        // Every line belongs to bill A0101 with the same dish and price, so any archived row
        // should read back as that dish and 28.5.
        SaleLineRow(QStringLiteral("A0101"))
            .dish(QString(), QStringLiteral("宫保鸡丁"))
            .priced(Money::fromVariant(28.5))
            .settled()
            .set(QStringLiteral("ReturnPut"), returnPut)
            .insert(db());
    }

    int live(const QString &sql) const { return db().scalar(sql).toInt(); }

    // Opens an archive file as its own SQLite database, separate from the engine under test.
    int archived(const QString &file, const QString &sql) const
    {
        return Database::forConfig(DbConfig::sqlite(file)).scalar(sql).toInt();
    }

    QStringList archives() const
    {
        // Only *.mdb files in data/Save below GstrAppPath count as archives.
        return QDir(GstrAppPath + QStringLiteral("data/Save")).entryList({"*.mdb"}, QDir::Files);
    }
};

TEST_P(UploadArchiveTest, uploaded_rows_move_once_with_their_values_the_rest_stays)
{
    UploadArchive archive(db());
    // A limit of 0 means the size check always passes and the run goes ahead.
    const ArchiveResult first = archive.run(0);
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    ASSERT_FALSE(first.archiveFile.isEmpty());
    EXPECT_EQ(first.salesLines, 3);
    EXPECT_EQ(first.payments, 2);
    EXPECT_EQ(archived(first.archiveFile, "select count(*) from xsmx where ReturnPut='1'"), 3);
    EXPECT_EQ(archived(first.archiveFile, "select count(*) from fkd"), 2);
    // Reading back dish and price proves that the values were copied and not just the row count.
    EXPECT_EQ(Database::forConfig(DbConfig::sqlite(first.archiveFile))
                  .scalar(QStringLiteral("select max(ProductName||'/'||Money) from xsmx"))
                  .toString(),
              QStringLiteral("宫保鸡丁/28.5"));
    EXPECT_EQ(live("select count(*) from xsmx"), 2);
    EXPECT_EQ(live("select count(*) from xsmx where ReturnPut='1'"), 0);
    EXPECT_EQ(live("select count(*) from fkd"), 1);

    // The second run still reports ran, but it moves no rows and creates no new file.
    const ArchiveResult again = archive.run(0);
    EXPECT_TRUE(again.ran);
    EXPECT_EQ(again.salesLines + again.payments, 0);
    EXPECT_EQ(archives().size(), 1); // nothing to move: no empty archive
}

TEST_P(UploadArchiveTest, a_row_marked_while_archiving_stays_live_for_the_next_run)
{
    UploadArchive archive(db());
    bool marked = false;
    archive.afterRowsChosen = [&] {
        if (marked)
            return;
        marked = true;
        // The upload marks another line between the choice and the delete.
        db().exec(QStringLiteral("update xsmx set ReturnPut='1' where ReturnPut=''"));
    };
    const ArchiveResult first = archive.run(0);
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_EQ(first.salesLines, 3);
    EXPECT_EQ(live("select count(*) from xsmx where ReturnPut='1'"), 1);

    archive.afterRowsChosen = nullptr;
    // The late-marked line goes into a separate file even within the same second. The two files
    // hold 3 + 1 = 4 lines, and only the "0" line stays live.
    const ArchiveResult second = archive.run(0);
    EXPECT_EQ(second.salesLines, 1);
    EXPECT_NE(second.archiveFile, first.archiveFile); // same second, its own file
    EXPECT_EQ(archived(first.archiveFile, "select count(*) from xsmx")
                  + archived(second.archiveFile, "select count(*) from xsmx"),
              4);
    EXPECT_EQ(live("select count(*) from xsmx"), 1);
}

TEST_P(UploadArchiveTest, a_failure_on_the_way_leaves_every_row_in_place_and_no_archive)
{
    UploadArchive archive(db());
    // run catches the StorageError and reports it through error. All 5 lines and 3 payments stay
    // live, and no archive file is left.
    archive.afterRowsChosen = [] { throw StorageError(QStringLiteral("disk full")); };
    const ArchiveResult r = archive.run(0);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(live("select count(*) from xsmx"), 5);
    EXPECT_EQ(live("select count(*) from fkd"), 3);
    EXPECT_TRUE(archives().isEmpty());
}

TEST_P(UploadArchiveTest, runs_from_the_limit_on_and_not_a_byte_below)
{
    UploadArchive archive(db());
    // The run goes ahead when liveDataSize is at least the limit: size + 1 does nothing, while
    // exactly size moves the three uploaded lines.
    const qint64 size = archive.liveDataSize();
    ASSERT_GT(size, 0);
    EXPECT_FALSE(archive.run(size + 1).ran);
    EXPECT_EQ(live("select count(*) from xsmx"), 5);
    EXPECT_TRUE(archive.run(size).ran);
    EXPECT_EQ(live("select count(*) from xsmx"), 2);
}

// What a crash leaves: the stack unwinds no further than the caller, no clean-up runs.
struct Crash
{
};

TEST_P(UploadArchiveTest, a_run_a_crash_stopped_is_finished_next_time_and_no_sale_is_in_two_files)
{
    UploadArchive archive(db());
    archive.chunkRows = 2; // lines 1 and 3, then line 4
    int copies = 0;
    archive.afterRowsChosen = [&] {
        if (++copies == 2)
            throw Crash(); // line 4 copied, not yet deleted here
    };
    // run does not catch Crash, so it unwinds out and leaves one archive file and a journal entry
    // behind.
    EXPECT_THROW(archive.run(0), Crash);
    ASSERT_EQ(archives().size(), 1);

    // A fresh UploadArchive completes the interrupted run. It reports two payments and no lines of
    // its own, and the journal ends up empty.
    UploadArchive next(db());
    const ArchiveResult r = next.run(0);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.payments, 2);
    EXPECT_EQ(r.salesLines, 0);
    QList<qint64> lines;
    // Keys from every archive file are gathered and sorted so that file order does not matter; 1,
    // 3 and 4 must each appear exactly once.
    for (const QString &file : archives()) {
        DbRows keys = Database::forConfig(
                          DbConfig::sqlite(GstrAppPath + QStringLiteral("data/Save/") + file))
                          .rows(QStringLiteral("select zj from xsmx"));
        while (keys.next())
            lines << keys.value(0).toLongLong();
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (QList<qint64> {1, 3, 4})); // each sale once
    EXPECT_EQ(live("select count(*) from xsmx"), 2);
    EXPECT_EQ(live("select count(*) from fkd"), 1);
    EXPECT_EQ(live("select count(*) from archivejournal"), 0);
}

TEST_P(UploadArchiveTest, a_bill_with_an_open_debt_stays_whole_in_the_live_database)
{
    // Bill B0202 was signed: its debt and its lines are uploaded but still owed.
    SaleLineRow(QStringLiteral("B0202"))
        .dish(QString(), QStringLiteral("米饭"))
        .priced(Money::fromVariant(2))
        .settled()
        .set(QStringLiteral("ReturnPut"), QStringLiteral("1"))
        .insert(db());
    // Because of this payment row, the B0202 line and payment stay live, and the counts still
    // cover only bill A0101: 3 lines and 2 payments.
    db().exec(QStringLiteral("insert into fkd(OddNumbers,PaymentMethod,PaymentMoney,Checkout,"
                             "ReturnPut) values('B0202','欠款',2,1,'1')"));
    UploadArchive archive(db());
    archive.chunkRows = 2;
    const ArchiveResult r = archive.run(0);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.salesLines, 3);
    EXPECT_EQ(r.payments, 2);
    EXPECT_EQ(live("select count(*) from xsmx where OddNumbers='B0202'"), 1);
    EXPECT_EQ(live("select count(*) from fkd where OddNumbers='B0202'"), 1);
    EXPECT_EQ(archived(r.archiveFile, "select count(*) from xsmx where OddNumbers='B0202'"), 0);
}

TEST_P(UploadArchiveTest, progress_counts_up_to_every_row_moved)
{
    UploadArchive archive(db());
    archive.chunkRows = 2;
    QVector<QPair<int, int>> seen;
    // Total is 10 because 3 lines plus 2 payments are each counted once when copied and once when
    // deleted. The count starts at (0, 10), ends at (10, 10) and must strictly increase in
    // between.
    archive.onProgress = [&](int moved, int total) { seen.append({moved, total}); };
    ASSERT_TRUE(archive.run(0).error.isEmpty());
    ASSERT_FALSE(seen.isEmpty());
    // Each row counts once copied and once deleted.
    EXPECT_EQ(seen.first(), qMakePair(0, 10));
    EXPECT_EQ(seen.last(), qMakePair(10, 10));
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen.at(i).first, seen.at(i - 1).first);
}

TEST_P(UploadArchiveTest, another_tills_unfinished_run_keeps_this_till_from_archiving)
{
    // A journal row from machine '99', pointing to a file elsewhere, makes the run return an
    // error. All three uploaded lines stay live and no archive is written.
    db().exec(QStringLiteral("insert into archivejournal (zj, MachineNo, FileName) values "
                             "(1, '99', '/elsewhere/20240101120000.mdb')"));
    UploadArchive archive(db());
    const ArchiveResult r = archive.run(0);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(live("select count(*) from xsmx where ReturnPut='1'"), 3);
    EXPECT_TRUE(archives().isEmpty());
}

// A SQLite file keeps its size after a delete; the server engine keeps its files itself.
class UploadArchiveFileTest : public UploadArchiveTest
{
};

TEST_P(UploadArchiveFileTest, live_size_counts_data_not_the_file_that_keeps_its_size)
{
    // 300 rows of 2000 characters add at least 600000 bytes of data.
    const QString big(2000, QLatin1Char('x'));
    for (int i = 0; i < 300; ++i)
        db().exec(
            QStringLiteral("insert into xsmx(OddNumbers,Remarks,ReturnPut) values('B',?,'1')"),
            {big});
    UploadArchive archive(db());
    const qint64 before = archive.liveDataSize();
    // The TRUNCATE checkpoint flushes the write-ahead log into the main file so that its size can
    // be measured.
    db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 fileBefore = QFileInfo(GetMainDbPath()).size();

    db().exec(QStringLiteral("delete from xsmx where OddNumbers='B'"));
    db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // After the delete, the file does not shrink, yet liveDataSize falls by more than the 600000
    // bytes removed.
    EXPECT_GE(QFileInfo(GetMainDbPath()).size(), fileBefore);
    EXPECT_LT(archive.liveDataSize(), before - 300 * 2000);
}

// Instantiates the suite for every engine in testEngines, named by engineName. The file-size suite
// runs only on SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, UploadArchiveTest, ::testing::ValuesIn(testEngines()),
                         engineName);
INSTANTIATE_TEST_SUITE_P(SqliteFile, UploadArchiveFileTest, ::testing::Values(TestEngine::Sqlite),
                         engineName);

} // namespace
