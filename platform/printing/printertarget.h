#pragma once

#include <QString>

/** Serial settings of a receipt printer on a serial port. */
struct SerialSettings
{
    int baud = 9600;
    int dataBits = 8;
    char parity = 'N'; // 'N', 'O', 'E', 'M' (mark), 'S' (space)
    int stopBits = 1;
    enum class Flow { None, RtsCts, XonXoff } flow = Flow::None;
};

/**
 * Where a printer of the configuration prints: a CUPS queue, or a raw device that takes
 * ESC/POS bytes (a device file such as /dev/usb/lp0, a serial port such as /dev/ttyS0, or a
 * network printer at socket://host:9100).
 */
struct PrinterTarget
{
    enum class Kind { CupsQueue, DeviceFile, Socket };
    enum class Format { EscPos, Page };

    Kind kind = Kind::CupsQueue;
    Format format = Format::Page;
    QString queue; // CupsQueue
    QString devicePath; // DeviceFile
    QString host; // Socket
    int port = 9100;
    bool serial = false; // DeviceFile: apply the serial settings (a tty)
    SerialSettings serialSettings;
    int timeoutMs = 5000;

    /**
     * A device address: "socket://host[:port]" or an absolute device path. Returns false for
     * anything else.
     */
    static bool parseDevice(const QString &address, PrinterTarget *target);
    /**
     * A raw device that is a plain file rather than a device node (a path outside /dev/): the
     * printer writes its tickets into it, and makes the file when it is missing.
     */
    bool isFilePrinter() const;
    /** Readable form for logs. */
    QString describe() const;
    /** Identifies the physical device: one writer at a time per key. */
    QString deviceKey() const;
};
