#include "wnok.h"

#include <QKeyEvent>
#include <QPushButton>

Tdhkqdfom *dhkqdfom = nullptr;

Tdhkqdfom::Tdhkqdfom(QWidget *parent)
    : MessageBoxForm(MessageBoxKind::Information, parent)
{
    setObjectName(QStringLiteral("dhkqdfom"));
    bqd = addButton(QStringLiteral("bqd"), QStringLiteral("确定"));
    connect(bqd, &QPushButton::clicked, this, &Tdhkqdfom::bqdClick);
}

void Tdhkqdfom::bqdClick()
{
    accept();
}

int Tdhkqdfom::applyAnswer(int)
{
    return Accepted;
}

void Tdhkqdfom::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bqdClick();
        break;
    case Qt::Key_Escape:
        // Only "确定" or Enter dismiss the message; a stray Escape must not hide it unread.
        break;
    default:
        MessageBoxForm::keyPressEvent(event);
    }
}
