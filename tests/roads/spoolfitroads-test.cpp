/*
 * Walks the Spoolfit receipt-printer installer by finger as a program of its own: walkProgram runs
 * the installer on the application's thread while the road taps it from another thread. Each test
 * starts from a printers.ini in a temporary folder and a pseudo-terminal whose device stands in as
 * the serial port. One road checks that a root machine is refused in a message box before any
 * wizard page shows. The other walks both pages, then reads the ini back once the program has
 * ended to check the printer that was installed.
 */
#include "road.h"

#include <driverinstall/receiptprinterinstall.h>
#include <driverinstall/spoolfitchoices.h>
#include <driverinstall/spoolfitwizard.h>
#include <tests/support/pseudoterminal.h>

#include <platform/printing/printermap.h>
#include <platform/text/gbk.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QStyle>
#include <QTemporaryDir>

namespace {

const QString wizard = QStringLiteral("SpoolfitWizard");

// The machine the installer is shown: whether it runs as root answers as the argument says, and
// every name is reported to have no CUPS queue.
ReceiptPrinterSystem machine(bool root)
{
    ReceiptPrinterSystem system;
    system.runningAsRoot = [root] { return root; };
    system.hasCupsQueue = [](const QString &) { return false; };
    return system;
}

// Reads widgets, so it is meant to be passed to onScreen and run on the program's thread.
bool wizardShown()
{
    return Road::window(wizard) != nullptr;
}

// False when the box does not show or is not a QCheckBox.
bool defaultMarked()
{
    auto *mark = qobject_cast<QCheckBox *>(Road::shown(QStringLiteral("chkDefault"), wizard));
    return mark && mark->isChecked();
}

class SpoolfitRoad : public RoadTest
{
protected:
    void SetUp() override
    {
        // Without a pseudo-terminal device there is no serial port to install on, so the test
        // stops here.
        ASSERT_FALSE(m_pty.device().isEmpty());
        m_ini = QDir(m_dir.path()).filePath(QStringLiteral("printers.ini"));
        QFile file(m_ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is written in GBK with CRLF line ends and already has a default printer, so
        // finding POS58 as the default at the end shows the install moved the mark.
        file.write(toGbk(QStringLiteral("[厨房]\r\nDevice=socket://192.168.1.60:9100\r\n"
                                        "Default=1\r\n")));
    }

    Pty m_pty;
    QTemporaryDir m_dir;
    QString m_ini;
};

// Run as root, Spoolfit says so in a box on top before any of its pages shows, and ends.
TEST_P(SpoolfitRoad, as_root_it_says_so_before_any_page)
{
    walkProgram(
        [this] {
            PrepareSpoolfitApplication(qApp);
            RunSpoolfit(m_ini, machine(true));
        },
        [](Road &road) {
            // Taken from InstallerStartRefusal for the same root machine rather than written out;
            // it has to mention root.
            const QString refusal = InstallerStartRefusal(machine(true));
            ASSERT_TRUE(refusal.contains(QLatin1String("root")));
            // Any shown top-level other than the wizard counts, which here is the refusal box; the
            // wizard is then checked to be absent both before and after the box is answered.
            ASSERT_TRUE(road.waitUntil(
                [] {
                    for (QWidget *top : QApplication::topLevelWidgets())
                        if (top->isVisible() && top->objectName() != wizard)
                            return true;
                    return false;
                },
                QStringLiteral("a window of Spoolfit")));
            EXPECT_FALSE(road.onScreen(&wizardShown));
            ASSERT_TRUE(road.answerMessage(refusal, QStringLiteral("确定")));
            EXPECT_FALSE(road.onScreen(&wizardShown));
        });
}

// The till's user walks both pages by finger: the default mark answers a tap at either edge of
// its row, the port and baud lists a tap on their rows, the wizard keeps its place from page to
// page, and "结束" installs the printer on the serial port as chosen.
TEST_P(SpoolfitRoad, the_pages_are_walked_by_finger_to_an_installed_printer)
{
    walkProgram(
        [this] {
            PrepareSpoolfitApplication(qApp);
            SpoolfitWizard installer(m_ini);
            installer.setSystem(machine(false));
            const QString device = m_pty.device();
            // Serial ports lead to the pty's device and every other port to a fixed /dev/lp-none
            // path.
            installer.setPortDevices([device](int port) {
                return SpoolfitChoices::isSerialPort(port) ? device
                                                           : QStringLiteral("/dev/lp-none");
            });
            installer.exec();
        },
        [this](Road &road) {
            ASSERT_TRUE(road.waitForWindow(wizard));
            // Compared after the page turns and after both lists are chosen, to show the wizard
            // does not move.
            const QRect opened = road.windowPlace(wizard);
            ASSERT_TRUE(road.tap(QStringLiteral("btnNext"), wizard));
            ASSERT_TRUE(road.waitUntil(
                [] { return Road::shown(QStringLiteral("chkDefault"), wizard) != nullptr; },
                QStringLiteral("the settings page")));
            EXPECT_EQ(road.windowPlace(wizard), opened);

            // On its text, at the top and the bottom of the finger-high row: above and below
            // the band of its mark.
            const QRect row = road.placeOf(QStringLiteral("chkDefault"), wizard);
            // Finger-high rows only, so taps 2 pixels inside the top and bottom land above and
            // below the mark's band.
            ASSERT_GE(row.height(), 48);
            // The middle of the caption: indicator width plus label spacing plus half the text's
            // advance, e.g. 20 + 6 + 100/2 = 76 pixels right of the row's left edge.
            const int x = row.left() + road.onScreen([] {
                auto *mark = qobject_cast<QCheckBox *>(Road::shown(QStringLiteral("chkDefault")));
                QStyle *style = mark->style();
                return style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, mark)
                    + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, mark)
                    + mark->fontMetrics().horizontalAdvance(mark->text()) / 2;
            });
            // Each tap must turn the mark; after two turns it is back where it began, so the check
            // after the loop holds only if the page opened marked.
            for (const int y : {row.top() + 2, row.bottom() - 2}) {
                const bool before = road.onScreen(&defaultMarked);
                ASSERT_TRUE(road.tapAt(QPoint(x, y)));
                EXPECT_TRUE(road.waitUntil([before] { return defaultMarked() != before; },
                                           QStringLiteral("the default mark to turn")))
                    << "tapped at y " << y - row.top() << " of " << row.height();
            }
            ASSERT_TRUE(road.onScreen(&defaultMarked));

            ASSERT_TRUE(road.choose(QStringLiteral("cbPort"), QStringLiteral("COM2"), wizard));
            ASSERT_TRUE(road.choose(QStringLiteral("cbBaud"), QStringLiteral("9600"), wizard));
            EXPECT_EQ(road.windowPlace(wizard), opened);
            ASSERT_TRUE(road.tap(QStringLiteral("btnFinish"), wizard));
            ASSERT_TRUE(
                road.answerMessage(QStringLiteral("打印机 POS58 已安装在 %1").arg(m_pty.device()),
                                   QStringLiteral("确定")));
            EXPECT_TRUE(
                road.waitUntil([] { return !wizardShown(); }, QStringLiteral("the wizard to end")));
        });

    // Read after walkProgram has returned, when the installer has ended.
    const PrinterMap printers = PrinterMap::loadFile(m_ini);
    const auto installed = printers.find(QStringLiteral("POS58"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->devicePath, m_pty.device());
    EXPECT_EQ(installed->serialSettings.baud, 9600);
    EXPECT_EQ(printers.defaultName(), QStringLiteral("POS58"));
}

INSTANTIATE_ROADS(SpoolfitRoad);

} // namespace
