#pragma once

#include <QString>

class QDateTimeEdit;
class QLabel;
class QMenu;
class QPushButton;
class QSize;
class QWidget;

/** Height in pixels of a control that a finger hits surely on the till's touch screens. */
constexpr int touchHeight = 48;

/** Size of the online-order reminder, and of the room the till's screens keep free for it. */
constexpr int noticeWidth = 340;
constexpr int noticeHeight = touchHeight + 4;

/** Gives a form's widget its given name (objectName), which tests find it by. */
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

/**
 * A button of a touch form with its given name (none for nullptr) and caption: at least a
 * finger high, never the dialog's default button, and never taking the focus from the box the
 * cashier types into.
 */
QPushButton *touchButton(const char *name, const QString &caption, QWidget *parent = nullptr);

/** A label with its given name (none for nullptr). */
QLabel *namedLabel(const char *name, const QString &caption = QString(), QWidget *parent = nullptr);

/** Makes each entry of a popup menu a finger high, as the buttons that open it. */
void sizeForTouch(QMenu *menu);

/**
 * Gives a date box its pop-up calendar with day cells and month buttons a finger high (the
 * ordinary calendar's are about 20 px).
 */
void sizeForTouch(QDateTimeEdit *edit);

/**
 * Keeps the room of a control that comes and goes (a row shown for one step, an error line)
 * while it is hidden, so showing it moves no other control under the finger.
 */
void keepRoomWhenHidden(QWidget *widget);

/**
 * Sizes a window to the wanted size, made smaller where its screen's free area (frame
 * included) is, never smaller than the window needs, and centres it there, so no part of it
 * is out of a finger's reach.
 */
void fitToScreen(QWidget *window, const QSize &wanted);
