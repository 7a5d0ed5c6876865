/*
 * Builds one form class that serves the loss report, unfreeze and cancellation screens, with its
 * texts and its second search mode chosen by the MemberUse given to the constructor. A search
 * entry calls QueryMember, which clears the form, looks the member up through lookUp and, on
 * success, shows the record and enables the operate and cancel buttons. b1Click asks for
 * confirmation and passes the member to operations().changeState inside a Busy scope. After a done
 * or LogFailed result the form resets. The three subclasses only fix the MemberUse and the object
 * name.
 */
#include "cardstateforms.h"

#include <frontdesk/foundation/ui/formwidgets.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// These stay null until the member menu first opens the form; FreeMemberForms deletes them and
// sets them back to null.
Tgsfom *gsfom = nullptr;
Tjgfom *jgfom = nullptr;
Tzxfom *zxfom = nullptr;

namespace {

// Holds the texts that differ between the three uses: the window title, the two search mode
// captions, the operate button, and the question b2 asks before clearing.
struct StateTexts
{
    QString title;
    QString byNumber;
    QString second;
    QString operate;
    QString cancelQuestion;
};

// Any use other than Loss and Unfreeze gets the cancellation texts.
StateTexts textsOf(MemberUse use)
{
    switch (use) {
    case MemberUse::Loss:
        return {"挂失", "按编号挂失", "按身份证号挂失", "挂失", "确定要取消挂失吗?"};
    case MemberUse::Unfreeze:
        return {"解挂", "按编号解挂", "按身份证号解挂", "解挂", "确定要取消解挂吗?"};
    default:
        return {"注销", "按编号注销", "刷卡注销", "注销", "确定不注销此卡吗?"};
    }
}

} // namespace

CardStateForm::CardStateForm(MemberUse use, QWidget *parent)
    : MemberForm(parent)
    , m_use(use)
{
    const StateTexts t = textsOf(use);
    const bool cancel = use == MemberUse::Cancel;
    setWindowTitle(t.title);
    auto *layout = new QVBoxLayout(this);
    if (cancel)
        layout->addWidget(
            new QLabel(QStringLiteral("提示:会员卡注销后不能再恢复,请谨慎操作!"), this));
    // On the cancellation form the second mode reads a swiped card into edkh; the other two forms
    // take an identity number into edsfz.
    search = new MemberSearch(
        {"RadioButton1", t.byNumber, "edbh", QStringLiteral("编号")},
        cancel
            ? MemberSearch::Mode {"RadioButton2", t.second, "edkh", QStringLiteral("刷卡>>>"), true}
            : MemberSearch::Mode {"RadioButton2", t.second, "edsfz", QStringLiteral("身份证号")},
        this);
    layout->addWidget(search);
    info = new MemberInfoGroup(QStringLiteral("会员信息"), this);
    layout->addWidget(info);
    // Edit9 exists only on the cancellation form. The other forms leave it null, which is why
    // clearMember and QueryMember test it before use.
    if (cancel) {
        Edit9 = named(new QLineEdit(QStringLiteral("0"), this), "Edit9");
        Edit9->hide();
    }
    auto *buttons = new QHBoxLayout;
    b1 = touchButton("b1", t.operate, this);
    b2 = touchButton("b2", QStringLiteral("取消"), this);
    b3 = touchButton("b3", cancel ? QStringLiteral("返回") : QStringLiteral("退出"), this);
    for (QPushButton *b : {b1, b2, b3})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Mode 0 always sends a member number. Mode 1 sends the text as a card number when cancelling
    // and as an identity number otherwise, matching the second Mode built above.
    connect(search, &MemberSearch::entered, this, [this, cancel](int mode, const QString &text) {
        if (mode == 0)
            QueryMember(QString(), text, QString());
        else if (cancel)
            QueryMember(text, QString(), QString());
        else
            QueryMember(QString(), QString(), text);
    });
    connect(b1, &QPushButton::clicked, this, &CardStateForm::b1Click);
    connect(b2, &QPushButton::clicked, this, &CardStateForm::b2Click);
    connect(b3, &QPushButton::clicked, this, &QDialog::reject);
}

void CardStateForm::showEvent(QShowEvent *event)
{
    MemberForm::showEvent(event);
    FormShow();
}

void CardStateForm::FormShow()
{
    // Every show starts with no member and with b1 and b2 disabled. A member from an earlier visit
    // therefore cannot be operated on.
    clearMember();
    search->choose(1);
}

void CardStateForm::clearMember()
{
    m_found = false;
    m_member = MemberRecord();
    info->clear();
    if (Edit9)
        Edit9->setText(QStringLiteral("0"));
    b1->setEnabled(false);
    b2->setEnabled(false);
}

void CardStateForm::QueryMember(const QString &cardNo, const QString &vipNo,
                                const QString &personId)
{
    if (busy())
        return;
    clearMember();
    // The unfreeze form puts a full-width colon after its failure prefix; the other forms use an
    // ASCII colon.
    const QString prefix
        = m_use == MemberUse::Unfreeze ? QStringLiteral("查询失败：") : QStringLiteral("查询失败:");
    // On a failed lookup the form stays cleared, and the search box is emptied and focused for the
    // next entry.
    if (!lookUp(cardNo, vipNo, personId, m_use, prefix, true)) {
        search->box()->clear();
        search->box()->setFocus();
        return;
    }
    info->show(m_member);
    if (Edit9)
        Edit9->setText(m_member.surplusMoney.toString());
    b1->setEnabled(true);
    b2->setEnabled(true);
}

void CardStateForm::b1Click()
{
    if (busy() || !m_found)
        return;
    // Cancellation is refused while the balance is positive; a zero balance goes on to the
    // confirmation question.
    if (m_use == MemberUse::Cancel && m_member.surplusMoney.isPositive()) {
        showMemberMessage(QStringLiteral("卡内还有存款，不能注销！"));
        return;
    }
    if (!askMember(QStringLiteral("确定要") + textsOf(m_use).operate + QStringLiteral("<")
                   + info->edxm->text() + QStringLiteral(">的卡吗?")))
        return;
    MemberOperationResult result;
    {
        // The Busy guard covers only the changeState call. It ends at the closing brace, before
        // the result message is shown.
        Busy busy(*this);
        result = operations().changeState(m_use, m_member);
    }
    showMemberMessage(result.message);
    // Only a done result or LogFailed resets the form. Any other status leaves the member shown,
    // so the cashier can press b1 again.
    if (result.done() || result.status == MemberOperationResult::Status::LogFailed) {
        clearMember();
        search->box()->clear();
        search->box()->setFocus();
    }
}

void CardStateForm::b2Click()
{
    // Drops the found member without changing the card, and only after the cashier confirms.
    if (busy() || !askMember(textsOf(m_use).cancelQuestion))
        return;
    clearMember();
    search->box()->clear();
    search->box()->setFocus();
}

Tgsfom::Tgsfom(QWidget *parent)
    : CardStateForm(MemberUse::Loss, parent)
{
    setObjectName(QStringLiteral("gsfom"));
}

Tjgfom::Tjgfom(QWidget *parent)
    : CardStateForm(MemberUse::Unfreeze, parent)
{
    setObjectName(QStringLiteral("jgfom"));
}

Tzxfom::Tzxfom(QWidget *parent)
    : CardStateForm(MemberUse::Cancel, parent)
{
    setObjectName(QStringLiteral("zxfom"));
}
