/*
 * Turns the cloud's replies into values the front desk can use, and writes bill rows in the same
 * loose form. A reply is first tried as strict JSON; if that fails, normalizeLooseJson rewrites it
 * (unquoted names and words, single-quoted texts) and the strict parser runs again. readCloudReply
 * gives the generic view (result, message, data). readCloudRowsReply first tries PlainReplyReader,
 * a single pass straight into rows, and falls back to readCloudReply plus cloudRowsOf for anything
 * that reader refuses. Both paths print numbers through cloudJsonText, so a value reads the same
 * either way.
 */
#include "cloudjson.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The nesting state normalizeLooseJson keeps per open bracket: Key until a colon, Value until a
// comma, and Array for list elements; a comma inside an array leaves it Array.
enum class Context { Key, Value, Array };

void appendEscaped(QString &out, QChar c)
{
    switch (c.unicode()) {
    case '"':
        out += QLatin1String("\\\"");
        return;
    case '\\':
        out += QLatin1String("\\\\");
        return;
    case '\n':
        out += QLatin1String("\\n");
        return;
    case '\r':
        out += QLatin1String("\\r");
        return;
    case '\t':
        out += QLatin1String("\\t");
        return;
    default:
        if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
}

// Copies a quoted text starting at in[i] (the opening quote) as a double-quoted JSON text.
int copyQuoted(const QString &in, int i, QString &out)
{
    // The opening quote may be ' or "; only the same character ends the text, so a " inside '...'
    // is escaped and kept as text.
    const QChar quote = in.at(i++);
    out += QLatin1Char('"');
    while (i < in.size()) {
        const QChar c = in.at(i);
        if (c == quote) {
            out += QLatin1Char('"');
            return i + 1;
        }
        // A backslash and its next character are copied as a pair, so an escaped quote never ends
        // the text; a lone backslash at the very end falls through to the plain copy.
        if (c == QLatin1Char('\\') && i + 1 < in.size()) {
            const QChar next = in.at(i + 1);
            if (next != QLatin1Char('\''))
                out += c; // \' is no JSON escape; the quote needs none inside "..."
            out += next;
            i += 2;
            continue;
        }
        if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c.unicode() < 0x20)
            appendEscaped(out, c);
        else
            out += c;
        ++i;
    }
    return i; // unterminated: the strict parse reports it
}

// Decides whether a bare value word may stay a JSON number. It must match the strict JSON number
// grammar and have at most 15 mantissa digits, counted before any exponent with fraction digits
// included: "123456789012345" stays a number, "1234567890123456" and "0.1234567890123456" become
// texts, and "0012" fails the grammar and is quoted.
bool isSafeJsonNumber(const QString &token)
{
    static const QRegularExpression number(
        QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (!number.match(token).hasMatch())
        return false;
    int digits = 0;
    for (const QChar c : token) {
        if (c == QLatin1Char('e') || c == QLatin1Char('E'))
            break;
        if (c.isDigit())
            ++digits;
    }
    // Beyond 15 digits a double changes the value; card numbers must stay exact.
    return digits <= 15;
}

} // namespace

