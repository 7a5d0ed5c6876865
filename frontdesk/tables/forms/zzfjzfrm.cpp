/*
 * Reopens a desk's last settled bill on a manager's approval, built on ManagerCheckForm. FormShow
 * holds the desk and loads that bill into m_bill, whose number and sums are shown. btfjzClick
 * checks the manager and then calls reverse, which asks for confirmation, runs ReverseCheckout,
 * settles the cloud side and reports anything still owed or failed. On success the main window is
 * refreshed and the form closes; FormClose recomputes the desk's consumption. ShowReverseCheckout
 * creates the global form once and sets the main window and desk before each show.
 */
#include "zzfjzfrm.h"

#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/runrule.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/forms/mainfrm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QLabel>
#include <QPushButton>

Tzzfjzfom *zzfjzfom = nullptr;

Tzzfjzfom::Tzzfjzfom(QWidget *parent)
    : ManagerCheckForm(QStringLiteral("zzfjzfom"), ReverseCheckout::operationWord, "btfjz",
                       QStringLiteral("反结账"),
                       {QStringLiteral("整桌反结账将使此桌帐最后一笔已结营业处于"),
                        QStringLiteral("未结状态并取消全部折扣优惠，请谨慎操作！")},
                       parent)
{
    btfjz = actionButton();
    connect(btfjz, &QPushButton::clicked, this, &Tzzfjzfom::btfjzClick);
}

void Tzzfjzfom::FormShow()
{
    // Held from here on, so the bill shown is the bill reopened.
    if (!showDesk(FLstvDataforZzfjz, ReverseCheckout::noDesk))
        return;
    const TLstvData &desk = *FLstvDataforZzfjz;
    const bool ran = RunRule(
        [&] { m_bill = ReverseCheckout::lastSettledBill(Database::main(), desk.strSerialNumber); });
    // A failed read leaves an empty bill, which reverse then refuses with nothingSettled.
    if (!ran)
        m_bill = ReversalBill();
    labdh->setText(m_bill.oddNumbers);
    showSums(m_bill.sums);
}

void Tzzfjzfom::btfjzClick()
{
    const bool ran = RunRule([&] {
        // A missing manager or a reversal that stopped makes the rule return false, so the form
        // stays open.
        const std::optional<ManagerAccount> manager = checkManagerFor(FLstvDataforZzfjz);
        if (!manager)
            return false;
        if (!reverse(*manager))
            return false;
        return true;
    });
    if (!ran)
        return;
    if (FfrmmainForZzfjz)
        FfrmmainForZzfjz->btnRefreshClick();
    accept();
}

bool Tzzfjzfom::reverse(const ManagerAccount &manager)
{
    Database db = Database::main();
    const QString serial = FLstvDataforZzfjz->strSerialNumber;
    // The checks run in this order: a settled bill exists, the cloud is reachable when a card
    // paid, the member-card question, then the general question. Each stop returns before
    // ReverseCheckout runs.
    if (m_bill.oddNumbers.isEmpty()) {
        ShowMessageBox(ReverseCheckout::nothingSettled, GstrMsgCaption);
        return false;
    }
    // A card paid: the give-back needs the cloud, so nothing starts without it.
    if (ReverseCheckout::paidByCard(db, m_bill.oddNumbers)) {
        QString message;
        if (!CloudConnect(HTTPRIO1, message)) {
            ShowMessageBox(ReverseCheckout::cannotConnect + message, GstrMsgCaption);
            return false;
        }
    }
    // Declining the member-card question rejects the whole form, whereas declining the final
    // question leaves the form open.
    if (!ReverseCheckout::memberOf(db, serial, m_bill.oddNumbers).isEmpty()
        && !AskOkCancel(ReverseCheckout::cardQuestion, GstrMsgCaption)) {
        reject();
        return false;
    }
    if (!AskOkCancel(ReverseCheckout::question, GstrMsgCaption))
        return false;
    const QString refusal
        = ReverseCheckout(db, MachineNoAsConflict())
              .run(*FLstvDataforZzfjz, m_bill,
                   {GstrCashierNo, GstrCashierName, manager.loginName, manager.name},
                   StockRoom::fromGlobals());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, GstrMsgCaption);
        return false;
    }
    // Runs only once the local reversal has returned no refusal. Money still owed and failed
    // withdrawals are reported separately, and the done message appears only when nothing is owed.
    const ReversalCloudOutcome cloud = ReverseCheckout::finishWithCloud(
        db, HTTPRIO1, CloudAccount::fromGlobals(), m_bill.oddNumbers);
    if (!cloud.owed.isEmpty())
        ShowMessageBox(ReverseCheckout::failed + QLatin1Char('\n') + cloud.owed
                           + QStringLiteral("\n此单再次结账时会先退回。"),
                       GstrMsgCaption);
    if (!cloud.withdrawalFailures.isEmpty())
        ShowMessageBox(ReverseCheckout::serverFailed + QLatin1Char('\n') + cloud.withdrawalFailures
                           + QStringLiteral("\n下次上传时会重新撤回。"),
                       GstrMsgCaption);
    if (cloud.owed.isEmpty())
        ShowMessageBox(ReverseCheckout::done, GstrMsgCaption);
    // Returns true once run has succeeded, whatever the cloud outcome, so the main window is
    // refreshed and the form closes.
    return true;
}

void Tzzfjzfom::FormClose()
{
    focusSearch(FfrmmainForZzfjz);
    // With no desk, or no open bill on it, there is no consumption to recompute.
    if (!FLstvDataforZzfjz || FLstvDataforZzfjz->strOddNumbers.isEmpty())
        return;
    try {
        FLstvDataforZzfjz->douConsumption = ReverseCheckout::storeConsumption(
            Database::main(), FLstvDataforZzfjz->strSerialNumber, FLstvDataforZzfjz->strOddNumbers);
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
    }
}

void ShowReverseCheckout(Tfrmmain &window, TLstvData *desk)
{
    // Created on first use and reused afterwards; both fields are set again on every call.
    if (!zzfjzfom)
        zzfjzfom = new Tzzfjzfom;
    zzfjzfom->FfrmmainForZzfjz = &window;
    zzfjzfom->FLstvDataforZzfjz = desk;
    zzfjzfom->showForManager();
}
