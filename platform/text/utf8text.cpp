#include "utf8text.h"

#include <QChar>

namespace {

// Whether the n bytes at p are one character that Qt counts as a blank. Every blank takes one to
// three bytes; bytes that are not UTF-8 (an overlong form, a surrogate) read as U+FFFD, which is
// none.
bool isBlank(const uchar *p, qsizetype n)
{
    char32_t c = 0;
    switch (n) {
    case 1:
        c = p[0];
        break;
    case 2:
        if ((p[0] & 0xE0) != 0xC0 || (p[1] & 0xC0) != 0x80)
            return false;
        c = char32_t(p[0] & 0x1F) << 6 | char32_t(p[1] & 0x3F);
        if (c < 0x80)
            return false;
        break;
    case 3:
        if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return false;
        c = char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        break;
    default:
        return false;
    }
    return QChar::isSpace(c);
}

} // namespace

QByteArrayView trimmedUtf8(QByteArrayView utf8)
{
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    qsizetype begin = 0;
    qsizetype end = utf8.size();
    while (begin < end) {
        const uchar lead = p[begin];
        const qsizetype n = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : 3;
        if (n == 0 || begin + n > end || !isBlank(p + begin, n))
            break;
        begin += n;
    }
    while (end > begin) {
        // Back over the continuation bytes of the last character to its lead byte.
        qsizetype n = 1;
        while (n < 3 && end - n > begin && (p[end - n] & 0xC0) == 0x80)
            ++n;
        if (!isBlank(p + end - n, n))
            break;
        end -= n;
    }
    return utf8.sliced(begin, end - begin);
}
