// The device menu form: the tablet generator runs once and stops with the form.
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>
#include <frontdesk/printing/forms/wnfrmDataOutIpad.h>
#include <frontdesk/printing/tabletgenerator.h>

#include <common/untPublicConst.h>
#include <platform/process/companionprocesses.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QThread>

namespace {

// Each test gets a fresh temp program folder and a copy of the companion stub saved under
// TabletGenerator::program's name, then creates the device form. TearDown frees the form, kills
// any copy still running and waits for it to exit. The stub sleeps for up to a minute, so without
// this a running copy would be counted by the next test.
class TfrmDataOutIpadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override
    {
        m_folder = std::make_unique<TempProgramFolder>();
        const QString stub = GstrAppPath + TabletGenerator::program;
        ASSERT_TRUE(QFile::copy(QStringLiteral(TILL_COMPANION_STUB), stub));
        // The copied file gets the owner execute permission so that the form can start it.
        QFile::setPermissions(stub, QFile::permissions(stub) | QFile::ExeOwner);
        CreateOrderingDeviceData();
    }

    void TearDown() override
    {
        FreeOrderingDeviceData();
        KillProcessByName(TabletGenerator::program);
        waitUntilStopped();
        m_folder.reset();
    }

    // Counts the running processes that CompanionProcesses::find matches by program name under
    // GstrAppPath.
    static int running()
    {
        return int(CompanionProcesses::find(TabletGenerator::program, GstrAppPath).size());
    }

    // Polls every 20 ms for up to 5000 ms and reports whether no copy is left running.
    static bool waitUntilStopped()
    {
        QElapsedTimer t;
        t.start();
        while (running() > 0 && t.elapsed() < 5000)
            QThread::msleep(20);
        return running() == 0;
    }

    // The hook shows the dialog, runs inside while the dialog is visible, then hides it and
    // returns 0. This lets ShowOrderingDeviceData's modal call return without any user action.
    void showing(const std::function<void()> &inside)
    {
        ScopedShowModalHook hook([&](QDialog *dialog) {
            dialog->show();
            inside();
            dialog->hide();
            return 0;
        });
        ShowOrderingDeviceData();
    }

    std::unique_ptr<TempProgramFolder> m_folder;
};

TEST_F(TfrmDataOutIpadTest, pressing_twice_starts_the_generator_once_and_return_stops_it)
{
    showing([] {
        frmDataOutIpad->suiButton1->click();
        frmDataOutIpad->suiButton1->click();
        // After two presses exactly one generator is running, so a second press starts no second
        // copy.
        EXPECT_EQ(running(), 1);
        // The return button must stop the generator, which is checked after the form has returned.
        frmDataOutIpad->bfh->click();
    });
    EXPECT_TRUE(waitUntilStopped());
}

TEST_F(TfrmDataOutIpadTest, every_way_of_closing_stops_the_generator)
{
    const std::pair<const char *, std::function<void()>> closings[] = {
        {"close box", [] { frmDataOutIpad->close(); }},
        {"escape",
         [] {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(frmDataOutIpad, &escape);
         }},
    };
    for (const auto &c : closings) {
        showing([&] {
            frmDataOutIpad->suiButton1->click();
            // ASSERT_EQ only returns from this lambda. The loop still goes on to check the next
            // way of closing.
            ASSERT_EQ(running(), 1) << c.first;
            c.second();
        });
        EXPECT_TRUE(waitUntilStopped()) << c.first;
    }
}

TEST_F(TfrmDataOutIpadTest, a_missing_generator_is_only_logged)
{
    // With the program removed, pressing the button cannot start anything.
    QFile::remove(GstrAppPath + TabletGenerator::program);
    QDir().mkpath(GstrDebugPath);
    ScriptedMessageBoxes boxes;
    showing([] { frmDataOutIpad->suiButton1->click(); });
    // No message box may appear; the failure only goes to the debug log "debug--xsmx.txt".
    EXPECT_TRUE(boxes.texts().isEmpty());
    QFile log(GstrDebugPath + QStringLiteral("debug--xsmx.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Slatemill"));
}

} // namespace
