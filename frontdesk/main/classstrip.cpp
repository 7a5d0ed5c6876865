/*
 * Holds the desk classes, the index of the current one and the index shown in the first of four
 * columns. Both pick and moveBy change the current index, but only moveBy moves the window. The
 * marked flag is reset only by setClasses.
 */
#include "classstrip.h"

#include <algorithm>

void ClassStrip::setClasses(const QStringList &classes)
{
    m_classes = classes;
    m_current = classes.isEmpty() ? -1 : 0;
    m_top = 0;
    m_marked = false;
}

QString ClassStrip::currentClass() const
{
    return m_current >= 0 ? m_classes.at(m_current) : QString();
}

QString ClassStrip::visibleClass(int column) const
{
    const int index = m_top + column;
    if (column < 0 || column >= columns || index >= m_classes.size())
        return QString();
    return m_classes.at(index);
}

bool ClassStrip::pick(int column)
{
    const int index = m_top + column;
    if (column < 0 || column >= columns || index >= m_classes.size())
        return false;
    m_current = index;
    return true;
}

bool ClassStrip::moveBy(int delta)
{
    if (m_classes.isEmpty())
        return false;
    const int before = m_current;
    m_current = std::clamp(m_current + delta, 0, int(m_classes.size()) - 1);
    // Page by whole strips, so the cashier sees the next four classes rather than one more.
    while (m_current >= m_top + columns)
        m_top += columns;
    while (m_current < m_top)
        m_top -= columns;
    // With ten classes, current 7 and top 4, moving by one gives current 8 and top 8; the clamp
    // then pulls top back to 6, so the last strip still shows four classes, 6 to 9.
    m_top = std::clamp(m_top, 0, std::max(0, int(m_classes.size()) - columns));
    return m_current != before;
}
