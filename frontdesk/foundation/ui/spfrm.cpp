/*
 * Builds the screen-lock dialog: a cashier caption, a password box with its own digit keypad, an
 * error line, and unlock and exit buttons. Unlocking, Escape and closing the window each compare
 * the typed text with GstrCashierPwd. On a mismatch they show the error line and keep the dialog
 * open. The single instance lives in spfom, is created on demand and is shown through ShowModal.
 */
#include "spfrm.h"

#include "formwidgets.h"
#include "showmodal.h"
#include "untMouseKeyEvent.h"

#include <common/GlobalVal.h>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Null until CreateScreenLock runs, and null again after FreeScreenLock.
Tspfom *spfom = nullptr;

Tspfom::Tspfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("spfom"));
    setWindowTitle(QStringLiteral("屏幕锁定"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);

    txtsky = namedLabel("txtsky");
    txtsky->setFrameShape(QFrame::Panel);
    txtsky->setFrameShadow(QFrame::Sunken);
    layout->addWidget(txtsky);

    edmm = named(new QLineEdit, "edmm");
    edmm->setEchoMode(QLineEdit::Password);
    edmm->setMinimumHeight(touchHeight);
    // The lock shows "#" for each typed character, as the till's password boxes always have.
    edmm->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    layout->addWidget(edmm);

    labcw = namedLabel("labcw", QStringLiteral("收款员口令错误！"));
    labcw->setStyleSheet(QStringLiteral("color: red;"));
    // A wrong password shows the line in room kept for it: the keys stay where the finger
    // typed, for typing it again.
    keepRoomWhenHidden(labcw);
    labcw->hide();
    layout->addWidget(labcw);

    auto *keypad = new QGridLayout;
    // Pointers to the members let the loop fill b0 to b9 by index.
    QPushButton **digits[] = {&b0, &b1, &b2, &b3, &b4, &b5, &b6, &b7, &b8, &b9};
    static const char *const digitNames[]
        = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
    // For d = 5, the row is (5 - 1) / 3 = 1 and the column is (5 - 1) % 3 = 1, the middle of the
    // grid.
    for (int d = 0; d <= 9; ++d) {
        QPushButton *key = touchButton(digitNames[d], QString::number(d));
        *digits[d] = key;
        // Qt's digit keys are consecutive, so Qt::Key_0 + 7 is Qt::Key_7.
        connect(key, &QPushButton::clicked, this, [d] { SimulateKeyStroke(Qt::Key_0 + d); });
        // 1-9 in three rows, 0 below them beside the two control keys
        if (d == 0)
            keypad->addWidget(key, 3, 1);
        else
            keypad->addWidget(key, (d - 1) / 3, (d - 1) % 3);
    }
    bb = touchButton("bb", QStringLiteral("←"));
    be = touchButton("be", QStringLiteral("确认"));
    keypad->addWidget(bb, 3, 0);
    keypad->addWidget(be, 3, 2);
    connect(bb, &QPushButton::clicked, this, [] { SimulateKeyStroke(Qt::Key_Backspace); });
    connect(be, &QPushButton::clicked, this, [] { SimulateKeyStroke(Qt::Key_Return); });
    layout->addLayout(keypad);

    auto *buttons = new QHBoxLayout;
    bjs = touchButton("bjs", QStringLiteral("解  锁"));
    btc = touchButton("btc", QStringLiteral("退  出"));
    buttons->addWidget(bjs);
    buttons->addWidget(btc);
    layout->addLayout(buttons);

    // Return in the password box, typed or sent by 确认 while the box has the focus, tries the same
    // unlock as 解  锁.
    connect(edmm, &QLineEdit::returnPressed, this, &Tspfom::bjsClick);
    connect(bjs, &QPushButton::clicked, this, &Tspfom::bjsClick);
    connect(btc, &QPushButton::clicked, this, &Tspfom::btcClick);
    resize(398, 283);
}

void Tspfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show, so each lock starts with an empty box, no error line and the current
    // cashier's name.
    FormShow();
}

void Tspfom::FormShow()
{
    txtsky->setText(GstrCashierNo + QStringLiteral(" - ") + GstrCashierName);
    edmm->clear();
    labcw->hide();
    // The focus goes to the box so that typed keys and Return reach it.
    edmm->setFocus();
}

bool Tspfom::passwordMatches() const
{
    // Compares the whole text exactly with the password as it is now, so a changed cashier is
    // honoured.
    return edmm->text() == GstrCashierPwd;
}

void Tspfom::refuse()
{
    labcw->show();
    // With the text selected, the next key typed replaces the wrong password.
    edmm->selectAll();
    edmm->setFocus();
}

void Tspfom::bjsClick()
{
    if (!passwordMatches()) {
        refuse();
        return;
    }
    // The flag is raised only around accept(), so closeEvent lets through any close that arrives
    // during it.
    m_unlocking = true;
    accept();
    m_unlocking = false;
}

void Tspfom::btcClick()
{
    // Does nothing until the main window has set the callback.
    if (m_exitProgram)
        m_exitProgram();
}

void Tspfom::reject()
{
    // Escape lands here and is refused like any other close.
    if (!passwordMatches()) {
        refuse();
        return;
    }
    QDialog::reject();
}

void Tspfom::closeEvent(QCloseEvent *event)
{
    // Closing the window is ignored unless an unlock is under way or the password matches.
    if (!m_unlocking && !passwordMatches()) {
        event->ignore();
        refuse();
        return;
    }
    QDialog::closeEvent(event);
}

void CreateScreenLock()
{
    // Repeated calls keep the existing instance.
    if (!spfom)
        spfom = new Tspfom;
}

void FreeScreenLock()
{
    // spfom is nulled as the old instance is deleted, so a later CreateScreenLock builds a fresh
    // one; deleting null does nothing.
    delete std::exchange(spfom, nullptr);
}

void ShowScreenLock()
{
    // Creates the lock first if needed, so this works before start-up has made it.
    CreateScreenLock();
    ShowModal(spfom);
}
