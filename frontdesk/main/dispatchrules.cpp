/*
 * Decides, for each desk operation of the main window, whether it may go ahead and which action
 * follows, and carries out the clearing of a desk. Each check method reloads the desk's zzgl row
 * through DeskRoom, then tests whether another till holds the desk and what state it is in, and
 * asks DeskRoom about the bill's lines where the state alone does not decide. Three helpers build
 * each DeskVerdict in field order: a refusal, a go-ahead, or a go-ahead behind a question.
 * clearDesk frees the desk and writes the table log in one transaction and changes the record only
 * after the commit. buttonsFor maps a desk's state to the top bar's buttons.
 */
#include "dispatchrules.h"

#include "systemparameters.h"

#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/tablelog.h>
#include <platform/db/dbtransaction.h>

#include <QDateTime>

#include <algorithm>

namespace {

const QString selectDesk = QStringLiteral("请先选择一个桌账！");
const QString selectOpenedDesk = QStringLiteral("请先选择一个已经开台的桌账！");

// A refusal carries no action, so the window only shows the message; focusSearch sends the cursor
// back to the search box afterwards.
DeskVerdict refuse(const QString &message, bool focusSearch = false)
{
    return {DeskAction::None, message, false, focusSearch};
}

DeskVerdict proceed(DeskAction action)
{
    return {action, QString(), false, false};
}

// With question set, the action runs only when the cashier answers OK.
DeskVerdict confirm(DeskAction action, const QString &question)
{
    return {action, question, true, false};
}

} // namespace

QString MemberMenuRefusal()
{
    // A value of 0 in GintSkyBackstageFunction gives the refusal; any other value opens the menu
    // and returns an empty text.
    return GintSkyBackstageFunction == 0 ? QStringLiteral("当前收款员没有操作会员权限!")
                                         : QString();
}

const QString DispatchRules::lockedByOtherTill
    = QStringLiteral("此桌帐正在被其他前台操作,现在不能操作!");
const QString DispatchRules::unlockFailed
    = QStringLiteral("桌台解锁失败，其他前台暂时不能操作此桌：");
const QString DispatchRules::billChanged = QStringLiteral("此桌帐的账单已经变化，请重新选择桌帐！");

bool DeskButtons::operator==(const DeskButtons &o) const
{
    return openAccount == o.openAccount && changeDesk == o.changeDesk && mergeDesk == o.mergeDesk
        && schedule == o.schedule && preCheck == o.preCheck && checkOffList == o.checkOffList
        && checkout == o.checkout && backMoney == o.backMoney && clearDesk == o.clearDesk;
}

DispatchRules::DispatchRules(const Database &db)
    : m_db(db)
    , m_room(db)
{ }

bool DispatchRules::refresh(TLstvData *record)
{
    return m_room.reload(record);
}

bool DispatchRules::heldByOtherTill(int conflict)
{
    // A Conflict of 0 or below means no till holds the desk, and this till's own number is its own
    // hold. For example, Conflict 3 counts as held while this till is 2, but Conflict 2 does not.
    return conflict > 0 && conflict != MachineNoAsConflict();
}

DeskVerdict DispatchRules::openAccount(TLstvData *record)
{
    // A null record and a desk whose row is gone look the same to the cashier: nothing is
    // selected.
    if (!record || !refresh(record))
        return refuse(selectDesk);
    if (heldByOtherTill(record->intConflict))
        return refuse(lockedByOtherTill);
    switch (record->intFlag) {
    case DeskState::Free:
    case DeskState::Reserved:
        return proceed(DeskAction::OpenAccount);
    case DeskState::Occupied:
    case DeskState::Paid:
        // Asked as OK/Cancel, but either answer only ends the operation.
        return {DeskAction::None, QStringLiteral("请选择一个空闲或预定的桌帐！"), true, false};
    }
    // States outside the four cases, such as Disabled, end with no action and no message.
    return proceed(DeskAction::None);
}

DeskVerdict DispatchRules::schedule(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(selectDesk);
    if (heldByOtherTill(record->intConflict))
        return refuse(lockedByOtherTill);
    if (record->intFlag != DeskState::Free)
        return refuse(QStringLiteral("请选择一个空闲的桌帐再预订！"), true);
    // A free desk goes to the reservation form with focusSearch set, the only go-ahead here that
    // also returns focus to the search box.
    return {DeskAction::ScheduleAccount, QString(), false, true};
}

