/*
 * Checks Money, an exact amount kept as a whole count of ten-thousandths, so that 12.5 reads as
 * 125000 units, on the cases where binary doubles go wrong. Amounts enter from typed text,
 * database variants and outside replies, are combined by arithmetic, products, percentages and
 * division, and leave as rounded amounts, text or variants. The tests pin the rounding rule of
 * each path and the range of twelve whole digits and four decimals. They also pin which failures
 * give nothing or a zero amount and which throw MoneyRangeError. RoundMoney is checked as the
 * double-facing wrapper over the same rounding.
 */
#include <platform/money/money.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Reads a literal the test relies on being an amount; value() on an empty optional throws
// std::bad_optional_access, so a literal that fromText refuses fails the test that uses it instead
// of passing as zero.
Money m(const char *text)
{
    return Money::fromText(QString::fromLatin1(text)).value();
}

// Every sum runs on whole ten-thousandths, so 0.1 + 0.2 is 1000 + 2000 = 3000 units, exactly 0.3,
// where doubles give 0.30000000000000004; fifty adds of 100 units reach 5000 with no drift.
TEST(MoneyTest, sums_that_binary_floating_point_gets_wrong_are_exact)
{
    EXPECT_EQ(m("0.1") + m("0.2"), m("0.3"));
    EXPECT_EQ(m("8.80").times(3), m("26.4"));
    EXPECT_EQ(m("16.80").times(3), m("50.4"));
    // 8.80 x 3 is 264000 units, the same count as 26.4, so the difference must be exactly zero.
    EXPECT_EQ(m("26.4") - m("8.80").times(3), Money());
    EXPECT_EQ(m("100") - m("99.99"), m("0.01"));
    Money sum;
    for (int i = 0; i < 50; ++i)
        sum += m("0.01");
    EXPECT_EQ(sum, m("0.5"));
}

struct ProductCase
{
    const char *amount;
    double factor;
    const char *expected;
};

TEST(MoneyTest, products_round_half_away_from_zero_to_the_ten_thousandth)
{
    // Worked: 0.0001 x 0.5 is half a unit and rounds away to 1 unit, its negative to -1; 0.0003 x
    // 0.5 is 1.5 units and becomes 2; 139.93 x 0.88 is exactly 123.1384 and needs no rounding.
    const ProductCase cases[] = {
        {"19.99", 7, "139.93"},    {"139.93", 0.88, "123.1384"}, {"10", 0.5, "5"},
        {"0.0001", 0.5, "0.0001"}, {"-0.0001", 0.5, "-0.0001"},  {"0.0003", 0.5, "0.0002"},
        {"12", -1, "-12"},         {"33.33", 1.0 / 3, "11.11"},  {"7", 0, "0"},
    };
    for (const ProductCase &c : cases)
        EXPECT_EQ(m(c.amount).times(c.factor), m(c.expected)) << c.amount << " x " << c.factor;
    // percent(p) must match a factor of p/100: 88 percent gives the same 123.1384 as x 0.88.
    EXPECT_EQ(m("19.99").times(7).percent(88), m("123.1384"));
    EXPECT_EQ(m("10").percent(95.5), m("9.55"));
    // A NaN factor yields a zero amount rather than an exception.
    EXPECT_EQ(m("10").times(std::nan("")), Money());
}

TEST(MoneyTest, division_rounds_and_refuses_zero)
{
    // Quotients round half away from zero at the fourth decimal: 10/3 is 3.33333... and keeps
    // 3.3333, while 20/-3 is -6.66666... and becomes -6.6667.
    EXPECT_EQ(m("10").dividedBy(3), m("3.3333"));
    EXPECT_EQ(m("-10").dividedBy(3), m("-3.3333"));
    EXPECT_EQ(m("20").dividedBy(-3), m("-6.6667"));
    // Division by zero gives a zero amount, not an exception.
    EXPECT_EQ(m("10").dividedBy(0), Money());
}

// mode follows the table's groups: 0 rounds half away from zero, 1 away from zero, 2 truncates;
// decimals may be negative to round to tens.
struct RoundingCase
{
    const char *amount;
    int decimals;
    int mode;
    const char *expected;
};

