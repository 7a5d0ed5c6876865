/*
 * Tests SnIni, the reader and writer of sn.ini in the program folder. Each test gets a fresh
 * temporary directory as that folder. It writes raw bytes there, builds SnIni objects and checks
 * their getters or the bytes saved back. Together the tests cover defaults for missing or blank
 * keys, trimming and integer parsing, the scrambled store account with owner-only file
 * permissions, and byte-exact preservation of untouched keys.
 */
#include <frontdesk/foundation/untSnIni.h>
#include <frontdesk/foundation/wnCommon.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class SnIniTest : public ::testing::Test
{
protected:
    // Points the program folder at this test's own temporary directory, so SnIni::filePath() lands
    // there and no test sees another's file.
    void SetUp() override { InitPublicConst(m_dir.path()); }
    // Resets the shared constants and global values so the next test starts from scratch and not
    // from this test's folder or cashier state.
    void TearDown() override
    {
        ResetPublicConst();
        ResetGlobalVal();
    }

    void writeFile(const QByteArray &bytes)
    {
        QFile file(SnIni::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile() const
    {
        QFile file(SnIni::filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(SnIniTest, lives_in_the_program_folder)
{
    EXPECT_EQ(SnIni::filePath(), m_dir.path() + QStringLiteral("/sn.ini"));
}

TEST_F(SnIniTest, empty_or_missing_file_gives_the_defaults)
{
    // The null array stands for a missing file: nothing is written. The second content has every
    // key present but blank, including a lone space for AutoTabvoy. Both must yield the same
    // defaults.
    for (const QByteArray &content : {QByteArray(),
                                      QByteArray("[Setings]\r\nhtcode=\r\n"
                                                 "DbUpdate=\r\nAutoTabvoy= \r\n"
                                                 "jzdgs=\r\n[Network]\r\n"
                                                 "SingleVersion=\r\n")}) {
        // The fixture directory is new for every test, so skipping the write really leaves no
        // sn.ini at all.
        if (!content.isNull())
            writeFile(content);
        const SnIni ini;
        EXPECT_EQ(ini.htcode(), QStringLiteral("001"));
        EXPECT_EQ(ini.singleVersion(), QStringLiteral("s"));
        EXPECT_EQ(ini.dbUpdate(), QStringLiteral("1"));
        EXPECT_EQ(ini.autoTabvoy(), QStringLiteral("1"));
        EXPECT_EQ(ini.first(), QString());
        EXPECT_EQ(ini.jzdgs(), 0);
        EXPECT_EQ(ini.jzddy(), 0);
        EXPECT_EQ(ini.clwldd(), 0);
        const SnStoreAccount account = ini.storeAccount();
        EXPECT_TRUE(account.appName.isEmpty());
        EXPECT_TRUE(account.storeCode.isEmpty());
    }
}

TEST_F(SnIniTest, reads_trimmed_values_and_integers)
{
    writeFile("[Setings]\r\nhtcode= 007 \r\njzdgs=1\r\njzddy= 1 \r\nclwldd=1\r\n"
              "[Network]\r\nSingleVersion=n\r\n");
    const SnIni ini;
    EXPECT_EQ(ini.htcode(), QStringLiteral("007"));
    EXPECT_EQ(ini.singleVersion(), QStringLiteral("n"));
    EXPECT_EQ(ini.jzdgs(), 1);
    EXPECT_EQ(ini.jzddy(), 1);
    EXPECT_EQ(ini.clwldd(), 1);
}

TEST_F(SnIniTest, non_numeric_switch_gives_its_default)
{
    // "yes" and "1.5" are not whole numbers, so both fall back to 0. clwldd=1 shows the file
    // itself was read.
    writeFile("[Setings]\r\njzdgs=yes\r\njzddy=1.5\r\nclwldd=1\r\n");
    const SnIni ini;
    EXPECT_EQ(ini.jzdgs(), 0);
    EXPECT_EQ(ini.jzddy(), 0);
    EXPECT_EQ(ini.clwldd(), 1);
}

TEST_F(SnIniTest, store_account_is_stored_scrambled_and_read_back)
{
    SnStoreAccount account;
    account.appName = QStringLiteral("zuvi");
    account.appPwd = QStringLiteral("pw-1");
    account.enterpriseNo = QStringLiteral("E0001");
    account.storeCode = QStringLiteral("0012");
    account.branchName = QStringLiteral("人民路店");
    account.branchPwd = QStringLiteral("A8F3");
    {
        SnIni ini;
        ini.setStoreAccount(account);
        ini.setHtcode(QStringLiteral("002"));
        ini.setDbUpdate(QStringLiteral("1"));
        ASSERT_TRUE(ini.save());
    }
    const QByteArray bytes = readFile();
    EXPECT_TRUE(bytes.startsWith("[Setings]\r\n"));
    // Recomputes the expected on-disk form with the same key, so the test checks the exact
    // scrambled bytes and not just that they differ.
    const QString scrambledCode = ScrambleText(account.storeCode, QStringLiteral("kemo"));
    EXPECT_TRUE(bytes.contains("StoreCode=" + scrambledCode.toLatin1()));
    EXPECT_FALSE(bytes.contains("0012"));
    // The user bits are masked out because Qt reports them according to the current user. What
    // remains must be exactly owner read and write, leaving group and others no access.
    EXPECT_EQ(QFile::permissions(SnIni::filePath()) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    const SnStoreAccount read = SnIni().storeAccount();
    EXPECT_EQ(read.appName, account.appName);
    EXPECT_EQ(read.appPwd, account.appPwd);
    EXPECT_EQ(read.enterpriseNo, account.enterpriseNo);
    EXPECT_EQ(read.storeCode, account.storeCode);
    EXPECT_EQ(read.branchName, account.branchName);
    EXPECT_EQ(read.branchPwd, account.branchPwd);
    EXPECT_EQ(SnIni().htcode(), QStringLiteral("002"));
}

// Only jzdgs and first change. The key order, the untouched AppName value, the section layout and
// the CRLF endings must come back byte for byte.
TEST_F(SnIniTest, writing_one_switch_keeps_the_rest_of_the_file)
{
    writeFile("[Setings]\r\nAppName=002A09\r\nfirst=1\r\njzdgs=0\r\n[Network]\r\n"
              "SingleVersion=s\r\n");
    SnIni ini;
    ini.setJzdgs(1);
    // An empty value keeps the key as "first=" and does not delete it.
    ini.setFirst(QString());
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(),
              QByteArray("[Setings]\r\nAppName=002A09\r\nfirst=\r\njzdgs=1\r\n"
                         "[Network]\r\nSingleVersion=s\r\n"));
}

} // namespace
