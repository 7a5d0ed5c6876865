/*
 * Checks a receipt-printer install and writes it into printers.ini only after every check has
 * passed. InstallReceiptPrinter refuses root, then validates the name. It then builds the whole
 * new file in memory with newPrintersIni, which rejects a malformed header or a section of the
 * same name in any case. Next it requires the file to be writable and the device to open, applying
 * the serial settings when the device is a terminal. Only then does it replace the file through
 * QSaveFile. Afterwards it may ask the ReceiptPrinterSystem hooks for a CUPS default, and a
 * failure there becomes a warning, not an error.
 */
#include "receiptprinterinstall.h"

#include <platform/printing/cupsclient.h>
#include <platform/printing/serialtermios.h>
#include <platform/text/gbk.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = ReceiptPrinterOutcome::Kind;

ReceiptPrinterOutcome outcome(Kind kind, const QString &message)
{
    ReceiptPrinterOutcome result;
    result.kind = kind;
    result.message = message;
    return result;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString userName()
{
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

// Gives the trimmed text between the first and last characters of a line that starts with '['; for
// example, "[ POS58 ]" gives "POS58". Any other line gives an empty string. The loop runs
// isMalformedSection first, so the line is known to end in ']' here.
QString sectionName(const QByteArray &line)
{
    const QString text = fromGbk(line).trimmed();
    if (!text.startsWith(QLatin1Char('[')))
        return QString();
    return text.mid(1, text.size() - 2).trimmed();
}

// "[" and "[abc" lack the closing bracket, and "[]" has a size of 2, below 3, so each of them
// stops the install rather than being copied or misread.
bool isMalformedSection(const QByteArray &line)
{
    const QString text = fromGbk(line).trimmed();
    return text.startsWith(QLatin1Char('['))
        && (!text.endsWith(QLatin1Char(']')) || text.size() < 3);
}

// Matches "Default=1" or " default = 0" in any section, but not a line whose '=' is its first
// character. Every such line is dropped when the new printer becomes the default.
bool isDefaultKey(const QByteArray &line)
{
    const QString text = fromGbk(line).trimmed();
    const int eq = text.indexOf(QLatin1Char('='));
    return eq > 0
        && text.left(eq).trimmed().compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
}

// A parallel POS58 on /dev/lp0 set as default gives "[POS58]\r\nDevice=/dev/lp0\r\nDefault=1\r\n".
// The Baud through FlowControl keys appear only for a serial install.
QByteArray sectionText(const ReceiptPrinterInstall &install)
{
    QStringList lines;
    lines << QStringLiteral("[%1]").arg(install.printerName)
          << QStringLiteral("Device=%1").arg(install.device);
    if (install.serial) {
        const SerialSettings &s = install.serialSettings;
        const QString flow = s.flow == SerialSettings::Flow::RtsCts ? QStringLiteral("rtscts")
            : s.flow == SerialSettings::Flow::XonXoff               ? QStringLiteral("xonxoff")
                                                                    : QStringLiteral("none");
        lines << QStringLiteral("Baud=%1").arg(s.baud)
              << QStringLiteral("DataBits=%1").arg(s.dataBits)
              << QStringLiteral("Parity=%1").arg(QLatin1Char(s.parity))
              << QStringLiteral("StopBits=%1").arg(s.stopBits)
              << QStringLiteral("FlowControl=%1").arg(flow);
    }
    if (install.makeDefault)
        lines << QStringLiteral("Default=1");
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toGbk(line) + "\r\n";
    return bytes;
}

// The file with the new section at its end; the lines before it stay byte for byte, except
// another printer's Default key when this one becomes the default.
ReceiptPrinterOutcome newPrintersIni(const ReceiptPrinterInstall &install, const QString &path,
                                     QByteArray *bytes)
{
    // A missing file counts as empty, so the result is only the new section.
    QByteArray old;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return outcome(Kind::PrintersIniFailed,
                           QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()));
        old = file.readAll();
    }
    QByteArray kept;
    int lineNo = 0;
    // Cuts after each '\n' and keeps it, so CRLF lines, LF lines and a last line without a newline
    // are all copied unchanged.
    for (qsizetype start = 0; start < old.size();) {
        qsizetype end = old.indexOf('\n', start);
        end = end < 0 ? old.size() : end + 1;
        const QByteArray line = old.mid(start, end - start);
        start = end;
        ++lineNo;
        if (isMalformedSection(line))
            return outcome(Kind::PrintersIniFailed,
                           QStringLiteral("%1 第 %2 行的节名不完整：%3")
                               .arg(path)
                               .arg(lineNo)
                               .arg(fromGbk(line).trimmed()));
        // The printer layer matches names exactly; INI tools do not look at case.
        if (sectionName(line).compare(install.printerName, Qt::CaseInsensitive) == 0)
            return outcome(Kind::PrinterExists,
                           QStringLiteral("打印机 %1 已存在，未作改动。如需重新安装，请先从 %2 "
                                          "中删除它的设置")
                               .arg(install.printerName, path));
        if (install.makeDefault && isDefaultKey(line))
            continue;
        kept += line;
    }
    // Without this, a last line lacking a newline would run straight into the new "[name]" header.
    if (!kept.isEmpty() && !kept.endsWith('\n'))
        kept += "\r\n";
    *bytes = kept + sectionText(install);
    return outcome(Kind::Installed, QString());
}

