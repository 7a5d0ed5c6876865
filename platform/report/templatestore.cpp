#include "templatestore.h"

#include <QFileInfo>
#include <QRegularExpression>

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
    return folder + QStringLiteral("report/") + name + width.trimmed() + QStringLiteral(".fr3");
}

QString TemplateStore::fileNameOf(const QString &reportFile)
{
    QString name = reportFile.trimmed();
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    static const QRegularExpression plain(QStringLiteral("^[^/\\\\:*?\"<>|]+\\.fr3$"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (name.contains(QLatin1String("..")) || !plain.match(name).hasMatch()
        || name.startsWith(QLatin1Char('.')))
        return QString();
    return name;
}

std::optional<ReportTemplate> TemplateStore::load(const QString &reportFile, QString *error)
{
    const QString name = fileNameOf(reportFile);
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表模板名称无效: %1").arg(reportFile);
        return std::nullopt;
    }
    QFileInfo info(m_folder + name);
    if (!info.isFile()) {
        // cf58.fr3 missing: the no-width cf.fr3 is laid out for the narrowest paper and fits.
        static const QRegularExpression width(QStringLiteral("\\d+(?=\\.fr3$)"),
                                              QRegularExpression::CaseInsensitiveOption);
        QString fallback = name;
        fallback.remove(width);
        if (fallback != name && QFileInfo(m_folder + fallback).isFile()) {
            info = QFileInfo(m_folder + fallback);
        } else {
            if (error)
                *error = QStringLiteral("报表模板不存在: %1").arg(m_folder + name);
            return std::nullopt;
        }
    }
    const QString path = info.absoluteFilePath();
    auto it = m_cache.constFind(path);
    if (it != m_cache.constEnd() && it->modified == info.lastModified() && it->size == info.size())
        return it->report;
    QString parseError;
    std::optional<ReportTemplate> report = ReportTemplate::load(path, &parseError);
    if (!report) {
        m_cache.remove(path);
        if (error)
            *error = QStringLiteral("报表模板无法读取: %1").arg(parseError);
        return std::nullopt;
    }
    m_cache.insert(path, {info.lastModified(), info.size(), *report});
    return report;
}
