#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

/** A keypad key of a table form: a finger-sized button that types its key into the focus. */
QPushButton *keypadKey(const QString &name, const QString &caption, int key);

/**
 * The desk-number keypad of the reservation and the change/merge forms: digits b1..b9 in
 * three rows, then bb "←", b0 and be "确定" (Enter). Returns its layout.
 */
QGridLayout *deskNumberKeypad(QPushButton *(&digits)[10], QPushButton *&backspace,
                              QPushButton *&enter);

/**
 * The widgets that the whole-table cancel and the checkout reversal share: the desk, quantity
 * and amount captions, the hidden bill number, the warning, the manager's login and password,
 * the action and return buttons (Enter in the login moves to the password, in the password
 * it presses the action) and the keypad (suiButton1..10 digits, 11 "←", 12 "→",
 * 15 "≮", 16 "←┘").
 */
struct ManagerFormWidgets
{
    QLabel *txtzz = nullptr;
    QLabel *txtdcsl = nullptr;
    QLabel *txthjje = nullptr;
    QLabel *labdh = nullptr;
    QLineEdit *edczybh = nullptr;
    QLineEdit *edczymm = nullptr;
    QPushButton *action = nullptr; // btzzqx or btfjz
    QPushButton *btqx = nullptr;
    QPushButton *suiButton[17] = {};

    /** Builds them into the form, with the action button's name and caption. */
    void build(QDialog *form, const char *actionName, const QString &actionCaption,
               const QStringList &warning);
};
