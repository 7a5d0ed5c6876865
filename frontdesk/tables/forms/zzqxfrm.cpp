#include "zzqxfrm.h"

#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QLabel>
#include <QLineEdit>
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
    if (!FLstvDataforZzqx) {
        ShowMessageBox(WholeTableCancel::noDesk, GstrMsgCaption);
        reject();
        return;
    }
    const TLstvData &desk = *FLstvDataforZzqx;
    // Held from here on, so the bill shown is the bill cancelled.
    if (!claimDesk(desk))
        return;
    txtzz->setText(desk.strSerialNumber + QLatin1Char('|') + desk.strDeskName);
    labdh->setText(desk.strOddNumbers);
    try {
        m_shown = WholeTableCancel::openBillSums(Database::main(), desk.strSerialNumber,
                                                 desk.strOddNumbers);
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        m_shown = BillSums();
    }
    txtdcsl->setText(QString::number(m_shown.quantity, 'g', 15));
    txthjje->setText(m_shown.amount.toString());
    edczybh->setFocus();
}

void Tzzqxfom::btzzqxClick()
{
    if (!FLstvDataforZzqx && !edczybh->text().trimmed().isEmpty())
        return;
    try {
        const std::optional<ManagerAccount> manager = checkManager();
        if (!manager || !FLstvDataforZzqx)
            return;
        if (!AskOkCancel(WholeTableCancel::question, GstrMsgCaption))
            return;
        const QString refusal = WholeTableCancel(Database::main(), MachineNoAsConflict())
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
    if (!zzqxfom)
        zzqxfom = new Tzzqxfom;
    zzqxfom->FfrmmainForZzqx = &window;
    zzqxfom->FLstvDataforZzqx = desk;
    zzqxfom->edczybh->clear();
    zzqxfom->edczymm->clear();
    ShowModal(zzqxfom);
}
