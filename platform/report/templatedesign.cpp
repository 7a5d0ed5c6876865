/*
 * Edits a ReportTemplate held by value in m_report, addressing its items through places that name
 * the report, a band, a master band's part, a line or a cell. The const lookups (band, lines,
 * line, cell) turn a place into a pointer or nullptr, contains builds on them, and the private
 * mutable accessors reuse them by casting away const. Each edit checks the place and its values
 * before it touches m_report and reports a refusal through refuse, so a false return leaves the
 * template as it was. problems gathers every text that may hold bracketed expressions and checks
 * it against the known data sets and the sample's fields.
 */
#include "templatedesign.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Always returns false, so callers can write "return refuse(error, ...)"; the message is dropped
// when no error string is given.
bool refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

const QString &noSuchItem()
{
    // Built once on first use and shared by every refusal about a place or index that does not
    // exist.
    static const QString text = QStringLiteral("所选的项目不存在");
    return text;
}

// The writer cannot put control characters into XML, and a receipt has no use for them.
bool hasControlCharacter(const QString &text)
{
    // Refuses any character below 0x20, which takes in newline, tab and carriage return, and DEL
    // (0x7f).
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

bool checkText(const QString &text, QString *error)
{
    if (hasControlCharacter(text))
        return refuse(error, QStringLiteral("文字不能含控制字符（换行、制表符等）"));
    return true;
}

// Moves an item within its own list; from must name an existing item and to must be an existing
// index too, so an item at the end cannot be moved past it (moving index 2 of three items to 3 is
// refused with the message about reaching the end).
template<typename T>
bool moveWithin(QVector<T> &items, int from, int to, QString *error)
{
    if (from < 0 || from >= items.size())
        return refuse(error, noSuchItem());
    if (to < 0 || to >= items.size())
        return refuse(error, QStringLiteral("已经到头，不能再移动"));
    items.move(from, to);
    return true;
}

// Every text of a line that may hold expressions, with the place it belongs to.
void textsOf(const TemplateLine &line, const TemplatePlace &place,
             QVector<std::pair<TemplatePlace, QString>> &out)
{
    // Only a text line's own text is collected; rule and blank lines carry no expressions to
    // check, and a columns line's texts live in its cells.
    if (line.kind == TemplateLine::Kind::Text)
        out.append({place, line.text});
    // The condition is collected for every line kind, even when it is empty.
    out.append({place, line.when});
    // Cell texts get the cell's place, so a problem points at the cell rather than its whole line.
    for (int c = 0; c < line.cells.size(); ++c)
        out.append({place.atCell(c), line.cells.at(c).text});
}

} // namespace

TemplateDesign::TemplateDesign(const ReportTemplate &report)
    : m_report(report)
{ }

const TemplateBand *TemplateDesign::band(const TemplatePlace &place) const
{
    // A report place (band -1) or an index past the end gives nullptr.
    if (place.band < 0 || place.band >= m_report.bands.size())
        return nullptr;
    return &m_report.bands.at(place.band);
}

const QVector<TemplateLine> *TemplateDesign::lines(const TemplatePlace &place) const
{
    const TemplateBand *b = band(place);
    if (!b)
        return nullptr;
    // Lines belongs only to non-master bands, while Header, Rows and Footer belong only to master
    // bands; any other pairing gives nullptr, which lets problems ask for all four parts of every
    // band.
    const bool master = b->kind == TemplateBand::Kind::Master;
    switch (place.part) {
    case TemplatePlace::Part::Lines:
        return master ? nullptr : &b->lines;
    case TemplatePlace::Part::Header:
        return master ? &b->header : nullptr;
    case TemplatePlace::Part::Rows:
        return master ? &b->rows : nullptr;
    case TemplatePlace::Part::Footer:
        return master ? &b->footer : nullptr;
    }
    return nullptr;
}

const TemplateLine *TemplateDesign::line(const TemplatePlace &place) const
{
    // The place's line index is checked against the list that lines chose from the band and part.
    const QVector<TemplateLine> *list = lines(place);
    if (!list || place.line < 0 || place.line >= list->size())
        return nullptr;
    return &list->at(place.line);
}

