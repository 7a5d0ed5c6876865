#include <platform/text/utf8text.h>

#include <gtest/gtest.h>

#include <QString>

namespace {

// The device files trim fields read as bytes; they must come out as the trimmed text would.
TEST(TrimmedUtf8Test, drops_what_qstring_trimmed_drops)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("  "),
        QByteArray(" a b\t\r\n"),
        QByteArray("\x01"
                   "a\x1F"), // control characters that are no blanks
        QByteArray("\xE3\x80\x80\xE7\xB1\xB3\xE9\xA5\xAD\xE3\x80\x80"), // U+3000 around 米饭
        QByteArray("\xC2\xA0"
                   "a\xC2\x85\xE2\x80\x83\xE2\x80\xA8"), // U+00A0, U+0085, U+2003, U+2028
        QByteArray("\xE2\x80\x8B"
                   "a\xE2\x80\x8B"), // U+200B is no blank
        QByteArray("\xE7\xB1\xB3 \xE9\xA5\xAD"), // a blank inside stays
        QByteArray("\xC0\xA0"
                   "a\xE0\x80\xA0"), // overlong blanks are no characters at all
        QByteArray("\xED\xA0\x80"
                   "a \xE3\x80"), // a surrogate; a cut character at the end
        QByteArray("\x80\x80\xE3\x80\x80 "), // stray bytes before a blank
        QByteArray("\xE3\xE3\x80\x80 \xF0\x9F\x98\x80 "), // a cut lead byte; four bytes
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QByteArrayView trimmed = trimmedUtf8(bytes);
        EXPECT_EQ(QString::fromUtf8(trimmed), QString::fromUtf8(bytes).trimmed());
        // A view into the bytes, never a copy.
        EXPECT_TRUE(trimmed.isEmpty()
                    || (trimmed.data() >= bytes.constData()
                        && trimmed.data() + trimmed.size() <= bytes.constData() + bytes.size()));
    }
}

} // namespace
