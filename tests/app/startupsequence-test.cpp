/*
 * Tests the front desk's start: the single-instance lock, where the program home comes from, and
 * each step of StartupSequence run inside a StartFolderTest program folder with the cashier
 * scripted at every dialog. A step's result is judged by the Outcome returned, by the dialog names
 * collected in shown, and by the message boxes ScriptedMessageBoxes captures instead of showing.
 * The network-edition tests run the tillora-init program as a child process: first with server
 * options it must refuse, then twice against a PostgreSQL server, setting up two tills that share
 * one database. Tests using the fixture rely on its SetUp having started the cloud double and
 * update server and made a fresh folder.
 */
#include "startfoldertest.h"

#include <frontdesk/app/globalforms.h>
#include <frontdesk/app/startupsequence.h>

#include <frontdesk/foundation/startup/untIniFrm.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/startup/wnInitDate.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/foundation/untSnIni.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untDataModule.h>
#include <common/untPublicConst.h>
#include <frontdesk/checkout/customers.h>
#include <platform/db/datalink.h>
#include <platform/db/storageerror.h>
#include <tests/support/localhttpserver.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Compared whole against the captured box, so any change to the refusal message must be made here
// as well.
const QString alreadyRunning = QStringLiteral("Zuvi餐饮系统营业管理程序已经运行,不能再次启动！");

