/*
 * Copies a cashml folder into a chosen folder as its cashml subfolder without ever leaving a
 * half-written copy under that name. send() checks the chosen path, resolves links on both sides
 * with resolved() and turns away overlapping folders with within(). copyTree() then writes every
 * file into a temporary folder beside the target and fsyncs each one. Only then come two renames:
 * the old target moves into the temporary folder and the fresh copy takes its name. QTemporaryDir
 * deletes the temporary folder, with whatever lies in it, when send() returns.
 */
#include "tabletcopy.h"

#include "tabletfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace TabletCopy {

namespace {

// Reads errno at call time, so it has to be called straight after the failing system call, before
// anything else can change errno.
QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A path with every link resolved, also when its last parts do not exist yet.
QString resolved(const QString &path)
{
    // Walks up until an existing ancestor is found and collects the missing names; for
    // /mnt/tab/cashml with only /mnt present, missing becomes [tab, cashml], /mnt is canonicalised
    // and the two names are appended back.
    QFileInfo info(QDir::cleanPath(path));
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString base = info.canonicalFilePath();
    for (const QString &part : missing)
        base = QDir(base).filePath(part);
    return QDir::cleanPath(base);
}

// Matches whole path components: with folder /a/cash, /a/cash/x is within but /a/cashml is not,
// because the prefix must end in '/'; the root folder contains every path.
bool within(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'))
        || folder == QLatin1String("/");
}

// Recursive; stops at the first failure with the reason in *error and leaves the partial copy for
// the caller's temporary folder to remove.
bool copyTree(const QString &from, const QString &to, QString *error)
{
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("无法创建 %1").arg(to);
        return false;
    }
    const QDir source(from);
    // System entries too: a link whose file is gone fails the copy instead of going missing.
    const QFileInfoList entries = source.entryInfoList(QDir::Files | QDir::Dirs | QDir::System
                                                       | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QString target = QDir(to).filePath(entry.fileName());
        // isDir() follows links, so a link to a folder is copied as a folder with its contents.
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target, error))
                return false;
            continue;
        }
        // Whatever is neither folder nor regular file here (a dangling link, a device, a socket)
        // stops the whole copy.
        if (!entry.isFile()) {
            *error = QStringLiteral("%1: 不是可复制的文件").arg(entry.filePath());
            return false;
        }
        QFile in(entry.filePath());
        QFile out(target);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(entry.filePath(), in.errorString());
            return false;
        }
        if (!out.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("%1: %2").arg(target, out.errorString());
            return false;
        }
        // Reads in 1 MiB blocks; an empty block means end of file or a read error, and the check
        // after the loop tells them apart.
        qint64 copied = 0;
        for (;;) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty())
                break;
            if (out.write(block) != block.size()) {
                *error = QStringLiteral("%1: %2").arg(target, out.errorString());
                return false;
            }
            copied += block.size();
        }
        // Comparing the bytes copied with the size seen when listing catches a file that grew or
        // shrank during the copy.
        if (in.error() != QFileDevice::NoError || copied != entry.size()) {
            *error = QStringLiteral("%1: %2").arg(entry.filePath(), in.errorString());
            return false;
        }
        // flush() hands Qt's buffer to the descriptor and fsync() puts the bytes on disk before
        // the rename makes the folder visible.
        if (!out.flush() || ::fsync(out.handle()) != 0) {
            *error = QStringLiteral("%1: %2").arg(target, errorText());
            return false;
        }
    }
    return true;
}

// std::rename only moves within one file system, which is why the staging folder is created in the
// target's parent.
bool renamePath(const QString &from, const QString &to, QString *error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QStringLiteral("%1: %2").arg(to, errorText());
    return false;
}

} // namespace

QString targetFolder(const QString &chosenFolder)
{
    return QDir(chosenFolder).filePath(TabletFiles::folderName());
}

Result send(const QString &sourceCashml, const QString &chosenFolder, QString *error)
{
    // Lets callers pass a null error pointer; every write below goes through error.
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    const QFileInfo chosen(chosenFolder);
    // isDir() is false for a missing path, so only an existing absolute folder passes.
    if (chosenFolder.trimmed().isEmpty() || chosen.isRelative() || !chosen.isDir())
        return Result::WrongPath;
    // Both sides are resolved before comparing, so a chosen folder reached through a link to the
    // source is still caught.
    const QString source = resolved(sourceCashml);
    const QString target = resolved(targetFolder(chosenFolder));
    // The same folder, one inside the other: the swap would delete what it copies.
    if (within(target, source) || within(source, target))
        return Result::WrongPath;
    if (!QFileInfo(source).isDir()) {
        *error = QStringLiteral("%1 不存在").arg(source);
        return Result::Failed;
    }

    const QString parent = QFileInfo(target).absolutePath();
    // Relative to the target's parent, so fresh and old sit on the target's file system and both
    // renames stay plain renames.
    QTemporaryDir staging(QDir(parent).filePath(QStringLiteral(".cashml-XXXXXX")));
    if (!staging.isValid()) {
        *error = QStringLiteral("%1: %2").arg(parent, staging.errorString());
        return Result::Failed;
    }
    const QString fresh = QDir(staging.path()).filePath(TabletFiles::folderName());
    if (!copyTree(source, fresh, error))
        return Result::Failed;

    const QString old = QDir(staging.path()).filePath(QStringLiteral("old"));
    const bool hadTarget = QFileInfo::exists(target);
    // A folder cannot be renamed onto an existing non-empty folder, so the old one is moved aside
    // first.
    if (hadTarget && !renamePath(target, old, error))
        return Result::Failed;
    if (!renamePath(fresh, target, error)) {
        if (hadTarget) {
            QString ignored;
            // The rollback's own error is dropped so *error keeps the reason the swap failed.
            renamePath(old, target, &ignored);
        }
        return Result::Failed;
    }
    // The old folder goes with the staging folder.
    return Result::Sent;
}

} // namespace TabletCopy
