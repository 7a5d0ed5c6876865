/*
 * Tests InstallReceiptPrinter and the Spoolfit wizard that calls it, using a pseudo-terminal as
 * the serial port and a GBK printers.ini in a temporary folder. The install tests check three
 * things: the section it appends reads back through PrinterMap, the termios flags reach the port,
 * and every refusal names its reason while leaving the file byte for byte. The wizard tests cover
 * page defaults, finger-sized controls on each till screen, the refusal as root, and a Finish that
 * reports or installs. Each test gets a fresh fixture, and ReceiptPrinterSystem's hooks are
 * lambdas, so the test decides root and CUPS answers.
 */
#include <driverinstall/receiptprinterinstall.h>
#include <driverinstall/spoolfitwizard.h>

#include <tests/support/fingertyping.h>
#include <tests/support/pseudoterminal.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tests/support/tillscreens.h>

#include <frontdesk/foundation/ui/touchstyle.h>
#include <platform/printing/printermap.h>
#include <platform/text/gbk.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Returns a system whose root check gives the flag passed in and whose CUPS lookup finds no queue,
// so no outcome depends on the machine's own CUPS setup unless a test replaces hasCupsQueue.
ReceiptPrinterSystem testSystem(bool root = false)
{
    ReceiptPrinterSystem system;
    system.runningAsRoot = [root] { return root; };
    system.hasCupsQueue = [](const QString &) { return false; };
    return system;
}

// The seed file is GBK-encoded. A comment and a default section use CRLF line ends, then a second
// section uses bare LF, so the byte-for-byte checks also cover keeping mixed line endings.
const QByteArray existingIni = toGbk(QStringLiteral("; 厨房的打印机\r\n"
                                                    "[厨房]\r\n"
                                                    "Device=socket://192.168.1.60:9100\r\n"
                                                    "Default=1\r\n"
                                                    "\r\n"
                                                    "[吧台]\n"
                                                    "Queue=BAR\n"));

class ReceiptPrinterInstallTest : public ::testing::Test
{
protected:
    // Stops the test early when no pseudo-terminal could be opened, since serialPrinter() uses its
    // device path. Each test then starts from the same seeded printers.ini.
    void SetUp() override
    {
        ASSERT_FALSE(m_pty.device().isEmpty());
        m_ini = QDir(m_dir.path()).filePath(QStringLiteral("printers.ini"));
        writeIni(existingIni);
    }

