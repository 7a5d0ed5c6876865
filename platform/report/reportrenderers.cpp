/*
 * Turns a prepared report into its outputs: plain text, ESC/POS bytes, or pages painted on a paged
 * device, into a PDF or onto an image. The painted outputs share one layout: pageSizeMm gives each
 * page the paper's width and a height summed from its lines, and drawPage draws in millimetre
 * units, so paint and pageImage differ only in how they scale millimetres to dots. toPdf writes
 * the bytes of toPdfBytes, which runs paint on a QPdfWriter over a memory buffer. Character widths
 * come from ColumnText::charWidth, so in every painted page a character fills one or two of the
 * report's columns.
 */
#include "reportrenderers.h"

#include "columntext.h"

#include <platform/text/gbk.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QtMath>

namespace ReportRender {

QString toText(const PreparedReport &report)
{
    QStringList lines;
    for (int p = 0; p < report.pages.size(); ++p) {
        // The form feed gets its own line before every page but the first, so a one-page report
        // holds no form feed.
        if (p > 0)
            lines << QStringLiteral("\f");
        for (const PreparedLine &line : report.pages.at(p).lines)
            lines << line.text;
    }
    // The trailing newline ends the last line as well; a report with no pages gives a lone "\n".
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char FS = 0x1c;

char sizeBits(TextSize size)
{
    // GS ! takes the width factor less one in the high nibble and the height factor less one in
    // the low, so a factor of 2 wide and 1 tall gives 0x10.
    return char(((widthFactor(size) - 1) << 4) | (heightFactor(size) - 1));
}

// FS ! sets the size of the double-byte characters on Chinese printers.
char kanjiSizeBits(TextSize size)
{
    // Only doubling can be expressed: any factor above 1 sets 0x04 for width or 0x08 for height.
    return char((widthFactor(size) > 1 ? 0x04 : 0) | (heightFactor(size) > 1 ? 0x08 : 0));
}

} // namespace

QByteArray toEscPos(const PreparedReport &report)
{
    QByteArray out;
    // A first guess at the size; the array still grows if the GBK text or the commands need more.
    out.reserve(report.lineCount() * (report.columns + 8) + 32);
    out.append(ESC).append('@'); // initialise
    out.append(FS).append('&'); // double-byte (GBK) characters on
    for (const PreparedPage &page : report.pages) {
        // Size and bold start each page as normal, matching the printer after the resets at the
        // end of the previous page, so commands go out only when a line differs from the one
        // before.
        TextSize size = TextSize::Normal;
        bool bold = false;
        for (const PreparedLine &line : page.lines) {
            // Both commands are needed because single-byte and GBK double-byte characters take
            // their size from separate settings.
            if (line.size != size) {
                size = line.size;
                out.append(GS).append('!').append(sizeBits(size));
                out.append(FS).append('!').append(kanjiSizeBits(size));
            }
            if (line.bold != bold) {
                bold = line.bold;
                out.append(ESC).append('E').append(char(bold ? 1 : 0));
            }
            // GBK bytes match the double-byte mode switched on by FS & above.
            out.append(toGbk(line.text));
            out.append('\n');
        }
        if (size != TextSize::Normal) {
            out.append(GS).append('!').append(char(0));
            out.append(FS).append('!').append(char(0));
        }
        if (bold)
            out.append(ESC).append('E').append(char(0));
        // ESC d feeds the given number of lines; a zero feed sends nothing.
        if (report.feedLines > 0)
            out.append(ESC).append('d').append(char(report.feedLines));
        // Feed and cut follow every page, so with cut set each page comes out as its own slip.
        if (report.cut)
            out.append(GS).append('V').append(char(66)).append(char(0)); // feed and cut
    }
    return out;
}

namespace {

// Blank border on all four sides of a painted page, in millimetres.
constexpr double kMarginMm = 2.0;

double columnWidthMm(const PreparedReport &report)
{
    // The width inside the margins is split into the report's columns, and qMax guards against
    // zero columns: 58 mm paper with 32 columns gives (58 - 4) / 32 ≈ 1.69 mm per column.
    return (report.paperWidthMm - 2 * kMarginMm) / qMax(1, report.columns);
}

// A Chinese character is two columns wide and square; lines get a little air.
double lineHeightMm(const PreparedReport &report)
{
    // With 1.69 mm columns a line is 1.69 * 2 * 1.2 ≈ 4.05 mm tall.
    return columnWidthMm(report) * 2 * 1.2;
}

QString fontFamily()
{
    // Chosen once per process: the first family in this list that is installed, otherwise the
    // system's fixed-pitch font.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *wanted :
             {"Noto Sans Mono CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei Mono",
              "WenQuanYi Micro Hei Mono", "AR PL UMing CN"}) {
            if (families.contains(QLatin1String(wanted)))
                return QString::fromLatin1(wanted);
        }
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}

// Draws the page with one unit = one millimetre, each character in its own columns so that
// alignment holds whatever the font's advance widths are.
void drawPage(QPainter &painter, const PreparedReport &report, int page)
{
    const double col = columnWidthMm(report);
    const double lineHeight = lineHeightMm(report);
    QFont font(fontFamily());
    // Pixel sizes are whole numbers: draw at 100 units per character height and scale down.
    font.setPixelSize(100);
    // The glyph is 92% of a two-column cell, which leaves the rest of the cell as space between
    // characters.
    const double fontMm = col * 2 * 0.92;
    double y = kMarginMm;
    for (const PreparedLine &line : report.pages.at(page).lines) {
        const int sx = widthFactor(line.size);
        const int sy = heightFactor(line.size);
        const double h = lineHeight * sy;
        painter.save();
        painter.translate(kMarginMm, y);
        // After this scale one font pixel is fontMm / 100 mm, stretched by the line's width and
        // height factors.
        painter.scale(sx * fontMm / 100.0, sy * fontMm / 100.0);
        QFont lineFont = font;
        lineFont.setBold(line.bold);
        painter.setFont(lineFont);
        // Cell sizes in font units: because fontMm is derived from col, unitCol is always 100 /
        // 1.84 ≈ 54.3 and unitLine 240 / 1.84 ≈ 130.4, whatever the paper.
        const double unitCol = col * 100.0 / fontMm;
        const double unitLine = lineHeight * 100.0 / fontMm;
        double x = 0;
        for (const QChar c : line.text) {
            const int w = ColumnText::charWidth(c);
            // Spaces are not drawn but still advance x, so the characters after them stay in their
            // columns.
            if (c != QLatin1Char(' ')) {
                const QRectF cell(x, 0, unitCol * w, unitLine);
                painter.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, QString(c));
            }
            x += unitCol * w;
        }
        painter.restore();
        // Advances by the line height times the height factor, the same sum pageSizeMm uses, so
        // the lines fill the page exactly.
        y += h;
    }
}

} // namespace

