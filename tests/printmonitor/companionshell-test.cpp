#include <common/companion/TrayIcon.h>
#include <common/companion/companionstart.h>
#include <common/companion/companionwindow.h>
#include <printmonitor/mainfrm.h>

#include <frontdesk/foundation/ui/showmodal.h>
#include <platform/printing/printers.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

// Starting a companion again is how its window comes back where no tray icon shows it: the
// later start ends at once and quietly, and the first copy's window returns.
TEST(CompanionShellTest, a_second_start_ends_quietly_and_brings_the_first_window_back)
{
    ensureTestApplication();
    QTemporaryDir locks;
    QTemporaryDir home;
    CompanionStart first(QStringLiteral("Netfetcha"), locks.path());
    ASSERT_TRUE(first.claimInstance(home.path()));
    CompanionWindow window;
    first.bringBackOnSecondStart(&window);
    window.show();
    window.bycClick();
    ASSERT_TRUE(window.IsMinimized);

    CompanionStart second(QStringLiteral("Netfetcha"), locks.path());
    EXPECT_FALSE(second.claimInstance(home.path()));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return !window.IsMinimized; }));
    EXPECT_FALSE(window.isMinimized());

    // The other companion program is not a second copy.
    CompanionStart other(QStringLiteral("Prentwatch"), locks.path());
    EXPECT_TRUE(other.claimInstance(home.path()));
}

// Two program folders run the same build: each runs its own monitor and receiver beside the
// other's, and a second start in either folder still finds that folder's copy.
TEST(CompanionShellTest, each_program_folder_keeps_its_own_copy_of_a_companion)
{
    ensureTestApplication();
    QTemporaryDir locks;
    QTemporaryDir folders[2];
    for (const QString &program : {QStringLiteral("Prentwatch"), QStringLiteral("Netfetcha")}) {
        SCOPED_TRACE(program.toStdString());
        std::vector<std::unique_ptr<CompanionStart>> running;
        for (const QTemporaryDir &folder : folders) {
            running.push_back(std::make_unique<CompanionStart>(program, locks.path()));
            EXPECT_TRUE(running.back()->claimInstance(folder.path()));
        }
        for (const QTemporaryDir &folder : folders) {
            // The same folder named through a link is the same folder.
            const QString link = locks.filePath(QStringLiteral("via-link"));
            QFile::remove(link);
            ASSERT_TRUE(QFile::link(folder.path(), link));
            for (const QString &name : {folder.path(), link}) {
                CompanionStart again(program, locks.path());
                EXPECT_FALSE(again.claimInstance(name)) << name.toStdString();
            }
        }
    }
}

// The monitor's window comes back from its icon on the left button and on a double click, and
// only then; "退出监控" asks in the plain OK/Cancel box, and only OK ends the program.
TEST(CompanionShellTest, the_monitor_comes_back_from_its_icon_and_asks_before_it_ends)
{
    ensureTestApplication();
    TempProgramFolder folder;
    Printers printers(folder.path());
    Tmainfom mainfom(printers);

    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        bool back;
    } cases[] = {
        {QSystemTrayIcon::Trigger, true},
        {QSystemTrayIcon::DoubleClick, true},
        {QSystemTrayIcon::Context, false},
        {QSystemTrayIcon::MiddleClick, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.reason));
        mainfom.bycClick();
        mainfom.FTrayIcon->handleActivation(c.reason);
        EXPECT_EQ(mainfom.IsMinimized, !c.back);
        EXPECT_EQ(mainfom.isMinimized(), !c.back);
    }

    int exits = 0;
    QObject::connect(&mainfom, &Tmainfom::exitRequested, [&] { ++exits; });
    for (const int answer : {int(QMessageBox::Cancel), int(QMessageBox::Ok)}) {
        SCOPED_TRACE(answer);
        QStringList boxes;
        ScopedShowModalHook hook([&](QDialog *box) {
            boxes << box->objectName() + QLatin1Char(':') + box->windowTitle();
            return answer;
        });
        mainfom.btcClick();
        EXPECT_EQ(boxes, QStringList {QStringLiteral("okCancelMessageBox:系统信息")});
    }
    EXPECT_EQ(exits, 1);
}
