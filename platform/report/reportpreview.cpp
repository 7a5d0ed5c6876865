#include "reportpreview.h"

#include "reportrenderers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A finger hits a control of this height surely on the till's touch screens.
constexpr int kTouchHeight = 48;
// Sharp enough to read a receipt as printed; a wider page is drawn smaller to fit the screen.
constexpr int kPreviewDpi = 150;
constexpr int kDefaultHeight = 640;
// Left for the window's frame and title bar outside the dialog.
constexpr int kWindowFrame = 48;

/** The application's look with scroll bars a finger wide. */
class FingerScrollBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return kTouchHeight;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

int horizontalMargins(const QLayout *layout)
{
    const QMargins m = layout->contentsMargins();
    return m.left() + m.right();
}

} // namespace

ReportPreviewDialog::ReportPreviewDialog(const PreparedReport &report, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览"));

    auto *pages = new QWidget;
    auto *pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setSpacing(12);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pages"));
    scroll->setBackgroundRole(QPalette::Dark);
    // A slip is longer than the screen and the till has no mouse wheel: the page follows a
    // dragging finger, and the scroll bars are wide enough to take one.
    QScroller::grabGesture(scroll->viewport(), QScroller::LeftMouseButtonGesture);
    auto *fingerStyle = new FingerScrollBarStyle(QApplication::style()->name());
    fingerStyle->setParent(this);
    scroll->verticalScrollBar()->setStyle(fingerStyle);
    scroll->horizontalScrollBar()->setStyle(fingerStyle);

    m_print = new QPushButton(QStringLiteral("打印"));
    m_print->setObjectName(QStringLiteral("btnPrint"));
    m_close = new QPushButton(QStringLiteral("关闭"));
    m_close->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *button : {m_print, m_close})
        button->setMinimumSize(120, kTouchHeight);
    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_print);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addLayout(buttons);

    // The whole width of the paper shows: the dialog is as wide as a page and what surrounds
    // it, the page drawn smaller only where the screen is narrower than that.
    const QRect screenArea = (parent ? parent->screen() : screen())->availableGeometry();
    constexpr int kPageFrame = 1;
    const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
    const int around = horizontalMargins(layout) + 2 * scroll->frameWidth() + scrollBar
        + horizontalMargins(pagesLayout) + 2 * kPageFrame;
    const double paperInches = report.paperWidthMm / 25.4;
    int dpi = kPreviewDpi;
    if (paperInches > 0 && paperInches * dpi + around > screenArea.width())
        dpi = std::max(1, int((screenArea.width() - around) / paperInches));

    int pageWidth = 0;
    for (int p = 0; p < report.pages.size(); ++p) {
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("page%1").arg(p + 1));
        const QImage image = ReportRender::pageImage(report, p, dpi);
        label->setPixmap(QPixmap::fromImage(image));
        label->setFrameShape(QFrame::Box);
        label->setLineWidth(kPageFrame);
        pagesLayout->addWidget(label, 0, Qt::AlignHCenter);
        m_pages.append(label);
        pageWidth = std::max(pageWidth, image.width());
    }
    pagesLayout->addStretch();
    scroll->setWidget(pages);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(pageWidth + around - horizontalMargins(layout));

    const int height = std::min(kDefaultHeight, screenArea.height() - kWindowFrame);
    resize(std::min(screenArea.width(), std::max(pageWidth + around, sizeHint().width())), height);
}
