/*
 * Tests the printing layer from address parsing to delivery. PrinterTarget::parseDevice turns a
 * Device address into a device-file or socket target, and PrinterMap reads printers.ini into named
 * targets. RawDeviceWriter pushes bytes to plain files, FIFOs, pseudo terminals and TCP listeners,
 * while Printers and CupsClient send rendered reports either to raw devices or to CUPS queues.
 * Each test writes its own printers.ini into a temporary folder with writeMap before loading it.
 * The CUPS tests share one lazily built test server and are guarded by REQUIRE_CUPS.
 */
#include "cupstestserver.h"

#include <platform/printing/cupsclient.h>
#include <platform/printing/printermap.h>
#include <platform/printing/printers.h>
#include <platform/printing/rawdevicewriter.h>
#include <platform/report/reportrenderers.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// gtest uses this overload when a QString comparison fails, so the message shows the text quoted
// as UTF-8 rather than as raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each call builds a fresh one-page report, so a test can render ticket() again and compare the
// bytes against what a printer received.
PreparedReport ticket(const QString &dish = QStringLiteral("宫保鸡丁"))
{
    PreparedReport report;
    report.name = QStringLiteral("cf58");
    // The page holds exactly two lines, a double-size heading and a normal line of the dish with
    // its quantity.
    report.pages.append({{{QStringLiteral("厨打单"), TextSize::Double, false},
                          {dish + QStringLiteral("  2份"), TextSize::Normal, false}}});
    return report;
}

// Each string is split at its first '=': "Timeout=1500" gives the key Timeout and the value 1500,
// and a value may itself contain '='. A string without '=' gets index -1, so left and mid both
// return the whole string as key and value.
void writeMap(const QString &folder, const QList<QPair<QString, QStringList>> &sections)
{
    IniFile ini(folder + QStringLiteral("/printers.ini"));
    for (const auto &section : sections) {
        for (const QString &pair : section.second) {
            const int eq = pair.indexOf(QLatin1Char('='));
            ini.setValue(section.first, pair.left(eq), pair.mid(eq + 1));
        }
    }
    // Being an ASSERT inside a void helper, a failed save returns from writeMap only; the calling
    // test goes on with whatever file is on disk.
    ASSERT_TRUE(ini.save());
}

