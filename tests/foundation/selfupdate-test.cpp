/*
 * Tests the update pass that reads a manifest of stamped sections, each listing entries of local
 * file, stamp, address and install flag. The pass fetches files newer than their local copy and
 * writes them into the program folder. The fixture serves files from a local HTTP server,
 * backdates local files so the entry stamps count as newer, and reads the stored stamp back from
 * SysParament. The tests cover whole replacement, skipped sections, retries after a failure,
 * refused paths and addresses, protected files, and program staging and installing. A second
 * fixture drives the splash form's timer through debug mode, a missing file, an unreachable or
 * trickling server and a restart into the new program.
 */
#include <frontdesk/foundation/startup/selfupdate.h>
#include <frontdesk/foundation/startup/wnInitDate.h>
#include <frontdesk/foundation/ui/showmodal.h>

#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/localhttpserver.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// writeOld backdates files to this, so the entry stamps the tests give them count as newer.
const QDateTime longAgo(QDate(2020, 1, 1), QTime(8, 0));

class SelfUpdateTest : public DbTest
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Points the update settings at the local server's root, so every manifest address
        // resolves there.
        ASSERT_TRUE(http.isListening());
        TillSettings::setOverride(QStringLiteral("Update/ServerAddress"), http.url(QString()));
    }

    void writeOld(const QString &relative, const QByteArray &content)
    {
        m_folder->writeFile(relative, content);
        QFile f(m_folder->file(relative));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file is opened only to set its modification time to the old value.
        ASSERT_TRUE(f.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    QByteArray read(const QString &relative) const
    {
        QFile f(m_folder->file(relative));
        // A missing file reads as a marker text, so it never equals any expected content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString stored() const
    {
        // The largest stored stamp; the result is empty while no stamp has been stored.
        return db()
            .scalar(QStringLiteral("select max(updateTilloraExeTime) from SysParament"))
            .toString();
    }

    // Each pass uses a new SelfUpdate on the same folder, so passes share only the files, the
    // stored stamp and the failed list.
    UpdatePassResult runPass(const QByteArray &manifest)
    {
        SelfUpdate update(m_folder->path());
        update.onFailed = [this](const QString &file) { failed << file; };
        UpdateFetcher fetcher;
        return update.run(UpdateManifest::fromText(manifest), fetcher);
    }

    // Builds one manifest line: local name, "=", stamp, "|", address on the local server, "|",
    // install flag, ending in CR LF.
    QByteArray entry(const QString &file, const QString &stamp, const QString &path,
                     const QString &flag = QStringLiteral("0")) const
    {
        return (file + QLatin1Char('=') + stamp + QLatin1Char('|') + http.url(path)
                + QLatin1Char('|') + flag + QStringLiteral("\r\n"))
            .toUtf8();
    }

    LocalHttpServer http;
    QStringList failed;
};

TEST_P(SelfUpdateTest, newer_file_replaces_the_old_one_whole_and_stores_the_stamp)
{
    writeOld(QStringLiteral("report/fkd80.fr3"), "old template");
    http.setFile(QStringLiteral("/fkd80"), "new template");

    // The manifest names the file with a backslash, while the local file and the updated list use
    // forward slashes.
    const UpdatePassResult r
        = runPass("[202401010000]\r\n"
                  + entry(QStringLiteral("report\\fkd80.fr3"), QStringLiteral("202401010000"),
                          QStringLiteral("/fkd80")));

    EXPECT_EQ(r.updatedFiles, QStringList {QStringLiteral("report/fkd80.fr3")});
    EXPECT_EQ(read(QStringLiteral("report/fkd80.fr3")), QByteArray("new template"));
    // Written beside and renamed: no temporary file is left in the folder.
    EXPECT_EQ(QDir(m_folder->file(QStringLiteral("report"))).entryList(QDir::Files),
              QStringList {QStringLiteral("fkd80.fr3")});
    EXPECT_TRUE(r.stampStored);
    EXPECT_EQ(stored(), QStringLiteral("202401010000"));
}

TEST_P(SelfUpdateTest, local_file_as_new_as_the_entry_and_old_sections_are_left_alone)
{
    // Written now, so its modification time is newer than its entry's stamp.
    m_folder->writeFile(QStringLiteral("fresh.txt"), "mine"); // written now
    http.setFile(QStringLiteral("/fresh"), "theirs");
    // The stored stamp lies between the two section stamps.
    db().exec(QStringLiteral("insert into SysParament(ID,updateTilloraExeTime) values(1,?)"),
              {QStringLiteral("202402010000")});

    const QByteArray manifest = "[202401010000]\r\n"
        + entry(QStringLiteral("old.txt"), QStringLiteral("202401010000"), QStringLiteral("/x"))
        + "[202403010000]\r\n"
        + entry(QStringLiteral("fresh.txt"), QStringLiteral("202001010000"),
                QStringLiteral("/fresh"));
    const UpdatePassResult r = runPass(manifest);

    // No request at all: the first section is skipped and the local file counts as current.
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_EQ(read(QStringLiteral("fresh.txt")), QByteArray("mine"));
    EXPECT_EQ(r.processed, 1); // old.txt's section is not newer than the stored stamp
    EXPECT_EQ(stored(), QStringLiteral("202403010000"));

    // Nothing newer than the stamp now: nothing looked at, nothing stored.
    const UpdatePassResult again = runPass(manifest);
    EXPECT_EQ(again.processed, 0);
    EXPECT_FALSE(again.stampStored);
}

TEST_P(SelfUpdateTest, failed_file_keeps_the_old_copy_and_is_fetched_again_next_time)
{
    writeOld(QStringLiteral("a.txt"), "old a");
    writeOld(QStringLiteral("b.txt"), "old b");
    http.setFile(QStringLiteral("/a"), "new a");
    const QByteArray manifest = "[202401010000]\r\n"
        + entry(QStringLiteral("a.txt"), QStringLiteral("202401010000"), QStringLiteral("/a"))
        + entry(QStringLiteral("b.txt"), QStringLiteral("202401010000"), QStringLiteral("/b"));

    // The server has no /b, so only b.txt fails and the other file is replaced.
    const UpdatePassResult first = runPass(manifest);
    EXPECT_EQ(first.failedFiles, QStringList {QStringLiteral("b.txt")});
    EXPECT_EQ(failed, QStringList {QStringLiteral("b.txt")});
    EXPECT_EQ(read(QStringLiteral("b.txt")), QByteArray("old b"));
    // One failed file is enough to keep the stamp from being stored, so the same section runs
    // again next time.
    EXPECT_FALSE(first.stampStored);
    EXPECT_TRUE(stored().isEmpty());

    http.setFile(QStringLiteral("/b"), "new b");
    http.clearRequests();
    const UpdatePassResult second = runPass(manifest);
    // a.txt now has a fresh modification time, so only b.txt is fetched.
    EXPECT_EQ(http.requests(), QStringList {QStringLiteral("/b")}); // a.txt is current now
    EXPECT_EQ(read(QStringLiteral("b.txt")), QByteArray("new b"));
    EXPECT_TRUE(second.stampStored);
    EXPECT_EQ(stored(), QStringLiteral("202401010000"));
}

TEST_P(SelfUpdateTest, files_outside_the_folder_and_untrusted_addresses_are_refused)
{
    QTemporaryDir outside;
    // A link inside the folder that leads to a folder outside it.
    ASSERT_TRUE(QFile::link(outside.path(), m_folder->file(QStringLiteral("linked"))));
    http.setFile(QStringLiteral("/x"), "payload");
    // The server answers this path with a redirect to another host.
    http.setResponse(QStringLiteral("/away"), {302, {}, "http://192.0.2.1/x", {}});

    // Four entries are refused: a name climbing out with "..", a path through the link, a
    // redirected download, and an address not on the update server.
    const QByteArray manifest = "[202401010000]\r\n"
        + entry(QStringLiteral("..\\escaped.txt"), QStringLiteral("202401010000"),
                QStringLiteral("/x"))
        + entry(QStringLiteral("linked/x.txt"), QStringLiteral("202401010000"),
                QStringLiteral("/x"))
        + entry(QStringLiteral("redirected.txt"), QStringLiteral("202401010000"),
                QStringLiteral("/away"))
        + "plain.txt=202401010000|http://192.0.2.1/x|0\r\n";
    const UpdatePassResult r = runPass(manifest);

    EXPECT_EQ(r.failedFiles.size(), 4);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_folder->path() + QStringLiteral("../escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(m_folder->file(QStringLiteral("redirected.txt"))));
    EXPECT_FALSE(QFileInfo::exists(m_folder->file(QStringLiteral("plain.txt"))));
    // Only the redirected path reaches the server, and the redirect is not followed; the other
    // three are refused before any request.
    EXPECT_EQ(http.requests(), QStringList {QStringLiteral("/away")});
    EXPECT_FALSE(r.stampStored);
}

TEST_P(SelfUpdateTest, the_stores_data_and_settings_are_never_replaced)
{
    // A link named store leads into the data folder, so a name under store reaches data files by
    // another path.
    ASSERT_TRUE(QDir().mkpath(m_folder->file(QStringLiteral("data/Save"))));
    // A linked folder that leads into data/ is no way round.
    ASSERT_TRUE(QFile::link(m_folder->file(QStringLiteral("data")),
                            m_folder->file(QStringLiteral("store"))));
    // The settings files and a saved database are refused; the manifest also names some of them in
    // other letter case.
    const QStringList kept {"data/Save/2024.mdb", "sn.ini", "till.conf", "printers.ini",
                            "datacon.udl"};
    for (const QString &file : kept)
        writeOld(file, "kept");
    // The database file is read first so it can be compared after the pass.
    const QByteArray database = read(QStringLiteral("data/kzqddbe.mdb"));
    http.setFile(QStringLiteral("/x"), "payload");
    QByteArray manifest = "[202401010000]\r\n";
    // Eight entries: two under data, four settings files, two through the linked folder. All are
    // refused without a request.
    for (const char *key : {"data\\kzqddbe.mdb", "DATA\\Save\\2024.mdb", "sn.ini", "Till.conf",
                            "printers.ini", "datacon.udl", "store/kzqddbe.mdb", "store/new.mdb"})
        manifest += entry(QString::fromLatin1(key), QStringLiteral("202401010000"),
                          QStringLiteral("/x"));
    const UpdatePassResult r = runPass(manifest);

    EXPECT_EQ(r.failedFiles.size(), 8);
    EXPECT_TRUE(r.updatedFiles.isEmpty());
    EXPECT_TRUE(http.requests().isEmpty());
    for (const QString &file : kept)
        EXPECT_EQ(read(file), QByteArray("kept")) << file.toStdString();
    EXPECT_EQ(read(QStringLiteral("data/kzqddbe.mdb")), database);
    EXPECT_FALSE(QFileInfo::exists(m_folder->file(QStringLiteral("data/new.mdb"))));
    EXPECT_FALSE(r.stampStored);
}

TEST_P(SelfUpdateTest, new_program_is_staged_and_installed_only_when_its_flag_asks)
{
    writeOld(QStringLiteral("Tillora"), "old program");
    http.setFile(QStringLiteral("/prog"), "new program");
    // A separate SelfUpdate on the same folder finds the program that runPass's instances staged.
    SelfUpdate update(m_folder->path());

    // Flag 0 stages the new program beside the running one without replacing it, and the stamp is
    // stored at once.
    const UpdatePassResult keep
        = runPass("[202401010000]\r\n"
                  + entry(QStringLiteral("Tillora"), QStringLiteral("202401010000"),
                          QStringLiteral("/prog"), QStringLiteral("0")));
    EXPECT_TRUE(keep.programStaged);
    EXPECT_FALSE(keep.programToInstall);
    EXPECT_EQ(read(QStringLiteral("Tillora")), QByteArray("old program"));
    EXPECT_TRUE(QFileInfo::exists(update.stagedProgramPath()));
    EXPECT_TRUE(keep.stampStored);

    const UpdatePassResult install
        = runPass("[202402010000]\r\n"
                  + entry(QStringLiteral("Tillora"), QStringLiteral("202402010000"),
                          QStringLiteral("/prog"), QStringLiteral("1")));
    EXPECT_TRUE(install.programToInstall);
    // Stored only once the program is in place.
    EXPECT_FALSE(install.stampStored);
    // The stamp waits in the result for the caller to store once installing succeeds.
    EXPECT_EQ(install.pendingStamp, QStringLiteral("202402010000"));
    EXPECT_EQ(stored(), QStringLiteral("202401010000"));

    // Installing puts the staged program in place, removes the staged copy and keeps the file
    // executable.
    ASSERT_TRUE(update.installStagedProgram());
    EXPECT_EQ(read(QStringLiteral("Tillora")), QByteArray("new program"));
    EXPECT_FALSE(QFileInfo::exists(update.stagedProgramPath()));
    EXPECT_TRUE(QFileInfo(m_folder->file(QStringLiteral("Tillora"))).isExecutable());
}

INSTANTIATE_TEST_SUITE_P(Engines, SelfUpdateTest, ::testing::ValuesIn(testEngines()), engineName);

// --- The splash form -------------------------------------------------------------------

class TfrmInitDateTest : public SelfUpdateTest
{
protected:
    void SetUp() override
    {
        SelfUpdateTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Makes the program file the one required file the splash checks for.
        TillSettings::setOverride(QStringLiteral("Startup/RequiredFiles"),
                                  QStringLiteral("Tillora"));
        // A shell header makes the old program an executable script.
        writeOld(QStringLiteral("Tillora"), "#!/bin/sh\n");
    }

    // Disables the form's pauses and runs the timer handler once, synchronously, without waiting
    // for the timer.
    void tick(TfrmInitDate &splash)
    {
        splash.setPausesEnabled(false);
        splash.Timer1Timer();
    }

    ScriptedMessageBoxes boxes;
};

TEST_P(TfrmInitDateTest, debug_mode_only_shows_its_note)
{
    // An existing debug folder puts the splash in debug mode.
    QDir().mkpath(GstrDebugPath);
    // The required file is removed to show that debug mode does not even check it.
    QFile::remove(m_folder->file(QStringLiteral("Tillora"))); // not even checked
    TfrmInitDate splash;
    tick(splash);
    EXPECT_EQ(splash.lblIFCap->text(), QStringLiteral("调试模式不升级！"));
    EXPECT_FALSE(splash.isNeedRestart);
    EXPECT_EQ(splash.FisNeedInteger, 0);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_P(TfrmInitDateTest, missing_required_file_names_it_and_ends)
{
    QFile::remove(m_folder->file(QStringLiteral("Tillora")));
    TfrmInitDate splash;
    tick(splash);
    EXPECT_TRUE(splash.isNeedRestart);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("提示"));
    // The message ends with the full path of the missing file.
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("本地文件丢失，程序将关闭，请联系客服！")
                  + m_folder->file(QStringLiteral("Tillora")));
}

TEST_P(TfrmInitDateTest, unreachable_update_server_asks_and_no_ends_yes_goes_on)
{
    // The local server serves no manifest, so fetching it fails. Answer 0 ends the start, and any
    // other answer goes on.
    for (int answer : {0, 1}) {
        boxes.clear();
        boxes.queueAnswer(answer);
        TfrmInitDate splash;
        tick(splash);
        EXPECT_EQ(boxes.texts(),
                  QStringList {QStringLiteral("连接远程服务器失败！是否继续运行软件？")});
        EXPECT_EQ(splash.isNeedRestart, answer == 0);
        EXPECT_EQ(splash.FisNeedInteger, 0);
    }
}

// An update server that answers a byte at a time, for as long as the test lets it.
class TricklingServer : public QObject
{
public:
    // A new connection gets headers announcing a million-byte body and one opening bracket, then
    // the timer sends one more byte every 10 ms.
    TricklingServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_socket = socket;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n[");
                m_tick.start();
            }
        });
        connect(&m_tick, &QTimer::timeout, this, [this] {
            // Sending stops once the socket is gone or disconnected, or after kEnough ticks, about
            // a minute at 10 ms.
            if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState
                || ++m_sent == kEnough) {
                m_tick.stop();
                if (m_socket)
                    m_socket->disconnectFromHost();
                return;
            }
            m_socket->write("2");
        });
        m_tick.setInterval(10);
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    /** Whether it was still sending when asked. */
    bool sending() const { return m_tick.isActive() && m_sent > 0; }

    // Far longer than the check may take; without a limit the check ends only here.
    static constexpr int kEnough = 6000;

