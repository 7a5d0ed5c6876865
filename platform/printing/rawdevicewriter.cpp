/*
 * Writes a byte buffer to one raw device within a single deadline that covers waiting for the
 * device lock, opening or connecting, and writing. A per-key mutex keeps one writer per device;
 * open() either opens a device file, configuring a tty, or connects a non-blocking TCP socket, and
 * write then loops with poll until every byte is taken or time runs out. Fd owns the descriptor
 * and closes it on every return.
 */
#include "rawdevicewriter.h"

#include "serialtermios.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

// One mutex per device, kept for the life of the program.
QMutex *deviceMutex(const QString &key)
{
    // guard protects the hash; shared_ptr keeps each mutex at a fixed address while the hash
    // grows, and entries are never removed, so returned pointers stay valid.
    static QMutex guard;
    static QHash<QString, std::shared_ptr<QMutex>> mutexes;
    QMutexLocker lock(&guard);
    auto &entry = mutexes[key];
    if (!entry)
        entry = std::make_shared<QMutex>();
    return entry.get();
}

class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    { }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Closes the previous descriptor first, as when connectSocket tries the next address.
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

enum class Wait { Writable, TimedOut, Failed };

// Failed: the device or the peer reported an error (a refused connection, a closed reader);
// its reason is the socket's pending error or errno.
Wait waitWritable(int fd, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p {fd, POLLOUT, 0};
        // A negative remaining time becomes 0, so poll returns at once instead of waiting without
        // limit on -1.
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        const int r = ::poll(&p, 1, left);
        if (r > 0) {
            // POLLOUT together with an error or hang-up bit still counts as Failed.
            return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0
                ? Wait::Writable
                : Wait::Failed;
        }
        if (r == 0)
            return Wait::TimedOut;
        // An interrupted poll retries with the time now left.
        if (errno != EINTR)
            return Wait::Failed;
    }
}

int pendingError(int fd)
{
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR reads and clears the connection's pending error; a failing getsockopt reports its
    // own errno.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return errno;
    return error;
}

PrintResult configureSerial(int fd, const SerialSettings &s)
{
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0)
        return PrintResult::failure(systemError(QStringLiteral("tcgetattr"), errno));
    tio = SerialTermios(s, tio);
    // TCSANOW applies the settings immediately.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return PrintResult::failure(systemError(QStringLiteral("tcsetattr"), errno));
    return PrintResult::success();
}

PrintResult openDevice(const PrinterTarget &target, Fd &fd)
{
    const QByteArray path = QFile::encodeName(target.devicePath);
    // O_NONBLOCK makes a full device return EAGAIN instead of blocking; O_NOCTTY keeps a tty from
    // becoming the controlling terminal; O_APPEND adds tickets to the end of a file printer.
    fd.reset(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_APPEND | O_CLOEXEC));
    // Only file printers are created; a missing device node fails with ENOENT.
    if (fd.get() < 0 && errno == ENOENT && target.isFilePrinter()) {
        // Only the file itself: O_EXCL follows no link, and a missing folder stays missing.
        fd.reset(::open(path.constData(),
                        O_WRONLY | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (fd.get() < 0 && errno == EEXIST) // made by another program meanwhile
            fd.reset(
                ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_APPEND | O_CLOEXEC));
    }
    if (fd.get() < 0)
        return PrintResult::failure(systemError(target.devicePath, errno));
    // Serial settings are applied only when the opened file really is a tty.
    if (target.serial && ::isatty(fd.get()))
        return configureSerial(fd.get(), target.serialSettings);
    return PrintResult::success();
}

