#include "money.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>

namespace {

// Far beyond any bill, and far inside 64 bits once scaled.
constexpr double kLargestYuan = 1e12;
constexpr int kSignificantDigits = 17; // as many as tell every double apart
constexpr qint64 kFactorScale = 100000000; // a factor is taken to eight decimals

qint64 pow10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// n / d rounded half away from zero; d > 0. Beyond the range of Money: MoneyRangeError, never
// a narrowing that wraps.
qint64 divideRounded(__int128 n, __int128 d)
{
    const bool negative = n < 0;
    const __int128 a = negative ? -n : n;
    const __int128 q = (a + d / 2) / d;
    if (q > Money::maxUnits)
        throw MoneyRangeError();
    return qint64(negative ? -q : q);
}

// A factor scaled to an integer; one too large for 64 bits cannot give an amount in range
// (unless the amount is 0, which the callers handle first).
__int128 scaledFactor(double factor, double scale)
{
    const double scaled = factor * scale;
    if (std::fabs(scaled) >= 9.0e18)
        throw MoneyRangeError();
    return std::llround(scaled);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A plain decimal: an optional sign, digits, an optional point and digits, at least one digit
// ("12.5", "-3", ".5", "+2."). Read by hand: a download reads every price through here.
struct PlainDecimal
{
    bool negative = false;
    QStringView whole;
    QStringView fraction;
};

std::optional<PlainDecimal> plainDecimal(QStringView t)
{
    PlainDecimal d;
    qsizetype i = 0;
    if (t.at(0) == u'+' || t.at(0) == u'-') {
        d.negative = t.at(0) == u'-';
        ++i;
    }
    const qsizetype wholeFrom = i;
    while (i < t.size() && isDigit(t.at(i)))
        ++i;
    d.whole = t.sliced(wholeFrom, i - wholeFrom);
    if (i < t.size()) {
        if (t.at(i) != u'.')
            return std::nullopt;
        const qsizetype fractionFrom = ++i;
        while (i < t.size() && isDigit(t.at(i)))
            ++i;
        if (i < t.size())
            return std::nullopt;
        d.fraction = t.sliced(fractionFrom, i - fractionFrom);
    }
    if (d.whole.isEmpty() && d.fraction.isEmpty())
        return std::nullopt;
    return d;
}

// A plain decimal with an optional exponent ("9.999999999999999e11", "-1.5E3", "2.5e-3"):
// read on its digits, as the plain form is, never through a double.
struct ScaledDecimal
{
    PlainDecimal mantissa;
    qint64 exponent = 0;
};

std::optional<ScaledDecimal> scaledDecimal(QStringView t)
{
    qsizetype e = t.indexOf(u'e', 0, Qt::CaseInsensitive);
    ScaledDecimal d;
    if (e >= 0) {
        QStringView power = t.sliced(e + 1);
        bool negative = false;
        if (!power.isEmpty() && (power.at(0) == u'+' || power.at(0) == u'-')) {
            negative = power.at(0) == u'-';
            power = power.sliced(1);
        }
        if (power.isEmpty())
            return std::nullopt;
        for (const QChar c : power) {
            if (!isDigit(c))
                return std::nullopt;
            // Past a million places no digit of any text reaches the range or the fourth decimal.
            if (d.exponent < 1000000)
                d.exponent = d.exponent * 10 + (c.unicode() - u'0');
        }
        if (negative)
            d.exponent = -d.exponent;
        t = t.first(e);
    }
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<PlainDecimal> mantissa = plainDecimal(t);
    if (!mantissa)
        return std::nullopt;
    d.mantissa = *mantissa;
    return d;
}

const bool registered = [] {
    QMetaType::registerConverter<Money, double>(&Money::toDouble);
    QMetaType::registerConverter<Money, QString>([](const Money &m) { return m.toString(); });
    return true;
}();

} // namespace

MoneyRangeError::MoneyRangeError()
    : std::range_error("amount outside the range of Money")
{ }

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= kLargestYuan)
        return Money();
    // The double nearest a four-decimal amount always scales back to it: its error is far
    // below half a ten-thousandth.
    const qint64 units = std::llround(value * double(scale));
    return units > maxUnits || units < -maxUnits ? Money() : Money(units);
}

