/*
 * Turns a Device address into a socket or device-file target and derives text from a target's
 * kind: a readable description for logs and a key that names one physical device.
 */
#include "printertarget.h"

#include <QUrl>

bool PrinterTarget::parseDevice(const QString &address, PrinterTarget *target)
{
    const QString text = address.trimmed();
    if (text.startsWith(QLatin1String("socket://"), Qt::CaseInsensitive)) {
        const QUrl url(text);
        if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.port(9100) <= 0)
            return false;
        target->kind = Kind::Socket;
        target->host = url.host();
        target->port = url.port(9100);
        return true;
    }
    // Only absolute paths with no ".." segment pass: "/dev/usb/lp0" yes, "/dev/../tmp/x" no.
    if (text.startsWith(QLatin1Char('/')) && !text.contains(QLatin1String("/../"))
        && !text.endsWith(QLatin1String("/.."))) {
        target->kind = Kind::DeviceFile;
        target->devicePath = text;
        return true;
    }
    return false;
}

bool PrinterTarget::isFilePrinter() const
{
    // For example /var/spool/ticket.txt is a file printer; /dev/usb/lp0 is not.
    return kind == Kind::DeviceFile && !devicePath.startsWith(QLatin1String("/dev/"));
}

QString PrinterTarget::describe() const
{
    switch (kind) {
    case Kind::CupsQueue:
        return QStringLiteral("CUPS queue %1").arg(queue);
    case Kind::DeviceFile:
        return QStringLiteral("device %1").arg(devicePath);
    case Kind::Socket:
        return QStringLiteral("socket://%1:%2").arg(host).arg(port);
    }
    return QString();
}

QString PrinterTarget::deviceKey() const
{
    switch (kind) {
    case Kind::CupsQueue:
        return QStringLiteral("cups:") + queue;
    case Kind::DeviceFile:
        return QStringLiteral("file:") + devicePath;
    case Kind::Socket:
        // The host is lower-cased so "Printer" and "printer" share one device key.
        return QStringLiteral("socket:%1:%2").arg(host.toLower()).arg(port);
    }
    return QString();
}