TEST(MoneyTest, rounds_to_the_tills_decimals_in_each_mode)
{
    const RoundingCase cases[] = {
        // half away from zero
        {"2.125", 2, 0, "2.13"},
        {"-2.125", 2, 0, "-2.13"},
        {"2.25", 1, 0, "2.3"},
        {"87.505", 2, 0, "87.51"},
        {"8.2", 0, 0, "8"},
        {"2.5", 0, 0, "3"},
        {"-0.001", 2, 0, "0"},
        // away from zero
        {"2.121", 2, 1, "2.13"},
        {"-2.121", 2, 1, "-2.13"},
        {"1.1", 2, 1, "1.1"},
        {"1.1", 1, 1, "1.1"},
        {"8.2", 0, 1, "9"},
        {"0.29", 2, 1, "0.29"},
        // truncate
        {"2.129", 2, 2, "2.12"},
        {"0.29", 2, 2, "0.29"},
        {"-2.99", 0, 2, "-2"},
        {"8.2", 1, 2, "8.2"},
        // tens; more decimals than kept change nothing
        {"25", -1, 0, "30"},
        {"1.2345", 4, 0, "1.2345"},
    };
    for (const RoundingCase &c : cases) {
        // Examples: 25 at -1 decimals is 2.5 tens and becomes 30; -0.001 at two decimals becomes 0
        // and equals a plain zero; 8.2 in mode 1 at zero decimals goes up to 9.
        EXPECT_EQ(m(c.amount).rounded(c.decimals, c.mode), m(c.expected))
            << c.amount << " to " << c.decimals << " in mode " << c.mode;
    }
    // A mode outside 0 to 2 returns the amount unchanged.
    EXPECT_EQ(m("2.129").rounded(2, 3), m("2.129"));
    // Ties go to the even last digit: 24.5 stays 24, 25.5 becomes 26, 0.125 keeps 0.12 and 0.135
    // goes to 0.14; the mode field is not read by this loop.
    const RoundingCase halfEven[] = {
        {"25.8", 0, 0, "26"},   {"24.5", 0, 0, "24"},    {"25.5", 0, 0, "26"},
        {"-24.5", 0, 0, "-24"}, {"0.125", 2, 0, "0.12"}, {"0.135", 2, 0, "0.14"},
    };
    for (const RoundingCase &c : halfEven)
        EXPECT_EQ(m(c.amount).roundedHalfEven(c.decimals), m(c.expected)) << c.amount;
}

struct TextCase
{
    const char *typed;
    // Expected count of ten-thousandths; empty means the text must be refused.
    std::optional<qint64> units;
};

TEST(MoneyTest, reads_typed_amounts_and_refuses_what_is_no_amount)
{
    // Worked: 0.12345 is 1234.5 units and the half rounds away to 1235; -0.00005 is half a unit
    // and becomes -1; 0.99995 carries into the whole digit as 10000; 1.000049999 keeps 10000
    // because its fifth decimal is 4.
    const TextCase cases[] = {
        {"12.5", 125000},
        {" 12.5 ", 125000},
        {"-3", -30000},
        {".5", 5000},
        {"+2.", 20000},
        {"-0", 0},
        {"0.12345", 1235},
        {"-0.00005", -1},
        {"1e2", 1000000},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e309", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"12.3.4", std::nullopt},
        {"9999999999999", std::nullopt},
        {"１２", std::nullopt},
        // Signs and blanks: one sign at the front, blanks only around the amount.
        {"-.5", -5000},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+.", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"- 1", std::nullopt},
        {"1 2", std::nullopt},
        {"\t7.25\n", 72500},
        {"   ", std::nullopt},
        {"1.", 10000},
        {"1..", std::nullopt},
        {"12a", std::nullopt},
        {"1,5", std::nullopt},
        {"0x10", std::nullopt},
        // Decimals past the fourth: only the fifth decides, and a carry reaches the yuan.
        {"0.99995", 10000},
        {"1.000049999", 10000},
        {"-2.00005", -20001},
        {"3.1415926535897932384626", 31416},
        // The range: twelve whole digits, leading zeros counted.
        {"999999999999.999", 9999999999999990},
        {"-999999999999.999", -9999999999999990},
        {"999999999999.9999", Money::maxUnits},
        {"-999999999999.9999", -Money::maxUnits},
        {"999999999999.99994", Money::maxUnits},
        {"999999999999.99995", std::nullopt},
        {"000000000001", 10000},
        {"0000000000001", std::nullopt},
        // The exponent form reads on its digits too, never through a double.
        {"1E2", 1000000},
        {"-1.5e3", -15000000},
        {"2.5e-3", 25},
        {"1e12", std::nullopt},
        {"-1e12", std::nullopt},
        {"9.999999999999999e11", Money::maxUnits},
        {"-9.999999999999999E+11", -Money::maxUnits},
        {"1.00005e0", 10001},
        {"0.5e-4", 1},
        {"-4.9e-5", 0},
        {"0.00012345e4", 12345},
        {"1234567890123e-1", 1234567890123000},
        {"0e400", 0},
        {"1e-400", 0},
        {"1e99999999999999999999", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"1e2.5", std::nullopt},
        {"1e 2", std::nullopt},
    };
    for (const TextCase &c : cases) {
        const std::optional<Money> read = Money::fromText(QString::fromUtf8(c.typed));
        // Checking presence first stops the case on a mismatch, so *c.units below is read only
        // when the case expects a value.
        ASSERT_EQ(read.has_value(), c.units.has_value()) << c.typed;
        if (read) {
            EXPECT_EQ(read->units(), *c.units) << c.typed;
        }
    }
}