std::optional<Money> Money::fromText(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<ScaledDecimal> d = scaledDecimal(t);
    if (!d)
        return std::nullopt;
    const QString digits = d->mantissa.whole.toString() + d->mantissa.fraction.toString();
    // The digit i places after the first one of digits; 0 outside them.
    const auto digitAt = [&digits](qint64 i) -> qint64 {
        return i >= 0 && i < digits.size() ? digits.at(qsizetype(i)).unicode() - u'0' : 0;
    };
    qint64 first = 0;
    while (first < digits.size() && digitAt(first) == 0)
        ++first;
    if (first == digits.size())
        return Money();
    const qint64 point = d->mantissa.whole.size() + d->exponent; // digits before the point
    // Twelve whole digits at most, leading zeros counted where they are written.
    const qint64 wholeDigits = d->exponent == 0 ? d->mantissa.whole.size() : point - first;
    if (wholeDigits > 12)
        return std::nullopt;
    qint64 units = 0;
    for (qint64 i = qMin(first, point + 4); i < point + 4; ++i)
        units = units * 10 + digitAt(i);
    // Rounded half away from zero on the first dropped digit.
    if (digitAt(point + 4) >= 5)
        ++units;
    // On the digits themselves: a double cannot tell the largest amount from one past it.
    if (units > maxUnits)
        return std::nullopt;
    return Money(d->mantissa.negative ? -units : units);
}

std::optional<Money> Money::fromOutside(const QString &text, Money limit)
{
    return withinLimit(fromText(text), limit);
}

std::optional<Money> Money::fromOutsideNumber(double value, Money limit)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Most prices are whole yuan, whose digits need no text.
    if (value == std::trunc(value) && std::fabs(value) < kLargestYuan)
        return withinLimit(Money(qint64(value) * scale), limit);
    // The 17 significant digits, rounded as text formatting rounds them.
    char text[40];
    const std::to_chars_result written
        = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific,
                        kSignificantDigits - 1);
    const std::string_view digits(text, size_t(written.ptr - text));
    const size_t e = digits.find('e');
    int exponent = 0;
    std::from_chars(digits.data() + e + (digits[e + 1] == '+' ? 2 : 1),
                    digits.data() + digits.size(), exponent);
    // Such a number is written with an exponent, which fromText() reads through a double.
    if (exponent < -4 || exponent >= kSignificantDigits) {
        if (std::fabs(value) >= kLargestYuan)
            return std::nullopt;
        return withinLimit(fromDouble(value), limit);
    }
    if (exponent + 1 > 12)
        return std::nullopt;
    // The digits up to the fourth decimal, then the first dropped one, as fromText() takes them.
    const auto digitAt = [&](int i) -> qint64 {
        if (i >= kSignificantDigits)
            return 0;
        return digits[size_t(i == 0 ? 0 : i + 1)] - '0'; // past the point after the first
    };
    const int kept = exponent + 5;
    qint64 units = 0;
    for (int i = 0; i < kept; ++i)
        units = units * 10 + digitAt(i);
    if (digitAt(kept) >= 5)
        ++units;
    if (units > maxUnits)
        return std::nullopt;
    return withinLimit(Money(value < 0 ? -units : units), limit);
}

std::optional<Money> Money::withinLimit(std::optional<Money> m, Money limit)
{
    if (!m || m->abs() > limit.abs())
        return std::nullopt;
    return m;
}

Money Money::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    if (value.isNull() || !value.isValid())
        return Money();
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString();
        if (const std::optional<Money> m = fromText(text))
            return *m;
        // A number all the same (a NUMERIC sum past the range): never some other amount.
        bool ok = false;
        const double d = QStringView(text).trimmed().toDouble(&ok);
        if (!ok || std::isnan(d))
            return Money();
        if (std::fabs(d) >= kLargestYuan)
            throw MoneyRangeError();
        return fromDouble(d);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
        return yuan(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(maxUnits / scale))
            throw MoneyRangeError();
        return yuan(qint64(value.toULongLong()));
    default: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || std::isnan(d))
            return Money();
        if (std::fabs(d) >= kLargestYuan)
            throw MoneyRangeError();
        const qint64 units = std::llround(d * double(scale));
        if (units > maxUnits || units < -maxUnits)
            throw MoneyRangeError();
        return Money(units);
    }
    }
}

Money Money::roundedHalfEven(int decimals) const
{
    if (decimals >= 4)
        return *this;
    const qint64 step = pow10(4 - qMax(decimals, -10));
    const bool negative = m_units < 0;
    const qint64 a = negative ? -m_units : m_units;
    qint64 whole = a / step;
    const qint64 rest = a % step;
    if (rest * 2 > step || (rest * 2 == step && whole % 2 == 1))
        ++whole;
    return roundedResult(whole, step, negative);
}