    // Overwrites printers.ini with the given bytes. An ASSERT in a void helper returns only from
    // the helper, so a failed open leaves the old file and the caller carries on.
    void writeIni(const QByteArray &bytes)
    {
        QFile file(m_ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Gives an empty array when the file cannot be opened, so byte comparisons fail instead of the
    // test crashing.
    QByteArray ini() const
    {
        QFile file(m_ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Builds a serial install of POS80 on the pseudo-terminal at 19200 baud, 2 stop bits and
    // RTS/CTS. Data bits and parity keep SerialSettings' own defaults.
    ReceiptPrinterInstall serialPrinter() const
    {
        ReceiptPrinterInstall install;
        install.printerName = QStringLiteral("POS80");
        install.device = m_pty.device();
        install.serial = true;
        install.serialSettings.baud = 19200;
        install.serialSettings.stopBits = 2;
        // A pseudo-terminal takes no parity; the printer layer's test below shows it kept.
        install.serialSettings.flow = SerialSettings::Flow::RtsCts;
        return install;
    }

    Pty m_pty;
    QTemporaryDir m_dir;
    QString m_ini;
};

} // namespace

TEST_F(ReceiptPrinterInstallTest, the_entry_is_read_back_by_the_tills_printer_layer)
{
    // A device that is no terminal takes the entry without port settings.
    ReceiptPrinterInstall install = serialPrinter();
    // A regular file in the temporary folder stands where the port would be, so odd parity, which
    // the pseudo-terminal would not take, can still be written and read back.
    install.device = QDir(m_dir.path()).filePath(QStringLiteral("ttyS-file"));
    install.serialSettings.parity = 'O';
    {
        // Creates the file empty so the device exists; the inner scope closes it before the
        // install opens it.
        QFile device(install.device);
        ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    }
    const auto outcome = InstallReceiptPrinter(install, m_ini, testSystem());
    ASSERT_TRUE(outcome.ok()) << outcome.message.toStdString();

    // The section is read back through the till's own parser, so every key the installer writes
    // must be one PrinterMap understands.
    const PrinterMap map = PrinterMap::loadFile(m_ini);
    EXPECT_TRUE(map.errors().isEmpty()) << map.errors().join(QLatin1Char(';')).toStdString();
    const auto target = map.find(QStringLiteral("POS80"));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, PrinterTarget::Kind::DeviceFile);
    EXPECT_EQ(target->devicePath, install.device);
    EXPECT_TRUE(target->serial);
    EXPECT_EQ(target->serialSettings.baud, 19200);
    EXPECT_EQ(target->serialSettings.dataBits, 8);
    EXPECT_EQ(target->serialSettings.parity, 'O');
    EXPECT_EQ(target->serialSettings.stopBits, 2);
    EXPECT_EQ(target->serialSettings.flow, SerialSettings::Flow::RtsCts);
    // makeDefault is left as serialPrinter() has it, so the default mark moves from 厨房 to POS80.
    EXPECT_EQ(map.defaultName(), QStringLiteral("POS80"));
    // The LF-only 吧台 section must still parse after a CRLF section is appended behind it.
    EXPECT_TRUE(map.find(QStringLiteral("吧台")));

    // The rest stays byte for byte, but for the default mark that moved to the new printer.
    QByteArray expected = existingIni;
    // Only 厨房's Default=1 line may disappear. The expected bytes are the seed file without that
    // line, followed at once by the new [POS80] header with a CRLF end.
    expected.replace("Default=1\r\n", "");
    EXPECT_TRUE(ini().startsWith(expected + "[POS80]\r\n")) << ini().toStdString();
}

TEST_F(ReceiptPrinterInstallTest, the_serial_settings_reach_the_port)
{
    ASSERT_TRUE(InstallReceiptPrinter(serialPrinter(), m_ini, testSystem()).ok());
    // settings() reads the port's termios after the install, so these checks see what the
    // installer actually applied.
    const termios tio = m_pty.settings();
    EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
    EXPECT_EQ(tio.c_cflag & CSTOPB, tcflag_t(CSTOPB));
    EXPECT_EQ(tio.c_cflag & CRTSCTS, tcflag_t(CRTSCTS));
    // Hardware flow control must not leave software flow control switched on as well.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);

    // A second install on the same port with opposite choices checks that each flag is cleared as
    // well as set, not only added.
    ReceiptPrinterInstall again = serialPrinter();
    again.printerName = QStringLiteral("POS58");
    again.serialSettings.baud = 9600;
    again.serialSettings.stopBits = 1;
    again.serialSettings.flow = SerialSettings::Flow::XonXoff;
    ASSERT_TRUE(InstallReceiptPrinter(again, m_ini, testSystem()).ok());
    const termios next = m_pty.settings();
    EXPECT_EQ(cfgetospeed(&next), speed_t(B9600));
    // One stop bit and XON/XOFF, so both CSTOPB and CRTSCTS from the first install must now be
    // off.
    EXPECT_EQ(next.c_cflag & (CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(next.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
}

TEST_F(ReceiptPrinterInstallTest, refusals_say_why_and_leave_printers_ini_as_it_was)
{
    // The extra section header has no closing bracket, so parsing the existing file must fail
    // before anything is written.
    const QByteArray malformed
        = existingIni + toGbk(QStringLiteral("[坏的\r\nDevice=/dev/lp9\r\n"));
    // Each case changes one thing from serialPrinter() or from the file, and records the outcome
    // kind, a text the message must contain, and whether the process counts as root.
    const struct
    {
        const char *name;
        ReceiptPrinterInstall install;
        QByteArray iniBefore;
        ReceiptPrinterOutcome::Kind kind;
        const char *mentions;
        bool root;
    } cases[] = {
        {"a printer of that name",
         [&] {
             auto i = serialPrinter();
             // 厨房 already names a section in the seed file, so the name clashes.
             i.printerName = QStringLiteral("厨房");
             return i;
         }(),
         existingIni, ReceiptPrinterOutcome::Kind::PrinterExists, "已存在", false},
        {"a device that does not exist",
         [&] {
             auto i = serialPrinter();
             i.device = QStringLiteral("/dev/ttyS-none");
             return i;
         }(),
         existingIni, ReceiptPrinterOutcome::Kind::NoDevice, "/dev/ttyS-none", false},
        {"a device that cannot be opened",
         [&] {
             auto i = serialPrinter();
             // The temporary folder exists but is a directory; the case expects DeviceFailed for
             // it, not NoDevice.
             i.device = m_dir.path();
             return i;
         }(),
         existingIni, ReceiptPrinterOutcome::Kind::DeviceFailed, "无法打开", false},
        {"a malformed section", serialPrinter(), malformed,
         ReceiptPrinterOutcome::Kind::PrintersIniFailed, "[坏的", false},
        {"running as root", serialPrinter(), existingIni,
         ReceiptPrinterOutcome::Kind::RunningAsRoot, "root", true},
    };
    // The file is rewritten before each case, so one case's damage cannot hide in the next. The
    // last check demands that a refusal left the bytes exactly as they were.
    for (const auto &c : cases) {
        writeIni(c.iniBefore);
        const auto outcome = InstallReceiptPrinter(c.install, m_ini, testSystem(c.root));
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.mentions)))
            << c.name << ": " << outcome.message.toStdString();
        EXPECT_EQ(ini(), c.iniBefore) << c.name;
    }
}

TEST_F(ReceiptPrinterInstallTest, a_device_users_may_not_open_gets_advice_that_never_names_root)
{
    // Looks up a group id, giving 0 for an unknown group. Since 0 is also root's group, the assert
    // below requires both groups to exist and neither to be root's.
    const auto gidOf = [](const char *name) {
        const group *gr = ::getgrnam(name);
        return gr ? gr->gr_gid : gid_t(0);
    };
    const gid_t lp = gidOf("lp");
    const gid_t dialout = gidOf("dialout");
    ASSERT_TRUE(lp != 0 && dialout != 0);
    // A regular file named like a USB serial port; the cases below vary only its group and mode.
    const QString device = QDir(m_dir.path()).filePath(QStringLiteral("ttyUSB9"));
    // The temporary QFile creates the file and closes it at once.
    QFile(device).open(QIODevice::WriteOnly);
    // When the group that fits the port can read and write, the advice is to join it. Otherwise
    // the advice is a udev rule giving the device to lp (serial false) or dialout (serial true).
    // For example, group lp with 0640 is read-only, so it gets the lp rule.
    struct
    {
        const char *name;
        gid_t gid;
        mode_t mode;
        bool serial;
        const char *mentions; // what the user is told to do
    } cases[] = {
        {"root's group only", 0, 0600, false, "udev 规则把它交给 lp 组"},
        {"root's group may write", 0, 0660, true, "udev 规则把它交给 dialout 组"},
        {"lp may read and write", lp, 0660, false, "加入 lp 组（sudo usermod -aG lp nobody）"},
        {"lp may only read", lp, 0640, false, "udev 规则把它交给 lp 组"},
        {"dialout may not write", dialout, 0600, true, "udev 规则把它交给 dialout 组"},
        {"dialout may read and write", dialout, 0660, true, "加入 dialout 组"},
    };
    for (const auto &c : cases) {
        // An owner may hand a file only to a group it belongs to, so without membership in lp and
        // dialout the whole test is skipped rather than failed.
        if (::chown(QFile::encodeName(device).constData(), ::geteuid(), c.gid) != 0)
            GTEST_SKIP() << "this user cannot give a file another group";
        ::chmod(QFile::encodeName(device).constData(), c.mode);
        // nobody is the user the advice is written for, as in the usermod line expected above.
        const QString message = NoAccessMessage(device, c.serial, QStringLiteral("nobody"));
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.mentions)))
            << c.name << ": " << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("root"))) << c.name;
        EXPECT_TRUE(message.contains(device)) << c.name;
    }
    // A device that does not exist, with serial false, gets the udev advice for lp.
    EXPECT_TRUE(NoAccessMessage(device + QStringLiteral("-gone"), false, QStringLiteral("nobody"))
                    .contains(QStringLiteral("udev 规则把它交给 lp 组")));
}

