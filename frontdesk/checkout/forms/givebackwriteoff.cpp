#include "givebackwriteoff.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/tables/managercheck.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TGiveBackWriteOffForm::TGiveBackWriteOffForm(Database db, const QString &oddNumbers,
                                             QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_oddNumbers(oddNumbers)
{
    setWindowTitle(QStringLiteral("会员卡退回核销"));
    auto *layout = new QVBoxLayout(this);
    labowed = namedLabel("labowed", QString(), this);
    labowed->setWordWrap(true);
    try {
        labowed->setText(QStringLiteral("云端拒绝的会员卡退回（请另行退还顾客）：\n")
                         + MemberBookings::owedMessage(MemberBookings::refusedGiveBacks(db, oddNumbers)));
    } catch (const StorageError &e) {
        labowed->setText(e.message());
    }
    layout->addWidget(labowed);
    auto *grid = new QGridLayout;
    edczybh = named(new QLineEdit(this), "edczybh");
    edczymm = named(new QLineEdit(this), "edczymm");
    edczymm->setEchoMode(QLineEdit::Password);
    for (QLineEdit *e : {edczybh, edczymm})
        e->setMinimumHeight(touchHeight);
    FieldKeyboards::attach({edczybh, edczymm}, FieldKeyboards::Keys::Text);
    grid->addWidget(new QLabel(QStringLiteral("经理登录名"), this), 0, 0);
    grid->addWidget(edczybh, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("口令"), this), 1, 0);
    grid->addWidget(edczymm, 1, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    bhx = touchButton("bhx", QStringLiteral("核销"), this);
    btqx = touchButton("btqx", QStringLiteral("返回"), this);
    buttons->addWidget(bhx);
    buttons->addWidget(btqx);
    layout->addLayout(buttons);
    connect(bhx, &QPushButton::clicked, this, [this] { bhxClick(); });
    connect(btqx, &QPushButton::clicked, this, &QDialog::reject);
    connect(edczybh, &QLineEdit::returnPressed, edczymm, [this] { edczymm->setFocus(); });
    connect(edczymm, &QLineEdit::returnPressed, this, [this] { bhxClick(); });
    edczybh->setFocus();
}

void TGiveBackWriteOffForm::bhxClick()
{
    if (edczybh->text().trimmed().isEmpty()) {
        ShowMessageBox(ManagerCheck::loginMissing, GstrMsgCaption);
        edczybh->setFocus();
        return;
    }
    QString refusal;
    try {
        const std::optional<ManagerAccount> manager
            = ManagerCheck::verify(m_db, edczybh->text(), edczymm->text());
        if (!manager) {
            ShowMessageBox(ManagerCheck::refused, GstrMsgCaption);
            edczymm->clear();
            edczymm->setFocus();
            return;
        }
        refusal = MemberBookings::writeOffGiveBacks(m_db, m_oddNumbers, manager->name);
    } catch (const StorageError &e) {
        refusal = e.message();
    }
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        return;
    }
    ShowMessageBox(QStringLiteral("会员卡退回已核销，请另行退还顾客！"), GstrMsgCaption);
    accept();
}

bool OfferGiveBackWriteOff(Database db, const QString &oddNumbers)
{
    try {
        if (MemberBookings::refusedGiveBacks(db, oddNumbers).isEmpty())
            return false;
    } catch (const StorageError &) {
        return false;
    }
    if (!AskOkCancel(QStringLiteral("云端拒绝了此单的会员卡退回，是否由经理核销（另行退还顾客）？"),
                     GstrMsgCaption))
        return false;
    TGiveBackWriteOffForm form(db, oddNumbers);
    return ShowModal(&form) == QDialog::Accepted;
}
