/*
 * Finds, reads, caches and saves the .fr3 report templates of a program's report folder.
 * fileNameOf reduces any given path to a bare file name or refuses it, and sourcePath and load go
 * through it, so only files inside the report folder are used. load keeps each parsed template in
 * m_cache, keyed by absolute path, for as long as the file's modification time and size stay the
 * same. save writes only XML that parses, and keeps the previous file as a .bak copy.
 */
#include "templatestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

TemplateStore::TemplateStore(const QString &programFolder)
{
    m_folder = programFolder;
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    m_folder += QStringLiteral("report/");
}

QString TemplateStore::templatePath(const QString &programFolder, const QString &name,
                                    const QString &width)
{
    QString folder = programFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Example: folder "C:/pos", name "cf" and width " 58 " give "C:/pos/report/cf58.fr3".
    return folder + QStringLiteral("report/") + name + width.trimmed() + QStringLiteral(".fr3");
}

QString TemplateStore::fileNameOf(const QString &reportFile)
{
    QString name = reportFile.trimmed();
    // Whichever separator comes last cuts the folders off, so both "/" and "\\" paths reduce to
    // their last part; with neither, cut is -1 and the whole name is kept.
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    static const QRegularExpression plain(QStringLiteral("^[^/\\\\:*?\"<>|]+\\.fr3$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The name must end in .fr3 in any case, hold none of the characters Windows forbids in file
    // names, hold no "..", and not start with a dot; otherwise an empty name is returned.
    if (name.contains(QLatin1String("..")) || !plain.match(name).hasMatch()
        || name.startsWith(QLatin1Char('.')))
        return QString();
    return name;
}

QString TemplateStore::sourcePath(const QString &reportFile) const
{
    const QString name = fileNameOf(reportFile);
    if (name.isEmpty())
        return QString();
    if (QFileInfo(m_folder + name).isFile())
        return QFileInfo(m_folder + name).absoluteFilePath();
    // cf58.fr3 missing: the no-width cf.fr3 is laid out for the narrowest paper and fits.
    static const QRegularExpression width(QStringLiteral("\\d+(?=\\.fr3$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString fallback = name;
    // Removes the digits just before ".fr3", so "cf58.fr3" falls back to "cf.fr3"; a name with no
    // such digits is unchanged and has no fallback.
    fallback.remove(width);
    if (fallback != name && QFileInfo(m_folder + fallback).isFile())
        return QFileInfo(m_folder + fallback).absoluteFilePath();
    return QString();
}

bool TemplateStore::save(const QString &programFolder, const QString &fileName,
                         const QByteArray &xml, QString *error)
{
    auto refuse = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The name must already be bare, so a path with folders is refused rather than reduced to its
    // last part.
    if (fileNameOf(fileName) != fileName || fileName.isEmpty())
        return refuse(QStringLiteral("报表模板名称无效: %1").arg(fileName));
    QString parseError;
    if (!ReportTemplate::parse(xml, &parseError))
        return refuse(QStringLiteral("报表模板有误，没有保存: %1").arg(parseError));
    // A placeholder template name is used only to get the absolute report folder from
    // templatePath.
    const QString folder
        = QFileInfo(templatePath(programFolder, QStringLiteral("x"), QString())).absolutePath();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return refuse(QStringLiteral("报表模板无法保存: %1").arg(file.errorString()));
    // The old file is copied to .bak before commit replaces it; if the copy fails, cancelWriting
    // discards the new content and the old file stays in place.
    if (QFile::exists(path)) {
        const QString backup = path + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(path, backup)) {
            file.cancelWriting();
            return refuse(QStringLiteral("报表模板的备份无法写入: %1").arg(backup));
        }
    }
    if (!file.commit())
        return refuse(QStringLiteral("报表模板无法保存: %1").arg(file.errorString()));
    return true;
}

std::optional<ReportTemplate> TemplateStore::load(const QString &reportFile, QString *error)
{
    const QString name = fileNameOf(reportFile);
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表模板名称无效: %1").arg(reportFile);
        return std::nullopt;
    }
    const QString source = sourcePath(name);
    if (source.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表模板不存在: %1").arg(m_folder + name);
        return std::nullopt;
    }
    const QFileInfo info(source);
    const QString path = info.absoluteFilePath();
    auto it = m_cache.constFind(path);
    // A cached copy counts as current only while both the modification time and the size match the
    // file on disk.
    if (it != m_cache.constEnd() && it->modified == info.lastModified() && it->size == info.size())
        return it->report;
    QString parseError;
    std::optional<ReportTemplate> report = ReportTemplate::load(path, &parseError);
    if (!report) {
        // A file that no longer parses loses its cache entry, so a stale template is never handed
        // out later.
        m_cache.remove(path);
        if (error)
            *error = QStringLiteral("报表模板无法读取: %1").arg(parseError);
        return std::nullopt;
    }
    m_cache.insert(path, {info.lastModified(), info.size(), *report});
    return report;
}
