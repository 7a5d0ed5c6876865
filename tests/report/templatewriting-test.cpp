/*
 * Checks writing templates back and saving them. Every shipped .fr3 file, and one report using
 * every line setting, must reparse from toXml equal to what was read. TemplateStore::save must
 * accept only plain .fr3 names and write them into report/. It must refuse malformed or invalid
 * XML without touching the stored file, and it must keep the previous content as .bak when
 * overwriting. sourcePath must fall back to the file without a width until a file for that width
 * is saved.
 */
#include <platform/report/reporttemplate.h>
#include <platform/report/templatestore.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString shippedFolder()
{
    // This points at report/ itself because these tests list and load files there directly,
    // without going through TemplateStore.
    return QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, which then fails the equality checks that use
    // it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TemplateWriting, every_shipped_template_is_written_back_without_loss)
{
    // Asserting a non-empty list keeps the loop from passing with nothing to check.
    const QStringList files = QDir(shippedFolder()).entryList({QStringLiteral("*.fr3")});
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        QString error;
        const auto read = ReportTemplate::load(shippedFolder() + QLatin1Char('/') + file, &error);
        ASSERT_TRUE(read) << error.toStdString();
        const auto again = ReportTemplate::parse(read->toXml(), &error);
        ASSERT_TRUE(again) << file.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(*again == *read) << file.toStdString();
    }
}

TEST(TemplateWriting, every_setting_a_line_can_take_survives_the_round_trip)
{
    const QByteArray xml
        = R"(<report name="t" paper="57.5" columns="30" feed="0" cut="false" pageLines="40">
  <pageHeader><text align="right" size="tall">[Page]</text></pageHeader>
  <band/>
  <band>
    <text space="preserve">  indented &lt;b&gt; &amp; [[x]  </text>
    <rule char="*" when="!frxDBmx.Flag=赠送"/>
    <blank/>
    <columns bold="true" wrap="false"><cell width="fit">[frxDBmx.Number|0.##]</cell><cell align="center" wrap="false"> a </cell><cell width="8" align="right">b</cell></columns>
  </band>
  <master dataset="frxDBmx" showEmpty="true"><row><text size="wide">[frxDBmx.ProductName]</text></row></master>
  <master dataset="frxDBfkd"><header><text>h</text></header><footer><text size="double" bold="true">f</text></footer></master>
  <pageFooter><text>end</text></pageFooter>
</report>)";
    QString error;
    const auto read = ReportTemplate::parse(xml, &error);
    ASSERT_TRUE(read) << error.toStdString();
    const auto again = ReportTemplate::parse(read->toXml(), &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_TRUE(*again == *read) << read->toXml().toStdString();
    // Band 2 is the second plain band, after pageHeader and the empty band. Its text must come
    // back with entities decoded and every leading and trailing blank kept.
    EXPECT_EQ(again->bands.at(2).lines.at(0).text, QStringLiteral("  indented <b> & [[x]  "));
}

TEST(TemplateWriting, saving_refuses_a_bad_name_or_a_broken_template_and_keeps_a_backup)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QByteArray first = "<report name=\"zd\"><band><text>one</text></band></report>";
    const QByteArray second = "<report name=\"zd\"><band><text>two</text></band></report>";
    QString error;
    // The first save creates report/zd80.fr3 even though report/ was never made. No .bak appears
    // because nothing was overwritten.
    ASSERT_TRUE(TemplateStore::save(folder, QStringLiteral("zd80.fr3"), first, &error))
        << error.toStdString();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("report/zd80.fr3.bak")));

    struct Case
    {
        const char *name;
        QByteArray xml;
    };
    // The refused cases are names carrying a folder, a wrong extension, an empty name, XML that
    // does not parse, a root other than report, and a columns value of 3, which is too small.
    const Case refused[] = {
        {"../zd80.fr3", second},
        {"sub/zd80.fr3", second},
        {"zd80.txt", second},
        {"", second},
        {"zd80.fr3", "<report><band><text>x</band></report>"},
        {"zd80.fr3", "<html/>"},
        {"zd80.fr3", "<report columns=\"3\"/>"},
    };
    for (const Case &c : refused) {
        error.clear();
        EXPECT_FALSE(TemplateStore::save(folder, QLatin1String(c.name), c.xml, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty());
    }
    // After all the refusals the stored file still holds the first content, and nothing was
    // written beside report/.
    EXPECT_EQ(readFile(folder + QStringLiteral("report/zd80.fr3")), first);
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/zd80.fr3")));

    ASSERT_TRUE(TemplateStore::save(folder, QStringLiteral("zd80.fr3"), second, &error));
    EXPECT_EQ(readFile(folder + QStringLiteral("report/zd80.fr3")), second);
    EXPECT_EQ(readFile(folder + QStringLiteral("report/zd80.fr3.bak")), first);
}

TEST(TemplateWriting, a_width_without_its_own_file_starts_from_the_file_without_width)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("report"));
    QFile f(folder + QStringLiteral("report/zd.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report name=\"zd\"/>");
    f.close();
    TemplateStore store(folder);
    // zd76.fr3 has no file of its own, so sourcePath falls back to zd.fr3. cf76.fr3 has neither
    // file and yields empty. Once zd76.fr3 is saved it is used, and zd.fr3 is left unchanged.
    EXPECT_TRUE(
        store.sourcePath(QStringLiteral("zd76.fr3")).endsWith(QStringLiteral("report/zd.fr3")));
    EXPECT_TRUE(store.sourcePath(QStringLiteral("cf76.fr3")).isEmpty());
    ASSERT_TRUE(TemplateStore::save(folder, QStringLiteral("zd76.fr3"), "<report name=\"zd76\"/>"));
    EXPECT_TRUE(
        store.sourcePath(QStringLiteral("zd76.fr3")).endsWith(QStringLiteral("report/zd76.fr3")));
    EXPECT_EQ(readFile(folder + QStringLiteral("report/zd.fr3")),
              QByteArray("<report name=\"zd\"/>"));
}

} // namespace
