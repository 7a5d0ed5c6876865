/*
 * Builds two keypads that take turns in one stacked slot: a letter pad and a digit pad, each with
 * a button that switches to the other. Every key is a focusless touch button whose click sends a
 * key stroke through SimulateKeyStroke, so the stroke reaches whichever control holds the focus.
 * showLetters and showDigits swap the visible pad, and key finds a pad's button by its caption.
 */
#include "letterkeypads.h"

#include "formwidgets.h"
#include "untMouseKeyEvent.h"

#include <QGridLayout>
#include <QPushButton>

namespace {

// The point of the number block, as a keypad sends it.
constexpr int pointKey = int(Qt::Key_Period) | int(Qt::KeypadModifier);

QPushButton *keyButton(const QString &caption, int code, QWidget *pad)
{
    QPushButton *b = touchButton(nullptr, caption, pad);
    b->setMinimumWidth(40);
    // The code is captured by value, so each button keeps its own stroke after this function
    // returns.
    QObject::connect(b, &QPushButton::clicked, pad, [code] { SimulateKeyStroke(code); });
    return b;
}

// A letter in the small letter its key shows, as the till's other letter keys start, whatever the
// caps lock of the other keypads says: the searches these pads serve ignore case.
QPushButton *letterButton(int letter, QWidget *pad)
{
    QPushButton *b = touchButton(nullptr, QString(QLatin1Char(char('a' + letter))), pad);
    b->setMinimumWidth(40);
    QObject::connect(b, &QPushButton::clicked, pad, [letter] {
        // Key_A + letter relies on Qt's letter key codes being consecutive: letter 2 sends
        // Qt::Key_C. StrokeInCase(false, …) makes it come out as the small letter.
        StrokeInCase(false, [letter] { SimulateKeyStroke(Qt::Key_A + letter); });
    });
    return b;
}

QGridLayout *padGrid(QWidget *pad)
{
    auto *grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    return grid;
}

} // namespace

LetterKeypads::LetterKeypads(const Captions &captions, QWidget *parent)
    : QStackedWidget(parent)
{
    panlzm = named(new QWidget(this), "panlzm");
    QGridLayout *letterGrid = padGrid(panlzm);
    for (int i = 0; i < 26; ++i)
        letterGrid->addWidget(letterButton(i, panlzm), i / 10, i % 10);
    letterGrid->addWidget(keyButton(captions.backspace, Qt::Key_Backspace, panlzm), 2, 6);
    letterGrid->addWidget(keyButton(QStringLiteral("·"), pointKey, panlzm), 2, 7);
    letterGrid->addWidget(keyButton(QStringLiteral("←┘"), Qt::Key_Return, panlzm), 2, 8);
    digits = touchButton(nullptr, QStringLiteral("数字"), panlzm);
    letterGrid->addWidget(digits, 2, 9);

    panlsz = named(new QWidget(this), "panlsz");
    QGridLayout *digitGrid = padGrid(panlsz);
    const struct
    {
        QString caption;
        int code;
        int row;
        int column;
    } digitKeys[] = {
        {QStringLiteral("1"), Qt::Key_1, 0, 0},
        {QStringLiteral("2"), Qt::Key_2, 0, 1},
        {QStringLiteral("3"), Qt::Key_3, 0, 2},
        {QStringLiteral("↑"), Qt::Key_Up, 0, 3},
        {captions.backspace, Qt::Key_Backspace, 0, 4},
        {QStringLiteral("4"), Qt::Key_4, 1, 0},
        {QStringLiteral("5"), Qt::Key_5, 1, 1},
        {QStringLiteral("6"), Qt::Key_6, 1, 2},
        {QStringLiteral("↓"), Qt::Key_Down, 1, 3},
        {QStringLiteral("del"), Qt::Key_Delete, 1, 4},
        {QStringLiteral("7"), Qt::Key_7, 2, 0},
        {QStringLiteral("8"), Qt::Key_8, 2, 1},
        {QStringLiteral("9"), Qt::Key_9, 2, 2},
        {QStringLiteral("0"), Qt::Key_0, 2, 3},
        {QStringLiteral("·"), pointKey, 2, 4},
        {captions.space, Qt::Key_Space, 3, 0},
        {QStringLiteral("←┘"), Qt::Key_Return, 3, 2},
    };
    for (const auto &k : digitKeys)
        digitGrid->addWidget(keyButton(k.caption, k.code, panlsz), k.row, k.column, 1,
                             k.row == 3 ? 2 : 1);
    letters = touchButton(nullptr, QStringLiteral("字母"), panlsz);
    digitGrid->addWidget(letters, 3, 4);

    // The first page added becomes the stack's current one, so the digit pad shows until a switch
    // key is pressed.
    addWidget(panlsz);
    addWidget(panlzm);
    connect(letters, &QPushButton::clicked, this, &LetterKeypads::showLetters);
    connect(digits, &QPushButton::clicked, this, &LetterKeypads::showDigits);
}

void LetterKeypads::showLetters()
{
    panlzm->show();
    panlsz->hide();
    setCurrentWidget(panlzm);
}

void LetterKeypads::showDigits()
{
    panlsz->show();
    panlzm->hide();
    setCurrentWidget(panlsz);
}

QPushButton *LetterKeypads::key(QWidget *pad, const QString &caption)
{
    // Returns the first button in the pad's child tree whose caption matches exactly. Both pads
    // have a point key and an Enter key with the same captions, which is why the pad must be
    // named.
    for (QPushButton *b : pad->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}
