/*
 * Builds the manager-login dialog: labels for desk, ordered count and total, login and password
 * fields, red warning lines, an on-screen keypad, and the action and back buttons. Each keypad
 * button replays a fixed key through SimulateKeyStroke when clicked. The widgets are kept in
 * ManagerFormWidgets members and given object names.
 */
#include "managerformlayout.h"

#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/untMouseKeyEvent.h>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int fontPixels = 18;
constexpr int keyWidth = 80;
constexpr int keyHeight = 56;
} // namespace

QPushButton *keypadKey(const QString &name, const QString &caption, int key)
{
    QPushButton *button = touchButton(nullptr, caption);
    button->setObjectName(name);
    button->setMinimumSize(keyWidth, keyHeight);
    // The lambda captures the key by value, and the button is the connection's context, so the
    // connection ends with the button.
    QObject::connect(button, &QPushButton::clicked, button, [key] { SimulateKeyStroke(key); });
    return button;
}

void ManagerFormWidgets::build(QDialog *form, const char *actionName,
                               const QString &actionCaption, const QStringList &warning)
{
    // The font is set on the dialog, so child labels, fields and buttons inherit the 18-pixel size
    // unless they set their own.
    QFont large = form->font();
    large.setPixelSize(fontPixels);
    form->setFont(large);
    auto *page = new QVBoxLayout(form);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Puts a caption in column 0 and its value widget in column 1 of one grid row.
    const auto caption = [&](int row, const QString &text, QWidget *value) {
        grid->addWidget(new QLabel(text), row, 0);
        grid->addWidget(value, row, 1);
    };
    txtzz = namedLabel("txtzz");
    txtdcsl = namedLabel("txtdcsl");
    txthjje = namedLabel("txthjje");
    labdh = namedLabel("labdh");
    // labdh is created, named and hidden, but never put in the grid.
    labdh->setVisible(false);
    caption(0, QStringLiteral("桌台"), txtzz);
    caption(1, QStringLiteral("点菜数量"), txtdcsl);
    caption(2, QStringLiteral("合计金额"), txthjje);
    edczybh = named(new QLineEdit, "edczybh");
    edczymm = named(new QLineEdit, "edczymm");
    edczymm->setEchoMode(QLineEdit::Password);
    for (QLineEdit *edit : {edczybh, edczymm})
        edit->setMinimumHeight(touchHeight);
    caption(3, QStringLiteral("管理员登录名"), edczybh);
    caption(4, QStringLiteral("管理员口令"), edczymm);
    page->addLayout(grid);
    for (const QString &line : warning) {
        auto *label = new QLabel(line);
        label->setStyleSheet(QStringLiteral("color: #c00000;"));
        page->addWidget(label);
    }

    auto *keypad = new QGridLayout;
    keypad->setSpacing(6);
    // Keys 1 to 10 show the digits 1 to 9 and then 0, because i=10 gives digit 0 and Qt::Key_0.
    // There are five keys per row: i=1..5 fill row 0 and i=6..10 fill row 1, which puts 0 at row
    // 1, column 4.
    for (int i = 1; i <= 10; ++i) {
        const int digit = i % 10;
        suiButton[i] = keypadKey(QStringLiteral("suiButton%1").arg(i), QString::number(digit),
                                 Qt::Key_0 + digit);
        keypad->addWidget(suiButton[i], (i - 1) / 5, (i - 1) % 5);
    }
    suiButton[11] = keypadKey(QStringLiteral("suiButton11"), QStringLiteral("←"), Qt::Key_Left);
    suiButton[12] = keypadKey(QStringLiteral("suiButton12"), QStringLiteral("→"), Qt::Key_Right);
    suiButton[15]
        = keypadKey(QStringLiteral("suiButton15"), QStringLiteral("≮"), Qt::Key_Backspace);
    suiButton[16]
        = keypadKey(QStringLiteral("suiButton16"), QStringLiteral("←┘"), Qt::Key_Return);
    keypad->addWidget(suiButton[11], 2, 0);
    keypad->addWidget(suiButton[12], 2, 1);
    keypad->addWidget(suiButton[15], 2, 2);
    // Return spans columns 3 and 4, so row 2 keeps the five-column width of the digit rows.
    keypad->addWidget(suiButton[16], 2, 3, 1, 2);
    page->addLayout(keypad);

    // The action button takes its object name and caption from the caller. btqx is always the back
    // button.
    action = touchButton(actionName, actionCaption);
    btqx = touchButton("btqx", QStringLiteral("返回"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {action, btqx}) {
        button->setMinimumHeight(keyHeight);
        buttons->addWidget(button);
    }
    page->addLayout(buttons);
}