QSizeF pageSizeMm(const PreparedReport &report, int page)
{
    double height = 2 * kMarginMm;
    for (const PreparedLine &line : report.pages.at(page).lines)
        height += lineHeightMm(report) * heightFactor(line.size);
    // Page height never goes below 10 mm: a page with no lines would otherwise be only its 4 mm of
    // margins.
    return QSizeF(report.paperWidthMm, qMax(height, 10.0));
}

bool paint(const PreparedReport &report, QPagedPaintDevice &device)
{
    // With no pages the function returns before touching the device, so no painter is begun.
    if (report.pages.isEmpty())
        return false;
    auto setPage = [&](int page) {
        const QPageSize size(pageSizeMm(report, page), QPageSize::Millimeter);
        device.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()));
    };
    // The first page's size must be set before QPainter::begin. Later pages set theirs before
    // newPage, because each page is as long as its own lines.
    setPage(0);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int p = 0; p < report.pages.size(); ++p) {
        if (p > 0) {
            setPage(p);
            if (!device.newPage())
                return false;
        }
        painter.save();
        // Millimetres to device pixels.
        painter.scale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4);
        drawPage(painter, report, p);
        painter.restore();
    }
    return painter.end();
}

bool toPdf(const PreparedReport &report, const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = toPdfBytes(report);
    // An empty PDF counts as failure and is reported as "empty report"; the file has already been
    // opened and truncated by then.
    if (bytes.isEmpty() || file.write(bytes) != bytes.size()) {
        if (error)
            *error = bytes.isEmpty() ? QStringLiteral("empty report") : file.errorString();
        return false;
    }
    return true;
}

QByteArray toPdfBytes(const PreparedReport &report)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // paint scales by logicalDpiX / 25.4, so at 300 dpi one millimetre is about 11.8 writer
        // units.
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Till"));
        writer.setTitle(report.name);
        if (!paint(report, writer))
            return QByteArray();
    }
    return buffer.data();
}

QImage pageImage(const PreparedReport &report, int page, int dotsPerInch)
{
    // A page outside the report gives a null QImage.
    if (page < 0 || page >= report.pages.size())
        return QImage();
    const QSizeF mm = pageSizeMm(report, page);
    const double dotsPerMm = dotsPerInch / 25.4;
    // Rounded up so the image covers the whole page: 58 mm at 180 dpi is 58 * 7.087 ≈ 411.02, so
    // 412 pixels wide.
    QImage image(qCeil(mm.width() * dotsPerMm), qCeil(mm.height() * dotsPerMm),
                 QImage::Format_RGB32);
    // The resolution is stored in the image as dots per metre, so the picture keeps its real size.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    painter.scale(dotsPerMm, dotsPerMm);
    drawPage(painter, report, page);
    return image;
}

} // namespace ReportRender
