/*
 * Cancels a desk's whole open bill on a manager's approval, built on ManagerCheckForm. FormShow
 * holds the desk, shows its bill number and loads the open bill's sums into m_shown. btzzqxClick
 * checks the manager, asks for confirmation and runs WholeTableCancel with the shown number and
 * sums; it then reports completion, refreshes the main window and closes. ShowWholeTableCancel
 * creates the global form once and sets both fields before each show.
 */
#include "zzqxfrm.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>

#include <QLabel>
#include <QPushButton>

Tzzqxfom *zzqxfom = nullptr;

Tzzqxfom::Tzzqxfom(QWidget *parent)
    : ManagerCheckForm(QStringLiteral("zzqxfom"), QStringLiteral("整桌取消"), "btzzqx",
                       QStringLiteral("整桌取消"),
                       {QStringLiteral("整桌取消将清除全部已点菜品，请谨慎操作！")}, parent)
{
    btzzqx = actionButton();
    connect(btzzqx, &QPushButton::clicked, this, &Tzzqxfom::btzzqxClick);
}

void Tzzqxfom::FormShow()
{
    // Held from here on, so the bill shown is the bill cancelled.
    if (!showDesk(FLstvDataforZzqx, WholeTableCancel::noDesk))
        return;
    const TLstvData &desk = *FLstvDataforZzqx;
    labdh->setText(desk.strOddNumbers);
    const bool ran = RunRule([&] {
        m_shown = WholeTableCancel::openBillSums(Database::main(), desk.strSerialNumber,
                                                 desk.strOddNumbers);
    });
    // A failed read shows empty sums, and those same empty sums are what run later receives.
    if (!ran)
        m_shown = BillSums();
    showSums(m_shown);
}

void Tzzqxfom::btzzqxClick()
{
    const bool ran = RunRule([&] {
        const std::optional<ManagerAccount> manager = checkManagerFor(FLstvDataforZzqx);
        if (!manager)
            return false;
        if (!AskOkCancel(WholeTableCancel::question, GstrMsgCaption))
            return false;
        const QString refusal
            = WholeTableCancel(Database::main(), MachineNoAsConflict())
                  .run(*FLstvDataforZzqx, labdh->text(), m_shown,
                       {GstrCashierNo, GstrCashierName, manager->number, manager->name});
        if (!refusal.isEmpty()) {
            ShowMessageBox(refusal, GstrMsgCaption);
            return false;
        }
        return true;
    });
    if (!ran)
        return;
    ShowMessageBox(WholeTableCancel::done, GstrMsgCaption);
    if (FfrmmainForZzqx)
        FfrmmainForZzqx->btnRefreshClick();
    accept();
}

void Tzzqxfom::FormClose()
{
    focusSearch(FfrmmainForZzqx);
}

void ShowWholeTableCancel(Tfrmmain &window, TLstvData *desk)
{
    // Created on first use and reused afterwards; the main window and desk are set again for every
    // show.
    if (!zzqxfom)
        zzqxfom = new Tzzqxfom;
    zzqxfom->FfrmmainForZzqx = &window;
    zzqxfom->FLstvDataforZzqx = desk;
    zzqxfom->showForManager();
}
