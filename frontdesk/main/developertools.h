#pragma once

#include <platform/db/database.h>

#include <QString>

#include <optional>

/** What the developer tools of the main window need beyond the window: none takes SQL text. */
namespace DeveloperTools {

/** The key typed for a withdrawal test: a whole number above 0, or none. */
std::optional<qint64> parseKey(const QString &text);

/**
 * The withdrawal text of one row of xsmx or fkd (['<zj>','<store>','<enterprise>'] in the
 * cloud's wrapper), or an empty text when the row does not exist. Throws StorageError.
 */
QString withdrawalText(Database db, bool payments, qint64 key, const QString &storeCode,
                       const QString &enterpriseNo);

/** The server database of the network edition as people name it ("till@host"); empty for the
 *  local database. */
QString serverDatabase(const DbConfig &config);

} // namespace DeveloperTools