TEST_F(ReceiptPrinterInstallTest, a_printers_ini_that_cannot_be_written_is_reported)
{
    // The folder holding this path does not exist, so writing printers.ini must fail, and the
    // message must say where.
    const QString elsewhere = QDir(m_dir.path()).filePath(QStringLiteral("missing/printers.ini"));
    const auto outcome = InstallReceiptPrinter(serialPrinter(), elsewhere, testSystem());
    EXPECT_EQ(outcome.kind, ReceiptPrinterOutcome::Kind::PrintersIniFailed);
    EXPECT_TRUE(outcome.message.contains(elsewhere)) << outcome.message.toStdString();
}

TEST_F(ReceiptPrinterInstallTest, a_cups_queue_of_that_name_becomes_the_users_default)
{
    ReceiptPrinterSystem system = testSystem();
    QString madeDefault;
    // Only POS80 has a CUPS queue, so only the first install should pass its name to
    // setCupsDefault.
    system.hasCupsQueue = [](const QString &name) { return name == QLatin1String("POS80"); };
    // Records the name and reports success; the error-text argument is ignored.
    system.setCupsDefault = [&madeDefault](const QString &name, QString *) {
        madeDefault = name;
        return true;
    };
    ASSERT_TRUE(InstallReceiptPrinter(serialPrinter(), m_ini, system).ok());
    EXPECT_EQ(madeDefault, QStringLiteral("POS80"));

    ReceiptPrinterInstall notDefault = serialPrinter();
    notDefault.printerName = QStringLiteral("POS58");
    // With makeDefault off, neither the CUPS default nor printers.ini's default mark may change,
    // so POS80 stays the default from the first install.
    notDefault.makeDefault = false;
    madeDefault.clear();
    const auto second = InstallReceiptPrinter(notDefault, m_ini, system);
    ASSERT_TRUE(second.ok()) << second.message.toStdString();
    EXPECT_TRUE(madeDefault.isEmpty());
    EXPECT_EQ(PrinterMap::loadFile(m_ini).defaultName(), QStringLiteral("POS80"));
}

