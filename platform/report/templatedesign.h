#pragma once

#include "reportdata.h"
#include "reporttemplate.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

/**
 * Where an item of a template sits: the report itself (band -1), a band, one of a master
 * band's parts (header, rows, footer), a line of a band or part, or a cell of a line.
 */
struct TemplatePlace
{
    enum class Part { Lines, Header, Rows, Footer };

    int band = -1;
    Part part = Part::Lines; // a master band's part; Lines for the other bands
    int line = -1;
    int cell = -1;

    static TemplatePlace ofBand(int band, Part part = Part::Lines)
    {
        TemplatePlace p;
        p.band = band;
        p.part = part;
        return p;
    }
    TemplatePlace atLine(int index) const
    {
        TemplatePlace p = *this;
        p.line = index;
        p.cell = -1;
        return p;
    }
    TemplatePlace atCell(int index) const
    {
        TemplatePlace p = *this;
        p.cell = index;
        return p;
    }
    /** The band or part whose lines hold this place. */
    TemplatePlace list() const { return ofBand(band, part); }
    /** The line itself, or the line a cell belongs to. */
    TemplatePlace lineOf() const { return atLine(line); }

    bool isReport() const { return band < 0; }
    bool isBand() const { return band >= 0 && part == Part::Lines && line < 0; }
    bool isPart() const { return band >= 0 && part != Part::Lines && line < 0; }
    bool isLine() const { return band >= 0 && line >= 0 && cell < 0; }
    bool isCell() const { return band >= 0 && line >= 0 && cell >= 0; }

    bool operator==(const TemplatePlace &o) const
    {
        return band == o.band && part == o.part && line == o.line && cell == o.cell;
    }
    bool operator!=(const TemplatePlace &o) const { return !(*this == o); }
};

/** One thing wrong in a template, at the item that holds it. */
struct TemplateProblem
{
    TemplatePlace place;
    QString text;
};

/** The settings of the report as a whole. */
struct TemplateSettings
{
    double paperWidthMm = 58;
    int columns = 32;
    int feedLines = 3;
    bool cut = true;
    int pageLines = 0;

    bool operator==(const TemplateSettings &o) const
    {
        return paperWidthMm == o.paperWidthMm && columns == o.columns && feedLines == o.feedLines
            && cut == o.cut && pageLines == o.pageLines;
    }
};

/**
 * A report template being edited as structure: bands, lines and cells inserted, moved,
 * removed and given their settings. Every edit either applies whole and returns true, or
 * changes nothing and returns false with a message for the manager; what it leaves always
 * writes as XML that reads back into an equal template.
 */
class TemplateDesign
{
public:
    TemplateDesign() = default;
    explicit TemplateDesign(const ReportTemplate &report);

    const ReportTemplate &report() const { return m_report; }
    /** Takes a whole template, as a valid edit of its XML gives it. */
    void setReport(const ReportTemplate &report) { m_report = report; }
    QByteArray toXml() const { return m_report.toXml(); }

    const TemplateBand *band(const TemplatePlace &place) const;
    /** The lines of a band or part (or of the list a line or cell sits in); nullptr if none. */
    const QVector<TemplateLine> *lines(const TemplatePlace &place) const;
    const TemplateLine *line(const TemplatePlace &place) const;
    const TemplateCell *cell(const TemplatePlace &place) const;
    /** Whether the place names an item the template has. */
    bool contains(const TemplatePlace &place) const;

    TemplateSettings settings() const;
    bool setSettings(const TemplateSettings &settings, QString *error = nullptr);

    /** A master band needs the data set it repeats over; the other kinds take none. */
    bool insertBand(int at, TemplateBand::Kind kind, const QString &dataSet = QString(),
                    QString *error = nullptr);
    /** A new line at index at of a band or part; a columns line starts with one cell. */
    bool insertLine(const TemplatePlace &list, int at, TemplateLine::Kind kind,
                    QString *error = nullptr);
    /** A new cell at index at of a columns line. */
    bool insertCell(const TemplatePlace &line, int at, QString *error = nullptr);
    /** Removes a band, a line or a cell. */
    bool remove(const TemplatePlace &place, QString *error = nullptr);
    /** Moves a band, a line or a cell to another index of the list it is in. */
    bool move(const TemplatePlace &place, int to, QString *error = nullptr);

    bool setDataSet(int band, const QString &dataSet, QString *error = nullptr);
    bool setShowEmpty(int band, bool showEmpty, QString *error = nullptr);

    /** The text of a text line or of a cell. */
    bool setText(const TemplatePlace &place, const QString &text, QString *error = nullptr);
    /** Alignment of a line or of a cell. */
    bool setAlign(const TemplatePlace &place, TextAlign align, QString *error = nullptr);
    /** Wrapping of a line or of a cell. */
    bool setWrap(const TemplatePlace &place, bool wrap, QString *error = nullptr);
    /** Size, weight and condition belong to the line; for a cell they go to its line. */
    bool setSize(const TemplatePlace &place, TextSize size, QString *error = nullptr);
    bool setBold(const TemplatePlace &place, bool bold, QString *error = nullptr);
    bool setWhen(const TemplatePlace &place, const QString &when, QString *error = nullptr);
    bool setRuleChar(const TemplatePlace &place, QChar c, QString *error = nullptr);
    /** A cell's columns (1 and up), or 0 for what the fixed cells leave, or as wide as its
     *  text (fit). */
    bool setCellWidth(const TemplatePlace &place, int width, bool fit, QString *error = nullptr);

    /**
     * What is wrong in the template's expressions and data sets against the sample: an
     * expression left open or not understood, a data set not among dataSets (case ignored), a
     * field the sample's data set lacks (only checked where the sample has that set's fields).
     */
    QVector<TemplateProblem> problems(const ReportData &sample, const QStringList &dataSets) const;

private:
    TemplateBand *bandAt(int band);
    QVector<TemplateLine> *linesAt(const TemplatePlace &place);
    TemplateLine *lineAt(const TemplatePlace &place);
    /** Applies an edit to a line or to a cell, as the place names. */
    bool editLineOrCell(const TemplatePlace &place, QString *error,
                        const std::function<void(TemplateLine &)> &onLine,
                        const std::function<void(TemplateCell &)> &onCell);
    /** Applies an edit to a line, or to the line a cell belongs to. */
    bool editLine(const TemplatePlace &place, QString *error,
                  const std::function<bool(TemplateLine &)> &edit);

    ReportTemplate m_report;
};
