#pragma once

#include <QString>

/**
 * The edition letter of sn.ini ([Network] SingleVersion, trimmed) into GstrSingleVersion; an
 * empty one becomes "s" and is written back, as the front desk would read it. False with a
 * reason when sn.ini cannot be written.
 */
bool LoadTabletGeneratorSettings(const QString &snIniPath, QString *error);
