/*
 * Reads a report template from XML into a ReportTemplate and rejects anything outside the expected
 * structure. TemplateParser walks the document once, forward, with a single QXmlStreamReader:
 * readReport takes the root's attributes and then each band, readLines or readMaster fills the
 * band, and readCells fills a <columns> line. Every error goes through fail, which keeps the first
 * message with its line number and raises an error on the reader, so each loop stops at its next
 * hasError check and parse returns nullopt. The attribute helpers hand back their fallback on a
 * bad value, so the read methods can unwind without special cases. load adds the file reading and
 * puts the path in front of a parse error.
 */
#include "reporttemplate.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace {

// Upper bound both for the root's columns and for a fixed cell width.
constexpr int kMaxColumns = TemplateLimits::maxColumns;

class TemplateParser
{
public:
    explicit TemplateParser(const QByteArray &xml)
        : m_xml(xml)
    { }

    std::optional<ReportTemplate> parse(QString *error)
    {
        ReportTemplate report;
        // readNextStartElement steps past the prolog and any comments; a root element with any
        // other name is an error.
        if (!m_xml.readNextStartElement() || m_xml.name() != QLatin1String("report")) {
            fail(QStringLiteral("the root element must be <report>"));
        } else {
            readReport(report);
        }
        // Errors found by the reader itself, such as malformed XML, have no message from fail, so
        // they get the reader's own message with its line.
        if (m_xml.hasError() && m_error.isEmpty())
            m_error
                = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString());
        if (!m_error.isEmpty()) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return report;
    }

