#include "tillsettings.h"

#include "untPublicConst.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStringDecoder>

namespace TillSettings {

namespace {
QMutex s_mutex;
bool s_loaded = false;
QHash<QString, QString> s_values;
QHash<QString, QString> s_overrides;
QString s_problem;

// Every line blank, a comment, a [section] or a key=value; at least one value; UTF-8 text.
bool wellFormed(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return false;
    int values = 0;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return false;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            return false;
        ++values;
    }
    return values > 0;
}

void loadLocked()
{
    if (s_loaded)
        return;
    s_loaded = true;
    s_values.clear();
    s_problem.clear();
    if (GstrAppPath.isEmpty())
        return;
    const QString path = GstrAppPath + QStringLiteral("till.conf");
    QFile raw(path);
    if (!raw.exists())
        return;
    QSettings file(path, QSettings::IniFormat);
    if (!raw.open(QIODevice::ReadOnly) || !wellFormed(raw.readAll())
        || file.status() != QSettings::NoError) {
        s_problem = QStringLiteral("配置文件 %1 无法读取（内容为空、不完整或格式错误），"
                                   "已使用默认设置。")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        qWarning().noquote() << "till.conf not read, defaults in use:" << path;
        return;
    }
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

QString problem()
{
    QMutexLocker lock(&s_mutex);
    loadLocked();
    return s_problem;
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
