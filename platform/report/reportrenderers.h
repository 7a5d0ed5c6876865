#pragma once

#include "preparedreport.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QPagedPaintDevice;
class QPainter;

/** Outputs of a prepared report. */
namespace ReportRender {

/** Plain text: lines joined by '\n', pages separated by a line holding a form feed. */
QString toText(const PreparedReport &report);

/**
 * ESC/POS bytes for a receipt printer in its Chinese (GBK) mode: initialise, then each line
 * with its size and weight, and per page the paper feed and, when the template asks, a cut.
 */
QByteArray toEscPos(const PreparedReport &report);

/** Paints every page on a paged device (QPdfWriter, or QPrinter with any output), each page
 *  as long as its lines need. Returns false when the device cannot be painted on. */
bool paint(const PreparedReport &report, QPagedPaintDevice &device);

/** Writes a PDF file; false with a message when it cannot. */
bool toPdf(const PreparedReport &report, const QString &fileName, QString *error = nullptr);
/** The PDF as bytes. */
QByteArray toPdfBytes(const PreparedReport &report);

/** One page as a picture at the given resolution (preview, screenshots). */
QImage pageImage(const PreparedReport &report, int page, int dotsPerInch = 180);

/** Size of a page in millimetres: the paper's width and the height its lines need. */
QSizeF pageSizeMm(const PreparedReport &report, int page);

} // namespace ReportRender