// Rewrites loose JSON into strict JSON and leaves the rest for the strict parse to judge. Trace
// {a:1,b:x y}: '{' pushes Key; "a" runs to the colon and is quoted; ':' switches to Value; "1"
// runs to the comma and stays a number; ',' switches back to Key; "b" is quoted; "x y" runs to '}'
// and becomes "x y". The result is {"a":1,"b":"x y"}.
QString normalizeLooseJson(const QString &in)
{
    QString out;
    out.reserve(in.size() + in.size() / 4);
    std::vector<Context> stack;
    int i = 0;
    while (i < in.size()) {
        const QChar c = in.at(i);
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case '{':
            stack.push_back(Context::Key);
            out += c;
            ++i;
            continue;
        case '[':
            stack.push_back(Context::Array);
            out += c;
            ++i;
            continue;
        case '}':
        case ']':
            // Unbalanced closers are copied without popping, and the strict parse then reports
            // them.
            if (!stack.empty())
                stack.pop_back();
            out += c;
            ++i;
            continue;
        case ':':
            if (!stack.empty() && stack.back() == Context::Key)
                stack.back() = Context::Value;
            out += c;
            ++i;
            continue;
        case ',':
            if (!stack.empty() && stack.back() == Context::Value)
                stack.back() = Context::Key;
            out += c;
            ++i;
            continue;
        case '"':
        case '\'':
            i = copyQuoted(in, i, out);
            continue;
        default:
            break;
        }

        // A bare word: a member name runs to its colon, a value to the next separator, so an
        // unquoted time "2015-02-27 12:00:00" stays one value.
        const bool isKey = !stack.empty() && stack.back() == Context::Key;
        int end = i;
        while (end < in.size()) {
            const QChar e = in.at(end);
            if (e == QLatin1Char(',') || e == QLatin1Char('}') || e == QLatin1Char(']')
                || (isKey && e == QLatin1Char(':')))
                break;
            ++end;
        }
        const QString raw = in.mid(i, end - i);
        const QString token = raw.trimmed();
        const bool literal = token == QLatin1String("true") || token == QLatin1String("false")
            || token == QLatin1String("null");
        // Names are always quoted, even true or 5, because JSON names must be texts.
        if (!isKey && (literal || isSafeJsonNumber(token))) {
            out += token;
        } else {
            out += QLatin1Char('"');
            for (const QChar t : token)
                appendEscaped(out, t);
            out += QLatin1Char('"');
        }
        // A word never starts with a blank; the blanks after it stay.
        out += raw.mid(token.size());
        i = end;
    }
    return out;
}

// The second parse reads the normalized text, but a failure reports the first parse's message and
// offset, so the position refers to the text the cloud actually sent. On failure the document is
// left untouched. Either out pointer may be null.
bool parseCloudJson(const QString &text, QJsonDocument *document, QString *error)
{
    QJsonParseError strict;
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &strict);
    if (strict.error != QJsonParseError::NoError) {
        QJsonParseError loose;
        doc = QJsonDocument::fromJson(normalizeLooseJson(text).toUtf8(), &loose);
        if (loose.error != QJsonParseError::NoError) {
            if (error)
                *error = QStringLiteral("回复不是有效的JSON: %1 (位置 %2)")
                             .arg(strict.errorString())
                             .arg(strict.offset);
            return false;
        }
    }
    if (document)
        *document = doc;
    return true;
}

QString cloudJsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    // Whole numbers below 1e15 print without a fraction or exponent, e.g. 1001.0 gives "1001"
    // rather than "1001.0" or "1.001e+03"; other numbers use the shortest form that reads back the
    // same.
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // A missing member is Undefined, so an absent result or message reads as an empty text;
    // hasResult tells a missing result from an empty one.
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

CloudReply readCloudReply(const QString &reply)
{
    CloudReply r;
    // An empty reply is rejected here, before parsing, with its own message, so it never reaches
    // the parse-error text.
    if (reply.isEmpty()) {
        r.error = QStringLiteral("Empty reply");
        return r;
    }
    QJsonDocument doc;
    if (!parseCloudJson(reply, &doc, &r.error))
        return r;
    if (!doc.isObject()) {
        r.error = QStringLiteral("回复不是JSON对象");
        return r;
    }
    const QJsonObject object = doc.object();
    // Readable only once the reply is a JSON object; a number or array reply keeps readable false
    // and carries an error.
    r.readable = true;
    r.hasResult = object.contains(QLatin1String("result"));
    r.result = cloudJsonText(object.value(QLatin1String("result")));
    r.message = cloudJsonText(object.value(QLatin1String("message")));
    r.hasData = object.contains(QLatin1String("data"));
    r.data = object.value(QLatin1String("data"));
    return r;
}

