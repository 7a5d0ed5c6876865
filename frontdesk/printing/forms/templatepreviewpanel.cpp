/*
 * Shows a PreparedReport as one framed label per page, stacked above a trailing stretch in a
 * scroll area. showReport and clear store the report and whether one is shown, then repaint. Page
 * images are scaled to the viewport width, so resizes repaint only when the width changes.
 */
#include "templatepreviewpanel.h"

#include <platform/report/reportrenderers.h>

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

TemplatePreviewPanel::TemplatePreviewPanel(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("TemplatePreviewPanel"));
    auto *pages = new QWidget;
    m_pages = new QVBoxLayout(pages);
    m_pages->setSpacing(12);
    m_pages->addStretch();
    setWidget(pages);
    setBackgroundRole(QPalette::Dark);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TemplatePreviewPanel::showReport(const PreparedReport &report)
{
    m_report = report;
    m_shown = true;
    paintPages();
}

void TemplatePreviewPanel::clear()
{
    m_report = PreparedReport();
    m_shown = false;
    paintPages();
}

QString TemplatePreviewPanel::text() const
{
    return m_shown ? ReportRender::toText(m_report) : QString();
}

void TemplatePreviewPanel::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        paintPages();
}

void TemplatePreviewPanel::paintPages()
{
    // Labels are reused, and only the surplus or shortfall against the page count is deleted or
    // created.
    while (m_labels.size() > m_report.pages.size())
        delete m_labels.takeLast();
    while (m_labels.size() < m_report.pages.size()) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("page%1").arg(m_labels.size() + 1));
        label->setFrameShape(QFrame::Box);
        // Inserting at index m_labels.size() keeps each new page above the trailing stretch.
        m_pages->insertWidget(m_labels.size(), label, 0, Qt::AlignHCenter);
        m_labels.append(label);
    }
    // The paper as wide as the panel, but never blown up past a legible print.
    const int room = qMax(120, viewport()->width() - 24);
    // For a 400px viewport and 58mm paper: room 376, 376 × 25.4 / 58 ≈ 164 dpi; the result is kept
    // within 60–200, and paper narrower than 20mm counts as 20.
    const int dotsPerInch = qBound(60, int(room * 25.4 / qMax(20.0, m_report.paperWidthMm)), 200);
    for (int p = 0; p < m_labels.size(); ++p)
        m_labels.at(p)->setPixmap(
            QPixmap::fromImage(ReportRender::pageImage(m_report, p, dotsPerInch)));
    // Sized here rather than by the scroll area, so a narrower page takes its room back at once.
    QWidget *pages = widget();
    pages->layout()->activate();
    pages->resize(qMax(viewport()->width(), pages->minimumSizeHint().width()),
                  pages->sizeHint().height());
}
