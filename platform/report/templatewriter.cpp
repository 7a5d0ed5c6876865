/*
 * Serializes a ReportTemplate back to XML. toXml() writes the report element with its page
 * settings, then each band in order, and the helpers write a band's lines as text, rule, blank or
 * columns elements. Attributes that hold their default value are left out. Each element's
 * attributes are written before its text, because QXmlStreamWriter can add attributes only right
 * after a start element.
 */
#include "reporttemplate.h"

#include <QXmlStreamWriter>

namespace {

// The return after the switch is reached only by a value that matches no case, and writes it as
// left.
QString alignText(TextAlign a)
{
    switch (a) {
    case TextAlign::Left:
        return QStringLiteral("left");
    case TextAlign::Center:
        return QStringLiteral("center");
    case TextAlign::Right:
        return QStringLiteral("right");
    }
    return QStringLiteral("left");
}

// As in alignText, a value that matches no case falls back to normal.
QString sizeText(TextSize s)
{
    switch (s) {
    case TextSize::Normal:
        return QStringLiteral("normal");
    case TextSize::Wide:
        return QStringLiteral("wide");
    case TextSize::Tall:
        return QStringLiteral("tall");
    case TextSize::Double:
        return QStringLiteral("double");
    }
    return QStringLiteral("normal");
}

// Texts with blanks at an end keep them only when marked, as the parser trims the rest.
void writeText(QXmlStreamWriter &w, const QString &text)
{
    // This marks the element before writing its characters, so callers must write every other
    // attribute first. For example, " 12" gets space="preserve" and "12" does not.
    if (text != text.trimmed())
        w.writeAttribute(QStringLiteral("space"), QStringLiteral("preserve"));
    w.writeCharacters(text);
}

// Only what differs from the parser's defaults, so a written template reads like a shipped one.
void writeLineAttributes(QXmlStreamWriter &w, const TemplateLine &line)
{
    if (line.align != TextAlign::Left)
        w.writeAttribute(QStringLiteral("align"), alignText(line.align));
    if (line.size != TextSize::Normal)
        w.writeAttribute(QStringLiteral("size"), sizeText(line.size));
    if (line.bold)
        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
    if (!line.wrap)
        w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("false"));
    if (!line.when.isEmpty())
        w.writeAttribute(QStringLiteral("when"), line.when);
}

void writeLines(QXmlStreamWriter &w, const QVector<TemplateLine> &lines)
{
    for (const TemplateLine &line : lines) {
        switch (line.kind) {
        case TemplateLine::Kind::Text:
            w.writeStartElement(QStringLiteral("text"));
            writeLineAttributes(w, line);
            writeText(w, line.text);
            w.writeEndElement();
            break;
        case TemplateLine::Kind::Rule:
            w.writeStartElement(QStringLiteral("rule"));
            writeLineAttributes(w, line);
            w.writeAttribute(QStringLiteral("char"), QString(line.ruleChar));
            w.writeEndElement();
            break;
        case TemplateLine::Kind::Blank:
            w.writeStartElement(QStringLiteral("blank"));
            writeLineAttributes(w, line);
            w.writeEndElement();
            break;
        case TemplateLine::Kind::Cells:
            w.writeStartElement(QStringLiteral("columns"));
            writeLineAttributes(w, line);
            for (const TemplateCell &cell : line.cells) {
                w.writeStartElement(QStringLiteral("cell"));
                // A fit cell writes width="fit" and drops any number it holds; a width of zero or
                // less writes no width attribute.
                if (cell.fit)
                    w.writeAttribute(QStringLiteral("width"), QStringLiteral("fit"));
                else if (cell.width > 0)
                    w.writeAttribute(QStringLiteral("width"), QString::number(cell.width));
                if (cell.align != TextAlign::Left)
                    w.writeAttribute(QStringLiteral("align"), alignText(cell.align));
                if (!cell.wrap)
                    w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("false"));
                writeText(w, cell.text);
                w.writeEndElement();
            }
            w.writeEndElement();
            break;
        }
    }
}

void writePart(QXmlStreamWriter &w, const char *tag, const QVector<TemplateLine> &lines)
{
    // An empty part writes no element at all, so a master with no header or footer has only its
    // row element.
    if (lines.isEmpty())
        return;
    w.writeStartElement(QLatin1String(tag));
    writeLines(w, lines);
    w.writeEndElement();
}

} // namespace

QByteArray ReportTemplate::toXml() const
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    // Nested elements are indented by two spaces per level.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("name"), name);
    w.writeAttribute(QStringLiteral("paper"), QString::number(paperWidthMm));
    w.writeAttribute(QStringLiteral("columns"), QString::number(columns));
    w.writeAttribute(QStringLiteral("feed"), QString::number(feedLines));
    w.writeAttribute(QStringLiteral("cut"), cut ? QStringLiteral("true") : QStringLiteral("false"));
    // A pageLines of zero is left out, while name, paper, columns, feed and cut are always
    // written.
    if (pageLines != 0)
        w.writeAttribute(QStringLiteral("pageLines"), QString::number(pageLines));
    for (const TemplateBand &band : bands) {
        switch (band.kind) {
        case TemplateBand::Kind::Static:
            writePart(w, "band", band.lines);
            // writePart writes nothing for an empty static band, so an empty <band/> is written
            // instead to keep the band and its place among the others.
            if (band.lines.isEmpty())
                w.writeEmptyElement(QStringLiteral("band"));
            break;
        case TemplateBand::Kind::PageHeader:
            // Page header and footer elements are written even when they have no lines, unlike a
            // static band's lines, which go through writePart.
            w.writeStartElement(QStringLiteral("pageHeader"));
            writeLines(w, band.lines);
            w.writeEndElement();
            break;
        case TemplateBand::Kind::PageFooter:
            w.writeStartElement(QStringLiteral("pageFooter"));
            writeLines(w, band.lines);
            w.writeEndElement();
            break;
        case TemplateBand::Kind::Master:
            w.writeStartElement(QStringLiteral("master"));
            // The dataset attribute is always written, even when empty; showEmpty is written only
            // when set.
            w.writeAttribute(QStringLiteral("dataset"), band.dataSet);
            if (band.showEmpty)
                w.writeAttribute(QStringLiteral("showEmpty"), QStringLiteral("true"));
            writePart(w, "header", band.header);
            writePart(w, "row", band.rows);
            writePart(w, "footer", band.footer);
            w.writeEndElement();
            break;
        }
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}
