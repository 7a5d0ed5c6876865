/*
 * A modal dialog in which a manager's login and password authorize cancelling the whole open bill
 * of one desk. ShowWholeTableCancel creates the single global form on first use, points it at the
 * main window and the desk, clears the login fields and shows it modally. showEvent then runs
 * FormShow, which fills the labels and keeps the bill's quantity and amount in m_shown.
 * btzzqxClick verifies the manager, asks for confirmation and passes m_shown and the bill number
 * shown in labdh to WholeTableCancel::run. Every close goes through done, which hands focus back
 * to the main window's search box.
 */
#include "zzqxfrm.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/mainfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Tzzqxfom *zzqxfom = nullptr;

Tzzqxfom::Tzzqxfom(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("zzqxfom"));
    setWindowTitle(QStringLiteral("整桌取消"));
    // The layout object builds every widget; the assignments below only alias them into the form's
    // public fields.
    m_widgets.build(this, "btzzqx", QStringLiteral("整桌取消"),
                    {QStringLiteral("整桌取消将清除全部已点菜品，请谨慎操作！")});
    txtzz = m_widgets.txtzz;
    txtdcsl = m_widgets.txtdcsl;
    txthjje = m_widgets.txthjje;
    labdh = m_widgets.labdh;
    edczybh = m_widgets.edczybh;
    edczymm = m_widgets.edczymm;
    btzzqx = m_widgets.action;
    btqx = m_widgets.btqx;
    connect(btzzqx, &QPushButton::clicked, this, &Tzzqxfom::btzzqxClick);
    connect(btqx, &QPushButton::clicked, this, &Tzzqxfom::btqxClick);
}

void Tzzqxfom::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tzzqxfom::FormShow()
{
    // With no desk there is nothing to show. reject closes the dialog and, through done, still
    // returns focus to the search box.
    if (!FLstvDataforZzqx) {
        ShowMessageBox(WholeTableCancel::noDesk, GstrMsgCaption);
        reject();
        return;
    }
    const TLstvData &desk = *FLstvDataforZzqx;
    txtzz->setText(desk.strSerialNumber + QLatin1Char('|') + desk.strDeskName);
    labdh->setText(desk.strOddNumbers);
    try {
        // A storage failure shows its message and falls back to default sums, so the form still
        // opens.
        m_shown = WholeTableCancel::openBillSums(Database::main(), desk.strSerialNumber,
                                                 desk.strOddNumbers);
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        m_shown = BillSums();
    }
    // 'g' with 15 significant digits prints 2.5 as "2.5" and 3 as "3", with no trailing zeros.
    txtdcsl->setText(QString::number(m_shown.quantity, 'g', 15));
    txthjje->setText(m_shown.amount.toString());
    edczybh->setFocus();
}

void Tzzqxfom::btzzqxClick()
{
    // Only the login is checked before any database work; an empty password is left to
    // ManagerCheck::verify.
    if (edczybh->text().trimmed().isEmpty()) {
        ShowMessageBox(ManagerCheck::loginMissing, GstrMsgCaption);
        edczybh->setFocus();
        return;
    }
    if (!FLstvDataforZzqx)
        return;
    try {
        Database db = Database::main();
        const std::optional<ManagerAccount> manager
            = ManagerCheck::verify(db, edczybh->text(), edczymm->text());
        if (!manager) {
            ShowMessageBox(ManagerCheck::refused, GstrMsgCaption);
            return;
        }
        if (!AskOkCancel(WholeTableCancel::question, GstrMsgCaption))
            return;
        // run gets the bill number as displayed, the sums read by FormShow, the cashier and the
        // verified manager. A non-empty result is the refusal text, and the form stays open.
        const QString refusal = WholeTableCancel(db, MachineNoAsConflict())
                                    .run(*FLstvDataforZzqx, labdh->text(), m_shown,
                                         {GstrCashierNo, GstrCashierName, manager->number,
                                          manager->name});
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, GstrMsgCaption);
            return;
        }
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return;
    }
    ShowMessageBox(WholeTableCancel::done, GstrMsgCaption);
    // The main window is refreshed before accept, so the cancelled desk is already shown when
    // FormClose moves focus to its search box.
    if (FfrmmainForZzqx)
        FfrmmainForZzqx->btnRefreshClick();
    accept();
}

void Tzzqxfom::btqxClick()
{
    reject();
}

// accept, reject and closing the window all end in done, so FormClose runs on every way out.
void Tzzqxfom::done(int result)
{
    QDialog::done(result);
    FormClose();
}

void Tzzqxfom::FormClose()
{
    if (FfrmmainForZzqx && FfrmmainForZzqx->edtSearch) {
        FfrmmainForZzqx->edtSearch->selectAll();
        FfrmmainForZzqx->edtSearch->setFocus();
    }
}

// The form is created on first use and then reused. The login fields are cleared on each call, so
// an earlier manager's password is not left filled in.
void ShowWholeTableCancel(Tfrmmain &window, TLstvData *desk)
{
    if (!zzqxfom)
        zzqxfom = new Tzzqxfom;
    zzqxfom->FfrmmainForZzqx = &window;
    zzqxfom->FLstvDataforZzqx = desk;
    zzqxfom->edczybh->clear();
    zzqxfom->edczymm->clear();
    ShowModal(zzqxfom);
}