TEST(MoneyTest, writes_the_shortest_text_and_fixed_decimals)
{
    // toString() drops trailing zeros and shows no sign on zero; toString(n) pads to n decimals
    // and rounds half away, so 2.125 gives 2.13 and -0.004 prints 0.00.
    EXPECT_EQ(m("26.40").toString(), QStringLiteral("26.4"));
    EXPECT_EQ(m("12").toString(), QStringLiteral("12"));
    EXPECT_EQ(m("-0.05").toString(), QStringLiteral("-0.05"));
    EXPECT_EQ(m("-0").toString(), QStringLiteral("0"));
    EXPECT_EQ(m("26.4").toString(2), QStringLiteral("26.40"));
    EXPECT_EQ(m("2.125").toString(2), QStringLiteral("2.13"));
    EXPECT_EQ(m("-0.004").toString(2), QStringLiteral("0.00"));
    EXPECT_EQ(m("1234567.8").toString(0), QStringLiteral("1234568"));
}

TEST(MoneyTest, database_values_drop_binary_noise)
{
    // A double from the database loses its trailing binary noise: 26.400000000000002 reads as
    // 26.4, and 3.55e-15 reads as zero.
    EXPECT_EQ(Money::fromVariant(QVariant(26.400000000000002)), m("26.4"));
    EXPECT_EQ(Money::fromVariant(QVariant(3.55e-15)), Money());
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("50.4000"))), m("50.4"));
    EXPECT_EQ(Money::fromVariant(QVariant(qlonglong(7))), m("7"));
    // An empty or unreadable variant reads as zero, not as an error; only a value past the range
    // throws.
    EXPECT_EQ(Money::fromVariant(QVariant()), Money());
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("十八元"))), Money());
    // toVariant and fromVariant give back the same amount.
    EXPECT_EQ(Money::fromVariant(m("1.5").toVariant()), m("1.5"));
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("999999999999.9999"))), Money::maximum());
    // A Money inside a QVariant still reads as a number for code that takes doubles.
    EXPECT_EQ(m("1.5").toVariant().toDouble(), 1.5);
    EXPECT_EQ(m("1.5").toVariant().toString(), QStringLiteral("1.5"));
}

