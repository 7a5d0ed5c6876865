/*
 * Checks the helpers that vet an update manifest: path cleaning, protected-file detection, stamp
 * format, and parsing of sections and entries. A manifest is INI-like text whose section headers
 * are stamps and whose entries read "file=stamp|address|flag". entriesNewerThan and
 * newestSectionAfter look only at sections strictly newer than the stamp they are given.
 */
#include <frontdesk/foundation/startup/updatemanifest.h>

#include <gtest/gtest.h>

namespace {

// Backslashes become slashes and outer blanks are trimmed. Parent steps, absolute and drive paths,
// empty segments, "./", empty text and control characters all give an empty string, meaning the
// path is refused.
TEST(UpdateManifestTest, relative_paths_that_leave_the_program_folder_are_refused)
{
    const struct
    {
        const char *key;
        const char *expected;
    } cases[] = {
        {"report\\fkd80.fr3", "report/fkd80.fr3"},
        {"Tillora", "Tillora"},
        {"  data/x.txt ", "data/x.txt"},
        {"..\\sn.ini", ""},
        {"report/../../etc/passwd", ""},
        {"/etc/passwd", ""},
        {"\\etc\\passwd", ""},
        {"C:\\Windows\\x.dll", ""},
        {"report//x", ""},
        {"./x", ""},
        {"", ""},
        {"a\tb", ""},
    };
    // The raw key is streamed after each failure so that the failing case can be identified.
    for (const auto &c : cases)
        EXPECT_EQ(safeProgramRelativePath(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << c.key;
}

// Matching ignores case, as "TILL.CONF" and "Data/Save/…" show. The data folder and everything
// under it are protected, but the settings names only at the top level: "report/sn.ini" and
// "database.txt" are not.
TEST(UpdateManifestTest, the_stores_data_and_settings_are_protected)
{
    const QList<std::pair<const char *, bool>> cases {
        {"data/kzqddbe.mdb", true},
        {"Data/Save/202401.mdb", true},
        {"data", true},
        {"sn.ini", true},
        {"TILL.CONF", true},
        {"printers.ini", true},
        {"datacon.udl", true},
        {"report/fkd80.fr3", false},
        {"Prentwatch", false},
        {"database.txt", false},
        {"report/sn.ini", false},
    };
    for (const auto &[path, isProtected] : cases)
        EXPECT_EQ(isProtectedProgramFile(QString::fromLatin1(path)), isProtected) << path;
}

TEST(UpdateManifestTest, stamps_are_exactly_twelve_digits)
{
    // A valid stamp is exactly twelve digits; eleven or thirteen digits, a dash or a quote all
    // fail.
    EXPECT_TRUE(isUpdateStamp(QStringLiteral("202401011230")));
    EXPECT_FALSE(isUpdateStamp(QStringLiteral("20240101123")));
    EXPECT_FALSE(isUpdateStamp(QStringLiteral("2024010112300")));
    EXPECT_FALSE(isUpdateStamp(QStringLiteral("2024-1-01123")));
    EXPECT_FALSE(isUpdateStamp(QStringLiteral("20240101123'")));
}

TEST(UpdateManifestTest, newer_sections_in_file_order_later_values_win_at_first_place)
{
    const QByteArray text = "[202401010000]\r\n"
                            "a.txt=202401010000|http://127.0.0.1/a1|0\r\n"
                            "b.txt=202401010000|http://127.0.0.1/b|0\r\n"
                            "[2024]\r\n"
                            "ignored.txt=202402010000|http://127.0.0.1/i|0\r\n"
                            "[202403010000]\r\n"
                            "c.txt=no bar here\r\n"
                            "a.txt=202403010000|http://127.0.0.1/a|2|1\r\n"
                            "[202312010000]\r\n"
                            "old.txt=202312010000|http://127.0.0.1/old|0\r\n";
    // Trace: "[2024]" is not a stamp, so its entry is skipped. "c.txt" has no bar and is dropped.
    // The "[202312010000]" section is not newer than the query, so "old.txt" is left out. "a.txt"
    // takes its values from the later, newer section but keeps the first position, ahead of
    // "b.txt".
    const UpdateManifest manifest = UpdateManifest::fromText(text);

    const QVector<UpdateEntry> entries = manifest.entriesNewerThan(QStringLiteral("202312010000"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].fileName, QStringLiteral("a.txt"));
    EXPECT_EQ(entries[0].stamp, QStringLiteral("202403010000"));
    // Everything between the first and the last bar is the address.
    EXPECT_EQ(entries[0].address, QStringLiteral("http://127.0.0.1/a|2"));
    // The flag is whatever follows the last bar.
    EXPECT_EQ(entries[0].flag, QStringLiteral("1"));
    EXPECT_EQ(entries[1].fileName, QStringLiteral("b.txt"));
    EXPECT_EQ(manifest.newestSectionAfter(QStringLiteral("202312010000")),
              QStringLiteral("202403010000"));

    // Asking from the newest stamp itself gives nothing, because sections must be strictly newer.
    EXPECT_TRUE(manifest.entriesNewerThan(QStringLiteral("202403010000")).isEmpty());
    EXPECT_TRUE(manifest.newestSectionAfter(QStringLiteral("202403010000")).isEmpty());
}

TEST(UpdateManifestTest, unsafe_or_malformed_entries_are_listed_as_refused)
{
    const QByteArray text = "[202401010000]\n"
                            "..\\sn.ini=202401010000|http://127.0.0.1/x|0\n"
                            "bad.txt=2024|http://127.0.0.1/x|0\n"
                            "noaddress.txt=202401010000|0\n"
                            "data\\kzqddbe.mdb=202401010000|http://127.0.0.1/x|0\n"
                            "good.txt=202401010000|http://127.0.0.1/g|0\n";
    QStringList refused;
    const QVector<UpdateEntry> entries
        = UpdateManifest::fromText(text).entriesNewerThan(QStringLiteral("000000000000"), &refused);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].fileName, QStringLiteral("good.txt"));
    EXPECT_EQ(refused,
              (QStringList {QStringLiteral("..\\sn.ini"), QStringLiteral("bad.txt"),
                            QStringLiteral("noaddress.txt"), QStringLiteral("data\\kzqddbe.mdb")}));
}

} // namespace