DeskVerdict DispatchRules::doubleClick(TLstvData *record)
{
    // A double click with no desk, or on a desk that has gone, does nothing and shows no refusal.
    if (!record || !refresh(record))
        return proceed(DeskAction::None);
    switch (record->intFlag) {
    case DeskState::Free:
    case DeskState::Reserved:
        return proceed(DeskAction::OpenAccount);
    case DeskState::Occupied:
        return proceed(DeskAction::AccountDetails);
    case DeskState::Paid:
        // Clearing takes the desk lock like the clear button: another till may be adding to
        // the paid bill right now.
        if (heldByOtherTill(record->intConflict))
            return refuse(lockedByOtherTill);
        return confirm(DeskAction::ClearDesk, QStringLiteral("确定清台吗?"));
    }
    return proceed(DeskAction::None);
}

DeskVerdict DispatchRules::checkout(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(QStringLiteral("请先选择或查找一个桌账！"));
    // This is checked before the lock, so a desk with no open line ends quietly even while another
    // till holds it.
    if (m_room.deskHasNoOpenLines(record->strSerialNumber))
        return proceed(DeskAction::None);
    if (heldByOtherTill(record->intConflict))
        return refuse(lockedByOtherTill);
    if (record->intFlag == DeskState::Occupied)
        return proceed(DeskAction::DirectCheckout);
    if (record->intFlag == DeskState::Paid)
        return confirm(DeskAction::AccountDetails, QStringLiteral("此桌已经结账，要继续加菜吗?"));
    return proceed(DeskAction::None);
}

DeskVerdict DispatchRules::clear(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(QStringLiteral("请选择已经结账的桌账清台！"));
    if (heldByOtherTill(record->intConflict))
        return refuse(lockedByOtherTill);
    switch (record->intFlag) {
    case DeskState::Occupied:
        // An occupied desk is cleared without a question only when its bill has no lines, that is,
        // it was opened and never ordered; any line refuses the clearing.
        if (m_room.billHasLines(record->strOddNumbers))
            return refuse(QStringLiteral("请先选择已经结账的桌账！"));
        return proceed(DeskAction::ClearDesk);
    case DeskState::Reserved:
        return confirm(DeskAction::ClearDesk,
                       QStringLiteral("此桌帐已经预定，清台将取消预定，确定吗?"));
    case DeskState::Paid:
        return confirm(DeskAction::ClearDesk, QStringLiteral("确定清台吗?"));
    }
    // Free, Disabled and any other state go to clearing without a question; clearDesk's own checks
    // then decide.
    return proceed(DeskAction::ClearDesk);
}

DeskVerdict DispatchRules::printCheckOffList(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(selectOpenedDesk);
    // The check-off list needs every line sent but, unlike the kitchen call, also accepts a bill
    // with no lines.
    if (m_room.billHasUnsentLines(record->strOddNumbers))
        return refuse(QStringLiteral("此桌有未下单菜品，请先下单！"));
    return proceed(DeskAction::PrintSlip);
}

DeskVerdict DispatchRules::printKitchenCall(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(selectOpenedDesk);
    if (!m_room.billHasLines(record->strOddNumbers))
        return refuse(QStringLiteral("此桌还没有点菜品，请点菜！"));
    if (m_room.billHasUnsentLines(record->strOddNumbers))
        return refuse(QStringLiteral("此单有未下单菜品，请先下单！"));
    return proceed(DeskAction::PrintSlip);
}

DeskVerdict DispatchRules::wholeTableCancel(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(selectOpenedDesk, true);
    return proceed(DeskAction::WholeTableCancel);
}

DeskVerdict DispatchRules::reverseCheckout(TLstvData *record)
{
    if (!record || !refresh(record))
        return refuse(QStringLiteral("请先选择一个空闲桌账！"), true);
    // By the record's desk number, not the panel's first four characters: desk numbers of
    // another length would count another desk's lines.
    if (!m_room.deskHasSettledLines(record->strSerialNumber))
        return refuse(QStringLiteral("此桌帐没有消费记录！"));
    return proceed(DeskAction::ReverseCheckout);
}

