#pragma once

#include <QByteArray>
#include <QString>

/**
 * The cash drawer on the till's drawer port (gzz.OpenMoneyBoxExport): the ESC/POS pulse
 * 1B 70 00 3C FF (pin 2, 60 x 2 ms on, 255 x 2 ms off) written to the port's device file.
 */
namespace CashDrawer {

QByteArray pulse();

/**
 * The device file of a port setting: a path as it stands; the old names "LPT1".."LPT4" and
 * "COM1".."COM8" as /dev/lp0.. and /dev/ttyS0..; empty for an empty setting.
 */
QString devicePath(const QString &port);

/**
 * Writes the pulse to the port's device. The device is opened for writing only: nothing is
 * created or truncated, and a busy port does not block the till. False when the setting is
 * empty or the device cannot be opened or written.
 */
bool open(const QString &port);

} // namespace CashDrawer
