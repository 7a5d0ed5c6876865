#pragma once

#include <QString>
#include <QStringList>

/**
 * The companion programs that the main window starts and stops, all by executable name in
 * the program folder: the printer monitor, the online-order receiver (started by hand) and
 * the bridge to the wireless ordering devices.
 */
namespace Companions {

extern const QString printerMonitor; // "Prentwatch"
extern const QString orderReceiver; // "Netfetcha"
extern const QString terminalBridge; // "Tabvoy"

/**
 * Starts the printer monitor unless it runs already. A missing program is logged once until
 * the monitor runs again, never reported to the cashier. Returns whether it runs now or was
 * started.
 */
bool startPrinterMonitor();

/**
 * RunInterfaceProgram: starts the bridge with the window id as its one argument, only when
 * wireless ordering is on (xtcs.IsWirelessOrder). Returns the lines for the log memo; none
 * when wireless ordering is off.
 */
QStringList runInterfaceProgram(const QString &windowId);

/** Stops the printer monitor, the order receiver and the bridge of this program folder only. */
void stopAll();

} // namespace Companions