TEST(InstanceLockTest, a_second_start_is_refused_until_the_first_has_gone)
{
    // This test has no fixture, so the application object that the message boxes need is made here
    // rather than by StartFolderTest's SetUpTestSuite.
    ensureTestApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zuvi餐饮管理系统前台.lock"));
    ScriptedMessageBoxes boxes;

    InstanceLock first(path);
    ASSERT_TRUE(AcquireSingleInstance(first));
    EXPECT_TRUE(boxes.texts().isEmpty());

    // A second lock object on the same path stands for a second front desk started while the first
    // still runs.
    InstanceLock second(path);
    EXPECT_FALSE(AcquireSingleInstance(second));
    // Exactly one box is shown, and the first holder keeps its lock through the refusal.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown()[0].text, alreadyRunning);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("系统信息"));
    EXPECT_TRUE(first.isHeld());

    // Once the first lets go, the refused object can still take the lock, so a refusal leaves
    // nothing behind that blocks a later start.
    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

TEST(InstanceLockTest, a_lock_left_by_a_dead_front_desk_does_not_block)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("front.lock"));
    // The file as a real holder leaves it, with the id of a process that has ended.
    QByteArray content;
    {
        // A real QLockFile writes the file so that its layout is the one QLockFile expects; the
        // content is read while the file is locked, and the lock is dropped when the scope ends.
        QLockFile real(path);
        ASSERT_TRUE(real.tryLock(0));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
    }
    // Running a program that exits at once yields the id of a process known to have ended.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // Only the first line, the holder's process id, is swapped; everything from the first newline
    // on is kept, so "1234\nname\n" with a dead id of 5678 becomes "5678\nname\n".
    content = QByteArray::number(pid) + content.mid(content.indexOf('\n'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    InstanceLock lock(path);
    // The file names a holder that no longer runs, so the lock is taken over instead of being
    // refused.
    EXPECT_TRUE(lock.tryAcquire());
    // The default lock lies in the system temp folder under a fixed name, so every front desk on
    // the machine contends for the same file.
    EXPECT_EQ(InstanceLock::defaultPath(),
              QDir::tempPath() + QStringLiteral("/Zuvi餐饮管理系统前台.lock"));
}

TEST(ProgramHomeTest, home_comes_from_the_arguments_or_the_fallback)
{
    // b stands for the fallback home passed to every call; a is the folder named in the arguments.
    QTemporaryDir a;
    QTemporaryDir b;
    const struct
    {
        QStringList args;
        // An empty expected value marks a case that must be refused, such as --home given without
        // a folder or a folder that does not exist.
        QString expected; // empty: refused
    } cases[] = {
        {{}, b.path()},
        {{QStringLiteral("--home"), a.path()}, a.path()},
        {{QStringLiteral("--home=") + a.path()}, a.path()},
        {{QStringLiteral("--home")}, QString()},
        {{QStringLiteral("--home"), a.path() + QStringLiteral("/missing")}, QString()},
    };
    for (const auto &c : cases) {
        QString home;
        QString error;
        const bool ok = ProgramHomeFromArguments(c.args, b.path(), &home, &error);
        // The joined arguments go into the failure message, so a failing row can be told apart
        // from the others.
        EXPECT_EQ(ok, !c.expected.isEmpty()) << c.args.join(' ').toStdString();
        // A refused case must give a reason; its home value is not checked.
        if (ok)
            EXPECT_EQ(home, c.expected);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

// --- The steps of the start, in a program folder set up as scripts/run sets one up --------

class StartupSequenceTest : public StartFolderTest
{
protected:
    // Plays the user at every step and records which forms were shown.
    StartupSequence::Outcome runStart(const QString &loginPassword = QStringLiteral("123"),
                                      bool realMainWindow = false)
    {
        // Wraps startAsCashier: the main forms step only records that it was reached, and it
        // builds the real main window only when asked to, otherwise returning true so the start
        // still counts as running.
        return startAsCashier(
            loginPassword,
            [this, realMainWindow] {
                mainFormsCreated = true;
                return realMainWindow ? CreateGlobalForms() : true;
            },
            &shown);
    }

    // The object names of the dialogs, in the order the start showed them.
    QStringList shown;
    // Set only once the start reaches the step that makes the main forms, so it stays false when
    // an earlier step ends the start.
    bool mainFormsCreated = false;
};

TEST_F(StartupSequenceTest, set_up_till_with_a_reachable_cloud_goes_straight_to_the_login)
{
    // With the store account already in sn.ini, the store settings form is not needed, so only the
    // splash and the login are expected.
    setUpTill();
    EXPECT_EQ(runStart(), StartupSequence::Outcome::Running);
    EXPECT_EQ(shown, (QStringList {QStringLiteral("frmInitDate"), QStringLiteral("frmLogin")}));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_TRUE(mainFormsCreated);
    EXPECT_EQ(GstrCashierName, QStringLiteral("张三"));
    ASSERT_NE(dbm, nullptr);
    // The data module stays made after a successful start and has opened its general connection.
    EXPECT_TRUE(dbm->conGeneral.has_value());
    // The empty database file of a fresh folder got the update stamp, the whole schema and
    // the configuration.
    EXPECT_EQ(Database::main()
                  .scalar(QStringLiteral("select updateTilloraExeTime from SysParament"))
                  .toString(),
              QStringLiteral("202001010000"));
    // Rows in zzgl show that the configuration and sample data were written; the next test counts
    // these rows as the desks.
    EXPECT_GT(Database::main().scalar(QStringLiteral("select count(*) from zzgl")).toInt(), 0);
}

TEST_F(StartupSequenceTest, the_cashier_reaches_the_dining_room_with_the_store_desks)
{
    setUpTill();
    // Passing true builds the real global forms, so the main window and its desk list exist
    // afterwards.
    ASSERT_EQ(runStart(QStringLiteral("123"), true), StartupSequence::Outcome::Running);
    ASSERT_NE(frmmain, nullptr);
    // Lets the queued show take effect before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frmmain->isVisible());
    const int desks = Database::main().scalar(QStringLiteral("select count(*) from zzgl")).toInt();
    EXPECT_GT(desks, 0);
    // One entry in the desk list for each zzgl row.
    EXPECT_EQ(frmmain->lstvdesk->count(), desks);
    // Freed here because the fixture's TearDown only deletes the data module, not the global
    // forms.
    FreeGlobalForms();
}

TEST_F(StartupSequenceTest, the_settings_button_opens_the_menu_and_its_sold_out_list)
{
    setUpTill();
    ASSERT_EQ(runStart(QStringLiteral("123"), true), StartupSequence::Outcome::Running);
    ASSERT_NE(frmmain, nullptr);
    GintSkyBackstageFunction = 1;
    QStringList opened;
    {
        // Each dialog is recorded; at the settings menu a click on bgq opens the next form from
        // inside it, and returning 0 closes every dialog without waiting for a user.
        ScopedShowModalHook hook([&opened](QDialog *dialog) {
            opened << dialog->objectName();
            if (dialog == frmSet)
                frmSet->bgq->click();
            return 0;
        });
        frmmain->suiImageButton4Click();
    }
    // The settings menu comes first and the sold-out list second, opened from the menu while it is
    // still up.
    EXPECT_EQ(opened, (QStringList {QStringLiteral("frmSet"), QStringLiteral("gqspfom")}));
    FreeGlobalForms();
}

TEST_F(StartupSequenceTest, a_damaged_database_is_named_and_left_as_it_is)
{
    setUpTill();
    const QString path = m_folder->file(QStringLiteral("data/kzqddbe.mdb"));
    {
        // About 300 rows of 300 characters make the file far larger than eight 4096-byte pages, so
        // damage can sit in its middle without touching the first page.
        const DbConfig config = DbConfig::sqlite(path);
        Database d = Database::forConfig(config);
        d.exec(QStringLiteral("create table filler (t text)"));
        for (int i = 0; i < 300; ++i)
            d.exec(QStringLiteral("insert into filler values (?)"),
                   {QString(300, QLatin1Char('x'))});
        // Closed so that every write is on disk and no connection still holds the file before its
        // bytes are overwritten directly.
        Database::closeConnections(config);
    }
    // Pages in the middle of the file overwritten, the first page and the schema whole.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Ensures the overwritten pages lie well inside the file and not at its end.
    ASSERT_GT(file.size(), 8 * 4096);
    file.seek(4 * 4096);
    // Pages four to six, bytes 16384 to 28671, are filled with a single repeated byte, while the
    // header page and the schema stay readable.
    file.write(QByteArray(3 * 4096, '\xA5'));
    file.seek(0);
    // The damaged bytes are kept to prove later that the start changed nothing in the file.
    const QByteArray damaged = file.readAll();
    file.close();

    // The damage is found before any dialog, so not even the splash appears.
    EXPECT_EQ(runStart(), StartupSequence::Outcome::DatabaseDamaged);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(' ').toStdString();
    ASSERT_EQ(boxes.texts().size(), 1);
    // The single box says the database file is damaged and gives its absolute path, so the user
    // knows which file it means.
    EXPECT_TRUE(boxes.texts().first().contains(QStringLiteral("数据库文件已损坏")));
    EXPECT_TRUE(boxes.texts().first().contains(QFileInfo(path).absoluteFilePath()));
    // Every connection is closed before the file is read back, so none of them can still write to
    // it.
    Database::closeAllConnections();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
}

TEST_F(StartupSequenceTest, each_step_that_says_no_ends_the_start_there)
{
    // A missing required file: nothing after the splash.
    QFile::remove(m_folder->file(QStringLiteral("Tillora")));
    // Tillora is listed under Startup/RequiredFiles in SetUp, so without it the start ends right
    // after the splash.
    EXPECT_EQ(runStart(), StartupSequence::Outcome::SplashEnded);
    EXPECT_EQ(shown, QStringList {QStringLiteral("frmInitDate")});
    // Put back so that the steps below get past the splash.
    m_folder->writeFile(QStringLiteral("Tillora"), QByteArray());

    // A new till whose store settings are cancelled.
    shown.clear();
    // setUpTill has not run yet, so sn.ini holds no store account, the store settings form is
    // shown, and the start ends there.
    EXPECT_EQ(runStart(), StartupSequence::Outcome::StoreSettingsEnded);
    EXPECT_EQ(shown, (QStringList {QStringLiteral("frmInitDate"), QStringLiteral("IniFrm")}));

    // The login closed without a cashier.
    setUpTill();
    shown.clear();
    // An empty password makes the scripted login close instead of logging in, so the main forms
    // are never made.
    EXPECT_EQ(runStart(QString()), StartupSequence::Outcome::LoginEnded);
    EXPECT_EQ(shown, (QStringList {QStringLiteral("frmInitDate"), QStringLiteral("frmLogin")}));
    EXPECT_FALSE(mainFormsCreated);

    // A tablet file missing: the data module says so instead of crashing.
    QFile::remove(m_folder->file(QStringLiteral("cashml/cashdbnew.db")));
    shown.clear();
    boxes.clear();
    // The store account is set and the password is given, so this failure is the only thing that
    // ends the start.
    EXPECT_EQ(runStart(), StartupSequence::Outcome::DataModuleFailed);
    EXPECT_EQ(boxes.texts().size(), 1);
    EXPECT_FALSE(shown.contains(QStringLiteral("frmLogin")));
}

TEST_F(StartupSequenceTest, a_failed_schema_upgrade_stops_the_start_with_its_reason)
{
    setUpTill();
    // A sale-line table the upgrade cannot extend: a view in its place.
    Database::forConfig(DbConfig::sqlite(m_folder->file(QStringLiteral("data/kzqddbe.mdb"))))
        .exec(QStringLiteral("create view xsmx as select 1 as zj"));
    // A failed upgrade ends the start with the StoreSettingsEnded outcome, after the splash and
    // before any login.
    EXPECT_EQ(runStart(), StartupSequence::Outcome::StoreSettingsEnded);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(QStringLiteral("数据库升级失败，程序将关闭：")))
        << boxes.texts().first().toStdString();
    EXPECT_EQ(shown, QStringList {QStringLiteral("frmInitDate")});
    EXPECT_FALSE(mainFormsCreated);
}

TEST_F(StartupSequenceTest, card_payments_left_unsettled_are_reported_after_the_login)
{
    setUpTill();
    // The first start creates the schema; with no card payments yet there is nothing to report, so
    // no box appears.
    ASSERT_EQ(runStart(), StartupSequence::Outcome::Running);
    EXPECT_TRUE(boxes.texts().isEmpty());

    // A settlement that had the card charged and then never finished, on this till and on
    // another one.
    const QString insert = QStringLiteral(
        "insert into hyjz (PaymentZj, OddNumbers, MemberNo, MemberCardNo, PaymentMethod, "
        "Operate, PaymentMoney, MemberIntegral, State, Settled, MachineNo) "
        "values (?, ?, 'V0001', 'C0001', '会员卡(金卡)', '消费', ?, 0, 1, 0, ?)");
    // Both rows are charged (State 1) and unsettled (Settled 0); only their machine numbers
    // differ, 001 being the till that setUpTill configures.
    Database::main().exec(insert,
                          {7, QStringLiteral("0000001000012"), 87.5, QStringLiteral("001")});
    Database::main().exec(insert, {8, QStringLiteral("0000002000003"), 10, QStringLiteral("002")});
    shown.clear();
    ASSERT_EQ(runStart(), StartupSequence::Outcome::Running);
    // All of this till's unsettled payments come in one box, each given with its bill, card,
    // member and amount, while the row of till 002 is left out.
    ASSERT_EQ(boxes.texts().size(), 1);
    const QString text = boxes.texts().first();
    EXPECT_TRUE(text.contains(QStringLiteral("账单0000001000012 卡号C0001 会员V0001 消费87.5元")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("0000002000003")));
    EXPECT_TRUE(mainFormsCreated);
}

TEST_F(StartupSequenceTest, a_new_program_replaces_the_running_one_before_anything_else)
{
    setUpTill();
    // The replacement program writes its arguments into this file, so the test can see that it ran
    // and what it was given.
    const QString marker = m_folder->file(QStringLiteral("restarted.txt"));
    // Written aside and moved: the test must not read the marker half written.
    http.setFile(QStringLiteral("/prog"),
                 ("#!/bin/sh\necho \"$@\" > '" + marker + ".part' && mv '" + marker + ".part' '"
                  + marker + "'\n")
                     .toUtf8());
    // The manifest now offers a newer stamp with a Tillora entry that downloads the script served
    // under /prog.
    setManifest(
        ("[202401010000]\r\nTillora=202401010000|" + http.url(QStringLiteral("/prog")) + "|1\r\n")
            .toUtf8());
    // Held before the start so that the check below can show the start gave it up before handing
    // over to the new program.
    ASSERT_TRUE(lock.tryAcquire());
    QFile program(m_folder->file(QStringLiteral("Tillora")));
    ASSERT_TRUE(program.open(QIODevice::ReadWrite));
    // The installed program is dated earlier than the stamp the manifest offers, so it counts as
    // old.
    ASSERT_TRUE(program.setFileTime(QDateTime(QDate(2020, 1, 1), QTime()),
                                    QFileDevice::FileModificationTime));
    program.close();

    // The upgrade ends the start right after the splash, before the login.
    EXPECT_EQ(runStart(), StartupSequence::Outcome::SelfUpgraded);
    EXPECT_EQ(shown, QStringList {QStringLiteral("frmInitDate")});
    EXPECT_FALSE(lock.isHeld()); // the new program must be able to take it
    // The new program runs on its own after the start returns, so the test polls for its marker
    // for up to 20 seconds.
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(marker) && waited.elapsed() < 20000)
        QThread::msleep(20);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The replacement is started with the same --home argument, so it runs in the same folder.
    EXPECT_EQ(f.readAll().trimmed(), ("--home " + m_folder->path()).toUtf8());
}

// --- The network edition: tills of one store set up by tillora-init on one server ---------

// What tillora-init says and does for each folder of a run: its exit code and its message.
struct InitRun
{
    // Stays -1 when the program did not finish within the time limit or did not exit normally.
    int exitCode = -1;
    // Holds what the program wrote to standard error.
    QString errors;
};

InitRun runTilloraInit(const QStringList &arguments, const QString &password = QString())
{
    QProcess init;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The inherited value is removed so that only the password the test passes reaches the
    // program; a null password means none is set, while an empty one is passed through as set but
    // empty.
    environment.remove(QStringLiteral("TILL_DB_PASSWORD"));
    if (!password.isNull())
        environment.insert(QStringLiteral("TILL_DB_PASSWORD"), password);
    init.setProcessEnvironment(environment);
    init.start(QStringLiteral(TILLORA_INIT), arguments);
    // A run that takes longer than 60 seconds gives the default InitRun, whose exit code is -1.
    if (!init.waitForFinished(60000))
        return {};
    return {init.exitStatus() == QProcess::NormalExit ? init.exitCode() : -1,
            QString::fromLocal8Bit(init.readAllStandardError())};
}

QStringList storeArguments(const QString &home, const QString &machine, const QString &cloud)
{
    // Complete store options with two sample customers; only the folder, machine number and cloud
    // address vary from call to call.
    return {QStringLiteral("--home"),
            home,
            QStringLiteral("--store-code"),
            QStringLiteral("0001"),
            QStringLiteral("--store-name"),
            QStringLiteral("示例餐厅"),
            QStringLiteral("--store-alias"),
            QStringLiteral("示例"),
            QStringLiteral("--enterprise-no"),
            QStringLiteral("E0001"),
            QStringLiteral("--machine"),
            machine,
            QStringLiteral("--cloud"),
            cloud,
            QStringLiteral("--customer"),
            QStringLiteral("陈先生,83001234,13800001111,中山路8号"),
            QStringLiteral("--customer"),
            QStringLiteral("刘女士,83005678,13900002222,人民路16号")};
}

// Options that cannot make a usable datacon.udl are refused before anything is written.
TEST(TilloraInitTest, a_server_that_cannot_be_kept_is_refused_and_nothing_is_written)
{
    const struct
    {
        const char *name;
        QStringList options;
        QString password;
    } cases[] = {
        {"no database", {"--db-server", "127.0.0.1"}, QString()},
        {"port no number",
         {"--db-server", "127.0.0.1", "--db-name", "till", "--db-port", "x"},
         QString()},
        {"port too large",
         {"--db-server", "127.0.0.1", "--db-name", "till", "--db-port", "70000"},
         QString()},
        {"semicolon in the name", {"--db-server", "127.0.0.1", "--db-name", "till;x"}, QString()},
        {"quoted user", {"--db-server", "h", "--db-name", "t", "--db-user", "\"till\""}, QString()},
        {"blank at the user's end",
         {"--db-server", "h", "--db-name", "t", "--db-user", "till "},
         QString()},
        {"comma in the server", {"--db-server", "a,b", "--db-name", "till"}, QString()},
        {"semicolon in the password",
         {"--db-server", "h", "--db-name", "t"},
         QStringLiteral("pa;ss")},
        {"line break in the password",
         {"--db-server", "h", "--db-name", "t"},
         QStringLiteral("pa\nss")},
        {"database without a server", {"--db-name", "till"}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        // The store options are valid in every case, so the refusal can only come from the server
        // options or the password.
        const InitRun run = runTilloraInit(
            storeArguments(home.path(), QStringLiteral("001"), QStringLiteral("http://x/"))
                + c.options,
            c.password);
        // Exit code 2 with a message prefixed by the program's name, and the folder still empty,
        // show that the check runs before anything is written.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.contains(QStringLiteral("tillora-init:")))
            << run.errors.toStdString();
        EXPECT_TRUE(QDir(home.path()).isEmpty());
    }
}

// Two tills set up by tillora-init for one PostgreSQL server, one after the other: each opens
// the server, and both find the sample customers, once.
TEST_F(StartupSequenceTest, two_tills_set_up_for_one_server_share_its_database_and_customers)
{
    DbConfig server = testPostgresServer();
    // With no server configured the test is skipped, unless TILL_REQUIRE_PG turns the skip into a
    // failure.
    if (!server.isValid()) {
        if (qEnvironmentVariableIsSet("TILL_REQUIRE_PG"))
            FAIL() << "TILL_TEST_PG is not set";
        GTEST_SKIP() << "TILL_TEST_PG is not set";
    }
    // An empty database of its own, as a new user makes one.
    const QString name = QStringLiteral("till_init_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentMSecsSinceEpoch());
    Database::forConfig(server).exec(QStringLiteral("CREATE DATABASE ") + name);
    struct Drop
    {
        DbConfig server;
        QString name;
        // Drops the database even when an assertion ends the test early; this process's
        // connections are closed first, and a failed drop is swallowed so the destructor never
        // throws.
        ~Drop()
        {
            Database::closeAllConnections();
            try {
                Database::forConfig(server).exec(QStringLiteral("DROP DATABASE ") + name
                                                 + QStringLiteral(" WITH (FORCE)"));
            } catch (const StorageError &) { }
        }
    } drop {server, name};
    // Whatever the server wants; a server that trusts its clients takes any.
    const QString password
        = server.password.isEmpty() ? QStringLiteral("till pass 1") : server.password;

    for (const QString &machine : {QStringLiteral("001"), QStringLiteral("002")}) {
        SCOPED_TRACE(machine.toStdString());
        // The first till uses the fixture's folder; the end of each pass puts a fresh folder in
        // m_folder for the next till.
        const QString home = m_folder->path();
        const InitRun run = runTilloraInit(
            storeArguments(home, machine, cloud.baseUrl())
                + QStringList {QStringLiteral("--update-server"), http.url(QString()),
                               QStringLiteral("--required-files"),
                               QStringLiteral("data/kzqddbe.mdb,Tillora"),
                               QStringLiteral("--db-server"), server.host,
                               QStringLiteral("--db-port"), QString::number(server.port),
                               QStringLiteral("--db-name"), name, QStringLiteral("--db-user"),
                               server.user},
            password);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // The password lies only in the owner's datacon.udl.
        const QString dataLink = m_folder->file(QStringLiteral("datacon.udl"));
        // Any permission bit other than the owner's read and write fails the check.
        EXPECT_EQ(
            QFile::permissions(dataLink)
                & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());
        QString error;
        // Reading the file back shows that the password survived being written, blanks included.
        const DbConfig written = readDataLinkFile(dataLink, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(written.password, password);

        ASSERT_EQ(runStart(), StartupSequence::Outcome::Running)
            << boxes.texts().join('\n').toStdString();
        // A folder made for a server runs the network edition, letter "n", with the machine number
        // it was given.
        EXPECT_EQ(GstrSingleVersion, QStringLiteral("n"));
        EXPECT_EQ(GstrMachineNo, machine);
        const DbConfig opened = Database::mainConfig();
        EXPECT_EQ(opened.engine, DbConfig::Engine::Postgres);
        EXPECT_EQ(opened.host, server.host);
        EXPECT_EQ(opened.database, name);
        Database db = Database::main();
        // Two rows after the second till as well: the second run of tillora-init does not add the
        // sample customers again.
        EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from kh")).toInt(), 2);
        for (const char *customer : {"陈先生", "刘女士"})
            EXPECT_TRUE(Customers::find(db, QString::fromUtf8(customer)).has_value()) << customer;
        // Nothing of the store went into the folder's own file.
        EXPECT_FALSE(Database::forConfig(
                         DbConfig::sqlite(m_folder->file(QStringLiteral("data/kzqddbe.mdb"))))
                         .tableExists(QStringLiteral("kh")));

        // The next till: a folder of its own on another machine.
        Database::closeAllConnections();
        // The data module and the lock are freed so that the next start can make its own module
        // and take the lock.
        delete std::exchange(dbm, nullptr);
        lock.release();
        // Replacing the folder removes the first till's folder, so the second till starts from a
        // folder of its own.
        m_folder = std::make_unique<TempProgramFolder>();
        for (const char *file :
             {"cashml/cashdb", "cashml/cashdbnew.db", "cashml/migration.sqlite3", "Tillora"})
            m_folder->writeFile(QString::fromLatin1(file), QByteArray());
    }
}

} // namespace