// Two lines of 599,999,999,940 sum past the range: such a sum is an error, never some amount.
TEST(MoneyTest, database_values_past_the_range_throw_instead_of_reading_as_zero)
{
    const struct
    {
        const char *what;
        QVariant value;
    } past[] = {
        {"REAL sum", QVariant(1199999999880.0)},
        {"negative REAL sum", QVariant(-1199999999880.0)},
        {"just past as a double", QVariant(1e12)},
        {"infinity", QVariant(std::numeric_limits<double>::infinity())},
        {"NUMERIC sum as text", QVariant(QStringLiteral("1199999999880.0000"))},
        {"text one past", QVariant(QStringLiteral("1000000000000"))},
        {"text ten-thousandth past", QVariant(QStringLiteral("999999999999.99995"))},
        {"text with an exponent", QVariant(QStringLiteral("1.2e12"))},
        {"bytes", QVariant(QByteArray("-1199999999880"))},
        {"integer", QVariant(qlonglong(1000000000000))},
        {"unsigned", QVariant(qulonglong(18000000000000000000ULL))},
    };
    // Each kind of source, double, text, bytes, signed or unsigned integer, must throw
    // MoneyRangeError when past the range.
    for (const auto &c : past)
        EXPECT_THROW(Money::fromVariant(c.value), MoneyRangeError) << c.what;

    // A double this large holds the amount only to a few ten-thousandths; it is in range still.
    EXPECT_GE(Money::fromVariant(QVariant(999999999999.9999)), Money::maximum() - Money::yuan(1));
    // Integers within twelve whole digits read exactly, negative and unsigned alike.
    EXPECT_EQ(Money::fromVariant(QVariant(qlonglong(-999999999999))), -Money::yuan(999999999999));
    EXPECT_EQ(Money::fromVariant(QVariant(qulonglong(12))), Money::yuan(12));
    // What is no number at all stays unreadable.
    EXPECT_EQ(Money::fromVariant(QVariant(std::numeric_limits<double>::quiet_NaN())), Money());
    EXPECT_EQ(Money::fromVariant(QVariant(QStringLiteral("0x10"))), Money());
}

// ---------------------------------------------------------------------------------------------
// RoundMoney, the wrapper for callers that hold doubles

struct RoundCase
{
    // n selects n + 1 decimals: n=1 rounds to cents, n=0 to tenths, n=-1 to whole yuan, as the
    // cases show.
    int n;
    // Same codes as Money: 0 half away from zero, 1 away from zero, 2 truncate; any other leaves x
    // unchanged.
    int mode;
    double x;
    double expected;
};

TEST(RoundMoneyTest, rounds_as_a_cashier_expects)
{
    // 1.005, 2.675 and -1.005 round up although their doubles lie just below the half, so the
    // wrapper rounds the decimal amount as written, not the binary value.
    const RoundCase cases[] = {
        // half away from zero
        {1, 0, 2.125, 2.13},
        {1, 0, -2.125, -2.13},
        {0, 0, 2.25, 2.3},
        {1, 0, 2.124, 2.12},
        {1, 0, 1.005, 1.01},
        {1, 0, 2.675, 2.68},
        {1, 0, -1.005, -1.01},
        {-1, 0, 2.5, 3},
        {1, 0, -0.001, 0},
        // up, away from zero
        {1, 1, 2.121, 2.13},
        {1, 1, -2.121, -2.13},
        {1, 1, 2.5, 2.5},
        {0, 1, 1.1, 1.1},
        {1, 1, 1.1, 1.1},
        {1, 1, -1.1, -1.1},
        {1, 1, 0.07, 0.07},
        {-1, 1, 2.01, 3},
        {1, 1, 0, 0},
        // truncate
        {1, 2, 2.129, 2.12},
        {1, 2, 0.29, 0.29},
        {1, 2, -0.29, -0.29},
        {1, 2, 4.35, 4.35},
        {1, 2, -2.129, -2.12},
        {-1, 2, -2.99, -2},
        {1, 2, 1234567.89, 1234567.89},
    };
    for (const RoundCase &c : cases) {
        const double result = RoundMoney(c.n, c.mode, c.x);
        EXPECT_EQ(result, c.expected) << "n=" << c.n << " mode=" << c.mode << " x=" << c.x;
        // A negative input that rounds to nothing, such as -0.001, must come back as +0, not -0.
        EXPECT_FALSE(std::signbit(result) && result == 0) << "negative zero";
        // The Money overload of RoundMoney must agree with the double overload on every case.
        EXPECT_EQ(RoundMoney(c.n, c.mode, Money::fromDouble(c.x)), Money::fromDouble(c.expected));
    }
}