class SpoolfitWizardTest : public ReceiptPrinterInstallTest
{
protected:
    void SetUp() override
    {
        // Widgets need an application object before any is built, so it is ensured before the base
        // fixture runs.
        ensureTestApplication();
        ReceiptPrinterInstallTest::SetUp();
    }
};

TEST_F(SpoolfitWizardTest, pages_open_with_their_defaults_and_the_serial_lists_follow_the_port)
{
    SpoolfitWizard wizard(m_ini);
    // The wizard opens on its first page with Back disabled, and only the Chinese language can be
    // chosen.
    EXPECT_EQ(wizard.pages->currentIndex(), 0);
    EXPECT_TRUE(wizard.rbSystem->isChecked());
    EXPECT_TRUE(wizard.rbSystem->text().contains(QLatin1String("Linux")));
    EXPECT_TRUE(wizard.rbChinese->isChecked());
    EXPECT_FALSE(wizard.rbEnglish->isEnabled());
    EXPECT_FALSE(wizard.btnBack->isEnabled());

    wizard.btnNext->click();
    EXPECT_EQ(wizard.pages->currentIndex(), 1);
    EXPECT_EQ(wizard.cbModel->currentIndex(), 0);
    // The name the printer is written under, not the list's text.
    EXPECT_EQ(wizard.edPrinterName->text(), QStringLiteral("POS58"));
    EXPECT_TRUE(wizard.chkDefault->isChecked());
    EXPECT_EQ(wizard.cbPort->currentText(), QStringLiteral("LPT1"));
    EXPECT_EQ(wizard.cbBaud->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(wizard.cbDataBits->currentText(), QStringLiteral("8"));
    EXPECT_EQ(wizard.cbStopBits->currentText(), QStringLiteral("1"));
    EXPECT_EQ(wizard.cbParity->currentText(), QStringLiteral("无"));
    EXPECT_EQ(wizard.cbFlow->currentText(), QStringLiteral("硬件"));
    // The stop-bit list's second row is disabled in its model, which the test reaches through
    // QStandardItemModel.
    const auto *stopItems = qobject_cast<QStandardItemModel *>(wizard.cbStopBits->model());
    ASSERT_TRUE(stopItems);
    EXPECT_FALSE(stopItems->item(1)->isEnabled());
    QList<QComboBox *> serialLists {wizard.cbBaud, wizard.cbDataBits, wizard.cbStopBits,
                                    wizard.cbParity, wizard.cbFlow};
    // With LPT1 chosen, every serial list is greyed out.
    for (QComboBox *box : serialLists)
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();

    // Model index 2 suggests POS80 as the name.
    wizard.cbModel->setCurrentIndex(2);
    EXPECT_EQ(wizard.edPrinterName->text(), QStringLiteral("POS80"));
    // A COM port enables the serial lists. Going back to LPT1 disables them again but keeps the
    // 9600 chosen meanwhile.
    wizard.cbPort->setCurrentText(QStringLiteral("COM2"));
    for (QComboBox *box : serialLists)
        EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
    wizard.cbBaud->setCurrentText(QStringLiteral("9600"));
    wizard.cbPort->setCurrentText(QStringLiteral("LPT1"));
    for (QComboBox *box : serialLists)
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_EQ(wizard.cbBaud->currentText(), QStringLiteral("9600"));

    // Leaving the page with Back and returning resets model, default mark and baud. For example,
    // the unticked default and 9600 baud come back as ticked and 19200.
    wizard.chkDefault->setChecked(false);
    wizard.btnPrevious->click();
    EXPECT_EQ(wizard.pages->currentIndex(), 0);
    wizard.btnNext->click();
    EXPECT_EQ(wizard.cbModel->currentIndex(), 0);
    EXPECT_TRUE(wizard.chkDefault->isChecked());
    EXPECT_EQ(wizard.cbBaud->currentText(), QStringLiteral("19200"));
}

// Spoolfit as its program starts it, on a plain style like any program's first.
TEST_F(SpoolfitWizardTest, every_control_and_list_row_takes_a_finger_on_each_screen)
{
    // Starts from Fusion, so PrepareSpoolfitApplication has to apply the touch style itself. The
    // guard restores the touch style for the tests that follow.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto restore = qScopeGuard([] { UseTouchStyle(); });
    PrepareSpoolfitApplication(qApp);
    SpoolfitWizard wizard(m_ini);
    // Each page is placed on each till screen, and the joined list of widgets too small for a
    // finger must be empty.
    for (QScreen *screen : tillScreens()) {
        for (const int page : {0, 1}) {
            wizard.pages->setCurrentIndex(page);
            placeOnScreen(&wizard, screen);
            EXPECT_EQ(tooSmallForFinger(&wizard).join(QStringLiteral(", ")).toStdString(), "")
                << screen->name().toStdString() << " page " << page;
        }
    }
}

// The serial lists speak Chinese like the rest of the wizard; what a choice means to the port
// and to printers.ini stays the code of its place.
TEST_F(SpoolfitWizardTest, serial_choices_show_in_chinese_and_keep_their_codes)
{
    SpoolfitWizard wizard(m_ini);
    wizard.btnNext->click();
    // A COM port makes this a serial choice, so serialSettings() below is expected to return a
    // value.
    wizard.cbPort->setCurrentText(QStringLiteral("COM1"));
    const struct
    {
        const char *parity;
        char code;
        const char *flow;
        SerialSettings::Flow kind;
    } cases[] = {
        {"偶校验", 'E', "无", SerialSettings::Flow::None},
        {"奇校验", 'O', "XON/XOFF 软件", SerialSettings::Flow::XonXoff},
        {"无", 'N', "硬件", SerialSettings::Flow::RtsCts},
        {"标记", 'M', "硬件", SerialSettings::Flow::RtsCts},
        {"空格", 'S', "无", SerialSettings::Flow::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.parity);
        // Rows are found by their Chinese text, while the settings must hold the one-letter parity
        // code and the Flow value.
        const int parity = wizard.cbParity->findText(QString::fromUtf8(c.parity));
        const int flow = wizard.cbFlow->findText(QString::fromUtf8(c.flow));
        ASSERT_GE(parity, 0);
        ASSERT_GE(flow, 0);
        wizard.cbParity->setCurrentIndex(parity);
        wizard.cbFlow->setCurrentIndex(flow);
        const auto settings = SpoolfitChoices::serialSettings(wizard.selection());
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->parity, c.code);
        EXPECT_EQ(settings->flow, c.kind);
    }
    // The counts pin the lists to five parity and three flow rows, so a row added without its case
    // here fails.
    EXPECT_EQ(wizard.cbParity->count(), 5);
    EXPECT_EQ(wizard.cbFlow->count(), 3);
}

