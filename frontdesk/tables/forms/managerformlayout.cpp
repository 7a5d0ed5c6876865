/*
 * Lays out the touch widgets of a manager-authorised table form, and builds keypad keys that feed
 * key strokes to the focused widget. keypadKey makes each key and wires its click to
 * SimulateKeyStroke. deskNumberKeypad and ManagerFormWidgets::build place such keys in grids.
 * build also puts the captions, login and password fields, warning lines and the two buttons into
 * one vertical page of the dialog. It then installs EnterChain, owned by the dialog, which catches
 * Enter in the two fields to step from login to password to the action button.
 */
#include "managerformlayout.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Pixel size of the font build gives the whole form; each key is at least keyWidth by keyHeight
// pixels, and keyHeight is also the least height of the action and return buttons.
constexpr int fontPixels = 18;
constexpr int keyWidth = 80;
constexpr int keyHeight = 56;

// Enter in the login moves to the password, Enter in the password presses the action; the key
// goes no further, so the dialog's default button is not pressed as well.
class EnterChain : public QObject
{
public:
    EnterChain(QObject *parent, QLineEdit *login, QLineEdit *password, QPushButton *action)
        : QObject(parent)
        , m_login(login)
        , m_password(password)
        , m_action(action)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every other event passes on with false, as does every key except Return and Enter.
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Returning true consumes the key, so neither the line edit nor the dialog receives it.
        if (watched == m_login) {
            m_password->setFocus();
            return true;
        }
        if (watched == m_password) {
            m_action->click();
            return true;
        }
        return false;
    }

private:
    QLineEdit *m_login;
    QLineEdit *m_password;
    QPushButton *m_action;
};
} // namespace

QPushButton *keypadKey(const QString &name, const QString &caption, int key)
{
    // The button has no parent until the layout it joins is set on a widget.
    QPushButton *button = touchButton(nullptr, caption);
    button->setObjectName(name);
    button->setMinimumSize(keyWidth, keyHeight);
    // The button is the connection's context, so the connection ends with the button; the key is
    // captured by value.
    QObject::connect(button, &QPushButton::clicked, button, [key] { SimulateKeyStroke(key); });
    return button;
}

QGridLayout *deskNumberKeypad(QPushButton *(&digits)[10], QPushButton *&backspace,
                              QPushButton *&enter)
{
    auto *keypad = new QGridLayout;
    keypad->setSpacing(6);
    // Digits 1 to 9 fill three rows of three: i = 5 lands at row (5-1)/3 = 1, column (5-1)%3 = 1,
    // the centre.
    for (int i = 1; i <= 9; ++i) {
        digits[i] = keypadKey(QStringLiteral("b%1").arg(i), QString::number(i), Qt::Key_0 + i);
        keypad->addWidget(digits[i], (i - 1) / 3, (i - 1) % 3);
    }
    // Row 3 holds backspace, 0 and Enter, under the columns of 1, 2 and 3.
    backspace = keypadKey(QStringLiteral("bb"), QStringLiteral("←"), Qt::Key_Backspace);
    digits[0] = keypadKey(QStringLiteral("b0"), QStringLiteral("0"), Qt::Key_0);
    enter = keypadKey(QStringLiteral("be"), QStringLiteral("确定"), Qt::Key_Return);
    keypad->addWidget(backspace, 3, 0);
    keypad->addWidget(digits[0], 3, 1);
    keypad->addWidget(enter, 3, 2);
    return keypad;
}

void ManagerFormWidgets::build(QDialog *form, const char *actionName, const QString &actionCaption,
                               const QStringList &warning)
{
    // The font is set on the dialog before any child exists, so every label, field and key
    // inherits the larger size.
    QFont large = form->font();
    large.setPixelSize(fontPixels);
    form->setFont(large);
    auto *page = new QVBoxLayout(form);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Puts a caption label in column 0 and its value widget in column 1 of the given grid row.
    const auto caption = [&](int row, const QString &text, QWidget *value) {
        grid->addWidget(new QLabel(text), row, 0);
        grid->addWidget(value, row, 1);
    };
    txtzz = namedLabel("txtzz");
    txtdcsl = namedLabel("txtdcsl");
    txthjje = namedLabel("txthjje");
    labdh = namedLabel("labdh");
    // labdh is made and hidden but is placed in no grid row.
    labdh->setVisible(false);
    caption(0, QStringLiteral("桌台"), txtzz);
    caption(1, QStringLiteral("点菜数量"), txtdcsl);
    caption(2, QStringLiteral("合计金额"), txthjje);
    edczybh = named(new QLineEdit, "edczybh");
    edczymm = named(new QLineEdit, "edczymm");
    edczymm->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {edczybh, edczymm})
        edit->setMinimumHeight(touchHeight);
    // The keypad below has digits only; a manager's login and password hold letters.
    FieldKeyboards::attach({edczybh, edczymm}, FieldKeyboards::Keys::Text);
    caption(3, QStringLiteral("管理员登录名"), edczybh);
    caption(4, QStringLiteral("管理员口令"), edczymm);
    page->addLayout(grid);
    // Each warning line becomes its own red label under the grid; an empty list adds nothing.
    for (const QString &line : warning) {
        auto *label = new QLabel(line);
        label->setStyleSheet(QStringLiteral("color: #c00000;"));
        page->addWidget(label);
    }

    auto *keypad = new QGridLayout;
    keypad->setSpacing(6);
    // Keys 1 to 10 fill two rows of five and key 10 types 0: i = 10 gives digit 10 % 10 = 0 at row
    // 9/5 = 1, column 9%5 = 4.
    for (int i = 1; i <= 10; ++i) {
        const int digit = i % 10;
        suiButton[i] = keypadKey(QStringLiteral("suiButton%1").arg(i), QString::number(digit),
                                 Qt::Key_0 + digit);
        keypad->addWidget(suiButton[i], (i - 1) / 5, (i - 1) % 5);
    }
    // Row 2 holds left, right, backspace and Enter, the last spanning columns 3 and 4; suiButton
    // 0, 13 and 14 stay null.
    suiButton[11] = keypadKey(QStringLiteral("suiButton11"), QStringLiteral("←"), Qt::Key_Left);
    suiButton[12] = keypadKey(QStringLiteral("suiButton12"), QStringLiteral("→"), Qt::Key_Right);
    suiButton[15]
        = keypadKey(QStringLiteral("suiButton15"), QStringLiteral("≮"), Qt::Key_Backspace);
    suiButton[16] = keypadKey(QStringLiteral("suiButton16"), QStringLiteral("←┘"), Qt::Key_Return);
    keypad->addWidget(suiButton[11], 2, 0);
    keypad->addWidget(suiButton[12], 2, 1);
    keypad->addWidget(suiButton[15], 2, 2);
    keypad->addWidget(suiButton[16], 2, 3, 1, 2);
    page->addLayout(keypad);

    action = touchButton(actionName, actionCaption);
    btqx = touchButton("btqx", QStringLiteral("返回"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {action, btqx}) {
        button->setMinimumHeight(keyHeight);
        buttons->addWidget(button);
    }
    page->addLayout(buttons);

    // The filter needs the action button, so it is made last; as the dialog's child it lives as
    // long as the form.
    auto *chain = new EnterChain(form, edczybh, edczymm, action);
    edczybh->installEventFilter(chain);
    edczymm->installEventFilter(chain);
}
