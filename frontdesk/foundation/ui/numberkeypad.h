#pragma once

#include <QWidget>

class QPushButton;

/**
 * The touch keypad of the till's small number dialogs (panlsz): "1" to "9", "0", "·" (the
 * point), "Del", "≮" (Backspace) and "←┘" (Enter), each typing its key into the box that has
 * the focus in the keypad's window (SendKeyToWindow). Its buttons never take the focus.
 */
class NumberKeypad : public QWidget
{
    Q_OBJECT
public:
    explicit NumberKeypad(QWidget *parent = nullptr);

    /** The key of a caption ("1", "·", "Del", ...), or nullptr. */
    QPushButton *key(const QString &caption) const;
};
