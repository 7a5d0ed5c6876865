#include "tillsettings.h"

#include "untPublicConst.h"

#include <QHash>
#include <QMutex>
#include <QSettings>

namespace TillSettings {

namespace {
QMutex s_mutex;
bool s_loaded = false;
QHash<QString, QString> s_values;
QHash<QString, QString> s_overrides;

void loadLocked()
{
    if (s_loaded)
        return;
    s_loaded = true;
    s_values.clear();
    if (GstrAppPath.isEmpty())
        return;
    QSettings file(GstrAppPath + QStringLiteral("till.conf"), QSettings::IniFormat);
    for (const QString &key : file.allKeys())
        s_values.insert(key, file.value(key).toString());
}
} // namespace

QString value(const QString &key, const QString &defaultValue)
{
    QMutexLocker lock(&s_mutex);
    const auto o = s_overrides.constFind(key);
    if (o != s_overrides.constEnd())
        return *o;
    loadLocked();
    const auto it = s_values.constFind(key);
    return it == s_values.constEnd() || it->isEmpty() ? defaultValue : *it;
}

void reload()
{
    QMutexLocker lock(&s_mutex);
    s_loaded = false;
    s_overrides.clear();
}

void setOverride(const QString &key, const QString &v)
{
    QMutexLocker lock(&s_mutex);
    s_overrides.insert(key, v);
}

QString unscrambleFallbackKey()
{
    return value(QStringLiteral("Secrets/UnscrambleFallbackKey"), QStringLiteral("pemwaxo"));
}

QString storeLoginAppName()
{
    return value(QStringLiteral("Cloud/StoreLoginAppName"), QStringLiteral("jvx"));
}

QString storeLoginAppPassword()
{
    return value(QStringLiteral("Secrets/StoreLoginAppPassword"), QStringLiteral("jvx"));
}

} // namespace TillSettings
