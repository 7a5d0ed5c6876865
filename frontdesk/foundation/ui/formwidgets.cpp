#include "formwidgets.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

QPushButton *touchButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    if (name)
        named(button, name);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(touchHeight);
    return button;
}

QLabel *namedLabel(const char *name, const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    if (name)
        named(label, name);
    return label;
}

void sizeForTouch(QMenu *menu)
{
    menu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; padding: 0 32px; }").arg(touchHeight));
}

void sizeForTouch(QDateTimeEdit *edit)
{
    edit->setCalendarPopup(true);
    QCalendarWidget *calendar = edit->calendarWidget();
    // The day cells share the calendar's room: eight columns (the week numbers first) and seven
    // rows (the day names first) under the month bar, and the frames around them.
    const int frames = 8;
    calendar->setMinimumSize(8 * touchHeight + frames, 8 * touchHeight + frames);
    calendar->setStyleSheet(
        QStringLiteral("QToolButton { min-height: %1px; min-width: %1px; }").arg(touchHeight));
}

void keepRoomWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

void fitToScreen(QWidget *window, const QSize &wanted)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // A window manager tells the frame only once the window is up: until then allow for a
    // title bar, so the bottom row is never pushed off the screen.
    if (frame.isNull())
        frame.setTop(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = wanted.boundedTo(room).expandedTo(window->minimumSizeHint());
    window->resize(size);
    QRect placed(QPoint(), size.grownBy(frame));
    placed.moveCenter(area.center());
    // A window larger than the screen keeps its top left corner (title and close) in view.
    placed.moveTopLeft(QPoint(qMax(placed.left(), area.left()), qMax(placed.top(), area.top())));
    window->move(placed.topLeft());
}
