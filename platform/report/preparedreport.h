#pragma once

#include "reporttemplate.h"

#include <QString>
#include <QVector>

/** One printed line: its text already laid out in columns (no trailing blanks). */
struct PreparedLine
{
    QString text;
    TextSize size = TextSize::Normal;
    bool bold = false;

    bool operator==(const PreparedLine &other) const
    {
        return text == other.text && size == other.size && bold == other.bold;
    }
};

struct PreparedPage
{
    QVector<PreparedLine> lines;
};

/** A report filled with its data and broken into pages, ready for any output. */
struct PreparedReport
{
    QString name;
    double paperWidthMm = 58;
    int columns = 32;
    int feedLines = 3;
    bool cut = true;
    QVector<PreparedPage> pages;

    int lineCount() const
    {
        int n = 0;
        for (const PreparedPage &p : pages)
            n += p.lines.size();
        return n;
    }
};