TEST(RoundMoneyTest, unknown_mode_leaves_the_amount)
{
    EXPECT_EQ(RoundMoney(1, 3, 2.129), 2.129);
    EXPECT_EQ(RoundMoney(1, -1, 2.129), 2.129);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The range: an operation whose result lies outside it is refused, never wrapped

struct RangeCase
{
    const char *what;
    std::function<Money()> operation;
    std::optional<qint64> units; // nothing: refused
};

TEST(MoneyTest, operations_refuse_results_outside_the_range_instead_of_wrapping)
{
    const Money max = Money::maximum();
    const Money one = Money::fromUnits(1);
    // Worked edges: the maximum is 9999999999999999 units; rounding it to whole yuan gives
    // 1000000000000 and throws, while truncating gives 9999999999990000; max / 2 is
    // 4999999999999999.5 units and rounds half away to 5000000000000000.
    const RangeCase cases[] = {
        {"largest", [&] { return Money::fromUnits(Money::maxUnits); }, Money::maxUnits},
        {"past largest", [] { return Money::fromUnits(Money::maxUnits + 1); }, std::nullopt},
        {"past smallest", [] { return Money::fromUnits(-Money::maxUnits - 1); }, std::nullopt},
        {"yuan at the edge", [] { return Money::yuan(999999999999); }, 9999999999990000},
        {"yuan past the edge", [] { return Money::yuan(1000000000000); }, std::nullopt},
        {"yuan far past", [] { return Money::yuan(std::numeric_limits<qint64>::max()); },
         std::nullopt},
        {"max + 0.0001", [&] { return max + one; }, std::nullopt},
        {"-max - 0.0001", [&] { return -max - one; }, std::nullopt},
        {"max - 0.0001 + 0.0001", [&] { return (max - one) + one; }, Money::maxUnits},
        {"+= past",
         [&] {
             // Compound assignment must check the range just as + and - do.
             Money a = max;
             a += one;
             return a;
         },
         std::nullopt},
        {"-= past",
         [&] {
             Money a = -max;
             a -= one;
             return a;
         },
         std::nullopt},
        // An online order's quantity and price multiply past the range: wrapped, the report
        // would show a huge negative amount as if it were money.
        {"1000000 x 999999999", [] { return Money::yuan(1000000).times(999999999); }, std::nullopt},
        {"1000000 x 999999", [] { return Money::yuan(1000000).times(999999); }, 9999990000000000},
        {"0.0001 x 1e20", [&] { return one.times(1e20); }, std::nullopt},
        {"0 x 1e20", [] { return Money().times(1e20); }, 0},
        {"max x -1", [&] { return max.times(-1); }, -Money::maxUnits},
        {"max x 1.0000001", [&] { return max.times(1.0000001); }, std::nullopt},
        {"max percent 100", [&] { return max.percent(100); }, Money::maxUnits},
        {"max percent 101", [&] { return max.percent(101); }, std::nullopt},
        {"1 percent 1e30", [] { return Money::yuan(1).percent(1e30); }, std::nullopt},
        {"max / 0.5", [&] { return max.dividedBy(0.5); }, std::nullopt},
        {"max / 2", [&] { return max.dividedBy(2); }, 5000000000000000},
        {"1 / 1e20", [] { return Money::yuan(1).dividedBy(1e20); }, 0},
        {"max rounded to yuan", [&] { return max.rounded(0); }, std::nullopt},
        {"max truncated to yuan", [&] { return max.rounded(0, Money::Truncate); },
         9999999999990000},
        {"-max rounded half even", [&] { return (-max).roundedHalfEven(2); }, std::nullopt},
    };
    for (const RangeCase &c : cases) {
        if (c.units) {
            EXPECT_EQ(c.operation().units(), *c.units) << c.what;
        } else {
            EXPECT_THROW(c.operation(), MoneyRangeError) << c.what;
        }
    }
    // Text is not range-checked: the maximum at two decimals prints 1000000000000.00, past the
    // largest storable whole.
    EXPECT_EQ(Money::maximum().toString(2), QStringLiteral("1000000000000.00"));
    // Negating the maximum stays exact, so the range is symmetric.
    EXPECT_EQ((-Money::maximum()).toString(), QStringLiteral("-999999999999.9999"));
}

TEST(MoneyTest, amounts_from_outside_are_taken_within_a_sane_range_only)
{
    // By default fromOutside accepts at most 99999999.99, inclusive: 99999999.99004 rounds to
    // 99999999.9900 and passes, 99999999.991 does not, and 999999999999, which fromText reads, is
    // refused here.
    const TextCase cases[] = {
        {"99999999.99", 999999999900},
        {"-99999999.99", -999999999900},
        {"99999999.99004", 999999999900},
        {"99999999.991", std::nullopt},
        {"100000000", std::nullopt},
        {"-100000000", std::nullopt},
        {"1e9", std::nullopt},
        {"999999999999", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12.5", 125000},
    };
    for (const TextCase &c : cases) {
        const std::optional<Money> read = Money::fromOutside(QString::fromUtf8(c.typed));
        ASSERT_EQ(read.has_value(), c.units.has_value()) << c.typed;
        if (read) {
            EXPECT_EQ(read->units(), *c.units) << c.typed;
        }
    }
    // A given limit replaces the default and is inclusive: 99 against 99 yuan passes, 100 is
    // refused.
    EXPECT_EQ(Money::fromOutside(QStringLiteral("100"), Money::yuan(99)), std::nullopt);
    EXPECT_EQ(Money::fromOutside(QStringLiteral("99"), Money::yuan(99)), Money::yuan(99));
}

// A reply's JSON number is read as its text of 17 significant digits would be: the fifth
// decimal of that text decides ("1.00015" is the double 1.000149999..., kept at 1.0001).
TEST(MoneyTest, numbers_from_outside_read_as_their_seventeen_digit_text)
{
    // Fixed values cover zeros of both signs, ties at the fifth decimal, the edges of the default
    // limit, sizes past the range, the smallest denormal, NaN and infinities.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  25.2,
                                  -25.2,
                                  11.2,
                                  0.1 + 0.2,
                                  2.675,
                                  1.00015,
                                  1.00005,
                                  -1.00005,
                                  0.00005,
                                  0.00015,
                                  0.0001,
                                  0.00009999999999999999,
                                  1e-5,
                                  -1e-5,
                                  5e-5,
                                  4.9999e-5,
                                  1e-300,
                                  std::numeric_limits<double>::denorm_min(),
                                  99999999.99,
                                  -99999999.99,
                                  99999999.991,
                                  99999999.99004,
                                  99999999.99005,
                                  100000000.0,
                                  123456789012.5,
                                  1e12,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // The largest amount: its seventeen digits round up to it.
    values.push_back(999999999999.9999);
    values.push_back(-999999999999.9999);
    // Cents, ten-thousandths and the halves between them, at several sizes, and arbitrary bits.
    quint64 seed = 42;
    // A 64-bit linear congruential step, wrapping modulo 2^64 as unsigned arithmetic does; the
    // shift keeps the top 53 bits, and the fixed seed gives the same values on every run.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    for (int i = 0; i < 40000; ++i) {
        // n is below 10^8; dividing by 100, 10000, 100000 and 1e9 gives cents, ten-thousandths,
        // fifth-decimal ties and amounts under one unit, with the sign alternating on i.
        const double n = double(next() % 100000000);
        for (double divisor : {100.0, 10000.0, 100000.0, 1e9})
            values.push_back((i % 2 ? -n : n) / divisor);
        // 53 bits shifted left by 11 and ORed with 53 more cover all 64 bits, so any pattern can
        // occur, NaNs, infinities and denormals included.
        const quint64 bits = next() << 11 | next();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    const Money limits[] = {Money::outsideLimit(), Money::maximum()};
    // Each value is compared under both outsideLimit() and the full maximum.
    for (const Money limit : limits) {
        for (const double v : values) {
            // Seventeen significant digits print every double distinctly; large values come out in
            // exponent form, and NaN or infinity come out as words that fromOutside refuses, so
            // fromOutsideNumber must refuse them too.
            const QString text = QString::number(v, 'g', 17);
            // Asserting stops at the first disagreement and prints the text that caused it.
            ASSERT_EQ(Money::fromOutsideNumber(v, limit), Money::fromOutside(text, limit))
                << text.toStdString();
        }
    }
}
