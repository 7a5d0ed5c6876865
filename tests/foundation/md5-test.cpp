/*
 * Checks that Md5OfText hashes a text's GBK bytes into a 16-byte digest and that Md5ToHex renders
 * it as upper-case hex. Each parameter pairs a text with its expected hex, including the empty
 * text and Chinese text, where a UTF-8 encoding would give a different digest.
 */
#include <frontdesk/foundation/md5.h>

#include <gtest/gtest.h>

namespace {

struct DigestCase
{
    QString text;
    QString hex;
};

// gtest prints a failing parameter as its quoted text instead of raw bytes.
void PrintTo(const DigestCase &c, std::ostream *os)
{
    *os << '"' << c.text.toStdString() << '"';
}

class Md5Test : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P(Md5Test, digest_of_the_gbk_bytes_in_upper_case_hex)
{
    const DigestCase &c = GetParam();
    const QByteArray digest = Md5OfText(c.text);
    // A raw digest is always 16 bytes, before any hex conversion.
    EXPECT_EQ(digest.size(), 16);
    EXPECT_EQ(Md5ToHex(digest), c.hex);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Md5Test,
    ::testing::Values(
        DigestCase {QString(), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E")},
        DigestCase {QStringLiteral("abc"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72")},
        // UTF-8 would give A7BAC223...
        DigestCase {QStringLiteral("中文"), QStringLiteral("BCCE109775E8E1972E9F5FCDA3E12895")},
        DigestCase {QStringLiteral("收款员123"),
                    QStringLiteral("36F70ADB6CF134B7B41F1EA0F6B45D57")}));

} // namespace