// Writes rows in the cloud's own loose reply form: a fixed header with result 0, then data as an
// array of arrays of single-quoted texts. The names stay unquoted, so reading this text back
// relies on parseCloudJson's loose pass.
QString cloudDataText(const QList<QStringList> &rows)
{
    // A few hundred rows of sixty values go up at a time: the text is sized once and each value
    // copied in runs between the characters it escapes.
    qsizetype size = 64;
    for (const QStringList &row : rows) {
        for (const QString &value : row)
            size += value.size() + 4;
    }
    QString text;
    text.reserve(size);
    text += QStringLiteral("{message:查询成功,result:0,data:[");
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            text += QLatin1Char(',');
        text += QLatin1Char('[');
        const QStringList &row = rows.at(r);
        for (int v = 0; v < row.size(); ++v) {
            if (v > 0)
                text += QLatin1Char(',');
            text += QLatin1Char('\'');
            const QString &value = row.at(v);
            qsizetype from = 0;
            for (qsizetype i = 0; i < value.size(); ++i) {
                const QChar c = value.at(i);
                // A quote or backslash gets a backslash written before it; from is set to i, not i
                // + 1, so the character itself starts the next copied run. For a value a'b this
                // writes a, then \, then 'b.
                if (c == QLatin1Char('\'') || c == QLatin1Char('\\')) {
                    text += QStringView(value).sliced(from, i - from);
                    text += QLatin1Char('\\');
                    from = i;
                }
            }
            text += QStringView(value).sliced(from);
            text += QLatin1Char('\'');
        }
        text += QLatin1Char(']');
    }
    text += QStringLiteral("]}");
    return text;
}

// Texts and other values give their stored text unchanged; numbers go through the QJsonValue
// formatter so both reply paths print them alike.
QString cloudJsonText(const CloudValue &value)
{
    switch (value.type) {
    case CloudValue::Type::Null:
        return QStringLiteral("null");
    case CloudValue::Type::Number:
        return cloudJsonText(QJsonValue(value.number));
    case CloudValue::Type::Text:
    case CloudValue::Type::Other:
        break;
    }
    return value.text;
}

namespace {

// Null and Undefined both leave the value as default-constructed; booleans, arrays and objects
// keep their printed JSON as text.
CloudValue cloudValueOf(const QJsonValue &v)
{
    CloudValue value;
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    case QJsonValue::String:
        value.type = CloudValue::Type::Text;
        value.text = v.toString();
        break;
    case QJsonValue::Double:
        value.type = CloudValue::Type::Number;
        value.number = v.toDouble();
        break;
    case QJsonValue::Bool:
    case QJsonValue::Array:
    case QJsonValue::Object:
        value.type = CloudValue::Type::Other;
        value.text = cloudJsonText(v);
        break;
    }
    return value;
}

// Reads a reply written in plain strict JSON (an object of texts, numbers and literals whose
// "data" is an array of arrays of them) straight into its rows: QJsonDocument would build
// a document of the megabyte first, and each value be taken out of it again. It takes only
// what QJsonDocument takes and reads it the same; anything else (escapes it does not know,
// surrogates, nesting, numbers out of range, repeated names) it leaves: nothing.
class PlainReplyReader
{
public:
    explicit PlainReplyReader(const QString &text)
        : m_p(text.constData())
        , m_end(text.constData() + text.size())
    { }

    // Reads one object whose members are scalars, except data, which may be an array of arrays.
    // Names may not repeat. Any other shape (nested objects, data as an object, trailing text)
    // returns nothing, so the caller falls back to the general reader.
    std::optional<CloudRowsReply> read()
    {
        CloudRowsReply reply;
        QStringList names;
        skipSpace();
        if (!take(u'{'))
            return std::nullopt;
        skipSpace();
        if (!take(u'}')) {
            do {
                skipSpace();
                QString name;
                if (!take(u'"') || !readText(name) || names.contains(name))
                    return std::nullopt;
                names.append(name);
                skipSpace();
                if (!take(u':'))
                    return std::nullopt;
                skipSpace();
                // Only an array data is read as rows; any other data goes through readScalar and
                // is dropped once read, leaving dataIsArray false.
                if (name == QLatin1String("data") && at(u'[')) {
                    if (!readRows(reply.rows))
                        return std::nullopt;
                    reply.dataIsArray = true;
                } else {
                    CloudValue value;
                    if (!readScalar(value))
                        return std::nullopt;
                    if (name == QLatin1String("result")) {
                        reply.hasResult = true;
                        reply.result = cloudJsonText(value);
                    } else if (name == QLatin1String("message")) {
                        reply.message = cloudJsonText(value);
                    }
                }
                skipSpace();
            } while (take(u','));
            if (!take(u'}'))
                return std::nullopt;
        }
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
        reply.readable = true;
        return reply;
    }

private:
    bool at(char16_t c) const { return m_p != m_end && m_p->unicode() == c; }
    bool take(char16_t c)
    {
        if (!at(c))
            return false;
        ++m_p;
        return true;
    }
    void skipSpace()
    {
        // Only the four JSON whitespace characters are skipped, unlike QChar::isSpace, so the
        // reader accepts exactly what the strict parser accepts.
        while (m_p != m_end && (at(u' ') || at(u'\n') || at(u'\r') || at(u'\t')))
            ++m_p;
    }
    bool atDigit() const
    {
        return m_p != m_end && m_p->unicode() >= u'0' && m_p->unicode() <= u'9';
    }

