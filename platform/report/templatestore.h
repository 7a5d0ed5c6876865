#pragma once

#include "reporttemplate.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

/**
 * The templates of a program folder's report/ folder, looked up by file name only and kept
 * parsed until the file changes. A name with a folder in it or "..", or not ending in ".fr3",
 * is refused; a missing report/<name><width>.fr3 falls back to the no-width report/<name>.fr3.
 */
class TemplateStore
{
public:
    explicit TemplateStore(const QString &programFolder);

    /** "report/" + name + width + ".fr3" under the program folder. */
    static QString templatePath(const QString &programFolder, const QString &name,
                                const QString &width);
    /**
     * The file name of a template path as a task or caller gives it (folders with '/' or '\'),
     * or empty when it is not a plain "<name>.fr3".
     */
    static QString fileNameOf(const QString &reportFile);

    /** The template for a task's ReportFile; nullopt with a message when it is refused,
     *  missing or malformed. */
    std::optional<ReportTemplate> load(const QString &reportFile, QString *error = nullptr);

    /** The file a report file name reads from: report/<name>, or the no-width file it falls
     *  back to; empty when neither is there or the name is refused. */
    QString sourcePath(const QString &reportFile) const;

    /**
     * Saves template XML as report/<fileName> of the program folder: refused (false and a
     * message, nothing written) when the name is not a plain "<name>.fr3" or the XML is no
     * template. The file is replaced atomically; the one it replaces stays as <fileName>.bak.
     */
    static bool save(const QString &programFolder, const QString &fileName, const QByteArray &xml,
                     QString *error = nullptr);

private:
    struct Entry
    {
        QDateTime modified;
        qint64 size = 0;
        ReportTemplate report;
    };
    QString m_folder; // the report folder, trailing '/'
    QHash<QString, Entry> m_cache;
};
