/*
 * Reads the till's edition letter from sn.ini into a global and, when none is set, stores a
 * default and saves the file so later reads find it.
 */
#include "tabletsettings.h"

#include <common/GlobalVal.h>
#include <platform/text/inifile.h>

bool LoadTabletGeneratorSettings(const QString &snIniPath, QString *error)
{
    IniFile ini(snIniPath);
    const QString section = QStringLiteral("Network"), key = QStringLiteral("SingleVersion");
    // Trimmed first, so a value made only of blanks counts as missing and gets the default.
    GstrSingleVersion = ini.value(section, key).trimmed();
    if (!GstrSingleVersion.isEmpty())
        return true;
    GstrSingleVersion = QStringLiteral("s");
    ini.setValue(section, key, GstrSingleVersion);
    // sn.ini holds the store's account: it stays its owner's.
    if (!ini.save(IniFile::Access::OwnerOnly)) {
        // error may be null; the result alone still reports the failure.
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}
