#pragma once

#include <QString>
#include <QStringList>

#include <vector>

/**
 * A Windows INI file in GBK, read and written key by key. Rewriting keeps the sections, keys,
 * comments and blank lines of the file in their order; a changed key is rewritten in place and
 * a new one goes to the end of its section. Sections and keys are found without regard to case,
 * as on Windows. CRLF or LF are read; CRLF is written.
 */
class IniFile
{
public:
    enum class Access {
        Shared, // keep the file's permissions (a new file gets the usual ones)
        OwnerOnly, // read and write for the owner only: the file holds an account
    };

    /** Reads the file when it exists; a missing file is an empty one. */
    explicit IniFile(const QString &fileName);

    QString fileName() const { return m_fileName; }

    /** True when the file could not be read; the object then starts empty. */
    bool hasReadError() const { return !m_readError.isEmpty(); }
    QString errorString() const;

    /**
     * The trimmed value of the key; `defaultValue` when the key is missing or empty, so that
     * both count as empty.
     */
    QString value(const QString &section, const QString &key,
                  const QString &defaultValue = QString()) const;
    /** True when the key is present, even with an empty value. */
    bool contains(const QString &section, const QString &key) const;
    /**
     * Sets the value in memory, adding the section or key when missing; save() writes it.
     * Returns false and changes nothing when the names or the value cannot be written as one
     * INI line (empty names, line breaks, '=' in the key, ']' in the section).
     */
    bool setValue(const QString &section, const QString &key, const QString &value);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    /**
     * Writes the whole file atomically (a temporary file renamed over it), so a crash leaves
     * the old or the new file, never half of one. Returns false with errorString() on failure.
     */
    bool save(Access access = Access::Shared);

private:
    struct Line
    {
        QString text; // the line as read; rewritten only when the value changes
        QString key; // empty for comments, blank and unknown lines
        QString value;
    };
    struct Section
    {
        QString header; // the "[name]" line as read
        QString name;
        std::vector<Line> lines;
    };

    void read();
    Section *findSection(const QString &name);
    const Section *findSection(const QString &name) const;
    static const Line *findLine(const Section &section, const QString &key);

    QString m_fileName;
    QString m_readError;
    QString m_writeError;
    std::vector<Line> m_head; // lines before the first section
    std::vector<Section> m_sections;
};
