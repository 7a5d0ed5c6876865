/*
 * Checks the printer monitor against print tasks in dyrw: the summary, the per-printer list and
 * the deletes only see tasks that are still waiting and were queued under this till's machine
 * number, while the main window shows the selected printer's state and a separate problems line
 * for failing printers. The fixture seeds five tasks per database engine, and the window tests
 * read them back through the grid. Further tests cover sn.ini and program arguments, the debug
 * log, the tray icon with and without a notification area, and the single-instance lock, whose
 * wake and show messages reach the first copy separately.
 */
#include <common/companion/TrayIcon.h>
#include <common/companion/comm.h>
#include <platform/process/singleinstance.h>
#include <printmonitor/mainfrm.h>
#include <printmonitor/printtasklist.h>
#include <printmonitor/wnDetails.h>

#include <common/GlobalVal.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <platform/db/query.h>
#include <platform/printing/printers.h>
#include <platform/process/companionprocesses.h>

#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <thread>

#include <unistd.h>

namespace {

class PrintTaskListTest : public DbTest
{
protected:
    // Seeds five tasks so that each filter has something to leave out: K1 has two waiting tasks of
    // till 001 (one without a bill), K2 has one, and K1 also holds a printed task and a waiting
    // task of till 002. That leaves 2 waiting tasks on K1 and 1 on K2 for till 001.
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped engine or a failed base setup leaves the table unseeded.
        if (IsSkipped() || HasFailure())
            return;
        ensureTestApplication();
        // The tests pass this machine number as the till whose tasks they may see or delete.
        GstrMachineNo = QStringLiteral("001");
        waiting1 = task(QStringLiteral("K1"), QStringLiteral("A1"), 0, QStringLiteral("001"));
        waiting2 = task(QStringLiteral("K1"), QString(), 0, QStringLiteral("001"));
        task(QStringLiteral("K2"), QStringLiteral("A2"), 0, QStringLiteral("001"));
        printed = task(QStringLiteral("K1"), QStringLiteral("A3"), 1, QStringLiteral("001"));
        otherTill = task(QStringLiteral("K1"), QStringLiteral("A4"), 0, QStringLiteral("002"));
    }

    // Inserts one dyrw row by column order and returns the new row's key, which the tests compare
    // with 主键 and zj. The first value is left empty and the second is the mark (0 waiting, 1
    // printed). The mark also sets the seconds digit of the queue time, so the printed task is one
    // second later.
    qint64 task(const QString &printer, const QString &bill, int mark, const QString &machine)
    {
        return db().insertByPosition(QStringLiteral("dyrw"),
                                     {QVariant(), mark, QStringLiteral("厨打一菜一单"),
                                      QStringLiteral("cf.fr3"), printer, QString(), QString(),
                                      QString(), QString(), QString(),
                                      QStringLiteral("2024-05-06 12:00:0%1").arg(mark), QString(),
                                      bill, QString(), machine, QString()});
    }
    // Counts every task, including printed ones and other tills' tasks, so a delete that reaches
    // too far shows up here.
    int count() { return db().scalar(QStringLiteral("select count(*) from dyrw")).toInt(); }

    qint64 waiting1 = 0, waiting2 = 0, printed = 0, otherTill = 0;
};

TEST_P(PrintTaskListTest, summary_and_list_show_only_this_tills_waiting_tasks)
{
    Query q(db());
    // Only K1 and K2 appear, because the printed task and till 002's task are not counted; K1
    // therefore shows 2 waiting.
    PrintTaskList::openSummary(q, GstrMachineNo);
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.asString(QStringLiteral("打印机名称")), QStringLiteral("K1"));
    EXPECT_EQ(q.asInteger(QStringLiteral("等待打印任务")), 2);
    // Reuses the same query for K1's own tasks, which are waiting1 and waiting2, with waiting1
    // first.
    PrintTaskList::openTasksOf(q, QStringLiteral("K1"), GstrMachineNo);
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.value(QStringLiteral("主键")).toLongLong(), waiting1);
}

