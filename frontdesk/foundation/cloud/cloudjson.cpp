#include "cloudjson.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace {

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
    const QChar quote = in.at(i++);
    out += QLatin1Char('"');
    while (i < in.size()) {
        const QChar c = in.at(i);
        if (c == quote) {
            out += QLatin1Char('"');
            return i + 1;
        }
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
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

CloudReply readCloudReply(const QString &reply)
{
    CloudReply r;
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
    r.readable = true;
    r.hasResult = object.contains(QLatin1String("result"));
    r.result = cloudJsonText(object.value(QLatin1String("result")));
    r.message = cloudJsonText(object.value(QLatin1String("message")));
    r.hasData = object.contains(QLatin1String("data"));
    r.data = object.value(QLatin1String("data"));
    return r;
}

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
