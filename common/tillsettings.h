#pragma once

#include <QString>

/**
 * The till's own settings file "till.conf" in the program folder (INI format). It holds what
 * the old program compiled in (keys, passwords, service addresses) so that a site can change
 * them; every value has the old built-in default, so a missing file changes nothing.
 * Secrets read from here are never logged or shown.
 */
namespace TillSettings {

QString value(const QString &key, const QString &defaultValue);
/**
 * Why till.conf could not be read, naming the file, with the note that the defaults are in
 * use; empty when it was read or is not there. A file that is empty, cut or not in INI format
 * counts as unreadable: silently taking the defaults would send the till to the wrong places.
 * Lines that are no UTF-8 text are named and skipped; the other lines are read.
 */
QString problem();
/** Forgets the cached file; the next read loads it again (after InitPublicConst or in tests). */
void reload();
/** Overrides one value in memory only (tests, command-line switches). */
void setOverride(const QString &key, const QString &value);

// Well-known secrets, each with its old default
QString unscrambleFallbackKey();
/** The application name and password the store login sends to the cloud ("jvx" both). */
QString storeLoginAppName();
QString storeLoginAppPassword();

} // namespace TillSettings
