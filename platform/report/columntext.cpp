/*
 * Lays text out in receipt columns. printable makes text safe for a GBK printer. width and wrap
 * count one column per ASCII character and two per other character. clip and align build on wrap
 * to fit a text into one cell of a fixed width.
 */
#include "columntext.h"

#include <platform/text/gbk.h>

namespace ColumnText {

QString printable(const QString &text)
{
    // Text made only of printable ASCII and line breaks is returned unchanged, which skips the GBK
    // round trip.
    bool plain = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || (c.unicode() < 0x20 && c != QLatin1Char('\n'))
            || c.unicode() == 0x7f) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    // Characters GBK cannot encode come back changed from the round trip.
    QString out = fromGbk(toGbk(text));
    // Data must never smuggle printer commands (ESC, GS) into a ticket.
    for (QChar &c : out) {
        // Control characters from the original survive the round trip, so they are blanked here.
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return out;
}

int width(QStringView text)
{
    int columns = 0;
    for (const QChar c : text)
        columns += charWidth(c);
    return columns;
}

QStringList wrap(const QString &text, int columns)
{
    QStringList pieces;
    // A width of zero or less gives one empty piece, so clip's constFirst always has an element.
    if (columns <= 0)
        return {QString()};
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QString piece;
        int used = 0;
        for (const QChar c : paragraph) {
            const int w = charWidth(c);
            // For example, at 3 columns "a中文" splits into "a中" (1+2) and "文", because 3+2 would
            // exceed 3.
            if (used + w > columns) {
                pieces << piece;
                piece.clear();
                used = 0;
            }
            piece += c;
            used += w;
        }
        // Each paragraph pushes its last piece, so "" gives [""] and "x\n" gives ["x", ""].
        pieces << piece;
    }
    return pieces;
}

QString clip(const QString &text, int columns)
{
    return wrap(text, columns).constFirst();
}

QString align(const QString &text, int columns, int alignment)
{
    const QString piece = clip(text, columns);
    // For example, "ab" centred in 7 columns has 5 free, with 2 blanks on the left and 3 on the
    // right.
    const int free = columns - width(piece);
    if (free <= 0)
        return piece;
    int left = 0;
    if (alignment == 1)
        left = free / 2;
    else if (alignment == 2)
        left = free;
    return QString(left, QLatin1Char(' ')) + piece + QString(free - left, QLatin1Char(' '));
}

} // namespace ColumnText