TEST_P(PrintTaskListTest, deletes_touch_only_waiting_tasks_of_this_till)
{
    // Each call returns how many rows it removed: a printed task or another till's task is left
    // alone (0), and a waiting task of this till goes (1). The clear-all then takes waiting2 and
    // K2's task, leaving the printed row and the other till's row.
    EXPECT_EQ(PrintTaskList::deleteWaitingTask(printed, GstrMachineNo), 0);
    EXPECT_EQ(PrintTaskList::deleteWaitingTask(otherTill, GstrMachineNo), 0);
    EXPECT_EQ(PrintTaskList::deleteWaitingTask(waiting1, GstrMachineNo), 1);
    EXPECT_EQ(PrintTaskList::deleteAllWaiting(GstrMachineNo), 2);
    EXPECT_EQ(count(), 2);
}

// A failing printer shows in red whichever row is selected, in Chinese, and only its own row
// says it fails; it is taken off once it prints again.
TEST_P(PrintTaskListTest, a_failing_printer_shows_at_a_glance_in_chinese_on_each_screen)
{
    Printers printers(m_folder->path());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tmainfom mainfom(printers);
        placeOnScreen(&mainfom, screen);
        EXPECT_FALSE(mainfom.lblProblems->isVisible());
        // Reports a failed job on K2 carrying the printer's raw English error; the window must
        // name K2 in its problems line without showing that text.
        mainfom.showJobResult({waiting1, QStringLiteral("K2"), false, false,
                               QStringLiteral("socket://127.0.0.1:9100: Connection refused")});
        // Refreshes the grid, which selects the first row, K1. K1's state stays 正常 even though K2
        // is failing.
        mainfom.TimedyjTimer();
        ASSERT_EQ(mainfom.labdyj->text(), QStringLiteral("K1"));
        EXPECT_EQ(mainfom.labzt->text(), QStringLiteral("正常"));
        EXPECT_TRUE(reachableOnScreen(mainfom.lblProblems));
        const QString shown = mainfom.lblProblems->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("K2: "))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("refused"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("K1"))) << shown.toStdString();
        // Selecting K2's row makes the state label show K2's own state, which is no longer 正常.
        mainfom.DBGridEh1->selectRow(1);
        EXPECT_EQ(mainfom.labdyj->text(), QStringLiteral("K2"));
        EXPECT_EQ(mainfom.labzt->text(), mainfom.printerState(QStringLiteral("K2")));
        EXPECT_NE(mainfom.labzt->text(), QStringLiteral("正常"));

        // A printed job on K2 takes it off the problems line and puts the state back to 正常.
        mainfom.showJobResult({waiting1, QStringLiteral("K2"), true, true, QString()});
        EXPECT_FALSE(mainfom.lblProblems->isVisible());
        EXPECT_EQ(mainfom.labzt->text(), QStringLiteral("正常"));
        // Lets any tick still running finish before the window is destroyed at the end of the loop
        // body.
        mainfom.waitForTicks();
    }
}

// The monitor and its details list are worked by finger on the till's screen: buttons and task
// rows finger-sized, each window within the screen.
TEST_P(PrintTaskListTest, monitor_and_details_are_finger_sized_on_each_screen)
{
    Printers printers(m_folder->path());
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tmainfom mainfom(printers);
        placeOnScreen(&mainfom, screen);
        mainfom.TimedyjTimer();
        EXPECT_TRUE(fitsScreen(&mainfom, screen));
        // tooSmallForFinger names each control that is below finger size, so an empty join means
        // there are none.
        EXPECT_EQ(tooSmallForFinger(&mainfom).join(QStringLiteral(", ")).toStdString(), "");

        TfrmDetails details;
        details.FstrPrintName = QStringLiteral("K1");
        placeOnScreen(&details, screen);
        // Shown with K1's tasks, so the task rows are measured as well.
        details.FormShow();
        EXPECT_TRUE(fitsScreen(&details, screen));
        EXPECT_EQ(tooSmallForFinger(&details).join(QStringLiteral(", ")).toStdString(), "");
        mainfom.waitForTicks();
    }
}

