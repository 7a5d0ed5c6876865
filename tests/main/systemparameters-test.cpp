// The main window's start: sn.ini switches, system parameters, till devices, print-task purge,
// companion programs.
#include "mainwindowtest.h"

#include <frontdesk/foundation/untSnIni.h>
#include <frontdesk/main/companions.h>
#include <frontdesk/main/systemparameters.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/process/companionprocesses.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// Adds nothing to MainWindowTest. It exists as its own fixture so that the
// INSTANTIATE_TEST_SUITE_P at the end runs every test below once per test engine.
class SystemParametersTest : public MainWindowTest
{
};

TEST_P(SystemParametersTest, an_empty_sn_ini_gets_its_defaults_written_and_the_mode_shown_once)
{
    // The form is built after sn.ini has been emptied. The checks then look at the globals and at
    // what the start wrote back to the file.
    m_folder->writeFile(QStringLiteral("sn.ini"), QByteArray());
    form();
    EXPECT_EQ(GstrSingleVersion, QStringLiteral("s"));
    EXPECT_EQ(GstrAutoTabvoy, QStringLiteral("1"));
    EXPECT_EQ(GstrMachineNo, QStringLiteral("001"));
    EXPECT_EQ(GrecSystemInfo.strgcode, QStringLiteral("001"));
    // The mode message is expected only on this first start. The second build at the end of the
    // test expects none, because the file now holds first=1.
    EXPECT_EQ(m_boxes->texts(), QStringList {"进入正餐模式！"});

    // A fresh SnIni built after the form, so these checks see the switches in sn.ini itself rather
    // than the globals set at start.
    const SnIni written;
    EXPECT_EQ(written.text(SnIni::sectionNetwork, QStringLiteral("SingleVersion")), "s");
    EXPECT_EQ(written.text(SnIni::sectionSetings, QStringLiteral("AutoTabvoy")), "1");
    EXPECT_EQ(written.text(SnIni::sectionSetings, QStringLiteral("htcode")), "001");
    EXPECT_EQ(written.first(), QStringLiteral("1"));
    // Not every switch gets a default: jzdgs is still empty after the defaults are written.
    EXPECT_TRUE(written.text(SnIni::sectionSetings, QStringLiteral("jzdgs")).isEmpty());

    // Dropping the form and the recorded messages, then building again, acts as a second start of
    // the till against the sn.ini the first start wrote.
    m_form.reset();
    m_boxes->clear();
    form();
    EXPECT_TRUE(m_boxes->texts().isEmpty());
}

TEST_P(SystemParametersTest, switches_that_are_no_number_fall_back_to_zero)
{
    // htcode and first are already present, so no defaults are written here. jzddy=x1 is the
    // switch that is no number.
    m_folder->writeFile(QStringLiteral("sn.ini"),
                        "[Setings]\r\nhtcode=001\r\nfirst=1\r\njzdgs=1\r\njzddy=x1\r\n"
                        "clwldd=1\r\n");
    // Preset to a non-zero value, so the expected 0 shows that the start writes the fallback
    // rather than leaving the old value in place.
    GintJzddy = 7;
    form();
    EXPECT_EQ(GintJzdgs, 1);
    EXPECT_EQ(GintJzddy, 0);
    EXPECT_EQ(GintClwldd, 1);
    // With clwldd=1, the bwldd button is expected to show and the Timddtx timer to run.
    EXPECT_FALSE(form().bwldd->isHidden());
    EXPECT_TRUE(form().Timddtx->isActive());
}

