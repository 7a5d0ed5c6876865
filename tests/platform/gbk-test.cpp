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
    EXPECT_EQ(toGbk(c.text).toHex(), c.bytes.toHex());
    EXPECT_EQ(fromGbk(c.bytes), c.text);
    EXPECT_EQ(gbkByteLength(c.text), c.bytes.size());
}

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
    EXPECT_EQ(toGbk(QStringLiteral("a😀b\u0E01")), QByteArray("a?b?"));
    EXPECT_EQ(gbkByteLength(QStringLiteral("😀")), 1);
}

TEST(GbkConversionTest, invalid_bytes_become_question_marks)
{
    EXPECT_EQ(fromGbk(QByteArray("a\xFF"
                                 "b")),
              QStringLiteral("a?b"));
    // A lead byte cut off at the end of the data
    EXPECT_EQ(fromGbk(QByteArray("\xD6\xD0\xCE")), QStringLiteral("中?"));
}

TEST(GbkConversionTest, long_text_converts_whole)
{
    const QString text = QStringLiteral("菜品abc").repeated(5000);
    const QByteArray bytes = toGbk(text);
    EXPECT_EQ(bytes.size(), 7 * 5000);
    EXPECT_EQ(fromGbk(bytes), text);
}

TEST(GbkConversionTest, threads_convert_without_disturbing_each_other)
{
    const QString text = QStringLiteral("宫保鸡丁 x2");
    const QByteArray expected = toGbk(text);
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
