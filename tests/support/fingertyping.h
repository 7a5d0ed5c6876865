#pragma once

#include <QString>
#include <QStringList>

class OnScreenKeyboard;
class QLineEdit;
class QPointF;
class QPushButton;
class QWidget;

/** A finger on a widget: press and release at its left middle, then what they let run. */
void tapWidget(QWidget *widget);
/** The same at a point of the widget. */
void tapWidget(QWidget *widget, const QPointF &at);

/**
 * The names of the push buttons and grids of its form that a shown keyboard lies over (a
 * radio row beside a box in the middle of a small screen may have to give way).
 */
QStringList keyboardCovers(const OnScreenKeyboard *keyboard);

/**
 * Types the text into the box as a cashier without a keyboard does: taps the box and touches
 * the keys of the on-screen keyboard that opens over its window (see touchKeys). What went
 * wrong, one text ("no keyboard opened", "keyboard covers the box", "keyboard covers bqx",
 * "no key X"), or empty. The keyboard also has to lie whole on the box's screen.
 *
 *     EXPECT_EQ(typeByFinger(form.edczybh, "admin").toStdString(), "");
 */
QString typeByFinger(QLineEdit *box, const QString &text);

/**
 * Touches the keys of a shown keyboard, wherever it types now: digits, letters in either case
 * (through "大写" when the keys show the other case), "." as "·", "\r" as "←┘". What went
 * wrong ("no key X"), or empty.
 */
QString touchKeys(OnScreenKeyboard *keyboard, const QString &text);

/**
 * The key of a shown keyboard a finger touches next on the way to typing c: the page switch
 * ("字母", "数字") or "大写" while the keys show another page or case, else c's own key
 * (*types set). nullptr when the keyboard has no such key.
 */
QPushButton *nextKeyToward(OnScreenKeyboard *keyboard, QChar c, bool *types);