PrintResult connectSocket(const PrinterTarget &target, Fd &fd, const QDeadlineTimer &deadline)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray host = target.host.toUtf8();
    const QByteArray port = QByteArray::number(target.port);
    // AF_UNSPEC returns IPv4 and IPv6 addresses; the port goes as text, such as "9100".
    const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (rc != 0)
        return PrintResult::failure(
            QStringLiteral("%1: %2").arg(target.host, QString::fromLocal8Bit(gai_strerror(rc))));
    // Frees the address list on every return.
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> list(found, ::freeaddrinfo);
    QString lastError = QStringLiteral("no address");
    // Each address is tried in turn; lastError keeps the latest reason for the final message.
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd.reset(
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.get() < 0) {
            lastError = systemError(QStringLiteral("socket"), errno);
            continue;
        }
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0)
            return PrintResult::success();
        if (errno != EINPROGRESS) {
            lastError = systemError(target.describe(), errno);
            continue;
        }
        // All addresses share one deadline, so once it has passed the remaining ones get no wait;
        // a Failed wait falls through to the pending error below.
        if (waitWritable(fd.get(), deadline) == Wait::TimedOut) {
            lastError
                = QStringLiteral("%1: no connection within the time-out").arg(target.describe());
            continue;
        }
        // Answered: connected, or refused (ECONNREFUSED), unreachable, ...
        const int error = pendingError(fd.get());
        if (error == 0)
            return PrintResult::success();
        lastError = systemError(target.describe(), error);
    }
    // Closes the last socket so a failure leaves no descriptor open.
    fd.reset(-1);
    return PrintResult::failure(lastError);
}

PrintResult open(const PrinterTarget &target, Fd &fd, const QDeadlineTimer &deadline)
{
    switch (target.kind) {
    case PrinterTarget::Kind::DeviceFile:
        return openDevice(target, fd);
    case PrinterTarget::Kind::Socket:
        return connectSocket(target, fd, deadline);
    case PrinterTarget::Kind::CupsQueue:
        break;
    }
    // A CUPS queue reaching this point fails rather than being written raw.
    return PrintResult::failure(QStringLiteral("%1 is not a raw device").arg(target.describe()));
}

} // namespace

namespace RawDeviceWriter {

PrintResult write(const PrinterTarget &target, const QByteArray &bytes)
{
    // Names that lead to the same device share one key and so one mutex.
    QMutex *mutex = deviceMutex(target.deviceKey());
    // Started before the lock wait: with 5000 ms, 3000 spent waiting leaves 2000 for connecting
    // and writing.
    const QDeadlineTimer deadline(target.timeoutMs);
    if (!mutex->tryLock(int(qMax<qint64>(0, deadline.remainingTime()))))
        return PrintResult::failure(
            QStringLiteral("%1 is busy with another job").arg(target.describe()));
    // Releases the mutex on every return after the lock was taken.
    struct Unlock
    {
        QMutex *mutex;
        ~Unlock() { mutex->unlock(); }
    } unlock {mutex};

    Fd fd;
    PrintResult opened = open(target, fd, deadline);
    if (!opened.ok)
        return opened;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Partial writes advance: 1000 bytes with 600 taken leaves 400 for the next pass.
        const ssize_t n = ::write(fd.get(), data, size_t(left));
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        // A write of 0 or EAGAIN falls through to wait until the device drains.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return PrintResult::failure(systemError(target.describe(), errno));
        const Wait wait = waitWritable(fd.get(), deadline);
        // Only a socket has a pending error to read; other failures report progress below.
        const int error = wait == Wait::Failed && target.kind == PrinterTarget::Kind::Socket
            ? pendingError(fd.get())
            : 0;
        if (error != 0)
            return PrintResult::failure(systemError(target.describe(), error));
        // Reports progress, such as "600 of 1000 bytes written within the time-out".
        if (wait != Wait::Writable) {
            return PrintResult::failure(
                QStringLiteral("%1: %2 of %3 bytes written within the time-out")
                    .arg(target.describe())
                    .arg(bytes.size() - left)
                    .arg(bytes.size()));
        }
    }
    // SHUT_WR tells the network printer the job has ended before the descriptor is closed.
    if (target.kind == PrinterTarget::Kind::Socket)
        ::shutdown(fd.get(), SHUT_WR);
    return PrintResult::success();
}

} // namespace RawDeviceWriter