private:
    QTcpServer m_server;
    // The guarded pointer turns null if the socket is deleted, so the timer never writes to a
    // freed socket.
    QPointer<QTcpSocket> m_socket;
    QTimer m_tick;
    int m_sent = 0;
};

TEST_P(TfrmInitDateTest, an_update_server_that_keeps_trickling_is_left_at_the_time_limit)
{
    TricklingServer server;
    TillSettings::setOverride(QStringLiteral("Update/ServerAddress"), server.url());
    // A limit of 300 ms, far shorter than the time the server would keep sending.
    TillSettings::setOverride(QStringLiteral("Update/CheckLimitMs"), QStringLiteral("300"));
    TfrmInitDate splash;
    tick(splash);
    // Still sending, so the check ended at its own time limit, before the server stopped.
    EXPECT_TRUE(server.sending());
    // The start goes on without a word: no update this time.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_FALSE(splash.isNeedRestart);
    EXPECT_EQ(splash.FisNeedInteger, 0);
}

TEST_P(TfrmInitDateTest, failed_file_is_reported_and_a_new_program_restarts_in_our_place)
{
    const QString marker = m_folder->file(QStringLiteral("restarted.txt"));
    // Written aside and moved: the test must not read the marker half written.
    http.setFile(QStringLiteral("/prog"),
                 ("#!/bin/sh\necho \"$@\" > '" + marker + ".part' && mv '" + marker + ".part' '"
                  + marker + "'\n")
                     .toUtf8());
    // The manifest sits at the fixed path the splash fetches. Flag 1 asks for the new program to
    // be installed.
    http.setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"),
                 "[202401010000]\r\n"
                     + entry(QStringLiteral("Tillora"), QStringLiteral("202401010000"),
                             QStringLiteral("/prog"), QStringLiteral("1")));

    TfrmInitDate splash;
    tick(splash);
    EXPECT_TRUE(boxes.texts().isEmpty());
    EXPECT_FALSE(splash.isNeedRestart);
    // An integer of 1 with this label means a restart into the new program is pending.
    EXPECT_EQ(splash.FisNeedInteger, 1);
    EXPECT_EQ(splash.lblIFCap->text(), QStringLiteral("主程序需要重新启动以使更新生效！"));

    bool released = false;
    // The arguments are passed to the new program. The callback runs once the form lets go, before
    // the new program starts.
    ASSERT_TRUE(splash.ProcessSelfUpgrade({QStringLiteral("--home"), m_folder->path()},
                                          [&] { released = true; }));
    EXPECT_TRUE(released);
    // The pending stamp is stored once the program is in place.
    EXPECT_EQ(stored(), QStringLiteral("202401010000"));
    QElapsedTimer waited;
    waited.start();
    // Waits up to 20 seconds for the new program, started apart from the test, to write its
    // marker.
    while (!QFileInfo::exists(marker) && waited.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_EQ(read(QStringLiteral("restarted.txt")).trimmed(),
              ("--home " + m_folder->path()).toUtf8());

    // A file that cannot be fetched is named in its own box.
    http.setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"),
                 "[202405010000]\r\n"
                     + entry(QStringLiteral("report/x.fr3"), QStringLiteral("202405010000"),
                             QStringLiteral("/missing")));
    // A newer section whose file the server does not have; the failure is named in its own box.
    TfrmInitDate again;
    tick(again);
    EXPECT_EQ(boxes.texts(),
              QStringList {QStringLiteral("文件report/x.fr3更新失败！请联系客服！")});
    EXPECT_EQ(again.lblIFCap->text(), QStringLiteral("检测完毕！"));
    // The failed file keeps the stamp from moving past the earlier one.
    EXPECT_EQ(stored(), QStringLiteral("202401010000"));
}

// The splash tests also run once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, TfrmInitDateTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
