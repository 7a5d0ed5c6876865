/*
 * Lays out fourteen touch keys in a five-column grid. Each click sends its Qt key to whichever
 * widget has the focus in the keypad's window, and key() finds a button again by its caption.
 */
#include "numberkeypad.h"

#include "formwidgets.h"
#include "untMouseKeyEvent.h"

#include <QGridLayout>
#include <QPushButton>

NumberKeypad::NumberKeypad(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panlsz"));
    const struct
    {
        const char *caption;
        int key;
    } keys[] = {{"1", Qt::Key_1},         {"2", Qt::Key_2},      {"3", Qt::Key_3},
                {"4", Qt::Key_4},         {"5", Qt::Key_5},      {"6", Qt::Key_6},
                {"7", Qt::Key_7},         {"8", Qt::Key_8},      {"9", Qt::Key_9},
                {"0", Qt::Key_0},         {"·", Qt::Key_Period}, {"Del", Qt::Key_Delete},
                {"≮", Qt::Key_Backspace}, {"←┘", Qt::Key_Return}};
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const auto &k : keys) {
        QPushButton *button = touchButton(nullptr, QString::fromUtf8(k.caption), this);
        button->setMinimumWidth(touchHeight + 8);
        // Five keys per row: i = 5 ("6") goes to row 1, column 0, and Enter (i = 13) to row 2,
        // column 3.
        grid->addWidget(button, i / 5, i % 5);
        ++i;
        const int key = k.key;
        // The focus widget is looked up at each click, not at construction, so the key goes to
        // whichever box has the focus at that moment.
        connect(button, &QPushButton::clicked, this,
                [this, key] { SendKeyToWindow(key, window()->focusWidget(), true); });
    }
}

QPushButton *NumberKeypad::key(const QString &caption) const
{
    // Children are searched at any depth, and the first exact text match wins.
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}
