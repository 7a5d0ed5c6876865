/*
 * Give-back dialog that deducts card points after a prize is returned. A member is found by number
 * or swipe, and any pending give-back is settled first. The clerk types the whole points to deduct
 * while the new total is previewed, and the deduction is booked through operations().giveBack
 * inside a Busy scope. clearMember disables the input and buttons, and only a successful Downdata
 * enables them.
 */
#include "qtfhfrm.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>

#include <common/GlobalVal.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Tqtfhfom *qtfhfom = nullptr;

Tqtfhfom::Tqtfhfom(QWidget *parent)
    : MemberForm(parent)
{
    setObjectName(QStringLiteral("qtfhfom"));
    setWindowTitle(QStringLiteral("返还"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("提示:此功能用于返还奖品后扣除卡内积分"), this));
    search = new MemberSearch(
        {"RadioButton1", QStringLiteral("按编号返还"), "edbh", QStringLiteral("编号:")},
        {"RadioButton2", QStringLiteral("刷卡返还"), "edkh", QStringLiteral("刷卡>>>"), true},
        this);
    layout->addWidget(search);
    info = new MemberInfoGroup(QStringLiteral("会员信息"), this);
    layout->addWidget(info);
    auto *points = new QGridLayout;
    edyjf = named(new QLineEdit(this), "edyjf");
    edxjf = named(new QLineEdit(this), "edxjf");
    edkcjf = named(new QLineEdit(this), "edkcjf");
    // Only digits can be typed, so the deduction is a whole number; readGiveBack also receives the
    // card's current points along with the text.
    edkcjf->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edkcjf));
    for (QLineEdit *box : {edyjf, edxjf, edkcjf})
        box->setMinimumHeight(touchHeight);
    edyjf->setReadOnly(true);
    edxjf->setReadOnly(true);
    FieldKeyboards::attach(edkcjf, FieldKeyboards::Keys::Number);
    points->addWidget(new QLabel(QStringLiteral("原积分"), this), 0, 0);
    points->addWidget(edyjf, 0, 1);
    points->addWidget(new QLabel(QStringLiteral("现积分"), this), 0, 2);
    points->addWidget(edxjf, 0, 3);
    points->addWidget(new QLabel(QStringLiteral("扣除"), this), 1, 0);
    points->addWidget(edkcjf, 1, 1);
    points->addWidget(new QLabel(QStringLiteral("积分"), this), 1, 2);
    layout->addLayout(points);
    addBalanceButtons(layout, QStringLiteral("确定"), b1, b2, b3, bzwcx);

    // Mode 1 sends the text as astrCardNo; every other mode sends it as astrCardVip.
    connect(search, &MemberSearch::entered, this, [this](int mode, const QString &text) {
        if (mode == 1)
            Downdata(text, QString());
        else
            Downdata(QString(), text);
    });
    connect(edkcjf, &QLineEdit::returnPressed, this, &Tqtfhfom::b1Click);
    // textEdited fires on each user edit, so the preview follows typing but is not triggered by
    // the clear() in clearMember.
    connect(edkcjf, &QLineEdit::textEdited, this, &Tqtfhfom::edkcjfKeyUp);
    connect(b1, &QPushButton::clicked, this, &Tqtfhfom::b1Click);
    connect(b2, &QPushButton::clicked, this, &Tqtfhfom::b2Click);
}

void Tqtfhfom::showEvent(QShowEvent *event)
{
    MemberForm::showEvent(event);
    FormShow();
}

void Tqtfhfom::FormShow()
{
    bzwcx->setVisible(GintFingerprint == 1);
    clearMember();
    search->choose(1);
}

void Tqtfhfom::clearMember()
{
    m_found = false;
    m_member = MemberRecord();
    info->clear();
    edyjf->clear();
    edxjf->clear();
    edkcjf->clear();
    edkcjf->setEnabled(false);
    b1->setEnabled(false);
    b2->setEnabled(false);
}

void Tqtfhfom::Downdata(const QString &astrCardNo, const QString &astrCardVip)
{
    if (busy())
        return;
    clearMember();
    if (!lookUp(astrCardNo, astrCardVip, QString(), MemberUse::GiveBack,
                QStringLiteral("查询失败:"), false)) {
        search->box()->clear();
        search->box()->setFocus();
        return;
    }
    // A give-back whose answer was lost is settled before anything else is shown.
    if (const auto settled = operations().settlePendingBooking(m_member)) {
        // Unlike the recharge dialog, a settled give-back prints no slip; a completed one clears
        // the form again and resets the search.
        showMemberMessage(settled->message);
        if (settled->done()) {
            clearMember();
            search->reset();
            return;
        }
    }
    info->show(m_member);
    // Both boxes start at the card's points; edkcjfKeyUp subtracts from this same m_member value.
    edyjf->setText(QString::number(m_member.surplusCredists));
    edxjf->setText(QString::number(m_member.surplusCredists));
    edkcjf->setEnabled(true);
    edkcjf->setFocus();
    b1->setEnabled(true);
    b2->setEnabled(true);
}

void Tqtfhfom::edkcjfKeyUp()
{
    // Empty text converts to 0, which leaves the old total, and 120 points with 30 typed shows 90;
    // the preview does no range check of its own.
    const double deduction = edkcjf->text().toDouble();
    edxjf->setText(QString::number(m_member.surplusCredists - deduction));
}

void Tqtfhfom::b1Click()
{
    if (busy() || !m_found)
        return;
    QString refusal;
    const std::optional<int> points
        = MemberOperations::readGiveBack(edkcjf->text(), m_member.surplusCredists, &refusal);
    if (!points) {
        showMemberMessage(refusal);
        edkcjf->setFocus();
        return;
    }
    if (!askMember(QStringLiteral("确定要扣除积分<%1>分吗?").arg(*points)))
        return;
    MemberOperationResult result;
    {
        Busy busy(*this);
        result = operations().giveBack(m_member, *points);
    }
    // A refusal, whether by the cloud or locally, keeps the member and the typed points for
    // correction; every other status clears the form.
    if (result.status == MemberOperationResult::Status::CloudRefused
        || result.status == MemberOperationResult::Status::Refused) {
        showMemberMessage(result.message);
        return;
    }
    // A completed give-back shows a fixed success notice before the result's own message, so the
    // clerk sees two messages.
    if (result.done())
        showMemberMessage(QStringLiteral("积分返还成功！"));
    showMemberMessage(result.message);
    clearMember();
    search->reset();
}

void Tqtfhfom::b2Click()
{
    if (busy() || !askMember(QStringLiteral("确定要取消返还吗?")))
        return;
    clearMember();
    search->reset();
}
