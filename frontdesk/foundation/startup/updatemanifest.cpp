/*
 * Turns the update manifest's bytes into named sections of key/value pairs, then picks the files
 * that sections newer than a stored stamp ask to replace. fromText decodes the text, skips
 * comments and blank lines, and keeps each section's pairs in file order. entriesNewerThan splits
 * each value at its first and last '|', drops entries that leave the program folder, name a
 * protected file or lack a stamp or address, and lets later sections override earlier ones.
 * newestSectionAfter gives the stamp to store once the update is done.
 */
#include "updatemanifest.h"

#include <platform/text/gbk.h>

#include <QRegularExpression>
#include <QStringDecoder>

bool isUpdateStamp(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{12}$"));
    return re.match(text).hasMatch();
}

QString safeProgramRelativePath(const QString &key)
{
    QString path = key.trimmed();
    // Backslashes are turned into slashes before any check, so a key like "..\x" is split and
    // refused by its ".." part.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Any ':' anywhere is refused, which covers drive letters.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char(':')))
        return QString();
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // An empty part catches "a//b" and a trailing slash.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return QString();
    }
    return path;
}

bool isProtectedProgramFile(const QString &relativePath)
{
    static const QStringList files
        = {QStringLiteral("sn.ini"), QStringLiteral("till.conf"), QStringLiteral("printers.ini"),
           QStringLiteral("datacon.udl")};
    // Lowercased first, so "Data/x" and "SN.INI" are protected too.
    const QString path = relativePath.toLower();
    return path.startsWith(QLatin1String("data/")) || path == QLatin1String("data")
        || files.contains(path);
}

static QString decodeManifest(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // One invalid byte sends the whole text to GBK, not just that line.
    if (!utf8.hasError())
        return text;
    return fromGbk(bytes);
}

UpdateManifest UpdateManifest::fromText(const QByteArray &bytes)
{
    UpdateManifest manifest;
    Section *current = nullptr;
    const QString text = decodeManifest(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            manifest.m_sections.append({line.mid(1, line.size() - 2).trimmed(), {}});
            // Reassigned right after each append, so a reallocation of m_sections never leaves it
            // pointing at a freed section.
            current = &manifest.m_sections.last();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Pairs before the first section header, and lines with no '=' or an empty key, are
        // dropped.
        if (!current || eq <= 0)
            continue;
        current->values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return manifest;
}

QVector<UpdateEntry> UpdateManifest::entriesNewerThan(const QString &storedStamp,
                                                      QStringList *refused) const
{
    QVector<UpdateEntry> entries;
    for (const Section &section : m_sections) {
        // Section names are 12 digits here, so text order matches numeric order against another
        // 12-digit stamp; an empty stored stamp lets every section through.
        if (!isUpdateStamp(section.name) || section.name <= storedStamp)
            continue;
        for (const auto &[key, value] : section.values) {
            const int first = value.indexOf(QLatin1Char('|'));
            if (first < 0)
                continue;
            // For "S|A|1", first is 1 and last is 3: address "A", flag "1". For "S|1", first
            // equals last, so the address is empty and the key is refused.
            const int last = value.lastIndexOf(QLatin1Char('|'));
            UpdateEntry entry;
            entry.fileName = safeProgramRelativePath(key);
            entry.stamp = value.left(first).trimmed();
            entry.address
                = first < last ? value.mid(first + 1, last - first - 1).trimmed() : QString();
            entry.flag = value.mid(last + 1).trimmed();
            if (entry.fileName.isEmpty() || isProtectedProgramFile(entry.fileName)
                || !isUpdateStamp(entry.stamp) || entry.address.isEmpty()) {
                if (refused && !refused->contains(key))
                    refused->append(key);
                continue;
            }
            auto same = std::find_if(entries.begin(), entries.end(), [&](const UpdateEntry &e) {
                return e.fileName == entry.fileName;
            });
            // A later section's entry replaces the earlier one in place, keeping its first
            // position.
            if (same != entries.end())
                *same = entry;
            else
                entries.append(entry);
        }
    }
    return entries;
}

QString UpdateManifest::newestSectionAfter(const QString &storedStamp) const
{
    QString newest;
    for (const Section &section : m_sections) {
        // Starts empty, so the first stamp found after storedStamp always wins over it.
        if (isUpdateStamp(section.name) && section.name > storedStamp && section.name > newest)
            newest = section.name;
    }
    return newest;
}
