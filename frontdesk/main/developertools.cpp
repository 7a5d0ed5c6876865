/*
 * Helpers for the main window's developer tools: they turn a typed key into a positive number,
 * look up one xsmx or fkd row and wrap its key with the store and enterprise codes for the cloud,
 * and name the network edition's server database.
 */
#include "developertools.h"

#include <frontdesk/foundation/cloud/cloudjson.h>

namespace DeveloperTools {

std::optional<qint64> parseKey(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are dropped first, so " 42 " gives 42, while "0", "-5" or "abc" give
    // none.
    const qint64 key = text.trimmed().toLongLong(&ok);
    if (!ok || key <= 0)
        return std::nullopt;
    return key;
}

QString withdrawalText(Database db, bool payments, qint64 key, const QString &storeCode,
                       const QString &enterpriseNo)
{
    const QString sql = payments ? QStringLiteral("select zj from fkd where zj=?")
                                 : QStringLiteral("select zj from xsmx where zj=?");
    const QVariant found = db.scalar(sql, {key});
    if (found.isNull())
        return QString();
    return cloudDataText({{found.toString(), storeCode, enterpriseNo}});
}

QString serverDatabase(const DbConfig &config)
{
    if (config.engine != DbConfig::Engine::Postgres)
        return QString();
    return config.database + QLatin1Char('@') + config.host;
}

} // namespace DeveloperTools
