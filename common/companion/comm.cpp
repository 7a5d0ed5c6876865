/*
 * Start-up and logging helpers for the monitor. FindProcessByName scans /proc and leaves its count
 * in GintProcessCount. LoadMonitorSettings fills the machine-number and edition globals from
 * sn.ini. WriteDebugLog writes through AppendTextLine only while IsDebugMode holds.
 */
#include "comm.h"

#include <common/untPublicConst.h>
#include <platform/process/companionprocesses.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace comm {

int GintProcessCount = 0;

bool FindProcessByName(const QString &exeName)
{
    // Reset first, so a scan that finds no match leaves 0 rather than an earlier count.
    GintProcessCount = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Only numeric entry names are process ids; every other entry is skipped.
        if (!numeric)
            continue;
        const QString exe = CompanionProcesses::executableOf(pid);
        if (!exe.isEmpty() && QFileInfo(exe).fileName() == exeName)
            ++GintProcessCount;
    }
    return GintProcessCount > 0;
}

bool AppendTextLine(const QString &fileName, const QString &line)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // GBK bytes plus CR LF. A short write returns false, because success needs every byte written.
    const QByteArray bytes = toGbk(line) + QByteArray("\r\n");
    return file.write(bytes) == bytes.size();
}

void WriteDebugLog(const QString &line)
{
    if (!IsDebugMode())
        return;
    AppendTextLine(GstrDebugPath + QStringLiteral("debug.txt"), line);
}

void LoadMonitorSettings()
{
    const IniFile ini(GstrAppPath + QStringLiteral("sn.ini"));
    // The default is set first, so a missing key keeps "001", while a present but empty htcode
    // overwrites it with empty.
    GstrMachineNo = QStringLiteral("001");
    if (ini.contains(QStringLiteral("Setings"), QStringLiteral("htcode")))
        GstrMachineNo = ini.value(QStringLiteral("Setings"), QStringLiteral("htcode"));
    GstrSingleVersion = ini.value(QStringLiteral("Network"), QStringLiteral("SingleVersion"));
    if (GstrSingleVersion.isEmpty())
        GstrSingleVersion = QStringLiteral("s");
}

QString ProgramFolderFromArguments(const QStringList &arguments, const QString &fallback)
{
    return CompanionProcesses::programFolderFromArguments(arguments, fallback);
}

} // namespace comm