TEST(PrinterTargetTest, device_addresses)
{
    struct Case
    {
        const char *address;
        bool ok;
        PrinterTarget::Kind kind;
        const char *where;
        int port;
    };
    // Socket addresses default to port 9100, and the scheme matches in any case. A bare name, a
    // '..' component, a trailing path, another scheme and the empty string are refused. The port
    // column of device rows is never checked.
    const Case cases[] = {
        {"/dev/usb/lp0", true, PrinterTarget::Kind::DeviceFile, "/dev/usb/lp0", 9100},
        {"/dev/ttyS0", true, PrinterTarget::Kind::DeviceFile, "/dev/ttyS0", 9100},
        {"socket://192.168.1.60:9100", true, PrinterTarget::Kind::Socket, "192.168.1.60", 9100},
        {"socket://printer.local", true, PrinterTarget::Kind::Socket, "printer.local", 9100},
        {"SOCKET://10.0.0.2:9101", true, PrinterTarget::Kind::Socket, "10.0.0.2", 9101},
        {"socket://", false, {}, "", 0},
        {"socket://host:9100/path", false, {}, "", 0},
        {"lp0", false, {}, "", 0},
        {"/dev/../etc/passwd", false, {}, "", 0},
        {"ipp://host/printers/x", false, {}, "", 0},
        {"", false, {}, "", 0},
    };
    for (const Case &c : cases) {
        PrinterTarget target;
        // The trace comes before the ASSERT so that a failure names the address it was parsing.
        SCOPED_TRACE(c.address);
        // ASSERT stops the whole loop at the first row whose accept or refuse result is wrong; the
        // field checks below only run for accepted rows.
        ASSERT_EQ(PrinterTarget::parseDevice(QString::fromUtf8(c.address), &target), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(target.kind, c.kind);
        if (c.kind == PrinterTarget::Kind::Socket) {
            EXPECT_EQ(target.host, QString::fromUtf8(c.where));
            EXPECT_EQ(target.port, c.port);
        } else {
            EXPECT_EQ(target.devicePath, QString::fromUtf8(c.where));
        }
    }
}

TEST(PrinterMapTest, reads_queues_and_devices_by_exact_name_and_reports_bad_entries)
{
    QTemporaryDir dir;
    writeMap(
        dir.path(),
        {{QStringLiteral("厨房打印机"),
          {QStringLiteral("Device=/dev/usb/lp0"), QStringLiteral("Timeout=1500")}},
         {QStringLiteral("前台"), {QStringLiteral("Queue=POS80")}},
         {QStringLiteral("吧台"), {QStringLiteral("Queue=BAR"), QStringLiteral("Format=escpos")}},
         {QStringLiteral("串口"),
          {QStringLiteral("Device=/dev/ttyS1"), QStringLiteral("Baud=19200"),
           QStringLiteral("Parity=E"), QStringLiteral("StopBits=2"),
           QStringLiteral("FlowControl=rtscts")}},
         {QStringLiteral("坏的"), {QStringLiteral("Device=lp0")}},
         {QStringLiteral("页式设备"),
          {QStringLiteral("Device=/dev/usb/lp1"), QStringLiteral("Format=page")}}});
    // Section names are the printer names. Only the entry with Device=lp0 is dropped from the map.
    // The device entry with Format=page stays in the map, but it is read as ESC/POS.
    const PrinterMap map = PrinterMap::load(dir.path());

    const auto kitchen = map.find(QStringLiteral("厨房打印机"));
    ASSERT_TRUE(kitchen.has_value());
    EXPECT_EQ(kitchen->kind, PrinterTarget::Kind::DeviceFile);
    // A Device entry without a Format key prints ESC/POS.
    EXPECT_EQ(kitchen->format, PrinterTarget::Format::EscPos);
    EXPECT_EQ(kitchen->timeoutMs, 1500);
    // The kitchen entry has no serial keys and is not treated as a serial port.
    EXPECT_FALSE(kitchen->serial);

    // A Queue entry without a Format key prints pages.
    EXPECT_EQ(map.find(QStringLiteral("前台"))->format, PrinterTarget::Format::Page);
    EXPECT_EQ(map.find(QStringLiteral("吧台"))->format, PrinterTarget::Format::EscPos);
    EXPECT_EQ(map.find(QStringLiteral("吧台"))->queue, QStringLiteral("BAR"));

    const auto serial = map.find(QStringLiteral("串口"));
    ASSERT_TRUE(serial.has_value());
    EXPECT_TRUE(serial->serial);
    EXPECT_EQ(serial->serialSettings.baud, 19200);
    EXPECT_EQ(serial->serialSettings.parity, 'E');
    EXPECT_EQ(serial->serialSettings.stopBits, 2);
    EXPECT_EQ(serial->serialSettings.flow, SerialSettings::Flow::RtsCts);

    EXPECT_FALSE(map.find(QStringLiteral("坏的")).has_value());
    EXPECT_EQ(map.find(QStringLiteral("页式设备"))->format, PrinterTarget::Format::EscPos);
    // Two sections produce load errors, one of which is the dropped entry.
    EXPECT_EQ(map.errors().size(), 2);
    // Lookup is by section name only; the queue name POS80 is not itself a printer name in the
    // map.
    EXPECT_FALSE(map.find(QStringLiteral("POS80")).has_value());
    // A folder without printers.ini loads as an empty map rather than failing.
    EXPECT_TRUE(PrinterMap::load(dir.path() + QStringLiteral("/none")).names().isEmpty());
}

class RawDeviceWriterTest : public ::testing::Test
{
protected:
    // Parses the path as a Device address and overrides its time-out. An unparsable path is only
    // recorded as a failure, and the default target is still returned.
    PrinterTarget device(const QString &path, int timeoutMs = 2000)
    {
        PrinterTarget target;
        EXPECT_TRUE(PrinterTarget::parseDevice(path, &target));
        target.timeoutMs = timeoutMs;
        return target;
    }
    // Each test gets its own temporary folder, which is removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(RawDeviceWriterTest, appends_to_an_existing_device_file)
{
    const QString path = dir.filePath(QStringLiteral("lp0"));
    const PrinterTarget target = device(path);
    // The device file is created empty first; each write then appends, so the file holds the two
    // payloads one after the other.
    QFile(path).open(QIODevice::WriteOnly);
    EXPECT_TRUE(RawDeviceWriter::write(target, "first ").ok);
    EXPECT_TRUE(RawDeviceWriter::write(target, "second").ok);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("first second"));
}

// A printer added to printers.ini by hand as a file prints from its first ticket on; a missing
// device node is a printer that is off, and nothing else is ever made.
TEST_F(RawDeviceWriterTest, a_file_printer_makes_its_own_file_and_nothing_else)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("printouts")));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.prn"));
    const QString link = dir.filePath(QStringLiteral("printouts/link.prn"));
    // The link points at a missing file outside printouts; the test later checks that following it
    // creates nothing.
    ASSERT_EQ(::symlink(elsewhere.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    // The process id makes the node name unique to this run; the node is expected not to exist
    // under /dev.
    const QString node = QStringLiteral("/dev/till-test-lp%1").arg(::getpid());
    const struct
    {
        const char *what;
        QString path;
        bool made;
    } cases[] = {
        {"a file in an existing folder", dir.filePath(QStringLiteral("printouts/厨房.prn")), true},
        {"a file in a missing folder", dir.filePath(QStringLiteral("gone/厨房.prn")), false},
        {"a link to a missing file", link, false},
        {"a device node that is not there", node, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PrinterTarget target = device(c.path);
        // A path under /dev/ is a device, and anything else is a file printer.
        EXPECT_EQ(target.isFilePrinter(), !c.path.startsWith(QLatin1String("/dev/")));
        const PrintResult written = RawDeviceWriter::write(target, "x");
        EXPECT_EQ(written.ok, c.made) << written.error.toStdString();
        if (!c.made)
            EXPECT_TRUE(written.error.contains(c.path)) << written.error.toStdString();
        EXPECT_EQ(QFileInfo(c.path).isFile(), c.made);
        if (!c.made)
            continue;
        QFile f(c.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("x"));
        // A created file must have no read or write bits for group or others.
        EXPECT_EQ(
            f.permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
    }
    // Neither the missing folder nor the link's target may have been created by any write.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    // Removes a node at the test path if one exists.
    if (QFileInfo::exists(node))
        QFile::remove(node);
}

TEST_F(RawDeviceWriterTest, a_device_that_stops_draining_ends_the_write_within_its_time_out)
{
    const QString path = dir.filePath(QStringLiteral("fifo"));
    // A FIFO with mode 0600 stands in for the device: it accepts a write only while a reader has
    // it open.
    ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    // No reader: like a printer that is switched off.
    EXPECT_FALSE(RawDeviceWriter::write(device(path), "x").ok);

    // A reader that never reads: like a printer out of paper once its buffer is full.
    const int reader = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // One MiB (1 << 20 bytes) is far more than a pipe buffers, so the write stalls with no one
    // reading, and the 300 ms time-out must end it.
    const PrintResult result = RawDeviceWriter::write(device(path, 300), QByteArray(1 << 20, 'a'));
    ::close(reader);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("time-out"))) << result.error.toStdString();
}

TEST_F(RawDeviceWriterTest, a_serial_port_gets_its_settings_and_the_bytes)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // openpty returns both ends and the slave's device name; the writer opens that name as a
    // serial port.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    PrinterTarget target = device(QString::fromLocal8Bit(name));
    target.serial = true;
    target.serialSettings.baud = 19200;
    target.serialSettings.parity = 'E';
    ASSERT_TRUE(RawDeviceWriter::write(target, "\x1b@hello").ok);
    termios tio {};
    // The settings are read back from the slave fd that the writer configured.
    ASSERT_EQ(::tcgetattr(slave, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
    // A pseudo terminal keeps no parity bits; raw output shows the settings were applied.
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_FALSE(tio.c_lflag & ICANON);
    char buffer[64] = {};
    // A single read from the master end collects everything that was written to the slave.
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    EXPECT_EQ(QByteArray(buffer, int(n)), QByteArray("\x1b@hello"));
    ::close(master);
    ::close(slave);
}

TEST_F(RawDeviceWriterTest, a_network_printer_gets_the_bytes_and_a_closed_port_fails)
{
    // A Qt application object has to exist before the TCP listener is created.
    ensureTestApplication();
    RawPrinterListener listener;
    ASSERT_NE(listener.port(), 0);
    const PrinterTarget target
        = device(QStringLiteral("socket://127.0.0.1:%1").arg(listener.port()));
    // The dish name is sent GBK-encoded, and the listener must receive exactly those bytes.
    ASSERT_TRUE(RawDeviceWriter::write(target, toGbk(QStringLiteral("宫保鸡丁"))).ok);
    EXPECT_TRUE(listener.waitFor(toGbk(QStringLiteral("宫保鸡丁"))));

    // A printer that refuses the connection is logged as refusing, not as silent.
    QTcpServer closed;
    // Listening on port 0 takes a free port; closing the server right away leaves a port where
    // connections are refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    const PrintResult refused
        = RawDeviceWriter::write(device(QStringLiteral("socket://127.0.0.1:%1").arg(port)), "x");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("refused"))) << refused.error.toStdString();
    // A refusal must not be reported as a time-out.
    EXPECT_FALSE(refused.error.contains(QStringLiteral("time-out")));
}

