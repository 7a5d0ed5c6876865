#pragma once

#include <QList>
#include <QPalette>
#include <QProxyStyle>

/**
 * The till's touch sizes for every window of the program, given by the application's style:
 * tab headers (every tab shown, no scroll arrows), combo boxes (a list pop-up whose rows a
 * finger hits), radio buttons and check boxes with marks a finger can see, taking a tap on
 * their whole height, and menu rows, each at least touchHeight high. Push-button bevels drawn
 * with equal palettes share one look in the style's pixmap cache.
 */
class TouchStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    QPalette sharedPalette(const QPalette &palette) const;

    mutable QList<QPalette> m_palettes;
};

/** Gives the program's application the touch style; call once the application exists. */
void UseTouchStyle();
