/*
 * The base of the manager-authorised desk dialogs. The constructor builds the shared widgets
 * through ManagerFormWidgets and copies their pointers into public members. showDesk claims the
 * desk for this till through DeskClaims before naming it, and showSums fills in the quantity and
 * amount and focuses the login. checkManager verifies the typed login and password. The claim
 * lives in m_claim from showDesk until done, which drops it before the subclass's FormClose runs.
 */
#include "managercheckform.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/wholetablecancel.h>

#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ManagerCheckForm::ManagerCheckForm(const QString &name, const QString &title,
                                   const char *actionName, const QString &actionCaption,
                                   const QStringList &warning, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    // The widgets are built here and then copied out, so the public pointers are valid from
    // construction on.
    m_widgets.build(this, actionName, actionCaption, warning);
    txtzz = m_widgets.txtzz;
    txtdcsl = m_widgets.txtdcsl;
    txthjje = m_widgets.txthjje;
    labdh = m_widgets.labdh;
    edczybh = m_widgets.edczybh;
    edczymm = m_widgets.edczymm;
    btqx = m_widgets.btqx;
    connect(btqx, &QPushButton::clicked, this, &ManagerCheckForm::btqxClick);
}

void ManagerCheckForm::btqxClick()
{
    reject();
}

void ManagerCheckForm::showForManager()
{
    edczybh->clear();
    edczymm->clear();
    ShowModal(this);
}

bool ManagerCheckForm::showDesk(const TLstvData *desk, const QString &noDesk)
{
    // Without a desk the message is shown and the form is rejected, so it does not stay open
    // empty.
    if (!desk) {
        ShowMessageBox(noDesk, GstrMsgCaption);
        reject();
        return false;
    }
    // The desk is claimed before it is named. A desk that another till holds closes the form
    // without ever showing its caption.
    if (!claimDesk(*desk))
        return false;
    txtzz->setText(desk->strSerialNumber + QLatin1Char('|') + desk->strDeskName);
    return true;
}

void ManagerCheckForm::showSums(const BillSums &sums)
{
    // 'g' with 15 digits drops trailing zeros: 3.5 shows "3.5" and 2 shows "2".
    txtdcsl->setText(QString::number(sums.quantity, 'g', 15));
    txthjje->setText(sums.amount.toString());
    edczybh->setFocus();
}

bool ManagerCheckForm::claimDesk(const TLstvData &desk)
{
    QString held;
    // Any claim left from an earlier show is released before a new DeskClaims is created.
    m_claim.reset(); // shown again: claimed anew
    try {
        m_claim = std::make_unique<DeskClaims>(Database::main(), MachineNoAsConflict());
        held = m_claim->claim({desk.strSerialNumber});
    } catch (const StorageError &e) {
        // A storage error while claiming becomes the held text. It is then handled like a desk
        // held elsewhere, and the cashier sees the lockedByOtherTill message instead of the error
        // text.
        held = e.message();
    }
    if (held.isEmpty())
        return true;
    m_claim.reset();
    ShowMessageBox(DispatchRules::lockedByOtherTill, GstrMsgCaption);
    reject();
    return false;
}

std::optional<ManagerAccount> ManagerCheckForm::checkManager()
{
    // A blank login is refused before any database call.
    if (edczybh->text().trimmed().isEmpty()) {
        ShowMessageBox(ManagerCheck::loginMissing, GstrMsgCaption);
        edczybh->setFocus();
        return std::nullopt;
    }
    const std::optional<ManagerAccount> manager
        = ManagerCheck::verify(Database::main(), edczybh->text(), edczymm->text());
    if (!manager)
        ShowMessageBox(ManagerCheck::refused, GstrMsgCaption);
    return manager;
}

std::optional<ManagerAccount> ManagerCheckForm::checkManagerFor(const TLstvData *desk)
{
    // Without a desk a typed login is not even checked.
    if (!desk && !edczybh->text().trimmed().isEmpty())
        return std::nullopt;
    const std::optional<ManagerAccount> manager = checkManager();
    if (!desk)
        return std::nullopt;
    return manager;
}

void ManagerCheckForm::focusSearch(Tfrmmain *window)
{
    // Without the main window or its search edit this does nothing.
    if (window && window->edtSearch) {
        window->edtSearch->selectAll();
        window->edtSearch->setFocus();
    }
}

void ManagerCheckForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void ManagerCheckForm::done(int result)
{
    QDialog::done(result);
    // The base done runs first and then the claim is dropped. The subclass's FormClose therefore
    // runs with the desk already released.
    m_claim.reset(); // the desk is free for other tills again
    FormClose();
}
