#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

/**
 * The page "折扣优惠[F3]" of both checkout screens: the reduction amount and the discount rate,
 * each with its button, a keypad for the touch screen, the button back to the payment page and
 * "暂不结账". The host names the widgets, handles the buttons and switches pages on request;
 * the page handles the keys of its boxes, which differ by screen.
 */
class DiscountPage : public QWidget
{
    Q_OBJECT
public:
    /** Whose keys the boxes follow. */
    enum class Keys {
        FastFood, // digits, ".", Backspace, Enter; Enter moves to the box's button
        DineIn, // also Esc; Enter presses the button; one "." in the amount; Backspace in an
                // empty box goes back to the payment page
    };

    explicit DiscountPage(Keys keys, QWidget *parent = nullptr);

    QLineEdit *amount = nullptr; // "优惠金额"
    QLineEdit *rate = nullptr; // "折扣率"
    QPushButton *reduce = nullptr; // "优惠"
    QPushButton *discount = nullptr; // "折扣"
    QPushButton *back = nullptr; // back to the payment page
    QPushButton *leave = nullptr; // "暂不结账"

    /** Empties both boxes and starts typing into the amount. */
    void clear();

signals:
    /** F1, F2, F3: the host shows page 0, 1 or 2. */
    void pageRequested(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool boxKey(QLineEdit *box, int key, const QString &text);
    void keypadPress(int key, const QString &text);

    Keys m_keys;
    QLineEdit *m_target = nullptr; // the box the keypad types into
};
