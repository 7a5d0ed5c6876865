/*
 * Walks the string in place, one UTF-16 unit at a time, so its length never changes.
 */
#include "controlcharacters.h"

QString withoutControlCharacters(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f)
            c = QLatin1Char('?');
    }
    return text;
}
