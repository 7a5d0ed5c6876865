#pragma once

#include <QString>

class QLineEdit;
class QWidget;

/** A finger on a widget: press and release at its left middle, then what they let run. */
void tapWidget(QWidget *widget);

/**
 * Types the text into the box as a cashier without a keyboard does: taps the box and touches
 * the keys of the on-screen keyboard that opens over its window (digits, letters in either case,
 * "." as "·"). What went wrong, one text ("no keyboard opened", "keyboard covers the box", "no
 * key X"), or empty. The keyboard also has to lie whole on the box's screen.
 *
 *     EXPECT_EQ(typeByFinger(form.edczybh, "admin").toStdString(), "");
 */
QString typeByFinger(QLineEdit *box, const QString &text);
