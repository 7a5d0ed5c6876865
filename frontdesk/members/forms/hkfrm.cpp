/*
 * Builds the card change form. The cashier finds a member by number or identity number, swipes a
 * new card, then confirms. QueryMember looks the member up for MemberUse::ChangeCard and reveals
 * the hidden new-card row. edxkhEnter checks the swipe with memberNumberRefusal and
 * operations().cardIsFree, stores it in m_newCard and hides the row again; only then is b1
 * enabled. b1Click passes the member and the new card to operations().changeCard. clearMember puts
 * all of this state back to empty.
 */
#include "hkfrm.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// This stays null until the member menu first opens the form; FreeMemberForms deletes it and
// resets the pointer.
Thkfom *hkfom = nullptr;

Thkfom::Thkfom(QWidget *parent)
    : MemberForm(parent)
{
    setObjectName(QStringLiteral("hkfom"));
    setWindowTitle(QStringLiteral("换卡"));
    auto *layout = new QVBoxLayout(this);
    // The member's fields sit low and in two rows: the card keyboards find room above them.
    layout->addStretch(1);
    layout->addWidget(
        new QLabel(QStringLiteral("提示:此功能用于会员卡丢失或损坏时换卡使用!"), this));
    layout->addWidget(new QLabel(QStringLiteral("使用前必须先将要更换的卡挂失."), this));
    search = new MemberSearch(
        {"RadioButton1", QStringLiteral("按编号换卡"), "edbh", QStringLiteral("编号")},
        {"RadioButton2", QStringLiteral("按身份证号换卡"), "edsfz", QStringLiteral("身份证号")},
        this);
    layout->addWidget(search);
    info = new MemberInfoGroup(QStringLiteral("会员卡信息"), this, 4);
    layout->addWidget(info);
    auto *card = new QHBoxLayout;
    labelxkh = new QLabel(QStringLiteral("刷新卡>>>"), this);
    edxkh = searchBox("edxkh", this);
    // The swiped card text is masked in the box.
    edxkh->setEchoMode(QLineEdit::Password);
    card->addWidget(labelxkh);
    card->addWidget(edxkh, 1);
    // The new card's row comes with the member found and goes once the card is taken: its
    // room stays, so the form does not jump under the finger.
    keepRoomWhenHidden(labelxkh);
    keepRoomWhenHidden(edxkh);
    layout->addLayout(card);
    auto *buttons = new QHBoxLayout;
    b1 = touchButton("b1", QStringLiteral("换卡"), this);
    b2 = touchButton("b2", QStringLiteral("取消"), this);
    b3 = touchButton("b3", QStringLiteral("退出"), this);
    for (QPushButton *b : {b1, b2, b3})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Mode 0 passes the text as a member number, mode 1 as an identity number.
    connect(search, &MemberSearch::entered, this, [this](int mode, const QString &text) {
        if (mode == 0)
            QueryMember(text, QString());
        else
            QueryMember(QString(), text);
    });
    connect(edxkh, &QLineEdit::returnPressed, this, &Thkfom::edxkhEnter);
    connect(b1, &QPushButton::clicked, this, &Thkfom::b1Click);
    connect(b2, &QPushButton::clicked, this, &Thkfom::b2Click);
    connect(b3, &QPushButton::clicked, this, &QDialog::reject);
}

void Thkfom::showEvent(QShowEvent *event)
{
    MemberForm::showEvent(event);
    FormShow();
}

void Thkfom::FormShow()
{
    clearMember();
    search->choose(1);
}

void Thkfom::clearMember()
{
    m_found = false;
    m_member = MemberRecord();
    // m_newCard is cleared together with the member, so a card accepted for one member never
    // carries over to the next.
    m_newCard.clear();
    info->clear();
    labelxkh->hide();
    edxkh->hide();
    edxkh->clear();
    b1->setEnabled(false);
    b2->setEnabled(false);
}

void Thkfom::QueryMember(const QString &vipNo, const QString &personId)
{
    if (busy())
        return;
    clearMember();
    if (!lookUp(QString(), vipNo, personId, MemberUse::ChangeCard, QStringLiteral("查询失败:"),
                true)) {
        search->box()->clear();
        search->box()->setFocus();
        return;
    }
    // b1 stays disabled until a free card has been swiped. b2 is enabled now so the cashier can
    // give up.
    info->show(m_member);
    labelxkh->show();
    edxkh->show();
    edxkh->clear();
    edxkh->setFocus();
    b2->setEnabled(true);
}

void Thkfom::edxkhEnter()
{
    // The text is trimmed, so a swipe of only blanks is ignored without a message.
    const QString card = edxkh->text().trimmed();
    if (busy() || !m_found || card.isEmpty())
        return;
    // A non-empty text from memberNumberRefusal means the swipe is not accepted: it is shown, and
    // the box is emptied for another swipe.
    const QString bad = memberNumberRefusal(card);
    if (!bad.isEmpty()) {
        showMemberMessage(bad);
        edxkh->clear();
        return;
    }
    bool free = false;
    QString error;
    {
        Busy busy(*this);
        free = operations().cardIsFree(card, &error);
    }
    if (!free) {
        // A card another member holds keeps the form waiting here without a word.
        if (!error.isEmpty())
            showMemberMessage(error);
        edxkh->setFocus();
        return;
    }
    // Once a card is accepted, its row is hidden and no second swipe can replace it. Choosing
    // another card means cancelling with b2 and searching again.
    m_newCard = card;
    labelxkh->hide();
    edxkh->hide();
    b1->setEnabled(true);
    b2->setEnabled(true);
}

void Thkfom::b1Click()
{
    // b1 needs both a found member and an accepted new card. Each is set only by its own step,
    // QueryMember and then edxkhEnter.
    if (busy() || !m_found || m_newCard.isEmpty())
        return;
    if (!askMember(QStringLiteral("确定要更换<") + info->edxm->text() + QStringLiteral(">的卡吗?")))
        return;
    MemberOperationResult result;
    {
        Busy busy(*this);
        result = operations().changeCard(m_member, m_newCard);
    }
    showMemberMessage(result.message);
    // Only a done result or LogFailed resets the form. Otherwise the member and the new card stay,
    // so the change can be tried again.
    if (result.done() || result.status == MemberOperationResult::Status::LogFailed) {
        clearMember();
        search->box()->clear();
        search->box()->setFocus();
    }
}

void Thkfom::b2Click()
{
    if (busy() || !askMember(QStringLiteral("确定要取消换卡吗?")))
        return;
    clearMember();
    search->box()->clear();
    search->box()->setFocus();
}