TEST_P(SystemParametersTest, parameters_come_from_xtcs_fd_and_webserv)
{
    // Updates the fixture's existing xtcs row. The user name, accuracy and anti-settlement values
    // checked below are not set here, so they come from the fixture's row.
    db().exec(QStringLiteral("update xtcs set CategoryClass=3, IsKitchenPrint=1, IsClearDesk=1, "
                             "IsWarehouses=1, IsTableComputer=1, PortTableComputer=9100, "
                             "MemberIntegralMethod=2, CheckInputAmount=1"));
    db().exec(QStringLiteral("insert into fd (zj, BranchNo, BranchName, BranchPwd, ChainMembers) "
                             "values (1, 'S001', '一号店', 'pw', 1)"));
    db().exec(QStringLiteral("insert into webserv (WebshopSerialNumber, Schedule, TakeAway, "
                             "Selfhelp) values ('W1', 1, 0, 1)"));
    // The startTerminalServer hook is replaced so that no server really starts. The lambda only
    // records the port it is given, which must be the PortTableComputer set above (9100).
    int port = 0;
    mainWindowForms().startTerminalServer = [&port](Tfrmmain &, int p) { port = p; };
    // Set before the form is built; int_sky_tc is expected as 1 afterwards.
    GintSkyRetreat = 1;
    form();

    EXPECT_EQ(GstrXtcsUserName, QStringLiteral("测试餐厅"));
    EXPECT_EQ(GintXtcsCategoryClass, 3);
    EXPECT_EQ(GintXtcsIsKitchenPrint, 1);
    EXPECT_EQ(GintXtcsAccurate, 2);
    EXPECT_EQ(GintXtcsIsAntiSettlement, 1);
    EXPECT_EQ(GintXtcsMemberIntegralMethod, 2);
    EXPECT_EQ(GstrFdBranchNo, QStringLiteral("S001"));
    EXPECT_EQ(GstrFdBranchName, QStringLiteral("一号店"));
    EXPECT_EQ(GintFdChainMembers, 1);
    EXPECT_EQ((QList<int> {GintWebservSchedule, GintWebservTakeAway, GintWebservSelfhelp}),
              (QList<int> {1, 0, 1}));
    // These GrecSystemInfo fields are not set by the inserts above. Their expected values come
    // from the fixture's data.
    EXPECT_EQ(GrecSystemInfo.int_g_jqd, 2);
    EXPECT_EQ(GrecSystemInfo.int_g_sfzjqt, 1);
    EXPECT_EQ(GrecSystemInfo.int_g_dkf, 1);
    EXPECT_EQ(GrecSystemInfo.int_g_jzsrje, 1);
    EXPECT_EQ(GrecSystemInfo.str_g_chkf, QStringLiteral("01"));
    EXPECT_EQ(GrecSystemInfo.int_sky_tc, 1);
    EXPECT_EQ(GstrReceptionUse, QStringLiteral("true"));
    EXPECT_EQ(port, 9100);
}

// Every source table is emptied and the globals are preset to non-zero or non-empty values. Only
// then do the expected zeros prove that loading overwrites stale values instead of skipping
// missing rows.
TEST_P(SystemParametersTest, missing_rows_leave_every_parameter_zero)
{
    for (const char *table : {"xtcs", "fd", "webserv", "gzz"})
        db().exec(QStringLiteral("delete from ") + QLatin1String(table));
    GintXtcsAccurate = 5;
    GstrXtcsUserName = QStringLiteral("old");
    GintWebservTakeAway = 1;
    GstrGzzOpenMoneyBoxExport = QStringLiteral("COM2");

    // Called directly, without building a window. loadTillDevices reports false when gzz has no
    // row for the machine number.
    SystemParameters::load(db());
    EXPECT_FALSE(SystemParameters::loadTillDevices(db(), QStringLiteral("001")));
    EXPECT_EQ(GintXtcsAccurate, 0);
    EXPECT_TRUE(GstrXtcsUserName.isEmpty());
    EXPECT_EQ(GintWebservTakeAway, 0);
    EXPECT_TRUE(GstrGzzOpenMoneyBoxExport.isEmpty());
}

TEST_P(SystemParametersTest, the_till_takes_its_own_devices_not_the_first_row)
{
    // A dyj row for POS-1 with width 58, the printer that till 001's gzz row names.
    db().exec(QStringLiteral("insert into dyj (Printer, width) values ('POS-1', '58')"));
    // Till 001 gets POS-1 and no drawer port, while till 002 gets COM1 and warehouse 02. Devices
    // are therefore picked by machine number, not taken from the first gzz row.
    EXPECT_TRUE(SystemParameters::loadTillDevices(db(), QStringLiteral("001")));
    EXPECT_EQ(GstrGzzAccountPrinter, QStringLiteral("POS-1"));
    EXPECT_EQ(GstrGzzAccountWidth, QStringLiteral("58")); // the printer's own width wins
    EXPECT_EQ(GstrGzzKitchenPayWidth, QStringLiteral("76"));
    EXPECT_TRUE(GstrGzzOpenMoneyBoxExport.isEmpty());

    EXPECT_TRUE(SystemParameters::loadTillDevices(db(), QStringLiteral("002")));
    EXPECT_EQ(GstrGzzOpenMoneyBoxExport, QStringLiteral("COM1"));
    EXPECT_EQ(GstrGzzOutboundWarehouse, QStringLiteral("02"));
}

TEST_P(SystemParametersTest, the_drawer_button_shows_only_with_a_drawer_port)
{
    // The default sn.ini gives machine 001, which has no drawer port, so bkqx is hidden. Rewriting
    // htcode to 002, whose gzz row has COM1, makes it show and puts 002 in rz4.
    EXPECT_TRUE(form().bkqx->isHidden());
    m_form.reset();
    m_folder->writeFile(QStringLiteral("sn.ini"), "[Setings]\r\nhtcode=002\r\nfirst=1\r\n");
    EXPECT_FALSE(form().bkqx->isHidden());
    EXPECT_EQ(form().rz4->text(), QStringLiteral("本机编号: 002"));
}