TEST_P(PrintTaskListTest, clearing_asks_twice_and_the_details_list_deletes_one)
{
    Printers printers(m_folder->path());
    Tmainfom mainfom(printers);
    ScriptedMessageBoxes boxes;
    // The first box is answered yes and the second no, so the clear is called off at the second
    // question and all five tasks stay.
    boxes.queueAnswers({1, 0});
    mainfom.bqcClick();
    EXPECT_EQ(count(), 5);
    EXPECT_EQ(boxes.texts().size(), 2);

    // The details list of K1: its first row is task A1.
    mainfom.TimedyjTimer();
    EXPECT_EQ(mainfom.labdyj->text(), QStringLiteral("K1"));
    EXPECT_EQ(mainfom.labzt->text(), QStringLiteral("正常"));
    int shown = 0;
    // Stands in for the modal run of the details dialog. It loads K1's list, answers yes to its
    // delete question, deletes the first row (waiting1) and returns 0 without blocking.
    ScopedShowModalHook hook([&](QDialog *dialog) {
        auto *details = qobject_cast<TfrmDetails *>(dialog);
        EXPECT_EQ(details->FstrPrintName, QStringLiteral("K1"));
        details->FormShow();
        boxes.queueAnswer(1);
        details->suiButton1Click();
        ++shown;
        return 0;
    });
    mainfom.DBGridEh1DblClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(
        db().scalar(QStringLiteral("select count(*) from dyrw where zj=?"), {waiting1}).toInt(), 0);
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("清除完成!"));

    boxes.clear();
    // Two yeses clear this till's waiting tasks, so waiting2 and K2's task go.
    boxes.queueAnswers({1, 1});
    mainfom.bqcClick();
    EXPECT_EQ(count(), 2); // the printed task and the other till's
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("清除完成!"));
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintTaskListTest, ::testing::ValuesIn(testEngines()),
                         engineName);

TEST(MonitorSettingsTest, machine_number_and_edition_from_sn_ini)
{
    struct Case
    {
        QByteArray ini;
        const char *machine;
        const char *edition;
    };
    // With no sn.ini the result is machine 001 and edition s. Both keys are read when present. An
    // empty htcode gives an empty machine number rather than 001, while the edition still falls
    // back to s.
    const Case cases[] = {
        {QByteArray(), "001", "s"},
        {"[Setings]\r\nhtcode=007\r\n[Network]\r\nSingleVersion=n\r\n", "007", "n"},
        {"[Setings]\r\nhtcode=\r\n", "", "s"},
    };
    for (const Case &c : cases) {
        TempProgramFolder folder;
        if (!c.ini.isEmpty())
            folder.writeFile(QStringLiteral("sn.ini"), c.ini);
        comm::LoadMonitorSettings();
        EXPECT_EQ(GstrMachineNo, QString::fromUtf8(c.machine));
        EXPECT_EQ(GstrSingleVersion, QString::fromUtf8(c.edition));
    }
}

