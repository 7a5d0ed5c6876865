/*
 * Checks that parseDataLink turns a data link file's bytes, UTF-16 with a byte-order mark or
 * plain, into a Postgres DbConfig, and that a missing catalog or an unopenable file leaves an
 * error text. Each LinkCase pairs file bytes with the fields expected back, and its name names the
 * test.
 */
#include <platform/db/datalink.h>

#include <gtest/gtest.h>

#include <QStringEncoder>

namespace {

// Builds a file saved as UTF-16 little-endian: the two-byte mark, then the encoded text.
QByteArray utf16File(const QString &text)
{
    QStringEncoder enc(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc(text));
}

struct LinkCase
{
    const char *name;
    QByteArray content;
    QString host;
    int port;
    QString database;
    QString user;
    QString password;
};

class DataLinkTest : public ::testing::TestWithParam<LinkCase>
{
};

TEST_P(DataLinkTest, reads_server_database_and_login)
{
    const LinkCase &c = GetParam();
    QString error;
    const DbConfig config = parseDataLink(c.content, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(config.engine, DbConfig::Engine::Postgres);
    EXPECT_EQ(config.host, c.host);
    EXPECT_EQ(config.port, c.port);
    EXPECT_EQ(config.database, c.database);
    EXPECT_EQ(config.user, c.user);
    EXPECT_EQ(config.password, c.password);
}

// No port anywhere gives 5432; the number after Data Source's comma is the port; a Port key beats
// that comma's 1, and the password's quotes are dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, DataLinkTest,
    ::testing::Values(
        LinkCase {"utf16_with_mark",
                  utf16File(QStringLiteral(
                      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                      "Provider=SQLOLEDB.1;Password=s3cret;Persist Security Info=True;"
                      "User ID=till;Initial Catalog=shop;Data Source=db.local\r\n")),
                  "db.local", 5432, "shop", "till", "s3cret"},
        LinkCase {"port_in_data_source",
                  QByteArray("[oledb]\nUser ID=u;Initial Catalog=c;Data Source=10.0.0.5,6543\n"),
                  "10.0.0.5", 6543, "c", "u", ""},
        LinkCase {"port_key_wins",
                  QByteArray("Data Source=h,1;Port=7000;Initial Catalog=c;User ID=u;"
                             "Password=\"pw\"\n"),
                  "h", 7000, "c", "u", "pw"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DataLinkErrorTest, missing_catalog_or_file_is_reported)
{
    QString error;
    // Only the error text is checked here, not the returned config.
    parseDataLink(QByteArray("Data Source=h"), &error);
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(readDataLinkFile(QStringLiteral("/nonexistent/datacon.udl"), &error).isValid());
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
