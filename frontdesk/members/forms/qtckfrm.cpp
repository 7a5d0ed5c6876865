/*
 * Member query dialog. Each swipe into the masked card box looks the card up for querying only and
 * shows the record in the card panel. Every showing and every lookup clears the box and refocuses
 * it, so the next swipe lands there.
 */
#include "qtckfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tqtckfom *qtckfom = nullptr;

Tqtckfom::Tqtckfom(QWidget *parent)
    : MemberForm(parent)
{
    setObjectName(QStringLiteral("qtckfom"));
    setWindowTitle(QStringLiteral("会员信息查询"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    edkh = searchBox("edkh", this);
    // The reader types the card; the number is not for the screen.
    edkh->setEchoMode(QLineEdit::Password);
    row->addWidget(new QLabel(QStringLiteral("刷卡>>>"), this));
    row->addWidget(edkh, 1);
    layout->addLayout(row);
    panel = new MemberCardPanel(this);
    layout->addWidget(panel);
    btc = touchButton("btc", QStringLiteral("退出"), this);
    layout->addWidget(btc, 0, Qt::AlignRight);
    connect(edkh, &QLineEdit::returnPressed, this, &Tqtckfom::edkhEnter);
    connect(btc, &QPushButton::clicked, this, &QDialog::reject);
}

void Tqtckfom::showEvent(QShowEvent *event)
{
    MemberForm::showEvent(event);
    FormShow();
}

void Tqtckfom::FormShow()
{
    panel->clear();
    edkh->clear();
    edkh->setFocus();
}

void Tqtckfom::edkhEnter()
{
    const QString card = edkh->text().trimmed();
    // Ignores an empty swipe, or one that arrives while a lookup is still running.
    if (busy() || card.isEmpty())
        return;
    // On a failed lookup the box is still cleared and refocused, and the panel keeps whatever
    // FormShow or the last good lookup left.
    if (!lookUp(card, QString(), QString(), MemberUse::Query, QStringLiteral("查询失败："), false,
                MemberRecord::Names::NameOnly)) {
        edkh->clear();
        edkh->setFocus();
        return;
    }
    panel->show(m_member);
    edkh->clear();
    edkh->setFocus();
}
