/*
 * Builds the discount page (two number boxes with their buttons, a twelve-key keypad, and the back
 * and leave buttons) and filters the keys of the boxes. For the fast-food keys it also filters the
 * keys of the two buttons. Physical keys reach eventFilter, which records the last focused box in
 * m_target and hands each key press to boxKey. Keypad clicks go through keypadPress, which sends a
 * synthetic key press to m_target, so they pass the same filter and the same rules. clear empties
 * both boxes and points the keypad back at the amount.
 */
#include "discountpage.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool isEnter(int key)
{
    // Both the main Return key and the keypad Enter count as Enter.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

DiscountPage::DiscountPage(Keys keys, QWidget *parent)
    : QWidget(parent)
    , m_keys(keys)
{
    amount = new QLineEdit;
    rate = new QLineEdit;
    reduce = touchButton(nullptr, QStringLiteral("优惠"));
    discount = touchButton(nullptr, QStringLiteral("折扣"));
    back = touchButton(nullptr, QString());
    leave = touchButton(nullptr, QStringLiteral("暂不结账"));
    for (QLineEdit *box : {amount, rate}) {
        box->setMinimumHeight(touchHeight);
        // The page watches the boxes so eventFilter sees their focus changes and key presses
        // before the boxes do.
        box->installEventFilter(this);
    }
    if (m_keys == Keys::FastFood) {
        // Enter in a box moves here; the next Enter presses the button.
        for (QPushButton *button : {reduce, discount}) {
            // StrongFocus lets a button take the focus that Enter in its box moves to it, and the
            // filter then turns the next Enter on the button into a click.
            button->setFocusPolicy(Qt::StrongFocus);
            button->installEventFilter(this);
        }
    }
    // Until a box gains focus, the keypad types into the amount.
    m_target = amount;

    auto *boxes = new QGridLayout;
    boxes->addWidget(new QLabel(QStringLiteral("优惠金额")), 0, 0);
    boxes->addWidget(amount, 0, 1);
    boxes->addWidget(reduce, 0, 3);
    boxes->addWidget(new QLabel(QStringLiteral("折扣率")), 1, 0);
    boxes->addWidget(rate, 1, 1);
    boxes->addWidget(new QLabel(QStringLiteral("%")), 1, 2);
    boxes->addWidget(discount, 1, 3);

    // A touch screen has no keyboard: the keypad types into the box last touched.
    auto *keypad = new QGridLayout;
    const QList<QPair<QString, int>> keyCodes {
        {QStringLiteral("7"), Qt::Key_7},      {QStringLiteral("8"), Qt::Key_8},
        {QStringLiteral("9"), Qt::Key_9},      {QStringLiteral("4"), Qt::Key_4},
        {QStringLiteral("5"), Qt::Key_5},      {QStringLiteral("6"), Qt::Key_6},
        {QStringLiteral("1"), Qt::Key_1},      {QStringLiteral("2"), Qt::Key_2},
        {QStringLiteral("3"), Qt::Key_3},      {QStringLiteral("0"), Qt::Key_0},
        {QStringLiteral("."), Qt::Key_Period}, {QStringLiteral("←"), Qt::Key_Backspace},
    };
    for (int i = 0; i < keyCodes.size(); ++i) {
        const QString caption = keyCodes[i].first;
        const int code = keyCodes[i].second;
        QPushButton *key = touchButton(nullptr, caption);
        key->setObjectName(QStringLiteral("discountKey%1").arg(i));
        // Three keys a row: index 9, the "0", lands at row 3, column 0, and index 11, Backspace,
        // at row 3, column 2.
        keypad->addWidget(key, i / 3, i % 3);
        // Backspace carries no text, so it never types a character and boxKey handles it by its
        // key code.
        const QString text = code == Qt::Key_Backspace ? QString() : caption;
        connect(key, &QPushButton::clicked, this, [this, code, text] { keypadPress(code, text); });
    }

    auto *body = new QHBoxLayout;
    body->addLayout(boxes, 3);
    body->addLayout(keypad, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(back);
    buttons->addWidget(leave);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addStretch();
    layout->addLayout(buttons);
}

void DiscountPage::clear()
{
    amount->clear();
    rate->clear();
    m_target = amount;
}

void DiscountPage::keypadPress(int key, const QString &text)
{
    // The synthetic press goes to m_target through the page's filter, so keypad digits obey
    // boxKey, and on the dine-in screen a keypad Backspace in an empty box still goes back.
    m_target->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(m_target, &press);
}

bool DiscountPage::eventFilter(QObject *watched, QEvent *event)
{
    // FocusIn does not return here: it only records the box for the keypad and falls through to
    // the usual handling.
    if (event->type() == QEvent::FocusIn && (watched == amount || watched == rate))
        m_target = static_cast<QLineEdit *>(watched);
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == amount || watched == rate)
        return boxKey(static_cast<QLineEdit *>(watched), key->key(), key->text());
    // Only the fast-food keys install the filter on these buttons, so this branch acts only on
    // that screen.
    if ((watched == reduce || watched == discount) && isEnter(key->key())) {
        static_cast<QPushButton *>(watched)->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool DiscountPage::boxKey(QLineEdit *box, int key, const QString &text)
{
    const bool dineIn = m_keys == Keys::DineIn;
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        // F1, F2 and F3 become pages 0, 1 and 2.
        emit pageRequested(key - Qt::Key_F1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        QLineEdit *other = key == Qt::Key_Down ? rate : amount;
        // Down always goes to the rate and Up to the amount; in the box already there, the key is
        // swallowed and the focus stays put.
        if (box != other) {
            other->setFocus();
            other->selectAll();
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        QPushButton *button = box == amount ? reduce : discount;
        if (dineIn)
            button->click();
        else
            button->setFocus();
        return true;
    }
    case Qt::Key_Escape:
        // Escape is swallowed on both screens but leaves only on the dine-in one.
        if (dineIn)
            leave->click();
        return true;
    case Qt::Key_Backspace:
        // Backspace in a non-empty box, or on the fast-food screen, returns false so the box
        // deletes a character.
        if (dineIn && box->text().isEmpty()) {
            back->click();
            return true;
        }
        return false;
    default:
        break;
    }
    if (text.isEmpty() || !text.at(0).isPrint())
        return false; // Delete and the arrows edit as usual
    const QChar c = text.at(0);
    // A "." is blocked only on the dine-in screen when the amount already holds one; the rate, and
    // the fast-food amount, take any number of dots.
    if (c == QLatin1Char('.'))
        return dineIn && box == amount && box->text().contains(c);
    // Only a number may be typed.
    return !c.isDigit();
}
