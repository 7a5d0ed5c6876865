/*
 * Turns the bytes of a terminal connection into request lines and back, and gives each request its
 * stored text and repeat digest. TerminalLineReader splits incoming bytes at LF, drops a CR,
 * enforces the line-size and line-count limits, and decodes each line from GBK. TerminalRequest
 * cuts 1-based fields from those lines. storedText() and digest() both mask a login's password,
 * and the digest takes the hidden part in only through an HMAC keyed with a per-process random
 * secret.
 */
#include "terminalrequest.h"

#include <platform/text/controlcharacters.h>
#include <platform/text/gbk.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

const QLatin1Char separator('|');
const QString loginCode = QStringLiteral("DL");
constexpr int passwordPos = 17;
constexpr int passwordLength = 8;

} // namespace

QString TerminalRequest::line(int n) const
{
    // A number outside 1..lineCount gives an empty string, so field() and fieldToEnd() on a
    // missing line give empty too.
    return n >= 1 && n <= m_lines.size() ? m_lines.at(n - 1) : QString();
}

QString TerminalRequest::command() const
{
    return field(1, 1, 4).trimmed();
}

QString TerminalRequest::terminalNo() const
{
    return field(1, 6, 3);
}

QString TerminalRequest::field(int n, int pos, int length) const
{
    const QString text = line(n);
    // mid() clips at the line's end: field(1, 6, 3) on a 7-character line gives only its
    // characters 6-7.
    if (pos < 1 || length <= 0 || pos > text.size())
        return QString();
    return text.mid(pos - 1, length);
}

QString TerminalRequest::fieldToEnd(int n, int pos) const
{
    const QString text = line(n);
    return pos >= 1 && pos <= text.size() ? text.mid(pos - 1) : QString();
}

QString TerminalRequest::storedText() const
{
    QStringList trimmed;
    for (const QString &l : MaskedRequestLines(m_lines))
        trimmed << l.trimmed();
    // Masked again where the interpreter reads the password: in the trimmed line.
    QString text;
    for (const QString &l : MaskedRequestLines(trimmed))
        text += separator + l;
    return text;
}

QString TerminalRequest::digest() const
{
    // Over the text t1.Receive shows, so the digest tells nothing more. What the mask hides (a
    // login's password) goes in only keyed with a secret of this run of the till: two logins
    // with different passwords stay apart, and trying passwords against the digest finds none.
    static const QByteArray secret = [] {
        // Made once per process, so a login's digest changes when the till restarts, while other
        // requests keep theirs.
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return bytes;
    }();
    const QString shown = storedText();
    QString whole;
    for (const QString &l : m_lines)
        whole += separator + l.trimmed();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(shown.toUtf8());
    // Equal when the mask changed nothing, so every request but a login is hashed from its shown
    // text alone.
    if (whole != shown) {
        hash.addData(
            QMessageAuthenticationCode::hash(whole.toUtf8(), secret, QCryptographicHash::Sha256));
    }
    return QString::fromLatin1(hash.result().toHex());
}

TerminalRequest TerminalRequest::fromStoredText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return TerminalRequest();
    // mid(1) drops the "|" that storedText() puts before every line, including the first.
    QStringList lines = trimmed.mid(1).split(separator);
    if (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return TerminalRequest(lines);
}

TerminalRequest TerminalRequest::fromReceivedLines(const QStringList &lines)
{
    QStringList trimmed;
    for (const QString &l : lines)
        trimmed << l.trimmed();
    if (!trimmed.isEmpty() && trimmed.last().isEmpty())
        trimmed.removeLast();
    return TerminalRequest(trimmed);
}

QStringList MaskedRequestLines(const QStringList &lines)
{
    QStringList masked = lines;
    if (masked.size() < 2 || TerminalRequest(lines).command() != loginCode)
        return masked;
    // Always eight marks, so the log does not tell the password's length either.
    QString &second = masked[1];
    if (second.size() >= passwordPos)
        second = second.left(passwordPos - 1) + QString(passwordLength, QLatin1Char('*'))
            + second.mid(passwordPos - 1 + passwordLength);
    return masked;
}

bool ParseTerminalNumber(const QString &text, double *number)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int digits = 0;
    int points = 0;
    // A minus is accepted only as the first character: "-1.5" passes with two digits and one
    // point, while "1-2" and "." are refused.
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else if (!(c == QLatin1Char('-') && i == 0))
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok)
        return false;
    *number = value;
    return true;
}

bool ParseTerminalCount(const QString &text, int *count)
{
    const QString t = text.trimmed();
    // Four digits at most, which caps the count at 9999; no sign or point is allowed.
    if (t.isEmpty() || t.size() > 4)
        return false;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *count = t.toInt();
    return true;
}

TerminalLineReader::State TerminalLineReader::feed(const QByteArray &bytes)
{
    if (m_state != State::Reading)
        return m_state;
    m_pending += bytes;
    for (;;) {
        // Several complete lines in one read are all taken, one pass each.
        const int end = m_pending.indexOf('\n');
        if (end < 0)
            break;
        QByteArray lineBytes = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (lineBytes.endsWith('\r'))
            lineBytes.chop(1);
        if (lineBytes.size() > TerminalLimits::maxLineBytes)
            return m_state = State::TooLarge;
        // The empty line ends the request; any bytes after it stay pending and are never read,
        // since later feeds return at once.
        if (lineBytes.isEmpty())
            return m_state = State::Complete;
        takeLine(lineBytes);
        if (m_state != State::Reading)
            return m_state;
    }
    // The allowance of one extra byte lets a full-length line wait for its LF with its CR already
    // received.
    if (m_pending.size() > TerminalLimits::maxLineBytes + 1)
        return m_state = State::TooLarge;
    return m_state;
}

TerminalLineReader::State TerminalLineReader::finish()
{
    if (m_state != State::Reading)
        return m_state;
    QByteArray rest = m_pending;
    m_pending.clear();
    if (rest.endsWith('\r'))
        rest.chop(1);
    if (rest.size() > TerminalLimits::maxLineBytes)
        return m_state = State::TooLarge;
    if (!rest.isEmpty())
        takeLine(rest);
    if (m_state == State::Reading)
        m_state = State::Complete;
    return m_state;
}

void TerminalLineReader::takeLine(QByteArray bytes)
{
    // Hitting the line limit (the 501st line) flags the request as too large rather than dropping
    // lines silently.
    if (m_lines.size() >= TerminalLimits::maxLines) {
        m_state = State::TooLarge;
        return;
    }
    m_lines << withoutControlCharacters(fromGbk(bytes));
}

QByteArray TerminalReplyBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += toGbk(l) + "\r\n";
    return bytes;
}