TEST_P(SystemParametersTest, print_tasks_ten_days_older_than_the_newest_are_purged)
{
    // A fixed now. The cutoff follows the newest StartTime, not the clock.
    const QDateTime now(QDate(2024, 5, 20), QTime(12, 0));
    EXPECT_EQ(SystemParameters::purgeOldPrintTasks(db(), now), 0); // empty table

    for (const char *start : {"2024-05-01 08:00:00", "2024-05-05 09:00:00", "2024-05-05 09:00:01",
                              "2024-05-15 09:00:00"})
        db().exec(QStringLiteral("insert into dyrw (PrintMark, StartTime, MachineNo) "
                                 "values (1, ?, '001')"),
                  {QString::fromLatin1(start)});
    // Worked through: the newest row is 2024-05-15 09:00:00, so the cutoff is 2024-05-05 09:00:00.
    // Both the 05-01 row and the row exactly at the cutoff go (2 rows). The row one second later
    // stays, so the cutoff itself counts as old.
    EXPECT_EQ(SystemParameters::purgeOldPrintTasks(db(), now), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select min(StartTime) from dyrw")).toString(),
              QStringLiteral("2024-05-05 09:00:01"));

    // With the table dropped, the purge is still expected to return 0 rather than fail.
    db().exec(QStringLiteral("drop table dyrw"));
    EXPECT_EQ(SystemParameters::purgeOldPrintTasks(db(), now), 0);
}

TEST_P(SystemParametersTest, title_and_status_bar_name_the_till_and_cashier)
{
    // Set before the form is built. The title ends in the store code, and rz2 joins cashier number
    // and name with " - ".
    GstrCashierNo = QStringLiteral("0001");
    GstrCashierName = QStringLiteral("张三");
    GstrStoreCode = QStringLiteral("S9");
    form();
    EXPECT_EQ(form().windowTitle(), GstrProductTitle + QStringLiteral("(版本:V1.10  S9)"));
    EXPECT_EQ(form().rz2->text(), QStringLiteral("0001 - 张三"));
    EXPECT_EQ(form().rz5->text(), GstrVersionDate);
    // The upload timer runs at GintUploadInterval from the start.
    EXPECT_TRUE(form().tmrUpdateXsmx->isActive());
    EXPECT_EQ(form().tmrUpdateXsmx->interval(), GintUploadInterval);
    EXPECT_TRUE(form().btnAll->property("active").toBool());
}

TEST_P(SystemParametersTest, exit_asks_first_and_cancel_keeps_the_window)
{
    form();
    // The first confirmation gets answer 0 and the window must stay. With no answer queued, the
    // second click closes it. Both clicks ask the same question, as the recorded texts show.
    m_boxes->queueAnswer(0);
    form().SpeedButtonClose->click();
    EXPECT_TRUE(form().isVisible());
    form().SpeedButtonClose->click();
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(m_boxes->texts(), (QStringList {"确定要退出系统吗?", "确定要退出系统吗?"}));
}

// Runs each SystemParametersTest once per engine from testEngines(), with engineName naming the
// instances.
INSTANTIATE_TEST_SUITE_P(Engines, SystemParametersTest, ::testing::ValuesIn(testEngines()),
                         engineName);

// A plain fixture with a temporary program folder. writeProgram puts a shell script there that
// exits 0 and marks it owner-executable, so a start attempt finds a runnable program.
class CompanionsTest : public ::testing::Test
{
protected:
    void writeProgram(const QString &name)
    {
        m_folder.writeFile(name, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(m_folder.file(name),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    TempProgramFolder m_folder;
};

TEST_F(CompanionsTest, the_bridge_starts_only_with_wireless_ordering)
{
    // With wireless ordering off, nothing is run and no lines come back. With it on but no bridge
    // program, three lines come back: the opening line, the argument, and the failure line. Once
    // the program exists, the third line reports success.
    GintXtcsIsWirelessOrder = 0;
    EXPECT_TRUE(Companions::runInterfaceProgram(QStringLiteral("42")).isEmpty());

    GintXtcsIsWirelessOrder = 1;
    EXPECT_EQ(
        Companions::runInterfaceProgram(QStringLiteral("42")),
        (QStringList {"打开TABVOY.EXE...", "42", "运行接口程序失败,无法连接点菜机,请检测..."}));
    writeProgram(Companions::terminalBridge);
    EXPECT_EQ(Companions::runInterfaceProgram(QStringLiteral("42")).value(2),
              QStringLiteral("成功运行接口程序 : Tabvoy"));
}

TEST_F(CompanionsTest, a_missing_printer_monitor_is_not_fatal)
{
    // A missing monitor only makes the start return false. stopAll ends the monitor started next,
    // so no process outlives the test.
    EXPECT_FALSE(Companions::startPrinterMonitor());
    writeProgram(Companions::printerMonitor);
    EXPECT_TRUE(Companions::startPrinterMonitor());
    Companions::stopAll();
}

// Filled by collectCompanionLine, installed as the Qt message handler. It is a global because
// qInstallMessageHandler takes a plain function pointer, which cannot capture test state. Only
// messages containing "companion not started" are kept.
QStringList g_companionLines;

void collectCompanionLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QStringLiteral("companion not started")))
        g_companionLines << message;
}

