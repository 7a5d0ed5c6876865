// The till's own settings file: read when it is well formed; one that is not is named and its
// defaults used, never taken for a file that says nothing.
#include <tests/support/testdatabase.h>

#include <common/tillsettings.h>

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The setting each case reads; fallback is what value() must return when the file gives it
// nothing.
const QString key = QStringLiteral("Cloud/ServicesBaseUrl");
const QString fallback = QStringLiteral("http://127.0.0.1:18086/services/");

TEST(TillSettingsTest, a_file_that_cannot_be_read_is_named_and_the_defaults_are_used)
{
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"blank lines only", "\n  \n"},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe", 18)},
        {"cut in a section name", "[Cloud]\nServicesBaseUrl=http://10.0.0.5/services/\n[Upd"},
        {"cut in a key", "[Cloud]\nServicesBaseUrl=http://10.0.0.5/services/\nLateApply"},
    };
    // Each case gets a fresh folder and a reload, so no file and no earlier reading carry over
    // from the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        folder.writeFile(QStringLiteral("till.conf"), c.content);
        TillSettings::reload();
        const QString problem = TillSettings::problem();
        // The problem text must name the file by its absolute path and say that the defaults are
        // in use.
        EXPECT_TRUE(problem.contains(
            QFileInfo(folder.file(QStringLiteral("till.conf"))).absoluteFilePath()))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains(QStringLiteral("已使用默认设置"))) << problem.toStdString();
        // The cut files give nothing even when their first lines are well formed: a file that
        // fails as a whole is set aside entirely.
        EXPECT_EQ(TillSettings::value(key, fallback), fallback);
    }
}

TEST(TillSettingsTest, lines_in_another_encoding_are_named_and_the_rest_is_read)
{
    TempProgramFolder folder;
    // "店名" in GBK, as a file edited on another machine carries it.
    const QByteArray gbk("\xb5\xea\xc3\xfb");
    folder.writeFile(QStringLiteral("till.conf"),
                     "; " + gbk
                         + "\r\n[Cloud]\r\nServicesBaseUrl=http://10.0.0.5/s/\r\n"
                           "UpdateBaseUrl="
                         + gbk + "\r\n");
    TillSettings::reload();
    EXPECT_EQ(TillSettings::value(key, fallback), QStringLiteral("http://10.0.0.5/s/"));
    // A skipped line's key stays absent, so its fallback comes back.
    EXPECT_EQ(TillSettings::value(QStringLiteral("Cloud/UpdateBaseUrl"), QStringLiteral("d")),
              QStringLiteral("d"));
    const QString problem = TillSettings::problem();
    EXPECT_TRUE(
        problem.contains(QFileInfo(folder.file(QStringLiteral("till.conf"))).absoluteFilePath()))
        << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("第 1、4 行"))) << problem.toStdString();
    // The rest of the file was read, so the text must not claim that the defaults are used.
    EXPECT_FALSE(problem.contains(QStringLiteral("已使用默认设置"))) << problem.toStdString();
}

// A line that stops inside a character is no whole text either: named and skipped, never read
// as the part before it.
TEST(TillSettingsTest, a_line_ending_inside_a_character_is_named_and_skipped)
{
    const struct
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"a lead byte before the line break",
         "[Cloud]\nUpdateBaseUrl=Caf\xE9\nServicesBaseUrl=x\n"},
        {"a lead byte at the end of the file", "[Cloud]\nServicesBaseUrl=x\nUpdateBaseUrl=Caf\xE9"},
        {"two of three bytes", "[Cloud]\nUpdateBaseUrl=\xE5\xBA\nServicesBaseUrl=x\n"},
        {"three of four bytes", "[Cloud]\nServicesBaseUrl=x\nUpdateBaseUrl=a\xF0\x9F\x98\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        folder.writeFile(QStringLiteral("till.conf"), c.file);
        TillSettings::reload();
        // The well-formed ServicesBaseUrl line is read whether it comes before or after the broken
        // line.
        EXPECT_EQ(TillSettings::value(key, fallback), QStringLiteral("x"));
        EXPECT_EQ(TillSettings::value(QStringLiteral("Cloud/UpdateBaseUrl"), QStringLiteral("d")),
                  QStringLiteral("d"));
        const int line
            = c.file.indexOf("UpdateBaseUrl") < c.file.indexOf("ServicesBaseUrl") ? 2 : 3;
        const QString problem = TillSettings::problem();
        EXPECT_TRUE(problem.contains(QStringLiteral("第 %1 行").arg(line)))
            << problem.toStdString();
        EXPECT_FALSE(problem.contains(QStringLiteral("已使用默认设置"))) << problem.toStdString();
    }
}

// A file with a comment line and one valid key, and a folder with no file at all, must both leave
// problem() empty.
TEST(TillSettingsTest, a_well_formed_file_or_none_reads_without_a_word)
{
    {
        TempProgramFolder folder;
        folder.writeFile(QStringLiteral("till.conf"),
                         "; the site's addresses\n[Cloud]\nServicesBaseUrl=http://10.0.0.5/s/\n");
        TillSettings::reload();
        EXPECT_EQ(TillSettings::problem(), QString());
        EXPECT_EQ(TillSettings::value(key, fallback), QStringLiteral("http://10.0.0.5/s/"));
    }
    // No till.conf is written here, so only the defaults apply.
    TempProgramFolder folder;
    TillSettings::reload();
    EXPECT_EQ(TillSettings::problem(), QString());
    EXPECT_EQ(TillSettings::value(key, fallback), fallback);
}

} // namespace
