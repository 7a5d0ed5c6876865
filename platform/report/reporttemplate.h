#pragma once

#include <QString>
#include <QVector>

#include <optional>

/*
 * A report template (report/<name><width>.fr3): an XML file of our own design laid out in
 * character columns of a receipt, where a Chinese character takes two columns.
 *
 *   <report name="cf" paper="58" columns="32" feed="3" cut="true" pageLines="0">
 *     <band>                                   printed once, where it stands
 *       <text align="center" size="double">[frxDBtw.StoreName]</text>
 *       <rule char="-"/>
 *     </band>
 *     <master dataset="frxDBmx">               once per row of the data set
 *       <header>...</header> <row>...</row> <footer>...</footer>
 *     </master>
 *     <pageHeader>...</pageHeader> <pageFooter>...</pageFooter>
 *   </report>
 *
 * Lines: <text>, <columns> holding <cell width="N|*|fit">, <rule char="-"/>, <blank/>. A "fit"
 * cell (a quantity beside a name that wraps) is as wide as its text and a blank before it, up to
 * half the line, so it stays whole and apart on the first line. Each takes
 * align (left, center, right), size (normal, wide, tall, double), bold, and when="expr" (printed
 * only when the expression gives something other than empty or zero; "expr=text" and
 * "expr<>text" compare the trimmed texts; "!" in front inverts).
 * Expressions in brackets: [set.Field], [set.Field|0.00], [sum(set.Field)|0.00],
 * [count(set)], [variable], [Date], [Time], [Now], [Page], [Line]; "[[" is a literal bracket.
 * There is no scripting.
 */

enum class TextAlign { Left, Center, Right };
enum class TextSize { Normal, Wide, Tall, Double };

inline int widthFactor(TextSize size)
{
    return size == TextSize::Wide || size == TextSize::Double ? 2 : 1;
}
inline int heightFactor(TextSize size)
{
    return size == TextSize::Tall || size == TextSize::Double ? 2 : 1;
}

struct TemplateCell
{
    QString text;
    int width = 0; // columns; 0 shares what the fixed cells leave
    bool fit = false; // as wide as its text and a blank before it, at most half the line
    TextAlign align = TextAlign::Left;
    bool wrap = true;

    bool operator==(const TemplateCell &o) const
    {
        return text == o.text && width == o.width && fit == o.fit && align == o.align
            && wrap == o.wrap;
    }
};

struct TemplateLine
{
    enum class Kind { Text, Cells, Rule, Blank };
    Kind kind = Kind::Text;
    QString text;
    TextAlign align = TextAlign::Left;
    TextSize size = TextSize::Normal;
    bool bold = false;
    bool wrap = true;
    QString when;
    QChar ruleChar = QLatin1Char('-');
    QVector<TemplateCell> cells;

    bool operator==(const TemplateLine &o) const
    {
        return kind == o.kind && text == o.text && align == o.align && size == o.size
            && bold == o.bold && wrap == o.wrap && when == o.when && ruleChar == o.ruleChar
            && cells == o.cells;
    }
};

struct TemplateBand
{
    enum class Kind { Static, Master, PageHeader, PageFooter };
    Kind kind = Kind::Static;
    QString dataSet; // Master only
    bool showEmpty = false; // Master: header and footer even without rows
    QVector<TemplateLine> lines; // Static, PageHeader, PageFooter
    QVector<TemplateLine> header; // Master
    QVector<TemplateLine> rows; // Master
    QVector<TemplateLine> footer; // Master

    bool operator==(const TemplateBand &o) const
    {
        return kind == o.kind && dataSet == o.dataSet && showEmpty == o.showEmpty
            && lines == o.lines && header == o.header && rows == o.rows && footer == o.footer;
    }
};

/** The ranges a template's settings and widths may take; the parser refuses the rest. */
struct TemplateLimits
{
    static constexpr double minPaperMm = 20;
    static constexpr double maxPaperMm = 500;
    static constexpr int minColumns = 8;
    static constexpr int maxColumns = 400;
    static constexpr int maxFeedLines = 20;
    static constexpr int maxPageLines = 1000;
};

class ReportTemplate
{
public:
    QString name;
    double paperWidthMm = 58;
    int columns = 32;
    int feedLines = 3; // blank lines fed before the cut
    bool cut = true;
    int pageLines = 0; // 0: one continuous page (roll paper)
    QVector<TemplateBand> bands;

    /** Parses template XML; nullopt with a message in error on a malformed template. */
    static std::optional<ReportTemplate> parse(const QByteArray &xml, QString *error = nullptr);
    /** Reads and parses a template file; nullopt when missing or malformed. */
    static std::optional<ReportTemplate> load(const QString &path, QString *error = nullptr);

    /** The template as XML that parses back into an equal template (templatewriter.cpp). */
    QByteArray toXml() const;

    bool operator==(const ReportTemplate &o) const
    {
        return name == o.name && paperWidthMm == o.paperWidthMm && columns == o.columns
            && feedLines == o.feedLines && cut == o.cut && pageLines == o.pageLines
            && bands == o.bands;
    }
};