    // The caller has already checked the opening bracket; take() only steps over it. Each row
    // reserves the previous row's width, since rows of one reply usually share their column count.
    bool readRows(QVector<CloudRowsReply::Row> &rows)
    {
        take(u'[');
        skipSpace();
        if (take(u']'))
            return true;
        qsizetype width = 0;
        do {
            skipSpace();
            if (!take(u'['))
                return false;
            CloudRowsReply::Row &row = rows.emplaceBack();
            row.isArray = true;
            row.values.reserve(width);
            skipSpace();
            if (!take(u']')) {
                do {
                    skipSpace();
                    // Values are built in place in the row; if one fails, the whole read is
                    // abandoned, so the partly filled row never reaches a caller.
                    if (!readScalar(row.values.emplaceBack()))
                        return false;
                    skipSpace();
                } while (take(u','));
                if (!take(u']'))
                    return false;
            }
            width = row.values.size();
            skipSpace();
        } while (take(u','));
        return take(u']');
    }

    bool readScalar(CloudValue &value)
    {
        // Matches a literal by its letters alone; "nullx" takes "null" and then fails at the
        // separator check that follows.
        const auto literal = [this](QLatin1StringView word) {
            if (m_end - m_p < word.size() || QStringView(m_p, word.size()) != word)
                return false;
            m_p += word.size();
            return true;
        };
        if (take(u'"')) {
            value.type = CloudValue::Type::Text;
            return readText(value.text);
        }
        if (literal(QLatin1String("null"))) {
            value.type = CloudValue::Type::Null;
            return true;
        }
        for (const QLatin1StringView word : {QLatin1String("true"), QLatin1String("false")}) {
            if (literal(word)) {
                value.type = CloudValue::Type::Other;
                value.text = word;
                return true;
            }
        }
        // Anything that is not a text or literal must be a number; a stray character fails here
        // and sends the reply to the general reader.
        value.type = CloudValue::Type::Number;
        return readNumber(value.number);
    }

