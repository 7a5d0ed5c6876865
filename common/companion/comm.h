#pragma once

#include <common/GlobalVal.h> // GstrMachineNo, GstrSingleVersion

#include <QString>
#include <QStringList>

/**
 * The printer monitor's own helpers: its settings, the count of its running copies, text-file
 * appends and the debug log (debug/debug.txt, written only while the debug folder exists).
 * In a namespace of the unit's name, so the front desk's helpers of the same names stay apart.
 */
namespace comm {

/** Copies of the monitor counted by the last FindProcessByName. */
extern int GintProcessCount;

/** Counts running processes whose executable's file name is exactly exeName (this one
 *  included) into GintProcessCount; true when there is at least one. */
bool FindProcessByName(const QString &exeName);
/** Appends one line (GBK, CR LF), creating the file; false on any failure, never throws. */
bool AppendTextLine(const QString &fileName, const QString &line);
/** Appends the line to debug.txt of the debug folder while that folder exists. */
void WriteDebugLog(const QString &line);

/** Reads [Setings] htcode (default "001"; present but empty gives empty) and
 *  [Network] SingleVersion (empty gives "s") of sn.ini in the program folder. */
void LoadMonitorSettings();

/** The program folder from "--home DIR" among the arguments, or the fallback. */
QString ProgramFolderFromArguments(const QStringList &arguments, const QString &fallback);

} // namespace comm