TEST(MonitorSettingsTest, home_argument_debug_log_and_process_count)
{
    // --home followed by a value overrides the default folder; without it the default is used.
    EXPECT_EQ(comm::ProgramFolderFromArguments(
                  {QStringLiteral("p"), QStringLiteral("--home"), QStringLiteral("/x")},
                  QStringLiteral("/d")),
              QStringLiteral("/x"));
    EXPECT_EQ(comm::ProgramFolderFromArguments({QStringLiteral("p")}, QStringLiteral("/d")),
              QStringLiteral("/d"));
    TempProgramFolder folder;
    // Without a debug folder nothing is written.
    comm::WriteDebugLog(QStringLiteral("nothing"));
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("debug/debug.txt"))));
    QDir().mkpath(folder.file(QStringLiteral("debug")));
    comm::WriteDebugLog(QStringLiteral("行"));
    QFile log(folder.file(QStringLiteral("debug/debug.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The line is stored as two bytes, not its three UTF-8 bytes, followed by CR LF.
    EXPECT_EQ(log.readAll(), QByteArray("\xd0\xd0\r\n"));

    const QString self = QFileInfo(CompanionProcesses::executableOf(::getpid())).fileName();
    // The test binary finds itself at least once. Its name in capitals matches nothing and the
    // count drops to 0, so matching is case-sensitive and each search resets the count.
    EXPECT_TRUE(comm::FindProcessByName(self));
    EXPECT_GE(comm::GintProcessCount, 1);
    EXPECT_FALSE(comm::FindProcessByName(self.toUpper()));
    EXPECT_EQ(comm::GintProcessCount, 0);
}

TEST(TrayIconTest, hint_limit_animation_order_and_restore_trigger)
{
    ensureTestApplication();
    QWidget window;
    TTrayIcon icon(&window);
    // A hint keeps at most 63 characters; after setting a 64-character hint the size is still 63.
    icon.setHint(QString(63, QLatin1Char('a')));
    EXPECT_EQ(icon.Hint().size(), 63);
    icon.setHint(QString(64, QLatin1Char('b')));
    EXPECT_EQ(icon.Hint().size(), 63);

    icon.setIcons({TTrayIcon::defaultIcon(), TTrayIcon::defaultIcon(), TTrayIcon::defaultIcon()});
    QList<int> shown {icon.IconIndex()};
    // Each DoAnimate steps to the next of the three icons and wraps back to 0 after the last.
    for (int i = 0; i < 4; ++i) {
        icon.DoAnimate();
        shown << icon.IconIndex();
    }
    EXPECT_EQ(shown, QList<int>({0, 1, 2, 0, 1}));

    int restored = 0;
    QObject::connect(&icon, &TTrayIcon::OnRestore, [&] { ++restored; });
    // imMouseUp restores on the right-button release (Context). imDoubleClick ignores a single
    // Trigger and restores only on DoubleClick.
    icon.RestoreOn = imMouseUp;
    icon.handleActivation(QSystemTrayIcon::Context); // right button released
    EXPECT_EQ(restored, 1);
    icon.RestoreOn = imDoubleClick;
    icon.handleActivation(QSystemTrayIcon::Trigger);
    EXPECT_EQ(restored, 1);
    icon.handleActivation(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(restored, 2);
    EXPECT_TRUE(window.isVisible());
    // Without a notification area (as here) there is no icon to come back from: the window
    // stays in the task bar, minimised, and does not take the focus when shown.
    ASSERT_FALSE(TTrayIcon::available());
    // Without a tray, Minimize keeps the window visible but minimised and shown without taking
    // focus; Restore undoes both.
    icon.Minimize();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    icon.Restore();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(SingleInstanceTest, a_second_copy_is_refused_until_the_first_ends)
{
    QTemporaryDir dir;
    // The lock lasts as long as the first object: a second copy under the same name and folder is
    // refused until first is reset.
    auto first = std::make_unique<SingleInstance>(QStringLiteral("Prentwatch"), dir.path());
    EXPECT_TRUE(first->isFirst());
    EXPECT_FALSE(SingleInstance(QStringLiteral("Prentwatch"), dir.path()).isFirst());
    first.reset();
    EXPECT_TRUE(SingleInstance(QStringLiteral("Prentwatch"), dir.path()).isFirst());
}

// A till wakes the monitor without showing its window; starting the monitor again still shows
// it. A wake from another thread goes out from the application's thread.
TEST(SingleInstanceTest, a_wake_reaches_the_first_copy_apart_from_a_show)
{
    ensureTestApplication();
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("Prentwatch"), dir.path());
    ASSERT_TRUE(first.isFirst());
    int shows = 0;
    int wakes = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++shows; });
    QObject::connect(&first, &SingleInstance::wakeRequested, [&] { ++wakes; });
    // Pumps events in 20 ms slices until done() holds or 5 seconds pass, since wakes and shows
    // only arrive through the event loop.
    auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    SingleInstance::sendWake(QStringLiteral("Prentwatch"), dir.path());
    waitFor([&] { return wakes == 1; });
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(shows, 0);

    // The thread is joined before any events are pumped, so the wake is counted only once the
    // application's thread handles it.
    std::thread([&dir] {
        SingleInstance::sendWake(QStringLiteral("Prentwatch"), dir.path());
    }).join();
    waitFor([&] { return wakes == 2; });
    EXPECT_EQ(wakes, 2);

    SingleInstance second(QStringLiteral("Prentwatch"), dir.path());
    ASSERT_FALSE(second.isFirst());
    // A second copy's activateFirst raises activated, which counts as a show, and leaves the wake
    // count at 2.
    EXPECT_TRUE(second.activateFirst());
    waitFor([&] { return shows == 1; });
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(wakes, 2);

    // Nobody listens under this name: nothing happens, nothing waits.
    SingleInstance::sendWake(QStringLiteral("Nobody"), dir.path());
}

// A wake from a till makes both loops look at once, long before their timers would: K1 and
// K2 have waiting tasks and are not installed, which the window reports after the kitchen loop's
// tick.
TEST_P(PrintTaskListTest, a_wake_from_a_till_runs_the_loops_without_their_timers)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("Prentwatch"), dir.path());
    ASSERT_TRUE(first.isFirst());
    Printers printers(m_folder->path());
    Tmainfom mainfom(printers);
    // From here on, wakes sent to first make the window's loops tick.
    mainfom.wakeOnRequest(&first);
    mainfom.FormCreate();
    // Hour-long timers cannot fire during the test, so only the wake can make the loops run.
    for (QTimer *timer : {mainfom.Timefs, mainfom.timefs2})
        timer->start(3600 * 1000);
    EXPECT_FALSE(mainfom.lblProblems->isVisible());

    SingleInstance::sendWake(QStringLiteral("Prentwatch"), dir.path());
    QElapsedTimer waited;
    waited.start();
    // K1 and K2 are not in the printers folder, so the kitchen loop's tick reports them as not
    // installed once the wake runs it. The wait gives up after 10 seconds.
    while (!mainfom.lblProblems->isVisible() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(mainfom.lblProblems->text().contains(QStringLiteral("打印机未安装")))
        << mainfom.lblProblems->text().toStdString();
    // The timers stop and the ticks finish before the window goes out of scope.
    mainfom.Timedyj->stop();
    mainfom.Timefs->stop();
    mainfom.timefs2->stop();
    mainfom.waitForTicks();
}