private:
    void fail(const QString &message)
    {
        // Only the first failure is kept; the failures that follow while the read methods unwind
        // would hide the cause.
        if (m_error.isEmpty())
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(message);
        // raiseError makes hasError true, which ends every read loop at its next check.
        m_xml.raiseError(message);
    }

    int intAttribute(const QString &name, int fallback, int min, int max)
    {
        const QStringView text = m_xml.attributes().value(name);
        // A missing or empty attribute gives the fallback without an error.
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const int v = text.toInt(&ok);
        // Text that is not a number and a number out of range fail the same way and return the
        // fallback.
        if (!ok || v < min || v > max) {
            fail(QStringLiteral("attribute %1 must be a number from %2 to %3")
                     .arg(name)
                     .arg(min)
                     .arg(max));
            return fallback;
        }
        return v;
    }

    bool boolAttribute(const QString &name, bool fallback)
    {
        // The value is trimmed and lower-cased, so " True " passes; anything other than true,
        // false, 1 or 0 is an error.
        const QString text = m_xml.attributes().value(name).toString().trimmed().toLower();
        if (text.isEmpty())
            return fallback;
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        fail(QStringLiteral("attribute %1 must be true or false").arg(name));
        return fallback;
    }

    TextAlign alignAttribute()
    {
        const QString text = m_xml.attributes().value(QStringLiteral("align")).toString();
        // Unlike the booleans, align and size must match exactly, so "Center" is an error.
        if (text.isEmpty() || text == QLatin1String("left"))
            return TextAlign::Left;
        if (text == QLatin1String("center"))
            return TextAlign::Center;
        if (text == QLatin1String("right"))
            return TextAlign::Right;
        fail(QStringLiteral("align must be left, center or right"));
        return TextAlign::Left;
    }

    TextSize sizeAttribute()
    {
        const QString text = m_xml.attributes().value(QStringLiteral("size")).toString();
        if (text.isEmpty() || text == QLatin1String("normal"))
            return TextSize::Normal;
        if (text == QLatin1String("wide"))
            return TextSize::Wide;
        if (text == QLatin1String("tall"))
            return TextSize::Tall;
        if (text == QLatin1String("double"))
            return TextSize::Double;
        fail(QStringLiteral("size must be normal, wide, tall or double"));
        return TextSize::Normal;
    }

    QString elementText()
    {
        // Only space="preserve" keeps the surrounding white space; otherwise the text is trimmed
        // and its inner spaces stay.
        const bool preserve
            = m_xml.attributes().value(QStringLiteral("space")) == QLatin1String("preserve");
        // A child element inside the text raises a reader error instead of being skipped.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        return preserve ? text : text.trimmed();
    }

    void readReport(ReportTemplate &report)
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        report.name = a.value(QStringLiteral("name")).toString();
        if (!a.value(QStringLiteral("paper")).isEmpty()) {
            bool ok = false;
            report.paperWidthMm = a.value(QStringLiteral("paper")).toDouble(&ok);
            if (!ok || report.paperWidthMm < TemplateLimits::minPaperMm
                || report.paperWidthMm > TemplateLimits::maxPaperMm)
                fail(QStringLiteral("paper must be a width in millimetres from %1 to %2")
                         .arg(TemplateLimits::minPaperMm)
                         .arg(TemplateLimits::maxPaperMm));
        }
        // Defaults when an attribute is absent: 32 columns, a 3-line feed, cut on and pageLines 0.
        // After an earlier failure these reads still run, but fail keeps the first message.
        report.columns
            = intAttribute(QStringLiteral("columns"), 32, TemplateLimits::minColumns, kMaxColumns);
        report.feedLines = intAttribute(QStringLiteral("feed"), 3, 0, TemplateLimits::maxFeedLines);
        report.cut = boolAttribute(QStringLiteral("cut"), true);
        report.pageLines
            = intAttribute(QStringLiteral("pageLines"), 0, 0, TemplateLimits::maxPageLines);

        // Each child of <report> is one band, kept in document order; <band>, <title> and
        // <summary> are all read as static bands.
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            const QStringView tag = m_xml.name();
            TemplateBand band;
            if (tag == QLatin1String("band") || tag == QLatin1String("title")
                || tag == QLatin1String("summary")) {
                band.kind = TemplateBand::Kind::Static;
                readLines(band.lines);
            } else if (tag == QLatin1String("pageHeader")) {
                band.kind = TemplateBand::Kind::PageHeader;
                readLines(band.lines);
            } else if (tag == QLatin1String("pageFooter")) {
                band.kind = TemplateBand::Kind::PageFooter;
                readLines(band.lines);
            } else if (tag == QLatin1String("master")) {
                band.kind = TemplateBand::Kind::Master;
                readMaster(band);
            } else {
                fail(QStringLiteral("unknown band <%1>").arg(tag));
                // An unknown band stops the loop at once; the raised error makes parse report
                // failure.
                return;
            }
            report.bands.append(band);
        }
    }

    void readMaster(TemplateBand &band)
    {
        // The dataset name is trimmed. If it is empty, the child loop below never runs, because
        // fail has already raised the error.
        band.dataSet = m_xml.attributes().value(QStringLiteral("dataset")).toString().trimmed();
        if (band.dataSet.isEmpty())
            fail(QStringLiteral("<master> needs a dataset"));
        band.showEmpty = boolAttribute(QStringLiteral("showEmpty"), false);
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            const QStringView tag = m_xml.name();
            // Repeated <header>, <row> or <footer> elements append to the same list, so two <row>
            // children give one row holding the lines of both.
            if (tag == QLatin1String("header"))
                readLines(band.header);
            else if (tag == QLatin1String("row"))
                readLines(band.rows);
            else if (tag == QLatin1String("footer"))
                readLines(band.footer);
            else
                fail(QStringLiteral("<master> holds <header>, <row> and <footer>, not <%1>")
                         .arg(tag));
        }
    }

    void readLines(QVector<TemplateLine> &lines)
    {
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            const QStringView tag = m_xml.name();
            TemplateLine line;
            // The when text is stored as written, neither trimmed nor checked here.
            line.when = m_xml.attributes().value(QStringLiteral("when")).toString();
            // Every line kind reads align, size, bold and wrap the same way; bold defaults to off
            // and wrap to on.
            line.align = alignAttribute();
            line.size = sizeAttribute();
            line.bold = boolAttribute(QStringLiteral("bold"), false);
            line.wrap = boolAttribute(QStringLiteral("wrap"), true);
            if (tag == QLatin1String("text")) {
                line.kind = TemplateLine::Kind::Text;
                line.text = elementText();
            } else if (tag == QLatin1String("rule")) {
                line.kind = TemplateLine::Kind::Rule;
                const QString c = m_xml.attributes().value(QStringLiteral("char")).toString();
                // char must be empty or a single character no higher than 0x7e; when it is empty,
                // ruleChar keeps its default.
                if (c.size() > 1 || (c.size() == 1 && c.at(0).unicode() > 0x7e))
                    fail(QStringLiteral("a rule is drawn with one ASCII character"));
                else if (c.size() == 1)
                    line.ruleChar = c.at(0);
                // Skipping the body moves the reader past the element's end tag, ready for the
                // next line.
                m_xml.skipCurrentElement();
            } else if (tag == QLatin1String("blank")) {
                line.kind = TemplateLine::Kind::Blank;
                m_xml.skipCurrentElement();
            } else if (tag == QLatin1String("columns")) {
                line.kind = TemplateLine::Kind::Cells;
                readCells(line);
            } else {
                fail(QStringLiteral("unknown line <%1>").arg(tag));
                return;
            }
            lines.append(line);
        }
    }

    void readCells(TemplateLine &line)
    {
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("cell")) {
                fail(QStringLiteral("<columns> holds only <cell>"));
                return;
            }
            TemplateCell cell;
            const QString width = m_xml.attributes().value(QStringLiteral("width")).toString();
            // A width that is absent or "*" gives 0, "fit" sets fit and leaves width at its
            // default, and any other text must be a whole number from 1 to kMaxColumns.
            if (width.isEmpty() || width == QLatin1String("*")) {
                cell.width = 0;
            } else if (width == QLatin1String("fit")) {
                cell.fit = true;
            } else {
                // intAttribute reads the attribute again, so text such as "auto" fails here with
                // the range message.
                cell.width = intAttribute(QStringLiteral("width"), 0, 1, kMaxColumns);
            }
            cell.align = alignAttribute();
            cell.wrap = boolAttribute(QStringLiteral("wrap"), true);
            cell.text = elementText();
            line.cells.append(cell);
        }
    }

    // The reader holds the position shared by all the read methods; each one reads from the start
    // element it was called on up to that element's end.
    QXmlStreamReader m_xml;
    QString m_error;
};

} // namespace

std::optional<ReportTemplate> ReportTemplate::parse(const QByteArray &xml, QString *error)
{
    // Each call uses a fresh parser, so calls share no state.
    return TemplateParser(xml).parse(error);
}

std::optional<ReportTemplate> ReportTemplate::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QString parseError;
    auto report = parse(file.readAll(), &parseError);
    if (!report && error)
        *error = path + QStringLiteral(": ") + parseError;
    return report;
}
