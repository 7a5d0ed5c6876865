#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <iosfwd>
#include <optional>
#include <stdexcept>

/**
 * Thrown by an operation of Money whose result lies outside the type's range: the amount
 * never wraps. A form handler or a background loop catches it, like a storage error; a place
 * that takes amounts from outside refuses them first (Money::fromOutside).
 */
class MoneyRangeError : public std::range_error
{
public:
    MoneyRangeError();
};

/**
 * An amount of money, exact to a ten-thousandth of a yuan (the precision of the server's
 * NUMERIC(19,4) columns). Sums, differences and comparisons are exact; a product with a
 * quantity or a rate, and a quotient, round half away from zero to the ten-thousandth; rounding
 * to the till's decimals happens only where a rule asks for it (rounded()).
 *
 * The database layer binds a Money as the number it stands for; values read back (a SUM()
 * included) come in through fromVariant(), which drops the binary noise of a REAL column.
 */
class Money
{
public:
    /** Ten-thousandths in one yuan. */
    static constexpr qint64 scale = 10000;

    /** The range of the type: every amount lies within +-999,999,999,999.9999. */
    static constexpr qint64 maxUnits = 9999999999999999;
    /**
     * The largest amount the till takes from outside (typed, downloaded, received from the
     * platform, a terminal or the member service): 99,999,999.99.
     */
    static constexpr qint64 outsideLimitUnits = 999999999900;

    /** The rounding modes of the till's parameters (xtcs.CalculationMethod). */
    enum Rounding { HalfAwayFromZero = 0, AwayFromZero = 1, Truncate = 2 };

    constexpr Money() = default;
    /** MoneyRangeError beyond the range. */
    static constexpr Money fromUnits(qint64 tenThousandths) { return checked(tenThousandths); }
    /** MoneyRangeError beyond the range. */
    static constexpr Money yuan(qint64 whole)
    {
        return whole > maxUnits / scale || whole < -maxUnits / scale ? throw MoneyRangeError()
                                                                     : Money(whole * scale);
    }
    static constexpr Money maximum() { return Money(maxUnits); }
    static constexpr Money outsideLimit() { return Money(outsideLimitUnits); }
    /** The nearest ten-thousandth; NaN, infinities and amounts beyond any till give 0. */
    static Money fromDouble(double value);
    /**
     * A typed or stored amount: a plain decimal ("12.5", "-3", ".5", "+2."), with or without
     * an exponent ("1e2", "9.999999999999999e11"), is read exactly on its digits (more than
     * four decimals round half away from zero). Blanks around it are ignored. Empty, not a
     * number, or beyond the range: nothing.
     */
    static std::optional<Money> fromText(const QString &text);
    /**
     * An amount from outside the till (typed, downloaded, received): what fromText() reads,
     * when it lies within +-limit; otherwise nothing, and the place refuses it in its own
     * words before anything is stored.
     */
    static std::optional<Money> fromOutside(const QString &text, Money limit = outsideLimit());
    /**
     * A number from outside (a JSON number of a cloud reply): the amount its text with 17
     * significant digits ("25.199999999999999") reads as through fromOutside(), without writing
     * the text.
     */
    static std::optional<Money> fromOutsideNumber(double value, Money limit = outsideLimit());
    /** A database value: NULL or unreadable is 0; past the range MoneyRangeError, never 0. */
    static Money fromVariant(const QVariant &value);

    constexpr qint64 units() const { return m_units; }
    /** The nearest double (the closest binary value to the decimal amount). */
    double toDouble() const { return double(m_units) / double(scale); }
    /** For binding and for QVariantLists of values. */
    QVariant toVariant() const { return QVariant::fromValue(*this); }
    /** The shortest text: "26.4", "12", "-0.05"; never "-0". */
    QString toString() const;
    /** Fixed decimals (0 to 4), rounded half away from zero: "26.40". */
    QString toString(int decimals) const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool isPositive() const { return m_units > 0; }
    constexpr Money abs() const { return Money(m_units < 0 ? -m_units : m_units); }

    /**
     * Times a quantity or a factor (taken to eight decimals), half away from zero.
     * MoneyRangeError when the product lies outside the range (so does every operation below
     * and the arithmetic operators).
     */
    Money times(double factor) const;
    /** Times a percentage: 88 takes 88 %. */
    Money percent(double rate) const;
    /** Divided by a number, half away from zero; 0 for a divisor of 0. */
    Money dividedBy(double divisor) const;
    /**
     * Rounded to the given decimals (2 = cents; 0 = whole yuan; -1 = tens) by the mode. An
     * unknown mode leaves the amount as it is.
     */
    Money rounded(int decimals, int mode = HalfAwayFromZero) const;
    /** Rounded to the given decimals, a half to the even neighbour (banker's rounding). */
    Money roundedHalfEven(int decimals) const;

    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money &operator+=(Money other) { return *this = *this + other; }
    constexpr Money &operator-=(Money other) { return *this = *this - other; }
    // Two amounts within the range never overflow 64 bits; their sum is checked against it.
    friend constexpr Money operator+(Money a, Money b) { return checked(a.m_units + b.m_units); }
    friend constexpr Money operator-(Money a, Money b) { return checked(a.m_units - b.m_units); }
    friend constexpr bool operator==(Money a, Money b) { return a.m_units == b.m_units; }
    friend constexpr bool operator!=(Money a, Money b) { return a.m_units != b.m_units; }
    friend constexpr bool operator<(Money a, Money b) { return a.m_units < b.m_units; }
    friend constexpr bool operator<=(Money a, Money b) { return a.m_units <= b.m_units; }
    friend constexpr bool operator>(Money a, Money b) { return a.m_units > b.m_units; }
    friend constexpr bool operator>=(Money a, Money b) { return a.m_units >= b.m_units; }

private:
    constexpr explicit Money(qint64 units)
        : m_units(units)
    { }
    static Money roundedResult(qint64 whole, qint64 step, bool negative);
    static std::optional<Money> withinLimit(std::optional<Money> m, Money limit);
    static constexpr Money checked(qint64 units)
    {
        return units > maxUnits || units < -maxUnits ? throw MoneyRangeError() : Money(units);
    }
    qint64 m_units = 0;
};

Q_DECLARE_METATYPE(Money)

/**
 * Rounds an amount to n + 1 decimals by the mode (0 half away from zero, 1 away from zero,
 * 2 truncate); callers pass xtcs.Accurate - 1 and xtcs.CalculationMethod. An unknown mode
 * leaves the amount as it is.
 */
Money RoundMoney(int n, int mode, Money x);
/** The same for a caller that holds a double: the amount is first taken to the ten-thousandth. */
double RoundMoney(int n, int mode, double x);

namespace MoneyLiterals {
/** An exact amount from a number literal: 26.40_yuan, 12_yuan. */
Money operator""_yuan(const char *literal);
} // namespace MoneyLiterals

/** The value to bind for v: a Money becomes its double, anything else stays as it is. */
QVariant SqlBindValue(const QVariant &v);

/** The amount as text, for logs and test failure messages. */
std::ostream &operator<<(std::ostream &os, const Money &money);
