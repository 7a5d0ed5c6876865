#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/**
 * Finding, stopping and starting the companion programs by executable name, on the running
 * processes listed in /proc.
 *
 * Only the companions of one program folder count: a process matches when it belongs to the
 * same user, is not this process, its executable's file name (or that of the link it was
 * started by) equals the given name exactly (case-sensitive), and it runs for the given folder:
 * its working folder, as every program makes its program folder its working folder at start
 * (and is started in it). A link, a copy or a shared install thus counts for the folder it
 * serves and never for another; a foreign program that happens to share the name is never
 * touched.
 */
namespace CompanionProcesses {

/** Process ids of the matching processes; empty when none (or /proc cannot be read). */
QList<qint64> find(const QString &exeName, const QString &folder);

/** True when at least one matching process runs. */
bool isRunning(const QString &exeName, const QString &folder);

/**
 * Sends SIGTERM to every matching process.
 * @return true when at least one was found, whether or not the signal could be sent.
 */
bool terminateAll(const QString &exeName, const QString &folder);

/**
 * Starts folder/exeName detached, with the folder as working directory.
 * @return false when the file is missing, not executable, or fails to start.
 */
bool startDetached(const QString &exeName, const QString &folder, const QStringList &args = {});

/** The program folder from "--home DIR" (or "--home=DIR") among the arguments, or the fallback. */
QString programFolderFromArguments(const QStringList &arguments, const QString &fallback);

/** Executable path of a running process as /proc reports it; empty when unreadable. */
QString executableOf(qint64 pid);

} // namespace CompanionProcesses
