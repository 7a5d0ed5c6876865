/*
 * Checks the GBK text helpers in both directions. toGbk and fromGbk run over a table of text and
 * byte pairs, and gbkByteLength is compared with the encoded size. appendGbk turns UTF-8 bytes
 * straight into GBK and must agree with converting through QString, and appendGbkPadded fits text
 * into fixed-width record fields. Characters GBK lacks and malformed input both come out as '?'.
 * The last tests cover long input and several threads converting at once.
 */
#include <platform/text/gbk.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct GbkCase
{
    const char *name;
    QString text;
    QByteArray bytes;
};

class GbkTest : public ::testing::TestWithParam<GbkCase>
{
};

TEST_P(GbkTest, converts_both_ways)
{
    const GbkCase &c = GetParam();
    // Comparing hex makes a failure print readable digits instead of raw GBK bytes.
    EXPECT_EQ(toGbk(c.text).toHex(), c.bytes.toHex());
    EXPECT_EQ(fromGbk(c.bytes), c.text);
    // The length helper must agree with the real encoded size, for example 0 in the empty case.
    EXPECT_EQ(gbkByteLength(c.text), c.bytes.size());
}

// Literals are split after a hex escape so the following character is not read as more hex digits;
// the lambda names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkTest,
    ::testing::Values(GbkCase {"empty", QString(), QByteArray()},
                      GbkCase {"ascii", QStringLiteral("abc 1"), QByteArray("abc 1")},
                      GbkCase {"chinese", QStringLiteral("中文"), QByteArray("\xD6\xD0\xCE\xC4")},
                      GbkCase {"mixed", QStringLiteral("A号1"),
                               QByteArray("A\xBA\xC5"
                                          "1")},
                      GbkCase {"full_width_blank", QStringLiteral("\u3000"),
                               QByteArray("\xA1\xA1")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GbkConversionTest, character_outside_gbk_becomes_one_question_mark)
{
    // The emoji is one character made of two UTF-16 units, yet it yields a single '?', so its
    // length below is 1, not 2.
    EXPECT_EQ(toGbk(QStringLiteral("a😀b\u0E01")), QByteArray("a?b?"));
    EXPECT_EQ(gbkByteLength(QStringLiteral("😀")), 1);
}

TEST(GbkConversionTest, invalid_bytes_become_question_marks)
{
    // An undecodable byte becomes '?' without swallowing the 'b' that follows it.
    EXPECT_EQ(fromGbk(QByteArray("a\xFF"
                                 "b")),
              QStringLiteral("a?b"));
    // A lead byte cut off at the end of the data
    EXPECT_EQ(fromGbk(QByteArray("\xD6\xD0\xCE")), QStringLiteral("中?"));
}

struct Utf8Case
{
    const char *name;
    QByteArray utf8;
    QByteArray gbk;
};

class Utf8ToGbkTest : public ::testing::TestWithParam<Utf8Case>
{
};

// Text read from the database as bytes converts as the text Qt reads from them would.
TEST_P(Utf8ToGbkTest, bytes_convert_as_their_text_does)
{
    const Utf8Case &c = GetParam();
    // Starting from "x" checks that appendGbk appends to the buffer instead of overwriting it.
    QByteArray out("x");
    appendGbk(out, c.utf8);
    EXPECT_EQ(out.toHex(), (QByteArray("x") + c.gbk).toHex());
    // The same input decoded to QString first must give the same bytes, so appendGbk replaces
    // malformed input exactly as that path does; the overlong case's five bytes give five '?'.
    EXPECT_EQ(toGbk(QString::fromUtf8(c.utf8)).toHex(), c.gbk.toHex());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8ToGbkTest,
    ::testing::Values(
        Utf8Case {"empty", QByteArray(), QByteArray()},
        Utf8Case {"ascii", QByteArray("ab 1\t"), QByteArray("ab 1\t")},
        Utf8Case {"chinese", QByteArray("\xE4\xB8\xAD\xE6\x96\x87"),
                  QByteArray("\xD6\xD0\xCE\xC4")},
        Utf8Case {"full_width_blank", QByteArray("\xE3\x80\x80"), QByteArray("\xA1\xA1")},
        Utf8Case {"missing_in_gbk", QByteArray("a\xF0\x9F\x98\x80\xE4\xB8\xAD\xE0\xB8\x81"),
                  QByteArray("a?\xD6\xD0?")},
        Utf8Case {"stray_continuation", QByteArray("a\x80\x80\xE4\xB8\xAD"),
                  QByteArray("a??\xD6\xD0")},
        Utf8Case {"cut_in_the_middle",
                  QByteArray("\xE4\xB8"
                             "a\xE4\xB8\xAD"),
                  QByteArray("??a\xD6\xD0")},
        Utf8Case {"cut_at_the_end", QByteArray("\xE4\xB8\xAD\xE4\xB8"), QByteArray("\xD6\xD0??")},
        Utf8Case {"overlong",
                  QByteArray("\xC0\xA0\xE0\x80\xA0"
                             "b"),
                  QByteArray("?????b")},
        Utf8Case {"surrogate", QByteArray("\xED\xA0\x80\xE4\xB8\xAD"), QByteArray("???\xD6\xD0")},
        Utf8Case {"not_utf8_at_all",
                  QByteArray("\xFF\xFE"
                             "a"),
                  QByteArray("??a")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GbkConversionTest, padding_appends_to_the_record)
{
    QByteArray record("01");
    // " 米饭 " loses its outer blanks and is padded with spaces to 8 bytes: 4 bytes of text plus 4
    // spaces.
    appendGbkPadded(record, toGbk(QStringLiteral(" 米饭 ")), 8);
    // "宫保鸡" is 6 bytes but the field holds 5, so only the whole characters that fit are kept (4
    // bytes), plus one blank; a character is never split.
    appendGbkPadded(record, toGbk(QStringLiteral("宫保鸡")), 5);
    EXPECT_EQ(record, QByteArray("01") + toGbk(QStringLiteral("米饭    宫保 ")));
}

TEST(GbkConversionTest, long_text_converts_whole)
{
    const QString text = QStringLiteral("菜品abc").repeated(5000);
    const QByteArray bytes = toGbk(text);
    // Each repetition is two double-byte characters plus three ASCII bytes, 7 bytes in all.
    EXPECT_EQ(bytes.size(), 7 * 5000);
    EXPECT_EQ(fromGbk(bytes), text);
}

TEST(GbkConversionTest, threads_convert_without_disturbing_each_other)
{
    const QString text = QStringLiteral("宫保鸡丁 x2");
    const QByteArray expected = toGbk(text);
    // Each thread counts in its own slot, so the counters need no locking.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (toGbk(text) != expected || fromGbk(expected) != text)
                    ++failures[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