const TemplateCell *TemplateDesign::cell(const TemplatePlace &place) const
{
    const TemplateLine *l = line(place);
    if (!l || place.cell < 0 || place.cell >= l->cells.size())
        return nullptr;
    return &l->cells.at(place.cell);
}

bool TemplateDesign::contains(const TemplatePlace &place) const
{
    // A report place is valid only with no line or cell set.
    if (place.isReport())
        return place.line < 0 && place.cell < 0;
    if (place.isBand())
        return band(place) != nullptr;
    if (place.isPart())
        return lines(place) != nullptr;
    if (place.isLine())
        return line(place) != nullptr;
    // Whatever is not a report, band, part or line place is a cell place.
    return cell(place) != nullptr;
}

TemplateBand *TemplateDesign::bandAt(int index)
{
    // The const lookups are reused; casting the constness away gives mutable access to m_report,
    // which this non-const object owns.
    return const_cast<TemplateBand *>(band(TemplatePlace::ofBand(index)));
}

QVector<TemplateLine> *TemplateDesign::linesAt(const TemplatePlace &place)
{
    return const_cast<QVector<TemplateLine> *>(lines(place));
}

TemplateLine *TemplateDesign::lineAt(const TemplatePlace &place)
{
    return const_cast<TemplateLine *>(line(place));
}

TemplateSettings TemplateDesign::settings() const
{
    return {m_report.paperWidthMm, m_report.columns, m_report.feedLines, m_report.cut,
            m_report.pageLines};
}

bool TemplateDesign::setSettings(const TemplateSettings &s, QString *error)
{
    using L = TemplateLimits;
    // Written as a negated range test so that a NaN width, which fails both comparisons, is
    // refused as well.
    if (!(s.paperWidthMm >= L::minPaperMm && s.paperWidthMm <= L::maxPaperMm))
        return refuse(
            error, QStringLiteral("纸宽应在%1到%2毫米之间").arg(L::minPaperMm).arg(L::maxPaperMm));
    if (s.columns < L::minColumns || s.columns > L::maxColumns)
        return refuse(
            error, QStringLiteral("每行字数应在%1到%2之间").arg(L::minColumns).arg(L::maxColumns));
    // Every value is checked before anything is assigned, so one bad setting leaves all of them
    // unchanged.
    if (s.feedLines < 0 || s.feedLines > L::maxFeedLines)
        return refuse(error, QStringLiteral("走纸行数应在0到%1之间").arg(L::maxFeedLines));
    if (s.pageLines < 0 || s.pageLines > L::maxPageLines)
        return refuse(error,
                      QStringLiteral("每页行数应在0到%1之间（0为连续纸）").arg(L::maxPageLines));
    // Tenths of a millimetre: what the XML writes reads back as the same number.
    m_report.paperWidthMm = std::round(s.paperWidthMm * 10) / 10;
    // Example: 57.96 mm becomes round(579.6) / 10 = 58.0, and 57.94 becomes 57.9.
    m_report.columns = s.columns;
    m_report.feedLines = s.feedLines;
    m_report.cut = s.cut;
    m_report.pageLines = s.pageLines;
    return true;
}

bool TemplateDesign::insertBand(int at, TemplateBand::Kind kind, const QString &dataSet,
                                QString *error)
{
    // at may equal the number of bands, which appends at the end.
    if (at < 0 || at > m_report.bands.size())
        return refuse(error, noSuchItem());
    TemplateBand band;
    band.kind = kind;
    // Only a master band keeps a data set; for other kinds the given name is ignored and the field
    // stays empty.
    if (kind == TemplateBand::Kind::Master) {
        band.dataSet = dataSet.trimmed();
        if (band.dataSet.isEmpty())
            return refuse(error, QStringLiteral("明细区要选一个数据集"));
        if (!checkText(band.dataSet, error))
            return false;
    }
    m_report.bands.insert(at, band);
    return true;
}

bool TemplateDesign::insertLine(const TemplatePlace &list, int at, TemplateLine::Kind kind,
                                QString *error)
{
    QVector<TemplateLine> *lines = linesAt(list);
    // A master band has no Lines list, so a line has to go into its header, rows or footer part.
    if (!lines)
        return refuse(error, QStringLiteral("请先选一个区（明细区选表头、每行或表尾）"));
    if (at < 0 || at > lines->size())
        return refuse(error, noSuchItem());
    TemplateLine line;
    line.kind = kind;
    // The new cell has width 0, so it shares whatever width the fixed cells leave.
    if (kind == TemplateLine::Kind::Cells)
        line.cells.append(TemplateCell());
    lines->insert(at, line);
    return true;
}

