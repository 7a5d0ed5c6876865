/*
 * Holds an INI file as lines: read() splits it once into the lines before any section and into
 * sections, and each line keeps its text as read plus, for a key line, its trimmed key and value.
 * Lookups take the first match regardless of case, and setValue() edits or adds a line in memory.
 * save() joins all the texts back, so only changed or added lines differ from the file.
 */
#include "inifile.h"

#include "gbk.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(const QString &fileName)
    : m_fileName(fileName)
{
    read();
}

QString IniFile::errorString() const
{
    return m_writeError.isEmpty() ? m_readError : m_writeError;
}

void IniFile::read()
{
    QFile file(m_fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_readError = QStringLiteral("Cannot read %1: %2").arg(m_fileName, file.errorString());
        return;
    }
    QByteArray data = file.readAll();
    QString text;
    // Someone edited the file with a UTF-8 editor that marked it; take it as such. It is
    // written back in GBK like every other.
    if (data.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(data.mid(3));
    else
        text = fromGbk(data);

    // Splitting at LF alone leaves a CR on each line of a CRLF file, which is chopped below. For
    // example, "a=1\r\nb=2\r\n" gives "a=1\r", "b=2\r" and a last empty piece that is dropped.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line, not an empty line
    // Lines go to m_head until the first section line. After that, target is re-pointed right
    // after each section is pushed, so it never points into the vector before it grows.
    std::vector<Line> *target = &m_head;
    for (QString raw : lines) {
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('['))) {
            // The name is what lies between '[' and the first ']', or the rest of the line when
            // there is no ']'. For example, "[ Shop ] ;x" gives "Shop".
            int end = t.indexOf(QLatin1Char(']'));
            if (end < 0)
                end = t.size();
            m_sections.push_back(Section {raw, t.mid(1, end - 1).trimmed(), {}});
            target = &m_sections.back().lines;
            continue;
        }
        Line line {raw, {}, {}};
        const int eq = t.indexOf(QLatin1Char('='));
        // eq > 0 requires a non-empty key before the first '=', so "a=b=c" gives key a and value
        // "b=c". Lines like "=x" and comment lines keep an empty key.
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            line.key = t.left(eq).trimmed();
            line.value = t.mid(eq + 1).trimmed();
        }
        target->push_back(line);
    }
}

IniFile::Section *IniFile::findSection(const QString &name)
{
    for (Section &s : m_sections) {
        if (sameName(s.name, name))
            return &s;
    }
    return nullptr;
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    return const_cast<IniFile *>(this)->findSection(name);
}

const IniFile::Line *IniFile::findLine(const Section &section, const QString &key)
{
    for (const Line &line : section.lines) {
        if (!line.key.isEmpty() && sameName(line.key, key))
            return &line;
    }
    return nullptr;
}

QString IniFile::value(const QString &section, const QString &key,
                       const QString &defaultValue) const
{
    const Section *s = findSection(section);
    const Line *line = s ? findLine(*s, key) : nullptr;
    if (!line || line->value.isEmpty())
        return defaultValue;
    return line->value;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    return s && findLine(*s, key);
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    // Names and value are trimmed because read() trims keys and values, so a value set here reads
    // back the same after save.
    const QString name = section.trimmed();
    const QString k = key.trimmed();
    const QString v = value.trimmed();
    const auto breaksLine = [](const QString &s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    // Each refused case would read back differently: ']' in the section ends its name early, '='
    // in the key splits it, and a key starting with '[', ';' or '#' reads as a section or a
    // comment. The value may hold '=', since only the first one splits.
    if (name.isEmpty() || k.isEmpty() || breaksLine(name) || breaksLine(k) || breaksLine(v)
        || name.contains(QLatin1Char(']')) || k.contains(QLatin1Char('='))
        || k.startsWith(QLatin1Char('[')) || k.startsWith(QLatin1Char(';'))
        || k.startsWith(QLatin1Char('#'))) {
        return false;
    }
    Section *s = findSection(name);
    if (!s) {
        m_sections.push_back(Section {QLatin1Char('[') + name + QLatin1Char(']'), name, {}});
        s = &m_sections.back();
    }
    if (Line *line = const_cast<Line *>(findLine(*s, k))) {
        // The line is rebuilt as key=value using the key as read, which loses its spacing around
        // '='. An unchanged value keeps the line's text as read.
        if (line->value != v) {
            line->value = v;
            line->text = line->key + QLatin1Char('=') + v;
        }
        return true;
    }
    // Before the blank lines that part this section from the next one.
    auto at = s->lines.end();
    // Only blank lines are stepped over, and a comment stops the walk. With lines "a=1", "", ""
    // the new key goes in second place.
    while (at != s->lines.begin() && (at - 1)->key.isEmpty() && (at - 1)->text.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line {k + QLatin1Char('=') + v, k, v});
    return true;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    if (const Section *s = findSection(section)) {
        for (const Line &line : s->lines) {
            if (!line.key.isEmpty())
                names.append(line.key);
        }
    }
    return names;
}

bool IniFile::save(Access access)
{
    m_writeError.clear();
    if (hasReadError()) {
        // Writing what we have would wipe the keys we could not read.
        m_writeError = m_readError;
        return false;
    }
    QString text;
    const QLatin1String crlf("\r\n");
    for (const Line &line : m_head)
        text += line.text + crlf;
    for (const Section &s : m_sections) {
        text += s.header + crlf;
        for (const Line &line : s.lines)
            text += line.text + crlf;
    }

    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_writeError = QStringLiteral("Cannot write %1: %2").arg(m_fileName, file.errorString());
        return false;
    }
    // Narrowed before a byte is written, so the account is never readable by others.
    if (access == Access::OwnerOnly
        && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_writeError = QStringLiteral("Cannot restrict %1: %2").arg(m_fileName, file.errorString());
        // Discards the temporary file, so the old file stays as it was.
        file.cancelWriting();
        return false;
    }
    // The result of write is not checked here; QSaveFile remembers a write error and commit() then
    // fails.
    file.write(toGbk(text));
    if (!file.commit()) {
        m_writeError = QStringLiteral("Cannot write %1: %2").arg(m_fileName, file.errorString());
        return false;
    }
    return true;
}