ReceiptPrinterOutcome checkDevice(const ReceiptPrinterInstall &install)
{
    const QByteArray path = QFile::encodeName(install.device);
    if (!QFileInfo::exists(install.device))
        return outcome(
            Kind::NoDevice,
            QStringLiteral("端口设备 %1 不存在：请检查打印机的连接和所选端口").arg(install.device));
    // O_NONBLOCK keeps the open from waiting on a serial line's carrier, and O_NOCTTY keeps the
    // port from becoming this process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM)
            return outcome(Kind::NoAccess,
                           NoAccessMessage(install.device, install.serial, userName()));
        return outcome(Kind::DeviceFailed,
                       QStringLiteral("无法打开 %1：%2").arg(install.device, errorText(error)));
    }
    QString error;
    // Only a serial install on a terminal gets its settings applied; for every other device, a
    // successful open is the whole check.
    const bool applied = !install.serial || !::isatty(fd)
        || ApplySerialSettings(fd, install.serialSettings, &error);
    ::close(fd);
    if (!applied)
        return outcome(Kind::DeviceFailed,
                       QStringLiteral("无法设置串口 %1：%2").arg(install.device, error));
    return outcome(Kind::Installed, QString());
}

} // namespace

// The group's name is offered only when stat succeeds, the group is not gid 0, and the group has
// both read and write bits. For example, crw-rw---- root:dialout yields the usermod advice for
// dialout, while crw------- falls through to the administrator's udev advice.
QString NoAccessMessage(const QString &device, bool serial, const QString &user)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(device).constData(), &st) == 0 && st.st_gid != 0
        && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        if (const group *gr = ::getgrgid(st.st_gid)) {
            const QString name = QString::fromLocal8Bit(gr->gr_name);
            return QStringLiteral("没有使用 %1 的权限：请把用户 %2 加入 %3 组"
                                  "（sudo usermod -aG %3 %2），重新登录后再安装")
                .arg(device, user, name);
        }
    }
    // Joining root's group would hand out far more than a printer, and joining a group that
    // may not write the device gives nothing: the device itself must change first.
    const QString usual = serial ? QStringLiteral("dialout") : QStringLiteral("lp");
    return QStringLiteral("端口设备 %1 不允许普通用户使用：请管理员用 udev 规则把它交给 %2 组"
                          "并允许该组读写（GROUP=\"%2\", MODE=\"0660\"），再把用户 %3 加入 "
                          "%2 组（sudo usermod -aG %2 %3），重新登录后再安装")
        .arg(device, usual, user);
}

// Wires the hooks to the effective user id and to CupsClient.
ReceiptPrinterSystem ReceiptPrinterSystem::local()
{
    ReceiptPrinterSystem system;
    system.runningAsRoot = [] { return ::geteuid() == 0; };
    system.hasCupsQueue = [](const QString &name) { return CupsClient::hasQueue(name); };
    system.setCupsDefault = [](const QString &name, QString *error) {
        return CupsClient::setUserDefault(name, error);
    };
    return system;
}

bool ApplySerialSettings(int fd, const SerialSettings &settings, QString *error)
{
    // Reads the port's current attributes first, so SerialTermios starts from them rather than
    // from zeroes; TCSANOW applies the result at once.
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        *error = errorText(errno);
        return false;
    }
    tio = SerialTermios(settings, tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        *error = errorText(errno);
        return false;
    }
    return true;
}

QString InstallerStartRefusal(const ReceiptPrinterSystem &system)
{
    // A system without the runningAsRoot hook is taken as not root.
    if (system.runningAsRoot && system.runningAsRoot())
        return QStringLiteral("请不要以 root 身份安装：请用收银程序的用户运行 Spoolfit");
    return QString();
}

ReceiptPrinterOutcome InstallReceiptPrinter(const ReceiptPrinterInstall &install,
                                            const QString &printersIniPath,
                                            const ReceiptPrinterSystem &system)
{
    if (const QString refusal = InstallerStartRefusal(system); !refusal.isEmpty())
        return outcome(Kind::RunningAsRoot, refusal);
    // A ']' would end the header early and a '\n' would split it, so either one would corrupt
    // printers.ini.
    if (install.printerName.trimmed().isEmpty() || install.printerName.contains(QLatin1Char(']'))
        || install.printerName.contains(QLatin1Char('\n')))
        return outcome(Kind::PrintersIniFailed,
                       QStringLiteral("打印机名称无效：%1").arg(install.printerName));

    QByteArray bytes;
    ReceiptPrinterOutcome result = newPrintersIni(install, printersIniPath, &bytes);
    if (!result.ok())
        return result;
    const QFileInfo info(printersIniPath);
    // A missing file passes this check, since QSaveFile creates it.
    if (info.exists() && !info.isWritable())
        return outcome(
            Kind::PrintersIniFailed,
            QStringLiteral("%1 不可写：请让用户 %2 可以写它").arg(printersIniPath, userName()));
    // The device is checked after the file, so a port problem never reaches the write and
    // printers.ini stays untouched.
    result = checkDevice(install);
    if (!result.ok())
        return result;

    QSaveFile file(printersIniPath);
    // QSaveFile writes a temporary file and commit() puts it in place, so a short write or a
    // failed commit leaves the old printers.ini as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return outcome(Kind::PrintersIniFailed,
                       QStringLiteral("无法写入 %1：%2").arg(printersIniPath, file.errorString()));

    result
        = outcome(Kind::Installed,
                  QStringLiteral("打印机 %1 已安装在 %2").arg(install.printerName, install.device));
    // The CUPS default is tried only when its queue has exactly this name. A missing
    // setCupsDefault hook counts as a failure with an empty reason.
    if (install.makeDefault && system.hasCupsQueue && system.hasCupsQueue(install.printerName)) {
        QString error;
        if (!system.setCupsDefault || !system.setCupsDefault(install.printerName, &error))
            result.warning = QStringLiteral("未能设为 CUPS 的默认打印机：%1").arg(error);
    }
    return result;
}
