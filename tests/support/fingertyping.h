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
 * The keyboard rule for one box of a shown form, as a cashier without a keyboard meets it:
 * tapped, the box opens a keyboard typing into it (or a keypad of the form already shown types
 * into it); the keyboard lies whole on the screen, off the box, and covers no box, button or
 * grid row of the form where the screen has room for it; a sample of what the box takes (letters
 * and digits, an amount, digits) typed on it lands in the box whole. The box is left as it was.
 * What broke, one text, or empty.
 *
 *     for (QLineEdit *box : typableBoxes(&form))
 *         EXPECT_EQ(keyboardRuleBreak(box).toStdString(), "");
 */
QString keyboardRuleBreak(QLineEdit *box);

/** The boxes a cashier can type into on the window now: shown, enabled, not read-only. */
QList<QLineEdit *> typableBoxes(const QWidget *window);

/**
 * The controls of the keyboard's form it lies over, by name: shown boxes (the one it types into
 * aside), buttons, and grids where their rows are. Only those it could have left free: empty when
 * no place of its size on the screen, off its box, covers none of them.
 */
QStringList keyboardCoversWithRoom(const OnScreenKeyboard *keyboard);

/**
 * The key of a shown keyboard a finger touches next on the way to typing c: the page switch
 * ("字母", "数字") or "大写" while the keys show another page or case, else c's own key
 * (*types set). nullptr when the keyboard has no such key.
 */
QPushButton *nextKeyToward(OnScreenKeyboard *keyboard, QChar c, bool *types);
