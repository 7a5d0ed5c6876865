/*
 * Turns printers.ini into a PrinterMap, one PrinterTarget per section name, keeping file order in
 * m_order and collecting problems as messages instead of failing the load. Each section is decided
 * in turn: Queue wins over Device, Format may then change the format, and Timeout, serial, and
 * Default keys follow. find then looks a name up exactly.
 */
#include "printermap.h"

#include <platform/text/inifile.h>

#include <QDir>

PrinterMap PrinterMap::load(const QString &programFolder)
{
    return loadFile(QDir(programFolder).filePath(fileName()));
}

PrinterMap PrinterMap::loadFile(const QString &path)
{
    PrinterMap map;
    const IniFile ini(path);
    // A read error is recorded, but whatever sections the file yields are still used.
    if (ini.hasReadError())
        map.m_errors << ini.errorString();
    for (const QString &name : ini.sections()) {
        PrinterTarget target;
        const QString queue = ini.value(name, QStringLiteral("Queue"));
        const QString device = ini.value(name, QStringLiteral("Device"));
        // A section with both keys becomes a CUPS queue; its Device is ignored.
        if (!queue.isEmpty()) {
            target.kind = PrinterTarget::Kind::CupsQueue;
            target.queue = queue;
            target.format = PrinterTarget::Format::Page;
        } else if (PrinterTarget::parseDevice(device, &target)) {
            // Raw devices take only ESC/POS, so that is their format from the start.
            target.format = PrinterTarget::Format::EscPos;
        } else {
            map.m_errors << QStringLiteral("[%1]: no usable Queue or Device").arg(name);
            // A skipped section appears neither in names() nor in find().
            continue;
        }
        // Lower-cased, so "EscPos" and "ESCPOS" both match.
        const QString format = ini.value(name, QStringLiteral("Format")).toLower();
        if (format == QLatin1String("escpos")) {
            target.format = PrinterTarget::Format::EscPos;
        } else if (format == QLatin1String("page")) {
            // The section is still kept, printing ESC/POS.
            if (target.kind != PrinterTarget::Kind::CupsQueue)
                map.m_errors << QStringLiteral("[%1]: a raw device prints ESC/POS only").arg(name);
            else
                target.format = PrinterTarget::Format::Page;
        } else if (!format.isEmpty()) {
            // An unknown value leaves the format chosen above.
            map.m_errors << QStringLiteral("[%1]: unknown Format %2").arg(name, format);
        }
        bool ok = false;
        // A non-number or a value of 0 or less keeps the 5000 ms default.
        const int timeout = ini.value(name, QStringLiteral("Timeout")).toInt(&ok);
        if (ok && timeout > 0)
            target.timeoutMs = timeout;

        SerialSettings &serial = target.serialSettings;
        const QString baud = ini.value(name, QStringLiteral("Baud"));
        // A Baud key or a /dev/tty path makes the port serial; /dev/ttyUSB0 without Baud gets 9600
        // baud, 8 data bits, no parity, 1 stop bit.
        target.serial = !baud.isEmpty() || target.devicePath.startsWith(QLatin1String("/dev/tty"));
        if (!baud.isEmpty())
            serial.baud = baud.toInt();
        const int bits = ini.value(name, QStringLiteral("DataBits"), QStringLiteral("8")).toInt();
        // A value outside 5 to 8, such as 9, falls back to 8.
        serial.dataBits = bits >= 5 && bits <= 8 ? bits : 8;
        const QString parity = ini.value(name, QStringLiteral("Parity")).toUpper();
        serial.parity = 'N';
        // Only the first letter counts, so "EVEN" gives 'E'; "NONE" or anything unknown stays 'N'.
        for (char code : {'O', 'E', 'M', 'S'}) {
            if (parity.startsWith(QLatin1Char(code)))
                serial.parity = code;
        }
        // Only the exact text "2" gives two stop bits.
        serial.stopBits = ini.value(name, QStringLiteral("StopBits")) == QLatin1String("2") ? 2 : 1;
        const QString flow = ini.value(name, QStringLiteral("FlowControl")).toLower();
        serial.flow = flow == QLatin1String("rtscts") ? SerialSettings::Flow::RtsCts
            : flow == QLatin1String("xonxoff")        ? SerialSettings::Flow::XonXoff
                                                      : SerialSettings::Flow::None;
        // The first section marked Default=1 wins; later marks are ignored.
        if (map.m_default.isEmpty()
            && ini.value(name, QStringLiteral("Default")) == QLatin1String("1"))
            map.m_default = name;
        map.m_targets.insert(name, target);
        map.m_order << name;
    }
    return map;
}

std::optional<PrinterTarget> PrinterMap::find(const QString &printerName) const
{
    auto it = m_targets.constFind(printerName);
    if (it == m_targets.constEnd())
        return std::nullopt;
    // Returns a copy, so the caller keeps it after the map is reloaded.
    return *it;
}
