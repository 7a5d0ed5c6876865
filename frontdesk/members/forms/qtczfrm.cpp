/*
 * Recharge dialog for stored-value cards. A member is found by number or swipe, and any pending
 * recharge is settled first. The clerk then enters a recharge with an optional gift, and the new
 * balance is previewed while typing. clearMember locks the amount fields and buttons, and only a
 * successful LookUpMember unlocks them, so a booking always follows a lookup.
 */
#include "qtczfrm.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>

#include <common/GlobalVal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Tqtczfom *qtczfom = nullptr;

// While typing, the amount boxes accept only digits and points, so the text can still be empty or
// hold several points; MemberOperations::readRecharge in b1Click decides what amount, if any, it
// stands for.
static QLineEdit *amountBox(const char *name, QWidget *parent)
{
    auto *box = named(new QLineEdit(parent), name);
    box->setMinimumHeight(touchHeight);
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), box));
    FieldKeyboards::attach(box, FieldKeyboards::Keys::Text); // digits and the point
    return box;
}

Tqtczfom::Tqtczfom(QWidget *parent)
    : MemberForm(parent)
{
    setObjectName(QStringLiteral("qtczfom"));
    setWindowTitle(QStringLiteral("会员卡充值"));
    auto *layout = new QVBoxLayout(this);
    search = new MemberSearch(
        {"RadioButton1", QStringLiteral("按编号充值"), "edbh", QStringLiteral("编号:")},
        {"RadioButton2", QStringLiteral("刷卡充值"), "edkh", QStringLiteral("刷卡>>>"), true},
        this);
    layout->addWidget(search);
    info = new MemberInfoGroup(QStringLiteral("会员信息"), this);
    layout->addWidget(info);

    auto *money = new QGridLayout;
    edyye = named(new QLineEdit(this), "edyye");
    edxye = named(new QLineEdit(this), "edxye");
    for (QLineEdit *box : {edyye, edxye}) {
        box->setReadOnly(true);
        box->setMinimumHeight(touchHeight);
    }
    edczje = amountBox("edczje", this);
    chekzs = named(new QCheckBox(QStringLiteral("赠送金额"), this), "chekzs");
    chekzs->setMinimumHeight(touchHeight);
    edzsje = amountBox("edzsje", this);
    Combdyxp = named(new QComboBox(this), "Combdyxp");
    Combdyxp->addItems({QStringLiteral("不打印小票"), QStringLiteral("打印小票")});
    Combdyxp->setMinimumHeight(touchHeight);
    money->addWidget(new QLabel(QStringLiteral("原余额"), this), 0, 0);
    money->addWidget(edyye, 0, 1);
    money->addWidget(new QLabel(QStringLiteral("现余额"), this), 0, 2);
    money->addWidget(edxye, 0, 3);
    money->addWidget(new QLabel(QStringLiteral("充值"), this), 1, 0);
    money->addWidget(edczje, 1, 1);
    money->addWidget(chekzs, 1, 2);
    money->addWidget(edzsje, 1, 3);
    money->addWidget(Combdyxp, 2, 3);
    layout->addLayout(money);

    addBalanceButtons(layout, QStringLiteral("充值"), b1, b2, b3, bzwcx);

    // Mode 1 sends the text as cardNo; every other mode sends it as vipNo.
    connect(search, &MemberSearch::entered, this, [this](int mode, const QString &text) {
        if (mode == 1)
            LookUpMember(text, QString());
        else
            LookUpMember(QString(), text);
    });
    connect(edczje, &QLineEdit::returnPressed, this, &Tqtczfom::b1Click);
    connect(edzsje, &QLineEdit::returnPressed, this, &Tqtczfom::b1Click);
    // textEdited fires only on user edits, so setText in clearMember and chekzsClick does not
    // trigger it; for that reason chekzsClick calls updateNewBalance itself.
    connect(edczje, &QLineEdit::textEdited, this, &Tqtczfom::updateNewBalance);
    connect(edzsje, &QLineEdit::textEdited, this, &Tqtczfom::updateNewBalance);
    connect(chekzs, &QCheckBox::clicked, this, &Tqtczfom::chekzsClick);
    connect(b1, &QPushButton::clicked, this, &Tqtczfom::b1Click);
    connect(b2, &QPushButton::clicked, this, &Tqtczfom::b2Click);
}

void Tqtczfom::showEvent(QShowEvent *event)
{
    MemberForm::showEvent(event);
    FormShow();
}

void Tqtczfom::FormShow()
{
    // The ticket choice is reset from the system setting on every showing: 1 selects printing, any
    // other value selects no printing. The fingerprint button is likewise shown only when its
    // setting is 1.
    Combdyxp->setCurrentIndex(GintXtcsMemberTicket == 1 ? 1 : 0);
    bzwcx->setVisible(GintFingerprint == 1);
    clearMember();
    search->choose(1);
}

