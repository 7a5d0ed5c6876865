#include "touchstyle.h"
#include "formwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QStyleOption>
#include <QTabBar>

#include <utility>

namespace {

constexpr int touchMark = 28;
constexpr int markSpacing = 10;
constexpr int comboMinWidth = 96;
constexpr int tabMinWidth = 96;
// Far more looks than any screen's buttons have; an old one dropped is only drawn again.
constexpr int sharedPaletteCount = 16;

bool isCheckOrRadio(const QWidget *widget)
{
    return qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QRadioButton *>(widget);
}

// A combo box's pop-up list sits in the box's pop-up frame, whose parent is the box.
bool isComboPopupList(const QWidget *widget)
{
    const QWidget *frame = widget ? widget->parentWidget() : nullptr;
    return frame && qobject_cast<const QComboBox *>(frame->parentWidget());
}

bool isVerticalTab(const QStyleOption *option)
{
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    if (!tab)
        return false;
    switch (tab->shape) {
    case QTabBar::RoundedWest:
    case QTabBar::RoundedEast:
    case QTabBar::TriangularWest:
    case QTabBar::TriangularEast:
        return true;
    default:
        return false;
    }
}

} // namespace

int TouchStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                            const QWidget *widget) const
{
    // Only the buttons' own marks: an item view's ticks keep the size of their rows.
    if (isCheckOrRadio(widget)) {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return touchMark;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return markSpacing;
        default:
            break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize TouchStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                   const QWidget *widget) const
{
    // The least sizes are of the contents: the frame, the arrow and the margins come on top.
    switch (type) {
    case CT_TabBarTab: {
        // A tab bar hands in its text with the tab's margins already beside it.
        const bool vertical = isVerticalTab(option);
        const int width = tabMinWidth + pixelMetric(PM_TabBarTabHSpace, option, widget);
        const QSize least = vertical ? QSize(0, width) : QSize(width, 0);
        const QSize finger = vertical ? QSize(touchHeight, 0) : QSize(0, touchHeight);
        return QProxyStyle::sizeFromContents(type, option, size.expandedTo(least), widget)
            .expandedTo(finger);
    }
    case CT_ComboBox:
        return QProxyStyle::sizeFromContents(
            type, option, size.expandedTo(QSize(comboMinWidth, touchHeight)), widget);
    case CT_CheckBox:
    case CT_RadioButton:
        return QProxyStyle::sizeFromContents(type, option, size, widget)
            .expandedTo(QSize(0, touchHeight));
    case CT_ItemViewItem: {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (isComboPopupList(widget))
            result.setHeight(qMax(result.height(), touchHeight));
        return result;
    }
    case CT_MenuItem: {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (qobject_cast<const QMenu *>(widget) && item
            && item->menuItemType != QStyleOptionMenuItem::Separator)
            result.setHeight(qMax(result.height(), touchHeight));
        return result;
    }
    default:
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
}

QRect TouchStyle::subElementRect(SubElement element, const QStyleOption *option,
                                 const QWidget *widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    // The base style takes a tap only on the band of the mark and the text, well short of the
    // finger-high button sized above and of a row that stretches past its text.
    if ((element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect) && option)
        rect = option->rect;
    return rect;
}

int TouchStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    // The list pop-up, whose rows are sized above and which scrolls when the list is long.
    if (hint == SH_ComboBox_Popup)
        return 0;
    // Every tab shows: a tab bar's scroll arrows are too small for a finger.
    if (hint == SH_TabBar_PreferNoArrows)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TouchStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    // The base style keys a cached bevel by the palette's identity, not its colours, and a form
    // made for each bill gets palettes of its own (from a style sheet's colours, say): each bill
    // would add bevels that no later one finds, and the cache keeps their keys. A palette equal
    // to one drawn before is drawn as that one.
    if (element == PE_PanelButtonCommand && option) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            QStyleOptionButton shared(*button);
            shared.palette = sharedPalette(button->palette);
            QProxyStyle::drawPrimitive(element, &shared, painter, widget);
        } else {
            QStyleOption shared(*option);
            shared.palette = sharedPalette(option->palette);
            QProxyStyle::drawPrimitive(element, &shared, painter, widget);
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QPalette TouchStyle::sharedPalette(const QPalette &palette) const
{
    for (const QPalette &known : std::as_const(m_palettes))
        if (known == palette)
            return known;
    if (m_palettes.size() == sharedPaletteCount)
        m_palettes.removeFirst();
    m_palettes.append(palette);
    return palette;
}

void UseTouchStyle()
{
    QApplication::setStyle(new TouchStyle);
}
