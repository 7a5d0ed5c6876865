/*
 * Reads till.conf from the program folder into a cache of key/value strings, loading it once under
 * one mutex and serving value() from that cache, with in-memory overrides answered first. Before
 * the values are trusted, checkFile scans the raw bytes line by line. A file that is not
 * INI-shaped, or holds no readable value, leaves the cache empty and records a problem text. Keys
 * set on lines that are not UTF-8 are dropped from what QSettings parsed. reload() marks the cache
 * stale and drops the overrides, so the next value() or problem() loads the file again.
 */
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
// Guards every static below; each public function takes it, and loadLocked expects it held.
QMutex s_mutex;
// Set before any load attempt, so a missing or rejected file is not read again until reload().
bool s_loaded = false;
QHash<QString, QString> s_values;
// Kept across loads; only reload() clears them.
QHash<QString, QString> s_overrides;
QString s_problem;

struct FileCheck
{
    bool wellFormed = false;
    QList<int> unreadLines; // 1-based, lines that are no UTF-8 text
    QStringList unreadKeys; // the keys those lines would set, as QSettings names them
};

// Every line blank, a comment, a [section] or a key=value; at least one value. A line that is no
// UTF-8 text (a comment saved as GBK on another machine) is set aside alone: the rest of the
// file still says where the till goes.
FileCheck checkFile(const QByteArray &bytes)
{
    FileCheck check;
    int values = 0;
    QString section;
    // Any '\r' left by CRLF endings goes with trimmed(); line numbers are the index plus one.
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Stateless: a line that stops inside a character is an error, not a wait for more bytes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = QString(utf8.decode(lines.at(i))).trimmed();
        const bool readable = !utf8.hasError();
        if (!readable)
            check.unreadLines << i + 1;
        // An unreadable comment or blank line is still named in unreadLines but sets no key.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // An unclosed section header such as "[Cloud" rejects the whole file: wellFormed stays
            // false.
            if (!line.endsWith(QLatin1Char(']')))
                return check;
            section = line.mid(1, line.size() - 2).trimmed();
            // QSettings lists [General] keys without a prefix, so clearing the section makes
            // unreadKeys match allKeys(); under "[Cloud]" a line "X=1" gives "Cloud/X".
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // No '=' (-1) or an empty key as in "=5" (0) makes the file malformed.
        if (equals <= 0)
            return check;
        if (readable) {
            ++values;
        } else {
            const QString key = line.left(equals).trimmed();
            check.unreadKeys << (section.isEmpty() ? key : section + QLatin1Char('/') + key);
        }
    }
    // A file of only comments, sections or unreadable values counts as not well formed.
    check.wellFormed = values > 0;
    return check;
}

QString unreadLinesProblem(const QString &path, const QList<int> &lines)
{
    QStringList numbers;
    for (const int line : lines)
        numbers << QString::number(line);
    return QStringLiteral(
               "配置文件 %1 第 %2 行不是 UTF-8 文字，无法读取，已跳过；其余设置照常使用。")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
             numbers.join(QStringLiteral("、")));
}

void loadLocked()
{
    if (s_loaded)
        return;
    s_loaded = true;
    s_values.clear();
    s_problem.clear();
    // Before InitPublicConst there is no folder: defaults, with no problem reported.
    if (GstrAppPath.isEmpty())
        return;
    const QString path = GstrAppPath + QStringLiteral("till.conf");
    QFile raw(path);
    if (!raw.exists())
        return;
    QSettings file(path, QSettings::IniFormat);
    FileCheck check;
    // If the file cannot be opened, check keeps wellFormed false and the file is reported
    // unreadable.
    if (raw.open(QIODevice::ReadOnly))
        check = checkFile(raw.readAll());
    if (!check.wellFormed || file.status() != QSettings::NoError) {
        s_problem = QStringLiteral("配置文件 %1 无法读取（内容为空、不完整或格式错误），"
                                   "已使用默认设置。")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        qWarning().noquote() << "till.conf not read, defaults in use:" << path;
        return;
    }
    for (const QString &key : file.allKeys())
        s_values.insert(key, file.value(key).toString());
    if (!check.unreadLines.isEmpty()) {
        // Those keys then fall back to their defaults in value().
        for (const QString &key : std::as_const(check.unreadKeys))
            s_values.remove(key);
        s_problem = unreadLinesProblem(path, check.unreadLines);
        qWarning().noquote() << "till.conf lines not read:" << path << check.unreadLines;
    }
}
} // namespace

QString value(const QString &key, const QString &defaultValue)
{
    QMutexLocker lock(&s_mutex);
    // An overridden key is answered before the file is loaded.
    const auto o = s_overrides.constFind(key);
    if (o != s_overrides.constEnd())
        return *o;
    loadLocked();
    const auto it = s_values.constFind(key);
    // An entry written as "Key=" counts as absent and gives the default.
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
    // The cached values stay until the next loadLocked clears them.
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