QString DispatchRules::clearDesk(TLstvData *record, const DeskClearing &how)
{
    if (!record)
        return QString();
    // This is the stored text of the moment, used as the log row's time.
    const QString now = SystemParameters::storedTime(QDateTime::currentDateTime());
    // Giving back applies only to an occupied desk; on any other state the flag is ignored and the
    // bill number stays as it is.
    const bool givesBack = how.givesBackBill && record->intFlag == DeskState::Occupied;
    // Giving back always resets the header, so keepBillHeader counts only when no bill number is
    // given back.
    const bool keepHeader = how.keepBillHeader && !givesBack;
    // The bill number is the desk number and the water number.
    const int water = givesBack ? std::max(0, record->intWaterNo - 1) : record->intWaterNo;
    const QString bill
        = givesBack ? record->strSerialNumber + QString::number(water) : record->strOddNumbers;
    {
        DbTransaction tx(m_db);
        // Claimed (or held) and the row locked first: a caller that did not claim the desk
        // must not free one another till is working on.
        if (!lockDeskAs(m_db, record->strSerialNumber,
                        how.machine > 0 ? how.machine : MachineNoAsConflict()))
            return lockedByOtherTill;
        // Conflict=0 releases the claim just taken, in the same statement that frees the desk.
        QString set = QStringLiteral("update zzgl set Flag=?,Status=?,Conflict=0");
        QVariantList values {DeskState::Free, DeskState::statusText(DeskState::Free)};
        if (!keepHeader)
            set += QStringLiteral(",GuestNumber=0,ServicerNo='',GuestInfo='',ScheduledTime=''");
        if (givesBack) {
            set += QStringLiteral(",WaterNo=?,OddNumbers=?");
            values << water << bill;
        }
        // Only the desk as shown: settled, reopened or moved meanwhile, it stays as it is.
        if (m_db.exec(set
                          + QStringLiteral(" where SerialNumber=? and Flag=? and "
                                           "trim(coalesce(OddNumbers,''))=?"),
                      values << record->strSerialNumber << record->intFlag
                             << (record->strOddNumbers.isNull() ? QStringLiteral("")
                                                                : record->strOddNumbers))
            != 1)
            return billChanged;
        // The log keeps the desk as it was before clearing: its number, name, bill, guests,
        // servicer and guest information.
        TableLogRow log;
        log.operation = QStringLiteral("清台");
        log.time = now;
        log.oldDeskNo = record->strSerialNumber;
        log.oldDeskName = record->strDeskName;
        log.oldOddNumbers = record->strOddNumbers;
        log.guestNumber = record->intGuestNumber;
        log.servicer = record->strServicerNo + QLatin1Char('|') + record->strServicerName;
        log.guestInfo = record->strGuestInfo;
        // A null machineNo uses this till's GstrMachineNo; an empty but non-null one is written as
        // it is.
        log.machineNo = how.machineNo.isNull() ? GstrMachineNo : how.machineNo;
        appendTableLog(m_db, log);
        tx.commit();
    }
    // The record follows only once the database has the change.
    record->intFlag = DeskState::Free;
    record->strStatus = DeskState::statusText(DeskState::Free);
    record->intConflict = 0;
    // When nothing was given back, these lines set the values the record already had.
    record->intWaterNo = water;
    record->strOddNumbers = bill;
    // With the header kept, the guests, servicer, guest information and reservation time stay on
    // the record, as they do in zzgl.
    if (keepHeader)
        return QString();
    record->intGuestNumber = 0;
    record->strServicerNo.clear();
    record->strGuestInfo.clear();
    record->strScheduledTime.clear();
    return QString();
}

DeskButtons DispatchRules::buttonsFor(const TLstvData *record)
{
    DeskButtons b;
    // Without a record every button keeps the DeskButtons default, off.
    if (!record)
        return b;
    const int flag = record->intFlag;
    b.openAccount = flag == DeskState::Free || flag == DeskState::Reserved;
    b.changeDesk = flag == DeskState::Occupied;
    b.mergeDesk = flag == DeskState::Occupied;
    b.schedule = flag == DeskState::Free;
    b.preCheck = flag == DeskState::Occupied;
    b.checkOffList = flag == DeskState::Occupied;
    b.checkout = flag == DeskState::Occupied;
    // The short-circuit order runs the settled-lines query only for free desks, and only when
    // GintXtcsIsAntiSettlement is 1.
    b.backMoney = GintXtcsIsAntiSettlement == 1
        && (flag == DeskState::Paid
            || (flag == DeskState::Free && m_room.deskHasSettledLines(record->strSerialNumber)));
    // A paid desk can always be cleared; an occupied one only while it has no open (Checkout=0)
    // line, the same test checkout uses to end quietly.
    b.clearDesk = flag == DeskState::Paid
        || (flag == DeskState::Occupied && m_room.deskHasNoOpenLines(record->strSerialNumber));
    return b;
}
