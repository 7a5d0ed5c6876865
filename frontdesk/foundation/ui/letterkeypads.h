#pragma once

#include <QStackedWidget>
#include <QString>

class QPushButton;

/**
 * The letter pad (panlzm) and the digit pad (panlsz) that share one place on the fast-food
 * screen and the customer picker: "字母" shows the letters, "数字" the digits. Every other key
 * presses its key on the control that has the focus (SimulateKeyStroke); a letter types the
 * small letter its key shows. No key takes the focus, so a search box keeps it while the cashier
 * types.
 */
class LetterKeypads : public QStackedWidget
{
    Q_OBJECT
public:
    /** The captions the screens give these keys differently. */
    struct Captions
    {
        QString backspace;
        QString space;
    };

    explicit LetterKeypads(const Captions &captions, QWidget *parent = nullptr);

    QWidget *panlzm = nullptr; // letters
    QWidget *panlsz = nullptr; // digits
    QPushButton *letters = nullptr; // "字母", on the digit pad
    QPushButton *digits = nullptr; // "数字", on the letter pad

    void showLetters();
    void showDigits();

    /** The key of a caption on one pad, or nullptr. */
    static QPushButton *key(QWidget *pad, const QString &caption);
};