TEST(PrintersTest, a_raw_device_prints_escpos_and_an_unknown_printer_fails)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("lp0"));
    // The device file has to exist before printing, because the writer appends to it.
    QFile(device).open(QIODevice::WriteOnly);
    writeMap(dir.path(), {{QStringLiteral("厨房"), {QStringLiteral("Device=") + device}}});
    Printers printers(dir.path());
    EXPECT_TRUE(printers.isInstalled(QStringLiteral("厨房")));
    // A raw device holds no queued jobs.
    EXPECT_EQ(printers.waitingJobs(QStringLiteral("厨房")), 0);
    ASSERT_TRUE(printers.print(QStringLiteral("厨房"), ticket(), QStringLiteral("t")).ok);
    QFile f(device);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The device receives exactly the ESC/POS rendering of the ticket.
    EXPECT_EQ(f.readAll(), ReportRender::toEscPos(ticket()));
    // An empty printer name fails, and so does an empty report in the line below.
    EXPECT_FALSE(printers.print(QString(), ticket(), QStringLiteral("t")).ok);
    EXPECT_FALSE(printers.print(QStringLiteral("厨房"), PreparedReport(), QStringLiteral("t")).ok);

    // The list is read again when it changes.
    writeMap(dir.path(),
             {{QStringLiteral("厨房"),
               {QStringLiteral("Device=") + dir.filePath(QStringLiteral("gone/lp0"))}}});
    QFile ini(dir.filePath(QStringLiteral("printers.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
    // The modification time is pushed 5 seconds ahead, so Printers sees a change even when the
    // rewrite lands in the same second as the first file.
    ini.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    // The reloaded entry points into a missing folder, so this print fails only if the new list
    // was read.
    EXPECT_FALSE(printers.print(QStringLiteral("厨房"), ticket(), QStringLiteral("t")).ok);
}

// One private CUPS server for the whole program: libcups keeps its server per thread.
CupsTestServer &cups()
{
    // The server is built on the first call and lives until the program exits.
    static CupsTestServer server;
    return server;
}

class CupsPrintingTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test.
    static void SetUpTestSuite() { ensureTestApplication(); }
};

TEST_F(CupsPrintingTest, a_raw_queue_takes_escpos_and_pages_and_names_match_exactly)
{
    REQUIRE_CUPS(cups());
    RawPrinterListener listener;
    QString error;
    // The raw queue forwards its jobs to the listener's port.
    ASSERT_TRUE(cups().addRawQueue(QStringLiteral("KitchenQ"), listener.port(), &error))
        << error.toStdString();
    EXPECT_TRUE(CupsClient::queues().contains(QStringLiteral("KitchenQ")));
    EXPECT_TRUE(CupsClient::hasQueue(QStringLiteral("KitchenQ")));
    // Queue names match exactly, including case.
    EXPECT_FALSE(CupsClient::hasQueue(QStringLiteral("kitchenq")));
    EXPECT_FALSE(CupsClient::hasQueue(QStringLiteral("NoSuchQueue")));

    QTemporaryDir dir;
    writeMap(dir.path(),
             {{QStringLiteral("厨房"),
               {QStringLiteral("Queue=KitchenQ"), QStringLiteral("Format=escpos")}}});
    Printers printers(dir.path());
    EXPECT_TRUE(printers.isInstalled(QStringLiteral("厨房")));
    // A CUPS queue name counts as installed even though no map section carries that name.
    EXPECT_TRUE(printers.isInstalled(QStringLiteral("KitchenQ"))); // a queue of that name
    EXPECT_FALSE(printers.isInstalled(QStringLiteral("kitchenq")));

    const PrintResult raw = printers.print(QStringLiteral("厨房"), ticket(), QStringLiteral("t1"));
    ASSERT_TRUE(raw.ok) << raw.error.toStdString();
    // The map entry's Format=escpos sends the ticket raw through the queue.
    EXPECT_TRUE(listener.waitFor(ReportRender::toEscPos(ticket())));

    const PrintResult pages
        = printers.print(QStringLiteral("KitchenQ"), ticket(), QStringLiteral("t2"));
    ASSERT_TRUE(pages.ok) << pages.error.toStdString();
    EXPECT_TRUE(listener.waitFor("%PDF-"));
}

TEST_F(CupsPrintingTest, jobs_held_by_a_stopped_queue_are_counted)
{
    REQUIRE_CUPS(cups());
    QString error;
    // A stopped queue holds the jobs it is given instead of sending them anywhere.
    ASSERT_TRUE(cups().addStoppedQueue(QStringLiteral("HeldQ"), &error)) << error.toStdString();
    EXPECT_EQ(CupsClient::activeJobs(QStringLiteral("HeldQ")), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(CupsClient::submit(QStringLiteral("HeldQ"), QStringLiteral("held"), "x",
                                       CupsClient::rawFormat())
                        .ok);
    // All three held jobs are counted as active.
    EXPECT_EQ(CupsClient::activeJobs(QStringLiteral("HeldQ")), 3);
    // Submitting to an unknown queue fails.
    EXPECT_FALSE(CupsClient::submit(QStringLiteral("NoSuchQueue"), QStringLiteral("x"), "x",
                                    CupsClient::rawFormat())
                     .ok);
}

} // namespace