bool TemplateDesign::insertCell(const TemplatePlace &linePlace, int at, QString *error)
{
    // lineOf lets a cell place stand for the line it belongs to.
    TemplateLine *line = lineAt(linePlace.lineOf());
    if (!line || line->kind != TemplateLine::Kind::Cells)
        return refuse(error, QStringLiteral("请先选一个分栏行"));
    if (at < 0 || at > line->cells.size())
        return refuse(error, noSuchItem());
    line->cells.insert(at, TemplateCell());
    return true;
}

bool TemplateDesign::remove(const TemplatePlace &place, QString *error)
{
    // A part cannot be removed on its own because it belongs to its master band; the report cannot
    // be removed either.
    if (!contains(place) || place.isReport() || place.isPart())
        return refuse(error, QStringLiteral("请选要删除的区、行或格"));
    if (place.isBand()) {
        m_report.bands.removeAt(place.band);
    } else if (place.isLine()) {
        // linesAt uses only the band and part of the place, giving the list the line sits in.
        linesAt(place)->removeAt(place.line);
    } else {
        lineAt(place)->cells.removeAt(place.cell);
    }
    return true;
}

bool TemplateDesign::move(const TemplatePlace &place, int to, QString *error)
{
    if (!contains(place) || place.isReport() || place.isPart())
        return refuse(error, QStringLiteral("请选要移动的区、行或格"));
    // The target index is checked inside moveWithin against the same list the item is in, so a
    // move never carries an item to another band or part.
    if (place.isBand())
        return moveWithin(m_report.bands, place.band, to, error);
    if (place.isLine())
        return moveWithin(*linesAt(place), place.line, to, error);
    return moveWithin(lineAt(place)->cells, place.cell, to, error);
}

bool TemplateDesign::setDataSet(int index, const QString &dataSet, QString *error)
{
    TemplateBand *band = bandAt(index);
    if (!band || band->kind != TemplateBand::Kind::Master)
        return refuse(error, QStringLiteral("只有明细区有数据集"));
    // The name is trimmed before the empty check, so a name of only spaces is refused.
    const QString name = dataSet.trimmed();
    if (name.isEmpty())
        return refuse(error, QStringLiteral("明细区要选一个数据集"));
    if (!checkText(name, error))
        return false;
    band->dataSet = name;
    return true;
}

bool TemplateDesign::setShowEmpty(int index, bool showEmpty, QString *error)
{
    TemplateBand *band = bandAt(index);
    if (!band || band->kind != TemplateBand::Kind::Master)
        return refuse(error, QStringLiteral("只有明细区有数据集"));
    band->showEmpty = showEmpty;
    return true;
}

bool TemplateDesign::setText(const TemplatePlace &place, const QString &text, QString *error)
{
    // Only a line or a cell can take text; the control-character check comes next, before the
    // line's kind is looked at.
    if (!contains(place) || !(place.isLine() || place.isCell()))
        return refuse(error, noSuchItem());
    if (!checkText(text, error))
        return false;
    if (place.isCell()) {
        lineAt(place)->cells[place.cell].text = text;
        return true;
    }
    TemplateLine *line = lineAt(place);
    // Rule and blank lines get one message and columns lines another, which sends the text to
    // their cells.
    if (line->kind != TemplateLine::Kind::Text)
        return refuse(error,
                      line->kind == TemplateLine::Kind::Cells
                          ? QStringLiteral("分栏行的文字写在它的各格里")
                          : QStringLiteral("分隔线和空行没有文字"));
    line->text = text;
    return true;
}

bool TemplateDesign::editLineOrCell(const TemplatePlace &place, QString *error,
                                    const std::function<void(TemplateLine &)> &onLine,
                                    const std::function<void(TemplateCell &)> &onCell)
{
    if (!contains(place) || !(place.isLine() || place.isCell()))
        return refuse(error, noSuchItem());
    // The place names exactly one target, so only one of the two callbacks runs.
    if (place.isCell())
        onCell(lineAt(place)->cells[place.cell]);
    else
        onLine(*lineAt(place));
    return true;
}