// Without a notification area the monitor starts minimised and out of the way; starting it
// again brings its window back.
TEST_P(PrintTaskListTest, without_a_tray_it_starts_minimised_and_a_second_start_brings_it_back)
{
    ASSERT_FALSE(TTrayIcon::available());
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("Prentwatch"), dir.path());
    ASSERT_TRUE(first.isFirst());
    Printers printers(m_folder->path());
    Tmainfom mainfom(printers);
    QObject::connect(&first, &SingleInstance::activated, &mainfom, &Tmainfom::bringBack);
    // The window is centred on the primary screen before it is minimised, as the position check
    // below reads.
    mainfom.FormCreate();
    // Centred before it was minimised.
    EXPECT_EQ(mainfom.pos() + mainfom.rect().center(),
              QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_TRUE(mainfom.isVisible());
    EXPECT_TRUE(mainfom.isMinimized());
    EXPECT_TRUE(mainfom.testAttribute(Qt::WA_ShowWithoutActivating));

    // "隐藏窗口" cannot hide it where no icon would bring it back.
    mainfom.bringBack();
    // bringBack comes first so that the hide acts on a window that is not already minimised; even
    // so, it leaves the window visible and minimised.
    mainfom.bycClick();
    EXPECT_TRUE(mainfom.isVisible());
    EXPECT_TRUE(mainfom.isMinimized());

    SingleInstance second(QStringLiteral("Prentwatch"), dir.path());
    EXPECT_FALSE(second.isFirst());
    // activated is connected to bringBack, so the second start restores the window within the
    // 5-second wait.
    EXPECT_TRUE(second.activateFirst());
    QElapsedTimer waited;
    waited.start();
    while (mainfom.isMinimized() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(mainfom.isVisible());
    EXPECT_FALSE(mainfom.isMinimized());
    mainfom.Timedyj->stop();
    mainfom.Timefs->stop();
    mainfom.timefs2->stop();
}

} // namespace
