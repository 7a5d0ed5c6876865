#include "companionprocesses.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace CompanionProcesses {

namespace {

QString canonicalFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).canonicalPath();
}

bool ownedByUs(qint64 pid)
{
    // /proc/<pid> belongs to the process's effective user
    struct stat info;
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    return ::stat(dir.constData(), &info) == 0 && info.st_uid == ::geteuid();
}

// Where a link of /proc/<pid> points; empty for zombies and processes we may not inspect.
QString procLink(qint64 pid, const char *name)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + '/' + name;
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    return QFile::decodeName(target);
}

// The program's path as it was started (a link keeps its own name there, where the
// executable is the link's target); empty when unreadable.
QString startedAs(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray arguments = cmdline.read(4096);
    return QFile::decodeName(arguments.left(arguments.indexOf('\0')));
}

// Visits the matching processes; the visitor returns false to stop the walk.
template<typename Visitor>
void forEachMatch(const QString &exeName, const QString &folder, Visitor visit)
{
    const QString wantedFolder = canonicalFolder(folder);
    if (exeName.isEmpty() || wantedFolder.isEmpty())
        return;
    const qint64 self = ::getpid();
    const QStringList entries
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self || !ownedByUs(pid))
            continue;
        if (QFileInfo(executableOf(pid)).fileName() != exeName
            && QFileInfo(startedAs(pid)).fileName() != exeName)
            continue;
        // Where its file lies says nothing: a link, a copy and a shared install all run one
        // file for several folders. Every program works in its program folder from its start
        // on (and is started there), so that is the folder it serves.
        if (procLink(pid, "cwd") != wantedFolder)
            continue;
        if (!visit(pid))
            return;
    }
}

} // namespace

QString executableOf(qint64 pid)
{
    QString path = procLink(pid, "exe");
    // A companion whose file was replaced by an update still runs from the old file.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

QList<qint64> find(const QString &exeName, const QString &folder)
{
    QList<qint64> pids;
    forEachMatch(exeName, folder, [&pids](qint64 pid) {
        pids.append(pid);
        return true;
    });
    return pids;
}

bool isRunning(const QString &exeName, const QString &folder)
{
    bool found = false;
    forEachMatch(exeName, folder, [&found](qint64) {
        found = true;
        return false;
    });
    return found;
}

bool terminateAll(const QString &exeName, const QString &folder)
{
    bool found = false;
    forEachMatch(exeName, folder, [&found](qint64 pid) {
        found = true;
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        return true;
    });
    return found;
}

bool startDetached(const QString &exeName, const QString &folder, const QStringList &args)
{
    if (exeName.isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo file(QDir(folder).filePath(exeName));
    if (!file.isFile() || !file.isExecutable())
        return false;
    return QProcess::startDetached(file.absoluteFilePath(), args, file.absolutePath());
}

QString programFolderFromArguments(const QStringList &arguments, const QString &fallback)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (a.startsWith(QLatin1String("--home=")))
            return a.mid(7);
    }
    return fallback;
}

} // namespace CompanionProcesses
