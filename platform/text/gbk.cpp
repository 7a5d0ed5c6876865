#include "gbk.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// iconv_t keeps shift state, so each thread gets its own pair; opening one costs a module
// look-up, which the padding of every slip line should not pay again.
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            qFatal("iconv cannot convert %s to %s", from, to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    /**
     * Converts `in`; an invalid input sequence is replaced by '?' and conversion goes on after
     * `skip(bytes, left)` bytes of input.
     */
    template<typename Skip>
    QByteArray convert(const QByteArray &in, Skip skip)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        out.resize(in.size() * 2 + 16);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = size_t(in.size());
        char *dst = out.data();
        size_t dstLeft = size_t(out.size());
        while (srcLeft > 0) {
            if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
                break;
            if (errno == E2BIG) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
                continue;
            }
            // EILSEQ or EINVAL (a sequence cut off at the end)
            if (dstLeft < 1) {
                const qsizetype used = dst - out.data();
                out.resize(out.size() + 16);
                dst = out.data() + used;
                dstLeft = size_t(out.size() - used);
            }
            *dst++ = '?';
            --dstLeft;
            const size_t n
                = qMin(srcLeft, skip(reinterpret_cast<const unsigned char *>(src), srcLeft));
            src += n;
            srcLeft -= n;
        }
        out.resize(dst - out.data());
        return out;
    }

    /**
     * Appends to out what converts of the left bytes at src, moving both past them: true at the
     * end, false at a sequence that does not convert.
     */
    bool append(QByteArray &out, const char *&src, size_t &left)
    {
        // Without a reset: UTF-8 and GBK keep no shift state, and iconv takes no part of a
        // character it stops at.
        char *in = const_cast<char *>(src);
        const qsizetype start = out.size();
        // No character takes more bytes in GBK than in UTF-8; E2BIG only as a safeguard.
        out.resize(start + qsizetype(left) + 16);
        char *dst = out.data() + start;
        size_t room = size_t(out.size() - start);
        bool done;
        for (;;) {
            done = iconv(m_cd, &in, &left, &dst, &room) != size_t(-1);
            if (done || errno != E2BIG)
                break;
            const qsizetype used = dst - out.constData();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            room = size_t(out.size() - used);
        }
        out.resize(dst - out.constData());
        src = in;
        return done;
    }

private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts at p (1 for a stray byte), so one unmappable
// character gives one '?'.
size_t utf8SequenceLength(const unsigned char *p, size_t left)
{
    size_t n = 1;
    if (p[0] >= 0xF0)
        n = 4;
    else if (p[0] >= 0xE0)
        n = 3;
    else if (p[0] >= 0xC0)
        n = 2;
    size_t i = 1;
    while (i < n && i < left && (p[i] & 0xC0) == 0x80)
        ++i;
    return i;
}

size_t oneByte(const unsigned char *, size_t)
{
    return 1;
}

} // namespace

QByteArray toGbk(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Codes, prices and numbers are ASCII, which GBK keeps byte for byte.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLatin1();
    QByteArray gbk;
    appendGbk(gbk, text.toUtf8());
    return gbk;
}

void appendGbk(QByteArray &gbk, QByteArrayView utf8)
{
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return uchar(c) < 0x80; })) {
        gbk.append(utf8);
        return;
    }
    thread_local Converter converter("GBK", "UTF-8");
    const char *src = utf8.data();
    size_t left = size_t(utf8.size());
    // Where iconv stops, the rest is taken as Qt reads it: each sequence that is not UTF-8
    // becomes U+FFFD there, which GBK lacks, so every later stop is one character to replace.
    QByteArray read;
    while (!converter.append(gbk, src, left)) {
        if (read.isNull()) {
            read = QString::fromUtf8(src, qsizetype(left)).toUtf8();
            src = read.constData();
            left = size_t(read.size());
            continue;
        }
        gbk.append('?');
        const size_t n
            = qMin(left, utf8SequenceLength(reinterpret_cast<const unsigned char *>(src), left));
        src += n;
        left -= n;
    }
}

QString fromGbk(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    thread_local Converter converter("UTF-8", "GBK");
    return QString::fromUtf8(converter.convert(bytes, oneByte));
}

int gbkByteLength(const QString &text)
{
    int n = 0;
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            ++n;
        else
            return int(toGbk(text).size());
    }
    return n;
}

void appendGbkPadded(QByteArray &out, QByteArrayView gbk, int n)
{
    if (n <= 0)
        return;
    qsizetype begin = 0;
    qsizetype end = gbk.size();
    if (n > gbk.size()) {
        // Blanks and control characters are single bytes; no byte of a two-byte character is
        // that low, so the ends can be trimmed byte by byte.
        while (begin < end && uchar(gbk.at(begin)) <= ' ')
            ++begin;
        while (end > begin && uchar(gbk.at(end - 1)) <= ' ')
            --end;
    } else if (n < gbk.size()) {
        // A lead byte of 0x81 or more starts a two-byte character.
        qsizetype used = 0;
        while (used < gbk.size()) {
            const int width = uchar(gbk.at(used)) >= 0x81 ? 2 : 1;
            if (used + width > n)
                break;
            used += width;
        }
        end = used;
    }
    out.append(gbk.sliced(begin, end - begin));
    out.append(n - (end - begin), ' ');
}
