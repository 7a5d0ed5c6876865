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

// Visits the matching processes; the visitor returns false to stop the walk.
template<typename Visitor>
void forEachMatch(const QString &exeName, const QString &folder, Visitor visit)
{
    const QString wantedFolder = canonicalFolder(folder);
    if (exeName.isEmpty() || wantedFolder.isEmpty())
        return;
    // A program folder may hold a link to the program (a demo or a shared install): the
    // process then runs from the link's target.
    const QString linkedTarget
        = QFileInfo(QDir(wantedFolder).filePath(exeName)).canonicalFilePath();
    const qint64 self = ::getpid();
    const QStringList entries
        = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self || !ownedByUs(pid))
            continue;
        const QString exe = executableOf(pid);
        if (exe.isEmpty())
            continue;
        const QFileInfo file(exe);
        const bool inFolder = file.fileName() == exeName && file.path() == wantedFolder;
        if (!inFolder && (linkedTarget.isEmpty() || exe != linkedTarget))
            continue;
        if (!visit(pid))
            return;
    }
}

} // namespace

QString executableOf(qint64 pid)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), target.size());
    // Zombies and processes we may not inspect have no readable link: they are skipped.
    if (length <= 0 || length >= target.size())
        return {};
    target.truncate(length);
    QString path = QFile::decodeName(target);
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