    // A text after its opening quote, up to and with its closing quote.
    bool readText(QString &text)
    {
        // With no escapes the text is one slice from start to the closing quote; the first
        // backslash copies the prefix into escaped, and every later character is appended there.
        const QChar *start = m_p;
        QString escaped;
        bool hasEscapes = false;
        while (m_p != m_end) {
            const char16_t c = m_p->unicode();
            if (c == u'"') {
                if (hasEscapes)
                    text = std::move(escaped);
                else
                    text = QString(start, m_p - start);
                ++m_p;
                return true;
            }
            // Control characters, surrogates and noncharacters are the general reader's.
            if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff) || (c >= 0xfdd0 && c <= 0xfdef)
                || c >= 0xfffe)
                return false;
            if (c != u'\\') {
                if (hasEscapes)
                    escaped += *m_p;
                ++m_p;
                continue;
            }
            if (!hasEscapes) {
                escaped = QString(start, m_p - start);
                hasEscapes = true;
            }
            if (++m_p == m_end)
                return false;
            switch (m_p->unicode()) {
            case u'"':
            case u'\\':
            case u'/':
                escaped += *m_p;
                break;
            case u'b':
                escaped += QLatin1Char('\b');
                break;
            case u'f':
                escaped += QLatin1Char('\f');
                break;
            case u'n':
                escaped += QLatin1Char('\n');
                break;
            case u'r':
                escaped += QLatin1Char('\r');
                break;
            case u't':
                escaped += QLatin1Char('\t');
                break;
            case u'u': {
                // m_p is on the u, so five characters must remain for the four hex digits.
                if (m_end - m_p < 5)
                    return false;
                bool ok = false;
                const uint code = QStringView(m_p + 1, 4).toUInt(&ok, 16);
                if (!ok || (code >= 0xd800 && code <= 0xdfff) || (code >= 0xfdd0 && code <= 0xfdef)
                    || code >= 0xfffe)
                    return false;
                // The hex check runs even after toUInt succeeds, because toUInt alone would also
                // accept a sign or other forms that JSON does not allow in these four characters.
                for (int i = 1; i <= 4; ++i) {
                    if (!isAsciiHexDigit(m_p[i]))
                        return false;
                }
                escaped += QChar(char16_t(code));
                // Moves to the last hex digit; the shared ++m_p after the switch steps past it.
                m_p += 4;
                break;
            }
            default:
                return false;
            }
            ++m_p;
        }
        return false;
    }

    static bool isAsciiHexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    }

    // A number as QJsonDocument reads it: a whole number in 64 bits first, anything else (or
    // larger) as the nearest double; out of a double's range it is the general reader's.
    bool readNumber(double &number)
    {
        const QChar *start = m_p;
        take(u'-');
        // A leading 0 ends the integer part, so "012" reads as 0 and the caller's separator check
        // then rejects the 1.
        if (!take(u'0')) {
            if (!atDigit())
                return false;
            while (atDigit())
                ++m_p;
        }
        bool whole = true;
        if (take(u'.')) {
            whole = false;
            if (!atDigit())
                return false;
            while (atDigit())
                ++m_p;
        }
        if (take(u'e') || take(u'E')) {
            whole = false;
            if (!take(u'+'))
                take(u'-');
            if (!atDigit())
                return false;
            while (atDigit())
                ++m_p;
        }
        // All characters here are ASCII, so narrowing them is exact; a number of 64 or more
        // characters is refused and left to the general reader.
        char digits[64];
        const qsizetype n = m_p - start;
        if (n >= qsizetype(sizeof digits))
            return false;
        for (qsizetype i = 0; i < n; ++i)
            digits[i] = char(start[i].unicode());
        if (whole) {
            qint64 integer = 0;
            // A whole number that overflows 64 bits, e.g. 9223372036854775808, fails here and is
            // read as a double below.
            const std::from_chars_result r = std::from_chars(digits, digits + n, integer);
            if (r.ec == std::errc() && r.ptr == digits + n) {
                number = double(integer);
                return true;
            }
        }
        const std::from_chars_result r = std::from_chars(digits, digits + n, number);
        return r.ec == std::errc() && r.ptr == digits + n && std::isfinite(number);
    }

    const QChar *m_p;
    const QChar *const m_end;
};

} // namespace

CloudRowsReply readCloudRowsReply(const QString &reply)
{
    // The fast reader either takes the whole reply or nothing, so the general path never starts
    // from a half-read state.
    if (std::optional<CloudRowsReply> plain = PlainReplyReader(reply).read())
        return std::move(*plain);
    return cloudRowsOf(readCloudReply(reply));
}

CloudRowsReply cloudRowsOf(const CloudReply &read)
{
    CloudRowsReply rows;
    rows.readable = read.readable;
    rows.hasResult = read.hasResult;
    rows.result = read.result;
    rows.message = read.message;
    // The per-row loop below copies each item's values; an item that is not an array gets isArray
    // false and an empty row.
    rows.dataIsArray = read.data.isArray();
    for (const QJsonValue &item : read.rows()) {
        CloudRowsReply::Row &row = rows.rows.emplaceBack();
        row.isArray = item.isArray();
        for (const QJsonValue &v : item.toArray())
            row.values.append(cloudValueOf(v));
    }
    return rows;
}
