/*
 * Opens the cash drawer by writing the fixed pulse bytes to the device behind a port setting. The
 * setting is first mapped to a device path. A printer listed in printers.ini under that name or
 * address is written through RawDeviceWriter, as a ticket is. Any other path is opened directly
 * and written only when it is a character device. Each path ends in a Result whose outcome and
 * text tell the caller what happened.
 */
#include "cashdrawer.h"

#include <platform/printing/printermap.h>
#include <platform/printing/rawdevicewriter.h>

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CashDrawer {

namespace {

Result result(Result::Outcome outcome, const QString &text = QString())
{
    return {outcome, text};
}

// The drawer hangs on a receipt printer: the one printers.ini names, by name or by address.
std::optional<PrinterTarget> listedPrinterDevice(const QString &port, const QString &folder)
{
    const PrinterMap printers = PrinterMap::load(folder);
    PrinterTarget asAddress;
    const bool isAddress = PrinterTarget::parseDevice(port, &asAddress);
    for (const QString &name : printers.names()) {
        const std::optional<PrinterTarget> target = printers.find(name);
        // Printers reached only through a queue have no device of their own to match, so they are
        // passed over.
        if (!target || target->kind == PrinterTarget::Kind::CupsQueue)
            continue;
        // The first listed printer that matches wins: by name, or, when the port parses as an
        // address, by equal device keys.
        if (name == port || (isAddress && target->deviceKey() == asAddress.deviceKey()))
            return target;
    }
    return std::nullopt;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QByteArray pulse()
{
    return QByteArray("\x1b\x70\x00\x3c\xff", 5);
}

QString devicePath(const QString &port)
{
    const QString name = port.trimmed();
    static const QRegularExpression legacy(QStringLiteral("^(LPT|COM)([1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only a whole name of LPT or COM plus one digit from 1 to 9, in any case, is mapped: "com2"
    // gives /dev/ttyS1 and "LPT1" gives /dev/lp0, while "COM10" or "/dev/usb/lp0" come back as
    // they stand.
    const QRegularExpressionMatch m = legacy.match(name);
    if (!m.hasMatch())
        return name;
    const int index = m.captured(2).toInt() - 1;
    const bool parallel = m.captured(1).compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0;
    return (parallel ? QStringLiteral("/dev/lp") : QStringLiteral("/dev/ttyS"))
        + QString::number(index);
}

Result open(const QString &port, const QString &programFolder)
{
    const QString path = devicePath(port);
    if (path.isEmpty())
        return result(Result::Outcome::NoPort);
    if (const std::optional<PrinterTarget> printer = listedPrinterDevice(path, programFolder)) {
        const PrintResult written = RawDeviceWriter::write(*printer, pulse());
        return written.ok ? result(Result::Outcome::Opened)
                          : result(Result::Outcome::Failed, written.error);
    }
    // No O_CREAT or O_TRUNC: a mistyped port must not leave a file behind or spoil one.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // With O_NONBLOCK a busy or absent device fails here at once with the system's reason instead
    // of holding up the till.
    if (fd < 0)
        return result(Result::Outcome::Failed, path + QStringLiteral(": ") + systemError());
    // Asked of what was opened, so that nothing swapped in between is written.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return result(Result::Outcome::Refused,
                      QStringLiteral("钱箱端口 %1 不是设备，未打开钱箱！").arg(path));
    }
    const QByteArray bytes = pulse();
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    // The reason is read before close, which could otherwise change errno.
    const QString error = written < 0 ? systemError() : QString();
    ::close(fd);
    // Only all five bytes count as opened; a partial write that set no errno is reported as a
    // short write.
    if (written == bytes.size())
        return result(Result::Outcome::Opened);
    return result(Result::Outcome::Failed,
                  path + QStringLiteral(": ")
                      + (error.isEmpty() ? QStringLiteral("short write") : error));
}

} // namespace CashDrawer