TEST_F(CompanionsTest, a_missing_printer_monitor_is_logged_once_until_it_starts_again)
{
    // The path is kept so the rounds can delete the program. Starting it once first means counting
    // begins from a monitor that did start.
    const QString program = m_folder.file(Companions::printerMonitor);
    writeProgram(Companions::printerMonitor);
    ASSERT_TRUE(Companions::startPrinterMonitor());
    g_companionLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectCompanionLine);
    // Each round: whether the program is there, then how many bill screens ask for it.
    const struct
    {
        bool present;
        int screens;
        int lines; // logged in all so far
    } rounds[] = {{false, 3, 1}, {true, 2, 1}, {false, 4, 2}};
    for (const auto &round : rounds) {
        if (round.present) {
            writeProgram(Companions::printerMonitor);
        } else {
            // The running monitor is ended before its program is deleted, so the next start has to
            // find the program itself.
            Companions::stopAll();
            QFile::remove(program);
        }
        for (int i = 0; i < round.screens; ++i)
            EXPECT_EQ(Companions::startPrinterMonitor(), round.present);
        EXPECT_EQ(g_companionLines.size(), round.lines) << "present " << round.present;
    }
    // Restores the earlier handler so later tests log as before.
    qInstallMessageHandler(previous);
    Companions::stopAll();
}

// Two program folders run the companions of one build through links, as scripts/run lays
// them out: this folder's till starts its own printer monitor although the other folder's
// runs, and closing ends this folder's companions and none of the other's.
TEST_F(CompanionsTest, another_folders_companions_are_neither_waited_on_nor_ended)
{
    // build holds the real stub copies, and both this fixture's folder and other get symlinks to
    // them. Both folders therefore run the same executable files and can only be told apart by
    // folder.
    QTemporaryDir build;
    QTemporaryDir other;
    const QString names[] = {Companions::printerMonitor, Companions::orderReceiver};
    for (const QString &name : names) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TILL_COMPANION_STUB), build.filePath(name)));
        QFile::setPermissions(build.filePath(name), QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::link(build.filePath(name), m_folder.file(name)));
        ASSERT_TRUE(QFile::link(build.filePath(name), other.filePath(name)));
    }
    std::vector<std::unique_ptr<QProcess>> others;
    for (const QString &name : names) {
        others.push_back(std::make_unique<QProcess>());
        others.back()->setWorkingDirectory(other.path());
        // Each stub is started from the other folder, with that folder as working directory and as
        // --home. The 30 s wait only guards a slow start.
        others.back()->start(other.filePath(name), {QStringLiteral("--home"), other.path()});
        ASSERT_TRUE(others.back()->waitForStarted(30000));
    }
    const auto ours
        = [] { return CompanionProcesses::find(Companions::printerMonitor, GstrAppPath); };

    ASSERT_TRUE(Companions::startPrinterMonitor());
    const QList<qint64> started = ours();
    ASSERT_EQ(started.size(), 1);
    // Exactly one monitor is ours, and it is not the other folder's already running one. The start
    // did not take the other folder's process for its own.
    EXPECT_NE(started.first(), others.front()->processId());
    Companions::stopAll();
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 30 s, because the stopped processes may take a while to exit.
    while (!ours().isEmpty() && waited.elapsed() < 30000)
        QThread::msleep(20);
    EXPECT_TRUE(ours().isEmpty());
    // A process ended but not yet reaped no longer counts.
    for (int i = 0; i < int(std::size(names)); ++i) {
        // Each of the other folder's processes is still found under its own pid, so stopAll ended
        // none of them.
        EXPECT_EQ(CompanionProcesses::find(names[i], other.path()),
                  QList<qint64> {others[i]->processId()})
            << names[i].toStdString();
    }
}

} // namespace