bool TemplateDesign::editLine(const TemplatePlace &place, QString *error,
                              const std::function<bool(TemplateLine &)> &edit)
{
    // For a cell place, lineOf addresses the cell's line; a band or part place gives line -1, so
    // lineAt finds nothing and the edit is refused.
    TemplateLine *line = contains(place) ? lineAt(place.lineOf()) : nullptr;
    if (!line)
        return refuse(error, noSuchItem());
    // The callback's result is returned as it stands, so a callback can refuse after its own check
    // and leave the line unchanged.
    return edit(*line);
}

bool TemplateDesign::setAlign(const TemplatePlace &place, TextAlign align, QString *error)
{
    return editLineOrCell(
        place, error, [align](TemplateLine &l) { l.align = align; },
        [align](TemplateCell &c) { c.align = align; });
}

bool TemplateDesign::setWrap(const TemplatePlace &place, bool wrap, QString *error)
{
    return editLineOrCell(
        place, error, [wrap](TemplateLine &l) { l.wrap = wrap; },
        [wrap](TemplateCell &c) { c.wrap = wrap; });
}

bool TemplateDesign::setSize(const TemplatePlace &place, TextSize size, QString *error)
{
    return editLine(place, error, [size](TemplateLine &l) {
        l.size = size;
        return true;
    });
}

bool TemplateDesign::setBold(const TemplatePlace &place, bool bold, QString *error)
{
    return editLine(place, error, [bold](TemplateLine &l) {
        l.bold = bold;
        return true;
    });
}

bool TemplateDesign::setWhen(const TemplatePlace &place, const QString &when, QString *error)
{
    // Captured by reference so that the check inside the callback can write into error.
    return editLine(place, error, [&](TemplateLine &l) {
        if (!checkText(when, error))
            return false;
        l.when = when;
        return true;
    });
}

bool TemplateDesign::setRuleChar(const TemplatePlace &place, QChar c, QString *error)
{
    // Only a line place is accepted here, never a cell place.
    TemplateLine *line = place.isLine() ? lineAt(place) : nullptr;
    if (!line || line->kind != TemplateLine::Kind::Rule)
        return refuse(error, QStringLiteral("只有分隔线有分隔符"));
    // Only printable ASCII from space (0x20) to tilde (0x7e) passes, so a rule is built from
    // characters one column wide.
    if (c.unicode() < 0x20 || c.unicode() > 0x7e)
        return refuse(error, QStringLiteral("分隔符要用一个英文字符，如 - = *"));
    line->ruleChar = c;
    return true;
}

bool TemplateDesign::setCellWidth(const TemplatePlace &place, int width, bool fit, QString *error)
{
    if (!place.isCell() || !cell(place))
        return refuse(error, QStringLiteral("只有格有宽度"));
    // The width is range-checked only when fit is off; 0 stays allowed and means the cell shares
    // the width left over.
    if (!fit && (width < 0 || width > TemplateLimits::maxColumns))
        return refuse(
            error,
            QStringLiteral("格宽应在1到%1之间（0为分剩下的宽度）").arg(TemplateLimits::maxColumns));
    TemplateCell &c = lineAt(place)->cells[place.cell];
    c.fit = fit;
    // A fit cell stores width 0, so the fitting rule alone sets its width.
    c.width = fit ? 0 : width;
    return true;
}

