#pragma once

#include <QString>
#include <QStringList>

/**
 * Text in receipt columns: an ASCII character takes one column, any other character two, as
 * a GBK receipt printer prints them.
 */
namespace ColumnText {

/** The text as a GBK printer can print it: characters GBK lacks become '?', control
 *  characters become blanks, line breaks stay. */
QString printable(const QString &text);
/** Columns of printable text. */
int width(QStringView text);
inline int charWidth(QChar c)
{
    return c.unicode() < 0x80 ? 1 : 2;
}
/** Splits printable text into pieces of at most `columns` columns, also at line breaks; a
 *  two-column character is never cut in half. An empty text gives one empty piece. */
QStringList wrap(const QString &text, int columns);
/** The first piece of wrap(). */
QString clip(const QString &text, int columns);
/** Pads (or clips) the text to exactly `columns` columns with the given alignment. */
QString align(const QString &text, int columns, int alignment); // 0 left, 1 centre, 2 right

} // namespace ColumnText
