/*
 * Checks how the serial-port choices for a driver install turn into settings. Each port index maps
 * to a device path and a serial flag. A Selection of choice indices then passes through
 * serialSettings and SerialTermios to become a termios that overrides whatever flags the port
 * already had. serialSettings returns nothing and fills in a message when a choice cannot be
 * honoured, as with the unavailable stop-bit entry.
 */
#include <driverinstall/spoolfitchoices.h>

#include <platform/printing/serialtermios.h>

#include <gtest/gtest.h>

using namespace SpoolfitChoices;

// The cases show that serial indices start at 3: index 6 gives ttyS3, three past ttyS0. Index 7
// has no device, and a negative index is never serial.
TEST(SpoolfitChoicesTest, ports_give_their_device_and_kind)
{
    const struct
    {
        int port;
        const char *device;
        bool serial;
    } cases[] = {
        {0, "/dev/lp0", false},
        {2, "/dev/lp2", false},
        {3, "/dev/ttyS0", true},
        {6, "/dev/ttyS3", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(portDevice(c.port), QLatin1String(c.device)) << c.port;
        EXPECT_EQ(isSerialPort(c.port), c.serial) << c.port;
    }
    EXPECT_TRUE(portDevice(7).isEmpty());
    EXPECT_FALSE(isSerialPort(-1));
}

TEST(SpoolfitChoicesTest, choices_become_the_ports_termios)
{
    // A row expecting B0 would pass even if no speed were set, because base is zero-initialised
    // and its speed is already B0.
    const speed_t none = B0;
    const struct
    {
        const char *name;
        Selection selection;
        speed_t speed;
        tcflag_t size;
        tcflag_t cflagSet, cflagClear;
        tcflag_t iflagSet, iflagClear;
    } cases[] = {
        {"defaults: 19200 8N1 hardware", Selection {}, B19200, CS8, CRTSCTS, PARENB | CSTOPB, 0,
         IXON | IXOFF},
        {"9600 7O2 xon/xoff", Selection {0, true, 5, 4, 2, 2, 3, 1}, B9600, CS7,
         PARENB | PARODD | CSTOPB, CMSPAR | CRTSCTS, IXON | IXOFF, 0},
        {"300 5E1 no flow", Selection {0, true, 3, 0, 0, 0, 0, 0}, B300, CS5, PARENB,
         PARODD | CMSPAR | CSTOPB | CRTSCTS, 0, IXON | IXOFF},
        {"115200 6 mark", Selection {0, true, 4, 8, 1, 0, 1, 0}, B115200, CS6,
         PARENB | CMSPAR | PARODD, CSTOPB, 0, 0},
        {"57600 8 space", Selection {0, true, 4, 7, 3, 0, 4, 0}, B57600, CS8, PARENB | CMSPAR,
         PARODD, 0, 0},
    };
    // The base sets the opposite of most expected flags, for example PARENB, CSTOPB and CRTSCTS
    // against the 8N1 defaults, so each case proves that SerialTermios clears bits and does not
    // only add them.
    termios base {};
    base.c_iflag = IXON | ICRNL;
    base.c_lflag = ECHO | ICANON;
    base.c_cflag = CS8 | PARENB | CSTOPB | CRTSCTS;
    for (const auto &c : cases) {
        QString error;
        const auto settings = serialSettings(c.selection, &error);
        ASSERT_TRUE(settings) << c.name << ": " << error.toStdString();
        const termios tio = SerialTermios(*settings, base);
        EXPECT_NE(c.speed, none);
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.name;
        EXPECT_EQ(cfgetispeed(&tio), c.speed) << c.name;
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.name;
        EXPECT_EQ(tio.c_cflag & c.cflagSet, c.cflagSet) << c.name;
        EXPECT_EQ(tio.c_cflag & c.cflagClear, 0u) << c.name;
        EXPECT_EQ(tio.c_iflag & c.iflagSet, c.iflagSet) << c.name;
        EXPECT_EQ(tio.c_iflag & c.iflagClear, 0u) << c.name;
        // Raw both ways, whatever the port had: no echo, no line editing, no CR mapping.
        EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u) << c.name;
        EXPECT_EQ(tio.c_iflag & ICRNL, 0u) << c.name;
        // CLOCAL and CREAD must both end up set, so the receiver is on and the modem control lines
        // are ignored, even though the base had neither.
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD)) << c.name;
    }
}

TEST(SpoolfitChoicesTest, one_and_a_half_stop_bits_is_refused_with_its_reason)
{
    Selection selection;
    selection.stopBits = unavailableStopBits;
    QString error;
    EXPECT_FALSE(serialSettings(selection, &error));
    EXPECT_TRUE(error.contains(QLatin1String("1.5"))) << error.toStdString();
    // The refused choice stays in the list of stop bits, marked in its own text, and is not
    // dropped from it.
    EXPECT_TRUE(stopBits().at(unavailableStopBits).contains(QStringLiteral("不支持")));
}
