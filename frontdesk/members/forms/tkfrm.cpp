/*
 * A refund desk: find a member by number or card swipe, then pay back an amount typed into edtk.
 * QueryMember looks the member up and shows the card on the panel. b1Click checks the amount
 * against the card's balance, asks for confirmation, calls the refund and prints the slip if the
 * print box says so. Every showing runs FormShow, which clears the last member and returns the
 * search to mode 1, so nothing is carried over from an earlier use.
 */
#include "tkfrm.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>

#include <common/GlobalVal.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

Ttkfom *tkfom = nullptr;

Ttkfom::Ttkfom(QWidget *parent)
    : MemberForm(parent)
{
    setObjectName(QStringLiteral("tkfom"));
    setWindowTitle(QStringLiteral("退款"));
    auto *layout = new QVBoxLayout(this);
    search = new MemberSearch(
        {"rbbh", QStringLiteral("按编号退款"), "edbh", QStringLiteral("编号：")},
        {"rbsk", QStringLiteral("刷卡退款"), "edkh", QStringLiteral("刷卡>>>"), true}, this);
    layout->addWidget(search);
    // The card's fields in few rows and the amount right below them: the amount's keyboard
    // finds room under the form's boxes.
    panel = new MemberCardPanel(this, 3);
    for (QComboBox *box : panel->findChildren<QComboBox *>())
        box->setFixedHeight(touchHeight); // no taller than the boxes of its row
    layout->addWidget(panel);
    auto *row = new QHBoxLayout;
    edtk = named(new QLineEdit(this), "edtk");
    edtk->setMinimumHeight(touchHeight);
    edtk->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edtk));
    // The validator accepts any run of digits and points, even an empty one or one with several
    // points; only readRefund turns the text into an amount or a refusal.
    FieldKeyboards::attach(edtk, FieldKeyboards::Keys::Text); // digits and the point
    Combdyxp = named(new QComboBox(this), "Combdyxp");
    Combdyxp->addItems({QStringLiteral("不打印小票"), QStringLiteral("打印小票")});
    Combdyxp->setMinimumHeight(touchHeight);
    labelkh = namedLabel("labelkh", QString(), this);
    // Hidden: it holds the refunded card's number only between a refund and the clearMember that
    // follows it.
    labelkh->hide();
    b1 = touchButton("b1", QStringLiteral("退款"), this);
    b2 = touchButton("b2", QStringLiteral("返回"), this);
    row->addWidget(new QLabel(QStringLiteral("退款金额"), this));
    row->addWidget(edtk, 1);
    row->addWidget(Combdyxp);
    row->addWidget(b1);
    row->addWidget(b2);
    layout->addLayout(row);
    layout->addStretch(1);

    connect(search, &MemberSearch::entered, this, [this](int mode, const QString &text) {
        // Mode 1 sends the text as the card number; any other mode sends it as the member number.
        if (mode == 1)
            QueryMember(text, QString());
        else
            QueryMember(QString(), text);
    });
    connect(edtk, &QLineEdit::returnPressed, this, &Ttkfom::b1Click);
    connect(b1, &QPushButton::clicked, this, &Ttkfom::b1Click);
    connect(b2, &QPushButton::clicked, this, &QDialog::reject);
}

void Ttkfom::showEvent(QShowEvent *event)
{
    MemberForm::showEvent(event);
    FormShow();
}

void Ttkfom::FormShow()
{
    // Printing is chosen by default only when GintXtcsMemberTicket is 1; for any other value the
    // slip is off.
    Combdyxp->setCurrentIndex(GintXtcsMemberTicket == 1 ? 1 : 0);
    clearMember();
    search->choose(1);
    search->reset();
}

void Ttkfom::clearMember()
{
    // With m_found false, b1Click refuses until a new lookup succeeds.
    m_found = false;
    m_member = MemberRecord();
    panel->clear();
    edtk->clear();
    labelkh->clear();
}

void Ttkfom::QueryMember(const QString &cardNo, const QString &vipNo)
{
    // Entries that arrive while a call is running are dropped, not queued.
    if (busy())
        return;
    clearMember();
    if (!lookUp(cardNo, vipNo, QString(), MemberUse::Refund, QStringLiteral("查询失败:"), true)) {
        search->reset();
        return;
    }
    // A refund whose answer was lost is settled before anything else is shown.
    if (const auto settled = operations().settlePendingBooking(m_member)) {
        printMemberSlip(QStringLiteral("btk"), *settled, Combdyxp->currentIndex());
        showMemberMessage(settled->message);
        // When the earlier refund is settled for good, the form starts over instead of showing the
        // card for a second refund.
        if (settled->done()) {
            clearMember();
            search->reset();
            return;
        }
    }
    panel->show(m_member);
    edtk->setFocus();
}

void Ttkfom::b1Click()
{
    if (busy())
        return;
    if (!m_found || panel->edbhxx->text().trimmed().isEmpty()) {
        showMemberMessage(QStringLiteral("请先刷卡"));
        return;
    }
    QString refusal;
    const std::optional<Money> amount
        = MemberOperations::readRefund(edtk->text(), m_member.surplusMoney, &refusal);
    if (!amount) {
        showMemberMessage(refusal);
        edtk->setFocus();
        return;
    }
    if (!askMember(QStringLiteral("确定退款吗?")))
        return;
    MemberOperationResult result;
    {
        // Busy covers only the cloud call; the messages and the slip come after it has ended.
        Busy busy(*this);
        result = operations().refund(m_member, *amount);
    }
    // LogFailed is handled like a completed refund: the slip is printed and the form cleared.
    if (!result.done() && result.status != MemberOperationResult::Status::LogFailed) {
        showMemberMessage(result.message);
        return;
    }
    labelkh->setText(m_member.cardNo);
    printMemberSlip(QStringLiteral("btk"), result, Combdyxp->currentIndex());
    showMemberMessage(result.message);
    clearMember();
    search->reset();
}
