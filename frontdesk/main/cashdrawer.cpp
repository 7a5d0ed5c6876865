#include "cashdrawer.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace CashDrawer {

QByteArray pulse()
{
    return QByteArray("\x1b\x70\x00\x3c\xff", 5);
}

QString devicePath(const QString &port)
{
    const QString name = port.trimmed();
    static const QRegularExpression legacy(QStringLiteral("^(LPT|COM)([1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = legacy.match(name);
    if (!m.hasMatch())
        return name;
    const int index = m.captured(2).toInt() - 1;
    const bool parallel = m.captured(1).compare(QLatin1String("LPT"), Qt::CaseInsensitive) == 0;
    return (parallel ? QStringLiteral("/dev/lp") : QStringLiteral("/dev/ttyS"))
        + QString::number(index);
}

bool open(const QString &port)
{
    const QString path = devicePath(port);
    if (path.isEmpty())
        return false;
    // No O_CREAT or O_TRUNC: a mistyped port must not leave a file behind or spoil one.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray bytes = pulse();
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
    return written == bytes.size();
}

} // namespace CashDrawer