// The default mark's whole row takes the tap, as high as the port lists beside it, in the
// program as it starts.
TEST_F(SpoolfitWizardTest, the_default_printer_row_takes_a_tap_on_its_whole_height)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto restore = qScopeGuard([] { UseTouchStyle(); });
    PrepareSpoolfitApplication(qApp);
    SpoolfitWizard wizard(m_ini);
    wizard.btnNext->click();
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        placeOnScreen(&wizard, screen);
        QCheckBox *box = wizard.chkDefault;
        // The box is placed on each screen and must be at least as tall as the port list beside
        // it.
        EXPECT_GE(box->height(), wizard.cbPort->height());
        // Taps 5 px from the left at the top and bottom pixel rows, and each tap must toggle the
        // box, so its hit area spans its whole height.
        for (const int y : {0, box->height() - 1}) {
            const bool before = box->isChecked();
            tapWidget(box, QPointF(5, y));
            EXPECT_NE(box->isChecked(), before) << "tapped at y " << y;
        }
    }
}

// Run as root it says so before the first page, not after both were filled in.
TEST_F(SpoolfitWizardTest, as_root_it_refuses_at_the_start_in_words)
{
    for (const bool root : {true, false}) {
        SCOPED_TRACE(root ? "root" : "the till's user");
        // texts() gives the message boxes shown while this object exists, as the checks below read
        // it.
        ScriptedMessageBoxes boxes;
        bool opened = false;
        // The wizard, once it shows, is left at once: its pages are tested above.
        QTimer leave;
        leave.setSingleShot(true);
        QObject::connect(&leave, &QTimer::timeout, [&opened] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *wizard = qobject_cast<SpoolfitWizard *>(w);
                if (wizard && wizard->isVisible()) {
                    opened = true;
                    wizard->btnExit->click();
                }
            }
        });
        // A zero-interval timer fires once RunSpoolfit's event loop runs, and it clicks Exit on
        // any wizard then visible. As root no wizard should be visible, so opened stays false.
        leave.start(0);
        // RunSpoolfit gives 1 both when it refuses as root and when the wizard is left by Exit.
        EXPECT_EQ(RunSpoolfit(m_ini, testSystem(root)), 1);
        EXPECT_EQ(opened, !root);
        if (root) {
            ASSERT_EQ(boxes.texts().size(), 1);
            EXPECT_TRUE(boxes.texts().first().contains(QLatin1String("root")))
                << boxes.texts().first().toStdString();
        } else {
            EXPECT_TRUE(boxes.texts().isEmpty());
        }
        // Neither way may printers.ini change.
        EXPECT_EQ(ini(), existingIni);
    }
}