void Tqtczfom::clearMember()
{
    m_found = false;
    m_member = MemberRecord();
    info->clear();
    edyye->clear();
    edxye->clear();
    // Amounts reset to 0, and everything editable is disabled until LookUpMember succeeds, so
    // b1Click cannot book against stale data.
    edczje->setText(QStringLiteral("0"));
    edczje->setEnabled(false);
    chekzs->setChecked(false);
    chekzs->setEnabled(false);
    edzsje->setText(QStringLiteral("0"));
    edzsje->setEnabled(false);
    b1->setEnabled(false);
    b2->setEnabled(false);
}

bool Tqtczfom::LookUpMember(const QString &cardNo, const QString &vipNo)
{
    if (busy())
        return false;
    clearMember();
    const bool found
        = lookUp(cardNo, vipNo, QString(), MemberUse::Recharge, QStringLiteral("查询失败:"), false);
    if (!found) {
        search->box()->clear();
        search->box()->setFocus();
        return false;
    }
    // A recharge whose answer was lost is settled before anything else is shown.
    if (const auto settled = operations().settlePendingBooking(m_member)) {
        printMemberSlip(QStringLiteral("bcz"), *settled, Combdyxp->currentIndex());
        showMemberMessage(settled->message);
        if (settled->done()) {
            search->reset();
            return false;
        }
    }
    info->show(m_member);
    // The old and new balances start equal; updateNewBalance then adds the typed amounts to the
    // balance held in m_member.
    edyye->setText(m_member.surplusMoney.toString());
    edxye->setText(m_member.surplusMoney.toString());
    edczje->setEnabled(true);
    edczje->clear();
    edczje->setFocus();
    chekzs->setEnabled(true);
    b1->setEnabled(true);
    b2->setEnabled(true);
    return true;
}

void Tqtczfom::updateNewBalance()
{
    if (!m_found)
        return;
    // Beyond what the till takes counts nothing here; the button asks for the amount again.
    const Money recharge = Money::fromOutside(edczje->text()).value_or(Money());
    const Money gift
        = chekzs->isChecked() ? Money::fromOutside(edzsje->text()).value_or(Money()) : Money();
    edxye->setText((m_member.surplusMoney + recharge + gift).toString());
}

void Tqtczfom::chekzsClick()
{
    edzsje->setEnabled(chekzs->isChecked());
    if (chekzs->isChecked()) {
        edzsje->setFocus();
        edzsje->selectAll();
    } else {
        edzsje->setText(QStringLiteral("0"));
        if (edczje->isEnabled())
            edczje->setFocus();
    }
    updateNewBalance();
}

void Tqtczfom::b1Click()
{
    if (busy())
        return;
    if (!m_found || info->edxm->text().trimmed().isEmpty()) {
        showMemberMessage(QStringLiteral("请先输入编号或刷卡查询会员！"));
        return;
    }
    QString refusal;
    const std::optional<RechargeAmounts> amounts = MemberOperations::readRecharge(
        edczje->text(), chekzs->isChecked(), edzsje->text(), &refusal);
    if (!amounts) {
        showMemberMessage(refusal);
        edczje->setFocus();
        edczje->selectAll();
        return;
    }
    // The question quotes the amounts as readRecharge parsed them rather than the raw text, so the
    // clerk confirms exactly what will be booked.
    QString question
        = QStringLiteral("确定要充值<") + amounts->recharge.toString() + QStringLiteral("元>");
    if (chekzs->isChecked())
        question += QStringLiteral(",赠送<") + amounts->gift.toString() + QStringLiteral("元>");
    question += QStringLiteral("吗?");
    if (!askMember(question))
        return;
    if (chekzs->isChecked() && !askMember(QStringLiteral("赠送金额不收取现金，确定吗?")))
        return;
    MemberOperationResult result;
    {
        // Busy covers only the cloud booking; it ends before the slip and the message are handled.
        Busy busy(*this);
        result = operations().recharge(m_member, *amounts);
    }
    printMemberSlip(QStringLiteral("bcz"), result, Combdyxp->currentIndex());
    showMemberMessage(result.message);
    // Only a completed booking or a LogFailed result clears the form; any other status keeps the
    // member and the amounts so the clerk can correct them and try again.
    if (result.done() || result.status == MemberOperationResult::Status::LogFailed) {
        clearMember();
        search->reset();
    }
}

void Tqtczfom::b2Click()
{
    if (busy() || !askMember(QStringLiteral("确定要取消充值吗?")))
        return;
    clearMember();
    search->reset();
}
