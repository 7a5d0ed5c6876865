/*
 * Fills a report template with data and lays it out as printed lines on pages. prepare walks the
 * bands in order. A static band prints once. A master band prints its header, then its row lines
 * once per data-set row, then its footer. Page bands are collected by a Paginator that wraps every
 * page in them. Each template line goes through layoutLine, which tests its condition, expands
 * bracketed fields through evaluate and formatted, and fits the result to the column budget with
 * ColumnText. A shared Context carries the current row and page, so the order in which lines are
 * added decides what they read.
 */
#include "reportengine.h"

#include "columntext.h"

#include <QRegularExpression>

namespace {

struct Context
{
    const ReportData *data = nullptr;
    // Empty outside a master band; currentRow is then -1.
    QString currentSet; // the master band being printed
    int currentRow = -1;
    // One-based; the Paginator sets it whenever a page starts.
    int page = 1;
    QDateTime now;
};

QString trimZeros(QString text)
{
    // Without a dot the zeros are significant, so "100" stays "100".
    if (!text.contains(QLatin1Char('.')))
        return text;
    // For example, "2.5000" becomes "2.5" and "3.0000" becomes "3".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString defaultText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double v = value.toDouble();
        // Four fixed decimals and then a trim: 0.1+0.2 prints "0.3", and -0.00001 gives "-0",
        // shown as "0".
        QString text = trimZeros(QString::number(v, 'f', 4));
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }
    return value.toString();
}

