#pragma once

#include <QByteArray>
#include <QString>

/**
 * The cash drawer on the till's drawer port (gzz.OpenMoneyBoxExport): the ESC/POS pulse
 * 1B 70 00 3C FF (pin 2, 60 x 2 ms on, 255 x 2 ms off) written to the port's device.
 */
namespace CashDrawer {

QByteArray pulse();

/**
 * The device file of a port setting: a path as it stands; the old names "LPT1".."LPT4" and
 * "COM1".."COM8" as /dev/lp0.. and /dev/ttyS0..; empty for an empty setting.
 */
QString devicePath(const QString &port);

/** What became of a pulse. */
struct Result
{
    enum class Outcome {
        Opened,
        NoPort, // the setting is empty
        Refused, // the port is no device: nothing was written (text says so, for the cashier)
        Failed, // the device is missing, busy or did not take the bytes (text: why, for the log)
    };
    Outcome outcome = Outcome::NoPort;
    QString text;
};

/**
 * Writes the pulse to the port. The port is the raw device of a printer listed in the program
 * folder's printers.ini (by the printer's name or its Device address), written as a ticket
 * is, or else a character device (a parallel, USB or serial port). Anything else, a plain
 * file above all, is refused and never written. A device is opened for writing only: nothing
 * is created or truncated, and a busy port does not block the till.
 */
Result open(const QString &port, const QString &programFolder);

} // namespace CashDrawer
