#include <platform/process/companionprocesses.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Copies of /bin/sleep stand in for companion programs: one program folder, one elsewhere.
class CompanionProcessesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        if (!QFile::exists(QStringLiteral("/bin/sleep")))
            GTEST_SKIP() << "no /bin/sleep to stand in for a companion";
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        ASSERT_TRUE(QDir().mkpath(otherFolder()));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), programFolder() + name));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), otherFolder() + name));
    }

    void TearDown() override
    {
        for (auto &process : processes) {
            process->kill();
            process->waitForFinished(30000);
        }
    }

    QString programFolder() const { return root.path() + QStringLiteral("/app/"); }
    QString otherFolder() const { return root.path() + QStringLiteral("/other/"); }

    QProcess *start(const QString &folder)
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess *process = processes.back().get();
        process->start(folder + name, {QStringLiteral("60")});
        EXPECT_TRUE(process->waitForStarted(30000));
        return process;
    }

    static QList<qint64> sorted(QList<qint64> pids)
    {
        std::sort(pids.begin(), pids.end());
        return pids;
    }

    const QString name = QStringLiteral("TbHelper");
    QTemporaryDir root;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(CompanionProcessesTest, find_lists_exact_name_copies_directly_in_the_folder)
{
    QProcess *a = start(programFolder());
    QProcess *b = start(programFolder());
    QProcess *elsewhere = start(otherFolder());

    EXPECT_EQ(sorted(CompanionProcesses::find(name, programFolder())),
              sorted({a->processId(), b->processId()}));
    EXPECT_EQ(CompanionProcesses::find(name, otherFolder()),
              QList<qint64> {elsewhere->processId()});
    EXPECT_TRUE(CompanionProcesses::isRunning(name, programFolder()));

    const QString notMatching[] = {QStringLiteral("tbhelper"), QStringLiteral("TBHELPER"),
                                   QStringLiteral("TbHelpe"), QStringLiteral("TbHelper.exe")};
    for (const QString &other : notMatching) {
        EXPECT_TRUE(CompanionProcesses::find(other, programFolder()).isEmpty())
            << other.toStdString();
    }
    // Neither a parent folder nor no folder at all
    EXPECT_TRUE(CompanionProcesses::find(name, root.path()).isEmpty());
    EXPECT_TRUE(CompanionProcesses::find(name, QString()).isEmpty());
}

TEST_F(CompanionProcessesTest, terminate_all_stops_every_copy_and_spares_the_same_name_elsewhere)
{
    QProcess *a = start(programFolder());
    QProcess *b = start(programFolder());
    QProcess *elsewhere = start(otherFolder());

    EXPECT_TRUE(CompanionProcesses::terminateAll(name, programFolder()));

    for (QProcess *stopped : {a, b}) {
        ASSERT_TRUE(stopped->waitForFinished(30000));
        EXPECT_EQ(stopped->exitStatus(), QProcess::CrashExit);
    }
    EXPECT_FALSE(CompanionProcesses::terminateAll(name, programFolder()));
    EXPECT_EQ(elsewhere->state(), QProcess::Running);
    EXPECT_EQ(CompanionProcesses::find(name, otherFolder()),
              QList<qint64> {elsewhere->processId()});
}

TEST_F(CompanionProcessesTest, a_link_in_the_folder_counts_for_the_program_it_points_to)
{
    const QString linked = root.path() + QStringLiteral("/linked/");
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QFile::link(otherFolder() + name, linked + name));
    QProcess *viaLink = start(linked);

    EXPECT_EQ(CompanionProcesses::find(name, linked), QList<qint64> {viaLink->processId()});
    EXPECT_EQ(CompanionProcesses::find(name, otherFolder()), QList<qint64> {viaLink->processId()});
    EXPECT_TRUE(CompanionProcesses::find(name, programFolder()).isEmpty());
}

TEST_F(CompanionProcessesTest, start_detached_needs_an_executable_file_in_the_folder)
{
    EXPECT_FALSE(CompanionProcesses::startDetached(QStringLiteral("Missing"), programFolder()));
    QFile plain(programFolder() + QStringLiteral("readme.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(CompanionProcesses::startDetached(QStringLiteral("readme.txt"), programFolder()));

    ASSERT_TRUE(CompanionProcesses::startDetached(name, programFolder(), {QStringLiteral("60")}));
    EXPECT_TRUE(CompanionProcesses::isRunning(name, programFolder()));
    EXPECT_TRUE(CompanionProcesses::terminateAll(name, programFolder()));
}

} // namespace
