/*
 * Converts between data-link text and a PostgreSQL DbConfig in both directions. parseDataLink
 * decodes the bytes, gathers every "key=value" pair into a map with lower-case keys, and then
 * fills in the host, port, database and login. dataLinkContent writes the text in UTF-16LE and
 * parses its own output again. It returns the bytes only when every field reads back unchanged.
 */
#include "datalink.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

// Text with a UTF-16 byte-order mark in either order goes to the decoder that reads the mark.
// Anything else is taken as UTF-8.
static QString decode(const QByteArray &content)
{
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16)(content);
    // A UTF-16 file without its mark still has a zero in every second byte.
    if (content.size() > 1 && content.at(1) == '\0')
        return QStringDecoder(QStringDecoder::Utf16LE)(content);
    return QString::fromUtf8(content);
}

DbConfig parseDataLink(const QByteArray &content, QString *error)
{
    DbConfig config;
    config.engine = DbConfig::Engine::Postgres;
    config.database.clear();
    QHash<QString, QString> values;
    // Both "\r\n" and bare "\n" line ends split lines, and runs of them leave no empty entries
    // between.
    const QStringList lines = decode(content).split(QRegularExpression(QStringLiteral("[\r\n]+")));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('[')))
            continue;
        // A line may hold many pairs, because ';' separates the pairs of the init string.
        for (const QString &pair : line.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const int eq = pair.indexOf(QLatin1Char('='));
            // A piece with no '=', or one that starts with '=' and so has no key, is skipped.
            if (eq <= 0)
                continue;
            QString v = pair.mid(eq + 1).trimmed();
            if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                v = v.mid(1, v.size() - 2);
            // Keys are compared trimmed and in lower case. A key that appears again replaces the
            // earlier value.
            values.insert(pair.left(eq).trimmed().toLower(), v);
        }
    }
    QString source = values.value(QStringLiteral("data source"));
    const int comma = source.indexOf(QLatin1Char(','));
    // "db1,5433" gives host "db1" and port 5433. Without a comma the port stays at the DbConfig
    // default of 5432.
    if (comma >= 0) {
        config.port = source.mid(comma + 1).trimmed().toInt();
        source = source.left(comma).trimmed();
    }
    config.host = source;
    if (values.contains(QStringLiteral("port")))
        config.port = values.value(QStringLiteral("port")).toInt();
    // A port that is missing, not a number (toInt gives 0) or out of range falls back to 5432.
    if (config.port <= 0 || config.port > 65535)
        config.port = 5432;
    config.database = values.value(QStringLiteral("initial catalog"));
    config.user = values.value(QStringLiteral("user id"));
    config.password = values.value(QStringLiteral("password"));
    // The configuration is still returned, but with an empty database isValid() rejects it.
    if (config.database.isEmpty() && error)
        *error = QStringLiteral("数据连接文件缺少 Initial Catalog");
    return config;
}

DbConfig readDataLinkFile(const QString &path, QString *error)
{
    QFile file(path);
    // The fallback has an empty database, so it is invalid like any failed parse.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开数据连接文件 %1").arg(path);
        DbConfig none;
        none.engine = DbConfig::Engine::Postgres;
        return none;
    }
    return parseDataLink(file.readAll(), error);
}

QByteArray dataLinkContent(const DbConfig &config)
{
    QString line = QStringLiteral("Provider=SQLOLEDB.1;");
    if (!config.password.isEmpty())
        line += QStringLiteral("Password=") + config.password + QLatin1Char(';');
    line += QStringLiteral("Persist Security Info=True;User ID=%1;Initial Catalog=%2;"
                           "Data Source=%3,%4")
                .arg(config.user, config.database, config.host)
                .arg(config.port);
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB "
                                        "initstring\r\n")
        + line + QStringLiteral("\r\n");
    // Each UTF-16 unit is written as its low byte and then its high byte, after the little-endian
    // mark.
    QByteArray content("\xFF\xFE", 2);
    for (const QChar c : text) {
        content.append(char(c.unicode() & 0xFF));
        content.append(char(c.unicode() >> 8));
    }
    // A value holding ';', '"' or a line break would split or lose text when read back. Any such
    // mismatch gives an empty result.
    QString error;
    const DbConfig back = parseDataLink(content, &error);
    if (!error.isEmpty() || back.host != config.host || back.port != config.port
        || back.database != config.database || back.user != config.user
        || back.password != config.password)
        return QByteArray();
    return content;
}
