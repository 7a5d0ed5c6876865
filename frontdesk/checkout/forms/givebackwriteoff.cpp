/*
 * Offers and runs the member-card write-off for a bill. OfferGiveBackWriteOff reads what
 * MemberBookings lists as refused or unconfirmed, asks the cashier and only then opens
 * TGiveBackWriteOffForm. The form shows the same list, takes a manager's login and password, and
 * verifies them with ManagerCheck. It then records the write-off under that manager's name. The
 * offer returns true only when the form is accepted, which happens only after writeOffGiveBacks
 * returns no refusal.
 */
#include "givebackwriteoff.h"

#include <frontdesk/foundation/ui/fieldkeyboards.h>
#include <frontdesk/foundation/ui/formwidgets.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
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

namespace {

// Fits all it lists: give-backs the cloud refused, and charges or member-desk operations whose
// outcome the card can no longer tell.
const QString kWhatIsListed = QStringLiteral("以下会员卡的退回、扣款或操作，云端拒绝或无法确认：");

} // namespace

TGiveBackWriteOffForm::TGiveBackWriteOffForm(Database db, const QString &oddNumbers,
                                             QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_oddNumbers(oddNumbers)
{
    setWindowTitle(QStringLiteral("会员卡核销"));
    auto *layout = new QVBoxLayout(this);
    labowed = namedLabel("labowed", QString(), this);
    labowed->setWordWrap(true);
    try {
        labowed->setText(
            kWhatIsListed + QLatin1Char('\n')
            + MemberBookings::owedMessage(MemberBookings::refusedGiveBacks(db, oddNumbers))
            + QStringLiteral("\n核销后请另行与顾客核对处理。"));
    } catch (const StorageError &e) {
        // A storage failure replaces the list with its message, and the dialog still opens.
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
    // Enter in the login moves to the password, and Enter there submits as the button does.
    connect(edczybh, &QLineEdit::returnPressed, edczymm, [this] { edczymm->setFocus(); });
    connect(edczymm, &QLineEdit::returnPressed, this, [this] { bhxClick(); });
    edczybh->setFocus();
}

void TGiveBackWriteOffForm::bhxClick()
{
    // Only a blank login is stopped here; an empty password is left to ManagerCheck::verify.
    if (edczybh->text().trimmed().isEmpty()) {
        ShowMessageBox(ManagerCheck::loginMissing, GstrMsgCaption);
        edczybh->setFocus();
        return;
    }
    QString refusal;
    const bool ran = RunRule([&] {
        const std::optional<ManagerAccount> manager
            = ManagerCheck::verify(m_db, edczybh->text(), edczymm->text());
        if (!manager) {
            ShowMessageBox(ManagerCheck::refused, GstrMsgCaption);
            // A refused login clears only the password, keeping the login as typed.
            edczymm->clear();
            edczymm->setFocus();
            return false;
        }
        // The write-off runs only with a verified manager, whose name goes with it; an empty
        // string back means it was recorded.
        refusal = MemberBookings::writeOffGiveBacks(m_db, m_oddNumbers, manager->name);
        return true;
    });
    // False from RunRule ends the click here and leaves the dialog open for another try.
    if (!ran)
        return;
    // A refusal also leaves the dialog open.
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        return;
    }
    ShowMessageBox(QStringLiteral("已核销，请另行与顾客核对处理！"), GstrMsgCaption);
    accept();
}

bool OfferGiveBackWriteOff(Database db, const QString &oddNumbers)
{
    QString listed;
    try {
        const QVector<MemberBooking> owed = MemberBookings::refusedGiveBacks(db, oddNumbers);
        // With nothing owed, the cashier is not asked and the result is false.
        if (owed.isEmpty())
            return false;
        listed = MemberBookings::owedMessage(owed);
    } catch (const StorageError &) {
        // A storage failure here is silent and counts as nothing written off, while the form shows
        // such a failure's message.
        return false;
    }
    if (!AskOkCancel(kWhatIsListed + QLatin1Char('\n') + listed
                         + QStringLiteral("\n是否由经理核销（另行与顾客核对处理）？"),
                     GstrMsgCaption))
        return false;
    TGiveBackWriteOffForm form(db, oddNumbers);
    return ShowModal(&form) == QDialog::Accepted;
}
