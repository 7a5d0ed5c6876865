#pragma once

#include "printertarget.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The program folder's list of printers, printers.ini (GBK, like every INI file of the till):
 * one section per printer name of the configuration (table dyj, zzdyj, gzz), compared
 * exactly, case included:
 *
 *     [厨房打印机]
 *     Device=/dev/usb/lp0          ; or socket://192.168.1.60:9100, or /dev/ttyS0
 *     Baud=9600                    ; serial ports: Baud, DataBits, Parity (N/O/E), StopBits,
 *     FlowControl=none             ;   FlowControl (none, rtscts, xonxoff)
 *     Timeout=5000                 ; milliseconds a write may take
 *     [收银打印机]
 *     Queue=POS80                  ; a CUPS queue
 *     Format=escpos                ; a queue takes pages (default) or raw ESC/POS bytes
 *     Default=1                    ; the till's default printer (the first marked one)
 *
 * A section without a usable Queue or Device is left out, with a message in errors().
 */
class PrinterMap
{
public:
    static QString fileName() { return QStringLiteral("printers.ini"); }

    PrinterMap() = default;
    /** Reads programFolder/printers.ini; a missing file is an empty list. */
    static PrinterMap load(const QString &programFolder);
    /** Reads the given file. */
    static PrinterMap loadFile(const QString &path);

    std::optional<PrinterTarget> find(const QString &printerName) const;
    QStringList names() const { return m_order; }
    QStringList errors() const { return m_errors; }
    /** The printer marked Default=1; empty when none is. */
    QString defaultName() const { return m_default; }

private:
    QHash<QString, PrinterTarget> m_targets;
    QStringList m_order;
    QStringList m_errors;
    QString m_default;
};