TEST_F(SpoolfitWizardTest, finishing_installs_and_reports_or_stays_with_the_reason)
{
    SpoolfitWizard wizard(m_ini);
    wizard.setSystem(testSystem());
    const QString device = m_pty.device();
    // Every port except number 4 maps to a device that does not exist. The COM2 install below is
    // expected to reach the pseudo-terminal.
    wizard.setPortDevices(
        [device](int port) { return port == 4 ? device : QStringLiteral("/dev/lp-none"); });
    ScriptedMessageBoxes boxes;
    wizard.btnNext->click();

    wizard.btnFinish->click(); // LPT1: no such device here
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(QLatin1String("/dev/lp-none")));
    // A failed install shows exactly one box naming the device, leaves the dialog open with result
    // 0, and leaves printers.ini unchanged.
    EXPECT_EQ(wizard.result(), 0);
    EXPECT_EQ(ini(), existingIni);

    boxes.clear();
    wizard.cbPort->setCurrentText(QStringLiteral("COM2"));
    wizard.btnFinish->click();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().contains(QStringLiteral("已安装")))
        << boxes.texts().first().toStdString();
    // Success accepts the dialog. The section is then found under the name field's text with the
    // page's default 19200 baud and hardware flow.
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
    const auto target = PrinterMap::loadFile(m_ini).find(wizard.edPrinterName->text());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->serialSettings.baud, 19200);
    EXPECT_EQ(target->serialSettings.flow, SerialSettings::Flow::RtsCts);
}
