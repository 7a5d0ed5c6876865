#pragma once

#include <QString>

#include <initializer_list>
#include <utility>

/*
 * Request lines of the ordering terminals for tests and benchmarks, built by field position.
 */

/** A request line with each field at its 1-based position, blanks between. */
inline QString at(std::initializer_list<std::pair<int, QString>> fields)
{
    QString line;
    for (const auto &[pos, text] : fields) {
        if (line.size() < pos - 1)
            line += QString(pos - 1 - line.size(), QLatin1Char(' '));
        line = line.left(pos - 1) + text + line.mid(pos - 1 + text.size());
    }
    return line;
}

/** Line 1: the code in four characters, a blank, the terminal number. */
inline QString head(const QString &code, const QString &terminal = QStringLiteral("001"))
{
    return at({{1, code}, {6, terminal}});
}

/**
 * A dish line of an order: dish, quantity, flavour codes, set meal, serve code. Positions 1-8
 * are not read; a terminal fills them, so that the line keeps its fields in place when the
 * till trims it.
 */
inline QString dish(const QString &number, const QString &quantity,
                    const QString &flavours = QString(), const QString &setMeal = QString(),
                    const QString &serve = QStringLiteral("0"))
{
    return at({{1, QStringLiteral("00000000")},
               {9, number},
               {15, quantity},
               {20, flavours},
               {33, setMeal},
               {36, serve}});
}
