#pragma once

#include <QObject>
#include <QPoint>

#include <initializer_list>

class OnScreenKeyboard;
class QLineEdit;
class QWidget;

/**
 * The on-screen keyboard of a form's edit boxes, for a till without a physical keyboard:
 * touching such a box opens its keyboard beside it (the number pad for whole numbers, the
 * small keyboard for anything with a point or letters: amounts, card numbers, logins,
 * passwords). Touching another such box of the window, or the focus moving to it, sends the
 * keys there and moves the keyboard beside it; touching a box without a keyboard of its own, or
 * the focus moving to one, closes the keyboard. One keyboard is open over a window at a time; it
 * closes when the window hides, when its box is hidden (its page left), disabled or made
 * read-only, and when the form moves the focus on while a message box is over it.
 */
class FieldKeyboards : public QObject
{
    Q_OBJECT
public:
    enum class Keys { Number, Text };

    static void attach(QLineEdit *box, Keys keys);
    static void attach(std::initializer_list<QLineEdit *> boxes, Keys keys);
    /** Opens the box's keyboard beside it as a touch on it does, for a button that leads the
     *  cashier there; nothing for a box without one. */
    static void open(QLineEdit *box);

    /**
     * Places a window about to show in the middle of its screen's width and, where the screen
     * has the height, high enough that the letter keyboard of its boxes fits whole below it:
     * a small form's keyboard then covers none of it.
     */
    static void leaveRoomBelow(QWidget *window);

    /** The keyboard shown over the window, or nullptr. */
    static OnScreenKeyboard *shownOver(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FieldKeyboards(QLineEdit *box, Keys keys);
    void openFor(const QPoint &touch);

    friend class FieldKeyboardWatch;

    QLineEdit *m_box;
    Keys m_keys;
};