QVector<TemplateProblem> TemplateDesign::problems(const ReportData &sample,
                                                  const QStringList &dataSets) const
{
    // Matches an opening bracket, then any run of characters that are not brackets, then a closing
    // bracket; group 1 is the inside.
    static const QRegularExpression expression(QStringLiteral("\\[([^\\[\\]]*)\\]"));
    QVector<TemplateProblem> problems;
    // Drops a repeat of the same message at the same place, so a field used twice in one text is
    // reported once.
    auto note = [&problems](const TemplatePlace &place, const QString &text) {
        for (const TemplateProblem &p : problems) {
            if (p.place == place && p.text == text)
                return;
        }
        problems.append({place, text});
    };
    auto known
        = [&dataSets](const QString &name) { return dataSets.contains(name, Qt::CaseInsensitive); };
    auto checkField = [&](const TemplatePlace &place, const QString &setName,
                          const QString &field) {
        const QString name = setName.trimmed();
        if (!known(name)) {
            note(place, QStringLiteral("未知数据集: %1").arg(name));
            return;
        }
        QString fieldName = field.trimmed();
        // The engine reads a quoted field name ("品名") without its quotes.
        if (fieldName.size() >= 2 && fieldName.startsWith(QLatin1Char('"'))
            && fieldName.endsWith(QLatin1Char('"')))
            fieldName = fieldName.mid(1, fieldName.size() - 2);
        const ReportDataSet *set = sample.dataSet(name);
        // A null field (a master band's set or count) checks only the data set; a field is checked
        // only when the sample has that set and its fields are known.
        if (!field.isNull() && set && !set->fields().isEmpty() && set->fieldIndex(fieldName) < 0)
            note(place, QStringLiteral("未知字段: %1.%2").arg(name, field.trimmed()));
    };

    QVector<std::pair<TemplatePlace, QString>> texts;
    for (int b = 0; b < m_report.bands.size(); ++b) {
        const TemplateBand &band = m_report.bands.at(b);
        // A master band's own data set is checked at the band's place.
        if (band.kind == TemplateBand::Kind::Master)
            checkField(TemplatePlace::ofBand(b), band.dataSet, QString());
        for (const auto part : {TemplatePlace::Part::Lines, TemplatePlace::Part::Header,
                                TemplatePlace::Part::Rows, TemplatePlace::Part::Footer}) {
            const TemplatePlace list = TemplatePlace::ofBand(b, part);
            if (const QVector<TemplateLine> *lines = this->lines(list)) {
                for (int l = 0; l < lines->size(); ++l)
                    textsOf(lines->at(l), list.atLine(l), texts);
            }
        }
    }

    for (auto [place, text] : texts) {
        // Both characters of a literal "[[" become spaces, so the text keeps its length and that
        // bracket opens no expression.
        text.replace(QStringLiteral("[["), QStringLiteral("  "));
        int from = 0;
        while (true) {
            const int open = text.indexOf(QLatin1Char('['), from);
            if (open < 0)
                break;
            const QRegularExpressionMatch m = expression.match(text, open);
            // The match must begin at this very bracket; "[abc" with no closing bracket, or
            // "[a[b]", is reported as incomplete from that point on and the rest of the text is
            // not scanned.
            if (!m.hasMatch() || m.capturedStart() != open) {
                note(place, QStringLiteral("表达式不完整: %1").arg(text.mid(open)));
                break;
            }
            from = m.capturedEnd();
            // Anything after "|" is a number format and is dropped; "[sum(frxDBmx.Price)|0.00]"
            // gives "sum(frxDBmx.Price)".
            const QString expr = m.captured(1).section(QLatin1Char('|'), 0, 0).trimmed();
            const int paren = expr.indexOf(QLatin1Char('('));
            if (paren >= 0) {
                const QString function = expr.left(paren).trimmed().toLower();
                const bool closed = expr.endsWith(QLatin1Char(')'));
                // For that example, paren is 3, the function is "sum" and the argument is
                // "frxDBmx.Price"; a missing ")" removes nothing, and the next test reports it.
                const QString argument = expr.mid(paren + 1).chopped(closed ? 1 : 0);
                if (!closed
                    || (function != QLatin1String("sum") && function != QLatin1String("count"))) {
                    note(place, QStringLiteral("表达式有误: [%1]").arg(expr));
                } else if (function == QLatin1String("count")) {
                    // count takes a data set name alone.
                    checkField(place, argument, QString());
                } else if (!argument.contains(QLatin1Char('.'))) {
                    note(place, QStringLiteral("表达式有误: [%1]").arg(expr));
                } else {
                    // section with no end index keeps everything after the first dot as the field,
                    // so "a.b.c" checks field "b.c" of set "a".
                    checkField(place, argument.section(QLatin1Char('.'), 0, 0),
                               argument.section(QLatin1Char('.'), 1));
                }
            } else if (expr.isEmpty()) {
                note(place, QStringLiteral("表达式有误: []"));
            } else if (expr.contains(QLatin1Char('.'))) {
                checkField(place, expr.section(QLatin1Char('.'), 0, 0),
                           expr.section(QLatin1Char('.'), 1));
            }
        }
    }
    return problems;
}