namespace {

// The amount rounded to decimals, written backwards so that it ends at end; returns where it
// begins. Amounts are shown often enough that the text should cost one allocation.
char *writeAmount(char *end, qint64 units, int decimals)
{
    // Rounded here rather than by rounded(): the text of the largest amount may run one digit
    // past the range.
    const qint64 step = pow10(4 - decimals);
    const qint64 magnitude = units < 0 ? -units : units;
    const qint64 a = (magnitude / step + (magnitude % step * 2 >= step ? 1 : 0)) * step;
    char *p = end;
    if (decimals > 0) {
        qint64 fraction = (a % Money::scale) / step;
        for (int i = 0; i < decimals; ++i) {
            *--p = char('0' + fraction % 10);
            fraction /= 10;
        }
        *--p = '.';
    }
    qint64 whole = a / Money::scale;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (units < 0 && a != 0)
        *--p = '-';
    return p;
}

} // namespace

QString Money::toString() const
{
    char buffer[32];
    char *end = buffer + sizeof buffer;
    const char *begin = writeAmount(end, m_units, 4);
    while (end[-1] == '0')
        --end;
    if (end[-1] == '.')
        --end;
    return QString::fromLatin1(begin, end - begin);
}

QString Money::toString(int decimals) const
{
    char buffer[32];
    char *end = buffer + sizeof buffer;
    const char *begin = writeAmount(end, m_units, qBound(0, decimals, 4));
    return QString::fromLatin1(begin, end - begin);
}

Money Money::times(double factor) const
{
    if (!std::isfinite(factor) || m_units == 0)
        return Money();
    const __int128 f = scaledFactor(factor, double(kFactorScale));
    return Money(divideRounded(__int128(m_units) * f, kFactorScale));
}

Money Money::percent(double rate) const
{
    if (!std::isfinite(rate) || m_units == 0)
        return Money();
    // The rate is taken to six decimals, so 88 and 95.5 are exact.
    const __int128 r = scaledFactor(rate, 1000000.0);
    return Money(divideRounded(__int128(m_units) * r, __int128(100) * 1000000));
}

Money Money::dividedBy(double divisor) const
{
    if (!std::isfinite(divisor) || divisor == 0.0 || m_units == 0)
        return Money();
    // A divisor beyond 9e10 leaves less than a ten-thousandth of any amount in range.
    if (std::fabs(divisor) * double(kFactorScale) >= 9.0e18)
        return Money();
    __int128 d = std::llround(divisor * double(kFactorScale));
    if (d == 0)
        return Money();
    __int128 n = __int128(m_units) * kFactorScale;
    if (d < 0) {
        d = -d;
        n = -n;
    }
    return Money(divideRounded(n, d));
}

Money Money::rounded(int decimals, int mode) const
{
    if (decimals >= 4)
        return *this;
    if (mode < HalfAwayFromZero || mode > Truncate) {
        qWarning("Money: unknown rounding mode %d, amount left as it is", mode);
        return *this;
    }
    if (decimals < -10)
        decimals = -10;
    const qint64 step = pow10(4 - decimals);
    const bool negative = m_units < 0;
    const qint64 a = negative ? -m_units : m_units;
    qint64 whole = a / step;
    const qint64 rest = a % step;
    switch (mode) {
    case HalfAwayFromZero:
        if (rest * 2 >= step)
            ++whole;
        break;
    case AwayFromZero:
        if (rest != 0)
            ++whole;
        break;
    default:
        break;
    }
    return roundedResult(whole, step, negative);
}

Money Money::roundedResult(qint64 whole, qint64 step, bool negative)
{
    // A step of 10^14 rounds every amount in range to 0 or to one step beyond it.
    const __int128 r = __int128(whole) * step;
    if (r > maxUnits)
        throw MoneyRangeError();
    return Money(qint64(negative ? -r : r));
}

Money RoundMoney(int n, int mode, Money x)
{
    return x.rounded(n + 1, mode);
}

double RoundMoney(int n, int mode, double x)
{
    if (mode < Money::HalfAwayFromZero || mode > Money::Truncate || !std::isfinite(x)
        || std::fabs(x) >= kLargestYuan) {
        if (mode < Money::HalfAwayFromZero || mode > Money::Truncate)
            qWarning("RoundMoney: unknown mode %d, amount left as it is", mode);
        return x;
    }
    return RoundMoney(n, mode, Money::fromDouble(x)).toDouble();
}

Money MoneyLiterals::operator""_yuan(const char *literal)
{
    const std::optional<Money> m = Money::fromText(QString::fromLatin1(literal));
    Q_ASSERT(m);
    return m.value_or(Money());
}

QVariant SqlBindValue(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return QVariant(v.value<Money>().toDouble());
    return v;
}

std::ostream &operator<<(std::ostream &os, const Money &money)
{
    return os << money.toString().toStdString();
}
