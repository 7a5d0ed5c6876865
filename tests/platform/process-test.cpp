/*
 * Tests CompanionProcesses, which finds, stops and starts helper programs by their exact file name
 * within one program folder. The fixture copies /bin/sleep into two folders under the name
 * TbHelper and starts copies with the argument 60 so they keep running, each with its folder as
 * working directory. find is expected to report a process only for the folder it was started in,
 * matching the whole name case-sensitively. TearDown kills every process a test started, so a
 * failed check leaves none running.
 */
#include <platform/process/companionprocesses.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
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
        // Systems without /bin/sleep skip these tests instead of failing them.
        if (!QFile::exists(QStringLiteral("/bin/sleep")))
            GTEST_SKIP() << "no /bin/sleep to stand in for a companion";
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        ASSERT_TRUE(QDir().mkpath(otherFolder()));
        // The same file name sits in two folders, so a lookup in one folder can be checked to
        // ignore the other.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), programFolder() + name));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), otherFolder() + name));
    }

    void TearDown() override
    {
        // Every started process is killed and waited for, including ones a test already stopped,
        // so none outlives the test.
        for (auto &process : processes) {
            process->kill();
            process->waitForFinished(30000);
        }
    }

    QString programFolder() const { return root.path() + QStringLiteral("/app/"); }
    QString otherFolder() const { return root.path() + QStringLiteral("/other/"); }

    // Runs the file for the folder, as every program runs in its program folder.
    QProcess *start(const QString &folder, const QString &file = QString())
    {
        // The vector owns each QProcess; the raw pointers handed to tests stay valid after it
        // grows, until TearDown.
        processes.push_back(std::make_unique<QProcess>());
        QProcess *process = processes.back().get();
        process->setWorkingDirectory(folder);
        // An empty file runs the folder's own copy; the argument 60 keeps sleep running far longer
        // than any test takes.
        process->start(file.isEmpty() ? folder + name : file, {QStringLiteral("60")});
        EXPECT_TRUE(process->waitForStarted(30000));
        return process;
    }

    // Both sides are sorted before comparing, so the order in which find reports process ids does
    // not matter.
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

    // Other letter case, a shorter prefix and an added extension must all miss, because the name
    // must match exactly.
    const QString notMatching[] = {QStringLiteral("tbhelper"), QStringLiteral("TBHELPER"),
                                   QStringLiteral("TbHelpe"), QStringLiteral("TbHelper.exe")};
    for (const QString &other : notMatching) {
        EXPECT_TRUE(CompanionProcesses::find(other, programFolder()).isEmpty())
            << other.toStdString();
    }
    // Neither a parent folder nor no folder at all
    EXPECT_TRUE(CompanionProcesses::find(name, root.path()).isEmpty());
    // An empty folder matches nothing, not every folder.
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
        // The copies are ended by a signal, so QProcess reports a crash exit rather than a normal
        // one.
        EXPECT_EQ(stopped->exitStatus(), QProcess::CrashExit);
    }
    // With no copies left it returns false, so its result tells whether it found any to stop.
    EXPECT_FALSE(CompanionProcesses::terminateAll(name, programFolder()));
    EXPECT_EQ(elsewhere->state(), QProcess::Running);
    EXPECT_EQ(CompanionProcesses::find(name, otherFolder()),
              QList<qint64> {elsewhere->processId()});
}

// Two program folders run one build's file through links of their own, a third runs a shared
// install's file (started for it, as with --home), a fourth a copy, a fifth a link to a file of
// another name: each process counts for the folder it runs for and no other, and ending one
// folder's companions leaves the rest.
TEST_F(CompanionProcessesTest, a_program_counts_only_for_the_folder_it_runs_for_whatever_its_file)
{
    const QString build = root.path() + QStringLiteral("/build/");
    ASSERT_TRUE(QDir().mkpath(build));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), build + name));
    // Makes a folder under root and returns its path with a trailing slash, the same form the
    // fixture's own folders use.
    const auto folder = [this](const char *leaf) {
        const QString path
            = root.path() + QLatin1Char('/') + QLatin1String(leaf) + QLatin1Char('/');
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    };
    const QString linkedA = folder("linkedA");
    const QString linkedB = folder("linkedB");
    ASSERT_TRUE(QFile::link(build + name, linkedA + name));
    ASSERT_TRUE(QFile::link(build + name, linkedB + name));
    const QString renamed = folder("renamed");
    // This file is named differently from the companion and is reached through a link that carries
    // the companion's name.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), build + QStringLiteral("helper-1.10")));
    ASSERT_TRUE(QFile::link(build + QStringLiteral("helper-1.10"), renamed + name));
    struct Case
    {
        const char *name;
        QString folder;
        QString file;
    };
    // In every case the process works in its folder, but its file may sit in build; find must
    // report it for that folder alone.
    const Case cases[] = {
        {"a link to the build", linkedA, linkedA + name},
        {"another folder's link to the build", linkedB, linkedB + name},
        {"a shared install", folder("shared"), build + name},
        {"a copy", programFolder(), programFolder() + name},
        {"a link to a file of another name", renamed, renamed + name},
    };
    QList<QProcess *> started;
    for (const Case &c : cases)
        started << start(c.folder, c.file);

    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(CompanionProcesses::find(name, cases[i].folder),
                  QList<qint64> {started[i]->processId()});
    }
    // Three processes run the build's own file, yet none was started in build, so none of them
    // counts there.
    EXPECT_TRUE(CompanionProcesses::find(name, build).isEmpty());

    EXPECT_TRUE(CompanionProcesses::terminateAll(name, linkedA));
    // The first process is waited for until it has ended before the other folders are each checked
    // for their single process.
    ASSERT_TRUE(started[0]->waitForFinished(30000));
    // A process ended but not yet reaped no longer counts.
    for (int i = 1; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(CompanionProcesses::find(name, cases[i].folder),
                  QList<qint64> {started[i]->processId()});
    }
}

TEST_F(CompanionProcessesTest, start_detached_needs_an_executable_file_in_the_folder)
{
    // Missing files are refused, and so is the text file, which has no execute permission.
    EXPECT_FALSE(CompanionProcesses::startDetached(QStringLiteral("Missing"), programFolder()));
    QFile plain(programFolder() + QStringLiteral("readme.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(CompanionProcesses::startDetached(QStringLiteral("readme.txt"), programFolder()));

    // A detached start is not tracked by the fixture, so terminateAll must stop it before the test
    // ends.
    ASSERT_TRUE(CompanionProcesses::startDetached(name, programFolder(), {QStringLiteral("60")}));
    EXPECT_TRUE(CompanionProcesses::isRunning(name, programFolder()));
    EXPECT_TRUE(CompanionProcesses::terminateAll(name, programFolder()));
}

} // namespace
