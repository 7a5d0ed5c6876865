/*
 * Tests IniFile, which loads an INI file, answers lookups by section and key, and writes changes
 * back with save. Lookups ignore case and take the first of any duplicates, and empty or blank
 * values count as missing. A rewrite keeps comments, order and the file's spelling of names, and
 * writes CRLF lines with values in GBK. Each test works on its own sn.ini in a fresh temporary
 * folder. The later tests cover permissions on save, a folder that does not exist, and a file that
 * could not be read.
 */
#include <platform/text/inifile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("sn.ini")); }

    // Raw bytes let each test fix the encoding and line endings exactly; a failed open aborts only
    // this helper, not the calling test.
    void writeFile(const QByteArray &bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile() const
    {
        QFile file(path());
        // A missing or unreadable file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removed with its contents when the fixture ends, so no test sees another's file.
    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, rewrite_keeps_order_comments_and_layout)
{
    writeFile("; till settings\r\n"
              "[Setings]\r\n"
              "htcode = 002\r\n"
              "# account below\r\n"
              "AppName=00AB\r\n"
              "\r\n"
              "[Network]\r\n"
              "SingleVersion=s\r\n");
    IniFile ini(path());
    // Only the value changes; the other lines, such as the spaced "htcode = 002", stay as they
    // were.
    ini.setValue(QStringLiteral("Setings"), QStringLiteral("AppName"), QStringLiteral("00CD"));
    // A new key goes after the last key of its section, before the blank line that ends it.
    ini.setValue(QStringLiteral("Setings"), QStringLiteral("first"), QStringLiteral("1"));
    // A section that does not exist yet is appended at the end of the file.
    ini.setValue(QStringLiteral("Extra"), QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_TRUE(ini.save());

    EXPECT_EQ(readFile(),
              QByteArray("; till settings\r\n"
                         "[Setings]\r\n"
                         "htcode = 002\r\n"
                         "# account below\r\n"
                         "AppName=00CD\r\n"
                         "first=1\r\n"
                         "\r\n"
                         "[Network]\r\n"
                         "SingleVersion=s\r\n"
                         "[Extra]\r\n"
                         "x=y\r\n"));
}

TEST_F(IniFileTest, lookup_ignores_case_and_setting_keeps_the_files_spelling)
{
    // The input has LF line endings; the save below writes CRLF.
    writeFile("[Setings]\nHtCode=005\n");
    IniFile ini(path());
    EXPECT_EQ(ini.value(QStringLiteral("SETINGS"), QStringLiteral("htcode")),
              QStringLiteral("005"));
    EXPECT_TRUE(ini.contains(QStringLiteral("setings"), QStringLiteral("HTCODE")));

    // Both names match whatever their case, and the saved line keeps "Setings" and "HtCode" as the
    // file spelled them.
    ini.setValue(QStringLiteral("setings"), QStringLiteral("htcode"), QStringLiteral("006"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(), QByteArray("[Setings]\r\nHtCode=006\r\n"));
}

TEST_F(IniFileTest, missing_and_empty_keys_both_give_the_default)
{
    // " 7 " reads back as "7", so values are trimmed, and that is why "blank" counts as empty.
    writeFile("[Setings]\r\nempty=\r\nblank=   \r\nset= 7 \r\n");
    IniFile ini(path());
    const QString s = QStringLiteral("Setings");
    EXPECT_EQ(ini.value(s, QStringLiteral("empty"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.value(s, QStringLiteral("blank"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.value(s, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.value(QStringLiteral("Nowhere"), QStringLiteral("set"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.value(s, QStringLiteral("set"), QStringLiteral("d")), QStringLiteral("7"));
    // contains tells a present but empty key from a missing one, even though value gives the
    // default for both.
    EXPECT_TRUE(ini.contains(s, QStringLiteral("empty")));
    EXPECT_FALSE(ini.contains(s, QStringLiteral("missing")));
}

TEST_F(IniFileTest, first_of_duplicate_sections_and_keys_wins)
{
    // "[a]" repeats "[A]" under case-insensitive matching, and k appears twice in the first
    // section.
    writeFile("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.value(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("1"));
    // keys returns both k entries of the first section; the duplicate is kept.
    EXPECT_EQ(ini.keys(QStringLiteral("a")),
              QStringList({QStringLiteral("k"), QStringLiteral("k")}));
}

TEST_F(IniFileTest, values_are_gbk_on_disk)
{
    {
        IniFile ini(path());
        ini.setValue(QStringLiteral("Setings"), QStringLiteral("BranchName"),
                     QStringLiteral("中文店"));
        ASSERT_TRUE(ini.save());
    }
    // The value is written as GBK, two bytes per character here, and reading the file again gives
    // the text back.
    EXPECT_EQ(readFile(), QByteArray("[Setings]\r\nBranchName=\xD6\xD0\xCE\xC4\xB5\xEA\r\n"));
    EXPECT_EQ(IniFile(path()).value(QStringLiteral("Setings"), QStringLiteral("BranchName")),
              QStringLiteral("中文店"));
}

TEST_F(IniFileTest, utf8_file_with_byte_order_mark_is_read_as_utf8)
{
    // The UTF-8 byte order mark switches reading to UTF-8 and does not become part of the first
    // section name.
    writeFile("\xEF\xBB\xBF[Setings]\r\nBranchName=\xE4\xB8\xAD\r\n");
    EXPECT_EQ(IniFile(path()).value(QStringLiteral("Setings"), QStringLiteral("BranchName")),
              QStringLiteral("中"));
}

TEST_F(IniFileTest, missing_file_reads_empty_and_save_creates_it)
{
    // A missing file is not a read error; the object simply starts with no sections.
    IniFile ini(path());
    EXPECT_FALSE(ini.hasReadError());
    EXPECT_TRUE(ini.sections().isEmpty());
    ini.setValue(QStringLiteral("Network"), QStringLiteral("SingleVersion"), QStringLiteral("s"));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(), QByteArray("[Network]\r\nSingleVersion=s\r\n"));
}

TEST_F(IniFileTest, unwritable_names_and_values_are_refused)
{
    writeFile("[Setings]\r\nhtcode=001\r\n");
    IniFile ini(path());
    const QString s = QStringLiteral("Setings");
    // Each refused call returns false and stores nothing, so the save writes the file back
    // unchanged. Refused inputs are a line break in a value, '=' in a key, ']' in a section, and
    // an empty name.
    EXPECT_FALSE(ini.setValue(s, QStringLiteral("htcode"), QStringLiteral("1\r\n[Network]")));
    EXPECT_FALSE(ini.setValue(s, QStringLiteral("a=b"), QStringLiteral("1")));
    EXPECT_FALSE(ini.setValue(s, QString(), QStringLiteral("1")));
    EXPECT_FALSE(ini.setValue(QStringLiteral("x]y"), QStringLiteral("k"), QStringLiteral("1")));
    EXPECT_FALSE(ini.setValue(QString(), QStringLiteral("k"), QStringLiteral("1")));
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(), QByteArray("[Setings]\r\nhtcode=001\r\n"));
}

TEST_F(IniFileTest, owner_only_save_narrows_an_open_file)
{
    writeFile("[Setings]\r\n");
    // The file starts readable by group and others; an OwnerOnly save must take those permissions
    // away.
    QFile::setPermissions(
        path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    IniFile ini(path());
    ini.setValue(QStringLiteral("Setings"), QStringLiteral("AppPwd"), QStringLiteral("00AA"));
    ASSERT_TRUE(ini.save(IniFile::Access::OwnerOnly));

    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // No group or other bit may remain, while the owner can still read.
    EXPECT_EQ(QFile::permissions(path()) & others, QFile::Permissions());
    EXPECT_TRUE(QFile::permissions(path()) & QFile::ReadOwner);
}

TEST_F(IniFileTest, shared_save_keeps_the_files_permissions)
{
    writeFile("[Setings]\r\n");
    const QFile::Permissions before
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(path(), before);
    IniFile ini(path());
    ini.setValue(QStringLiteral("Setings"), QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(ini.save());
    // The group and other write bits are masked in, so the check fails whether a plain save added
    // them or dropped a read bit.
    EXPECT_EQ(QFile::permissions(path()) & (before | QFile::WriteGroup | QFile::WriteOther),
              before);
}

TEST_F(IniFileTest, failed_save_reports_and_leaves_nothing)
{
    // The folders in this path are never made, so the save must fail and must not create the file.
    const QString missingFolder = m_dir.filePath(QStringLiteral("no/such/sn.ini"));
    IniFile ini(missingFolder);
    ini.setValue(QStringLiteral("Setings"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST_F(IniFileTest, unreadable_file_is_never_overwritten)
{
    // A folder with the file's name makes reading fail; save must then refuse, so what could not
    // be read is never replaced.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sn.ini"))); // a folder in its place
    IniFile ini(path());
    EXPECT_TRUE(ini.hasReadError());
    ini.setValue(QStringLiteral("Setings"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

} // namespace
