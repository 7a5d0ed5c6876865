/*
 * Implements the yes/no box. Every way of answering writes GintConfirmResult: 1 from bqd or Enter,
 * and 0 from bqx, Escape or any reject. applyAnswer maps a given answer the same way onto Accepted
 * or Rejected.
 */
#include "dhkxzfrm.h"

#include <common/GlobalVal.h>

#include <QKeyEvent>
#include <QPushButton>

Tdhkxzfom *dhkxzfom = nullptr;

Tdhkxzfom::Tdhkxzfom(QWidget *parent)
    : MessageBoxForm(MessageBoxKind::YesNo, parent)
{
    setObjectName(QStringLiteral("dhkxzfom"));
    bqd = addButton(QStringLiteral("bqd"), QStringLiteral("确定"));
    bqx = addButton(QStringLiteral("bqx"), QStringLiteral("取消"));
    connect(bqd, &QPushButton::clicked, this, &Tdhkxzfom::bqdClick);
    connect(bqx, &QPushButton::clicked, this, &Tdhkxzfom::bqxClick);
}

void Tdhkxzfom::bqdClick()
{
    GintConfirmResult = 1;
    accept();
}

void Tdhkxzfom::bqxClick()
{
    reject();
}

void Tdhkxzfom::reject()
{
    // No answer is "取消": a caller must never act on the "确定" of an earlier question.
    GintConfirmResult = 0;
    MessageBoxForm::reject();
}

int Tdhkxzfom::applyAnswer(int answer)
{
    // Any non-zero answer counts as yes: 2 gives 1 and Accepted, and 0 gives 0 and Rejected.
    GintConfirmResult = answer != 0 ? 1 : 0;
    return answer != 0 ? Accepted : Rejected;
}

void Tdhkxzfom::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bqdClick();
        break;
    case Qt::Key_Escape:
        bqxClick();
        break;
    // Other keys keep the base box's handling.
    default:
        MessageBoxForm::keyPressEvent(event);
    }
}