// Number formats: "0", "0.00", "#.##", "0.0#": zeros always shown, '#' only when not zero.
QString formatted(const QVariant &value, const QString &format)
{
    if (format.isEmpty())
        return defaultText(value);
    // For example, "0.0#" captures "0#", so shown is 2 and required is 1.
    static const QRegularExpression numberFormat(QStringLiteral("^[0#]+(\\.([0#]+))?$"));
    const QRegularExpressionMatch m = numberFormat.match(format);
    // Formats that are not numeric, and null values, print as the default text.
    if (!m.hasMatch() || value.isNull())
        return defaultText(value);
    const QString decimals = m.captured(2);
    const int shown = decimals.size();
    const int required = decimals.count(QLatin1Char('0'));
    QString text;
    // Amounts round half away from zero on their decimal digits ("0.00" of 2.675 is 2.68),
    // which the binary double behind a REAL column cannot do.
    if (const std::optional<Money> amount = Money::fromText(value.toString());
        amount && shown <= 4) {
        text = amount->toString(shown);
    } else {
        bool ok = false;
        const double v = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return defaultText(value);
        // Otherwise the value is rounded as a double; text that is not a number prints
        // unformatted.
        text = QString::number(v, 'f', shown);
    }
    // Trailing zeros in '#' places are dropped. With "0.0#", 2.50 prints "2.5" and 2.00 prints
    // "2.0". With "#.##", 3.00 prints "3".
    if (required < shown) {
        const int dot = text.indexOf(QLatin1Char('.'));
        while (text.size() > dot + 1 + required && text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative rounded to zero, such as "-0.00", loses its sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

QString unquoted(QString name)
{
    name = name.trimmed();
    // Strips one pair of double quotes, so set."unit price" names the field unit price.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

QVariant evaluate(const QString &expression, const Context &ctx)
{
    const QString expr = expression.trimmed();
    // The open bracket must come after position 0, so a leading '(' is not read as a call.
    const int open = expr.indexOf(QLatin1Char('('));
    if (open > 0 && expr.endsWith(QLatin1Char(')'))) {
        const QStringView function = QStringView(expr).left(open).trimmed();
        const QString argument = expr.mid(open + 1, expr.size() - open - 2).trimmed();
        if (function.compare(QLatin1String("count"), Qt::CaseInsensitive) == 0) {
            const ReportDataSet *set = ctx.data->dataSet(argument);
            // count of an unbound set is 0.
            return set ? set->rowCount() : 0;
        }
        if (function.compare(QLatin1String("sum"), Qt::CaseInsensitive) == 0) {
            const int dot = argument.indexOf(QLatin1Char('.'));
            // sum needs a set.field argument; anything else gives null.
            if (dot <= 0)
                return QVariant();
            const ReportDataSet *set = ctx.data->dataSet(argument.left(dot).trimmed());
            // The sum of an unbound set is a zero amount.
            return (set ? set->sum(unquoted(argument.mid(dot + 1))) : Money()).toVariant();
        }
        return QVariant();
    }
    const int dot = expr.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString setName = expr.left(dot).trimmed();
        const ReportDataSet *set = ctx.data->dataSet(setName);
        if (!set)
            return QVariant();
        // The master band being printed reads its current row. Any other set, and a band's own
        // header or footer, reads row 0.
        const int row
            = setName.compare(ctx.currentSet, Qt::CaseInsensitive) == 0 ? ctx.currentRow : 0;
        return set->value(row, unquoted(expr.mid(dot + 1)));
    }
    // Variables are checked before the built-ins, so a variable named date shadows the built-in
    // date.
    if (ctx.data->hasVariable(expr))
        return ctx.data->variable(expr);
    const auto builtin = [&expr](const char *name) {
        return expr.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (builtin("date"))
        return ctx.now.toString(QStringLiteral("yyyy-MM-dd"));
    if (builtin("time"))
        return ctx.now.toString(QStringLiteral("hh:mm:ss"));
    if (builtin("now"))
        return ctx.now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (builtin("page"))
        return ctx.page;
    // line is the one-based row number, and null outside a master band.
    if (builtin("line"))
        return ctx.currentRow >= 0 ? QVariant(ctx.currentRow + 1) : QVariant();
    return QVariant();
}

QString expandText(const QString &text, const Context &ctx)
{
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        // "[[" gives a literal '['; a stray ']' is copied unchanged.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
            out += QLatin1Char('[');
            i += 2;
            continue;
        }
        const int close = text.indexOf(QLatin1Char(']'), i + 1);
        // An unclosed '[' is copied unchanged with the rest of the text.
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        const QString inner = text.mid(i + 1, close - i - 1);
        // "[set.amount|0.00]" splits at the first '|' into the expression set.amount and the
        // format 0.00.
        const int bar = inner.indexOf(QLatin1Char('|'));
        const QString expr = bar < 0 ? inner : inner.left(bar);
        const QString format = bar < 0 ? QString() : inner.mid(bar + 1).trimmed();
        out += formatted(evaluate(expr, ctx), format);
        i = close + 1;
    }
    return out;
}

// Where "=" or "<>" stands outside the brackets of a condition, or -1; its length in *length.
int comparisonAt(const QString &condition, int *length)
{
    // Counts brackets, so an '=' inside a field such as "[a=b]" is not taken as the comparison.
    int depth = 0;
    for (int i = 0; i < condition.size(); ++i) {
        const QChar c = condition.at(i);
        if (c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(']'))
            depth = qMax(0, depth - 1);
        else if (depth == 0 && c == QLatin1Char('=')) {
            *length = 1;
            return i;
        } else if (depth == 0 && c == QLatin1Char('<') && i + 1 < condition.size()
                   && condition.at(i + 1) == QLatin1Char('>')) {
            *length = 2;
            return i;
        }
    }
    return -1;
}

bool isShown(const TemplateLine &line, const Context &ctx)
{
    if (line.when.trimmed().isEmpty())
        return true;
    QString condition = line.when.trimmed();
    const bool inverted = condition.startsWith(QLatin1Char('!'));
    if (inverted)
        condition = condition.mid(1);
    int length = 0;
    const int at = comparisonAt(condition, &length);
    if (at >= 0) {
        const QString left = expandText(condition.left(at), ctx).trimmed();
        const QString right = expandText(condition.mid(at + length), ctx).trimmed();
        // The compare is textual after expansion. For example, "[x]<>0" with x = 5 is true, and
        // "5.0" = "5" is false. A leading '!' flips the result.
        return ((left == right) == (length == 1)) != inverted;
    }
    const QString value = expandText(condition, ctx).trimmed();
    bool numeric = false;
    const double number = value.toDouble(&numeric);
    // Without a comparison, empty text and numbers equal to 0 are false; any other text, such as
    // "no", is true.
    const bool truthy = !value.isEmpty() && !(numeric && number == 0);
    return truthy != inverted;
}

QString rtrimmed(QString text)
{
    int end = text.size();
    // Only blanks are trimmed; other whitespace stays.
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

int alignIndex(TextAlign align)
{
    return align == TextAlign::Left ? 0 : align == TextAlign::Center ? 1 : 2;
}

// Lays out one template line into printed lines.
void layoutLine(const TemplateLine &line, const Context &ctx, int columns,
                QVector<PreparedLine> &out)
{
    if (!isShown(line, ctx))
        return;
    // Columns are divided by the size's width factor, with at least 1; for example, 32 columns
    // with a factor of 2 give 16.
    const int budget = qMax(1, columns / widthFactor(line.size));
    auto push = [&](const QString &text) { out.append({rtrimmed(text), line.size, line.bold}); };

    switch (line.kind) {
    case TemplateLine::Kind::Blank:
        push(QString());
        return;
    case TemplateLine::Kind::Rule:
        push(QString(budget, line.ruleChar));
        return;
    case TemplateLine::Kind::Text: {
        const QString text = ColumnText::printable(expandText(line.text, ctx));
        // Wrapped text may push several lines; unwrapped text keeps only its first piece.
        const QStringList pieces = line.wrap ? ColumnText::wrap(text, budget)
                                             : QStringList {ColumnText::clip(text, budget)};
        for (const QString &piece : pieces)
            push(ColumnText::align(piece, budget, alignIndex(line.align)));
        return;
    }
    case TemplateLine::Kind::Cells: {
        QStringList texts;
        QVector<int> given;
        int fixed = 0;
        int shared = 0;
        for (const TemplateCell &cell : line.cells) {
            texts << ColumnText::printable(expandText(cell.text, ctx));
            int w = cell.width;
            // A fit cell takes its trimmed text width plus one blank, capped at half the budget.
            // For example, "Total" in 32 columns takes 6.
            if (cell.fit)
                w = qMin(ColumnText::width(texts.last().trimmed()) + 1, qMax(1, budget / 2));
            given << w;
            if (w > 0)
                fixed += w;
            else
                ++shared;
        }
        // Cells without a positive width share what fixed cells leave. For example, with 13 left
        // over for two cells, the first gets 7 and the second 6.
        const int rest = qMax(0, budget - fixed);
        QVector<int> widths;
        QVector<QStringList> pieces;
        int height = 1;
        bool firstShared = true;
        for (int i = 0; i < line.cells.size(); ++i) {
            const TemplateCell &cell = line.cells.at(i);
            int w = given.at(i);
            if (w == 0) {
                w = rest / shared + (firstShared ? rest % shared : 0);
                firstShared = false;
            }
            const QString text = cell.fit ? texts.at(i).trimmed() : texts.at(i);
            const QStringList cellPieces = w <= 0 ? QStringList {QString()}
                : cell.wrap                       ? ColumnText::wrap(text, w)
                                                  : QStringList {ColumnText::clip(text, w)};
            widths.append(w);
            pieces.append(cellPieces);
            // The row is as tall as its tallest cell; shorter cells are padded with blank pieces
            // below.
            height = qMax(height, int(cellPieces.size()));
        }
        for (int r = 0; r < height; ++r) {
            QString text;
            for (int c = 0; c < line.cells.size(); ++c) {
                if (widths.at(c) <= 0)
                    continue;
                const QString piece = r < pieces.at(c).size() ? pieces.at(c).at(r) : QString();
                text += ColumnText::align(piece, widths.at(c), alignIndex(line.cells.at(c).align));
            }
            // The final clip keeps the line within budget when the fixed widths add up to more.
            push(ColumnText::clip(text, budget));
        }
        return;
    }
    }
}

// Builds pages from laid-out lines. Each line is laid out against the shared Context at the moment
// it is added. A page closes with the footer once its lines reach pageLines minus the footer
// height. A pageLines of 0 or less keeps everything on one page. finish must come after the last
// add, because it appends the footer of the last page.
class Paginator
{
public:
    Paginator(const ReportTemplate &report, Context &ctx)
        : m_report(report)
        , m_ctx(ctx)
    {
        for (const TemplateBand &band : report.bands) {
            if (band.kind == TemplateBand::Kind::PageHeader)
                m_pageHeader += band.lines;
            else if (band.kind == TemplateBand::Kind::PageFooter)
                m_pageFooter += band.lines;
        }
        if (report.pageLines > 0)
            m_footerHeight = layout(m_pageFooter).size();
        startPage();
    }

    void add(const QVector<TemplateLine> &lines)
    {
        for (const TemplateLine &line : lines) {
            // Lines are laid out one at a time, so each printed line is checked against the page
            // limit.
            for (const PreparedLine &printed : layout({line}))
                addLine(printed);
        }
    }

    QVector<PreparedPage> finish()
    {
        m_pages.last().lines += layout(m_pageFooter);
        return m_pages;
    }

private:
    QVector<PreparedLine> layout(const QVector<TemplateLine> &lines) const
    {
        QVector<PreparedLine> out;
        for (const TemplateLine &line : lines)
            layoutLine(line, m_ctx, m_report.columns, out);
        return out;
    }

    void startPage()
    {
        m_pages.append(PreparedPage());
        // The page number is set before the header is laid out, so "[page]" in the header reads
        // it.
        m_ctx.page = m_pages.size();
        m_bodyLines = 0;
        // The page header reads the first rows, as a header printed above a master band does.
        const QString set = m_ctx.currentSet;
        const int row = m_ctx.currentRow;
        // Cleared so that the header reads row 0 of every set, then restored for the body.
        m_ctx.currentSet.clear();
        m_ctx.currentRow = -1;
        m_pages.last().lines += layout(m_pageHeader);
        m_ctx.currentSet = set;
        m_ctx.currentRow = row;
    }

    void addLine(const PreparedLine &line)
    {
        const int limit = m_report.pageLines - m_footerHeight;
        // The limit counts header lines too. For example, with pageLines 20 and a 2-line footer, a
        // page with 3 header lines holds 15 body lines. m_bodyLines > 0 still lets every page take
        // one body line when the header and footer alone fill it.
        if (m_report.pageLines > 0 && m_bodyLines > 0 && m_pages.last().lines.size() >= limit) {
            m_pages.last().lines += layout(m_pageFooter);
            startPage();
        }
        m_pages.last().lines.append(line);
        ++m_bodyLines;
    }

    const ReportTemplate &m_report;
    Context &m_ctx;
    QVector<TemplateLine> m_pageHeader;
    QVector<TemplateLine> m_pageFooter;
    int m_footerHeight = 0;
    int m_bodyLines = 0;
    QVector<PreparedPage> m_pages;
};

} // namespace

PreparedReport ReportEngine::prepare(const ReportTemplate &report, const ReportData &data,
                                     const QDateTime &now)
{
    Context ctx;
    ctx.data = &data;
    ctx.now = now;
    // The constructor already opens page one and lays out its header, so ctx must be filled before
    // this line.
    Paginator pages(report, ctx);
    for (const TemplateBand &band : report.bands) {
        switch (band.kind) {
        case TemplateBand::Kind::PageHeader:
        case TemplateBand::Kind::PageFooter:
            break;
        case TemplateBand::Kind::Static:
            pages.add(band.lines);
            break;
        case TemplateBand::Kind::Master: {
            const ReportDataSet *set = data.dataSet(band.dataSet);
            const int rows = set ? set->rowCount() : 0;
            // An empty master band is skipped whole unless showEmpty is set; in that case only its
            // header and footer print.
            if (rows == 0 && !band.showEmpty)
                break;
            // Added before currentSet is set, so the header reads row 0 of its set.
            pages.add(band.header);
            ctx.currentSet = band.dataSet;
            for (int r = 0; r < rows; ++r) {
                ctx.currentRow = r;
                pages.add(band.rows);
            }
            // Reset so the footer and later bands read first rows again.
            ctx.currentSet.clear();
            ctx.currentRow = -1;
            pages.add(band.footer);
            break;
        }
        }
    }
    PreparedReport prepared;
    prepared.name = report.name;
    prepared.paperWidthMm = report.paperWidthMm;
    prepared.columns = report.columns;
    prepared.feedLines = report.feedLines;
    prepared.cut = report.cut;
    prepared.pages = pages.finish();
    return prepared;
}

QString ReportEngine::expand(const QString &text, const ReportData &data, const QDateTime &now)
{
    // A fresh context has no current row and is on page 1.
    Context ctx;
    ctx.data = &data;
    ctx.now = now;
    return expandText(text, ctx);
}
