#pragma once

#include "printertarget.h"
#include "printresult.h"

#include <QByteArray>

/**
 * Writes raw bytes (ESC/POS) to a device file, a serial port or a network printer's socket.
 * One writer at a time per device, so two tickets never interleave; every write ends within
 * the target's time-out, so a printer that is off, unplugged or out of paper (its device no
 * longer drains) never hangs the caller. A device file is never created: a missing one means
 * the printer is off or unplugged. A file printer (PrinterTarget::isFilePrinter) makes its
 * missing file, in a folder that exists, readable by its owner only, never through a link.
 */
namespace RawDeviceWriter {

PrintResult write(const PrinterTarget &target, const QByteArray &bytes);

} // namespace RawDeviceWriter
