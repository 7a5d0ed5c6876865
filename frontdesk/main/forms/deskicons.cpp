/*
 * Draws one square tile per desk state and keeps them as icons, so the desk list shows a state
 * without painting again. tile() fills a rounded body and picks its fill, border and text colours
 * by the flag. It adds a corner band for reserved and paid desks and a diagonal stroke for
 * disabled ones, then writes the state's text in the middle. The constructor builds the icons
 * once, in flag order from Free to Paid, and icon() looks one up by the flag itself.
 */
#include "deskicons.h"

#include <common/deskstate.h>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor orange(235, 84, 5);
const QColor lightGrey(231, 231, 231);

QPixmap tile(int flag)
{
    QPixmap pixmap(DeskIcons::size, DeskIcons::size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // The body is inset 3 pixels on each side, so the 2-pixel border drawn on its outline stays
    // inside the pixmap.
    const QRectF body(3, 3, DeskIcons::size - 6, DeskIcons::size - 6);
    QPainterPath shape;
    shape.addRoundedRect(body, 10, 10);

    // Free and any flag not listed below keep the grey fill and dark grey text.
    QColor fill = lightGrey;
    QColor text(90, 90, 90);
    switch (flag) {
    case DeskState::Occupied:
        fill = orange;
        text = Qt::white;
        break;
    case DeskState::Reserved:
        fill = QColor(255, 236, 214);
        text = orange.darker(130);
        break;
    case DeskState::Paid:
        fill = QColor(255, 214, 186);
        text = orange.darker(150);
        break;
    case DeskState::Disabled:
        fill = QColor(205, 205, 205);
        text = QColor(140, 140, 140);
        break;
    }
    p.fillPath(shape, fill);
    p.setPen(QPen(flag == DeskState::Free || flag == DeskState::Disabled ? QColor(190, 190, 190)
                                                                         : orange,
                  2));
    p.drawPath(shape);

    // The orange mark: a corner band on every state that has a bill or a booking.
    if (flag == DeskState::Reserved || flag == DeskState::Paid) {
        QPainterPath band;
        // The band runs 30 pixels along the top edge and 30 down the right edge, rounded at the
        // corner by 10 to follow the body's radius.
        band.moveTo(body.right() - 30, body.top());
        band.lineTo(body.right() - 10, body.top());
        band.quadTo(body.right(), body.top(), body.right(), body.top() + 10);
        band.lineTo(body.right(), body.top() + 30);
        band.closeSubpath();
        p.fillPath(band, orange);
    }
    if (flag == DeskState::Disabled) {
        p.setPen(QPen(QColor(160, 160, 160), 3));
        p.drawLine(body.topLeft() + QPointF(12, 12), body.bottomRight() - QPointF(12, 12));
    }

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.setPen(text);
    p.drawText(body, Qt::AlignCenter, DeskState::statusText(flag));
    return pixmap;
}

} // namespace

DeskIcons::DeskIcons()
{
    for (int flag = DeskState::Free; flag <= DeskState::Paid; ++flag)
        m_icons.append(QIcon(tile(flag)));
}

const QIcon &DeskIcons::icon(int flag) const
{
    // A flag outside the list falls back to the Free tile instead of failing in at().
    return m_icons.at(flag >= 0 && flag < m_icons.size() ? flag : DeskState::Free);
}
