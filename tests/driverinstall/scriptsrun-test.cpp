#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <gtest/gtest.h>

namespace {

QString sourceFile(const char *relative)
{
    QFile file(QStringLiteral(TILL_SOURCE_DIR "/") + QLatin1String(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A new user starts what the README names from the build folder that scripts/run builds.
TEST(ScriptsRunTest, builds_every_program_the_readme_starts_from_the_build_folder)
{
    const QString readme = sourceFile("README.md");
    const QString run = sourceFile("scripts/run");
    ASSERT_FALSE(readme.isEmpty());
    const QRegularExpressionMatch targets
        = QRegularExpression(QStringLiteral("\\ntargets=\\(([^)]*)\\)")).match(run);
    ASSERT_TRUE(targets.hasMatch());
    const QStringList built = targets.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QSet<QString> named;
    auto it
        = QRegularExpression(QStringLiteral("build/([a-z/]+)/([A-Za-z-]+)")).globalMatch(readme);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) != QLatin1String("bench")) // the benchmarks are measured, not run
            named.insert(m.captured(2));
    }
    EXPECT_TRUE(named.contains(QStringLiteral("Spoolfit")));
    for (const QString &program : named)
        EXPECT_TRUE(built.contains(program)) << program.toStdString();
}
