#pragma once

#include "deskroom.h"

#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>

#include <QString>

/**
 * The member menu (the main window's and the fast-food screen's button) opens for a cashier
 * with the back-office right (GintSkyBackstageFunction); otherwise this returns the refusal
 * "当前收款员没有操作会员权限!". Empty when it opens.
 */
QString MemberMenuRefusal();

/** What the main window does with a desk once an operation's checks are through. */
enum class DeskAction {
    None, // nothing (refused, cancelled, or nothing to do)
    OpenAccount, // the opening form, then the bill screen
    AccountDetails, // the bill screen
    DirectCheckout, // the bill screen, which checks the desk out at once
    ScheduleAccount, // the reservation form
    ClearDesk, // clearing under the desk lock
    PrintSlip, // a slip or ticket through the print service
    WholeTableCancel, // the whole-table cancel form
    ReverseCheckout, // the reversal form
};

/**
 * The outcome of an operation's checks. The message comes first: a plain message, or, when
 * question is set, an OK/Cancel question whose Cancel stops the action.
 */
struct DeskVerdict
{
    DeskAction action = DeskAction::None;
    QString message;
    bool question = false;
    /** Afterwards the search box's text is selected and focused. */
    bool focusSearch = false;
};

/** The nine desk buttons of the top bar that a desk's state enables. */
struct DeskButtons
{
    bool openAccount = false; // SpeedButtonOA
    bool changeDesk = false; // SpeedButtonCA
    bool mergeDesk = false; // SpeedButtonMA
    bool schedule = false; // SpeedButtonSA
    bool preCheck = false; // SpeedButtonPreCheck
    bool checkOffList = false; // SpeedButtonHCD
    bool checkout = false; // sbtnCheckOut
    bool backMoney = false; // SpeedButtonBackMoney
    bool clearDesk = false; // SpeedButtonClearA

    bool operator==(const DeskButtons &o) const;
};

/**
 * The checks of the main window's desk operations, in the order the cashier meets them, and
 * the clearing of a paid desk. Every check first reads the desk's zzgl row again, because
 * another till may have opened, paid or locked the desk since this window last looked.
 */
/** How a caller other than the till's main window clears a desk. */
struct DeskClearing
{
    /** The log row's machine column; null for this till's machine number. */
    QString machineNo;
    /** A paid desk keeps its bill's guests, servicer and guest information until the next open. */
    bool keepBillHeader = false;
    /** An occupied desk (opened, never ordered) gives its unused bill number back. */
    bool givesBackBill = false;
    /** The claim's machine number; 0 for this till's (MachineNoAsConflict). */
    int machine = 0;
};

class DispatchRules
{
public:
    explicit DispatchRules(const Database &db);

    static const QString lockedByOtherTill; // "此桌帐正在被其他前台操作,现在不能操作!"
    static const QString unlockFailed; // "桌台解锁失败，其他前台暂时不能操作此桌："
    static const QString billChanged; // "此桌帐的账单已经变化，请重新选择桌帐！"

    /** The record's row as stored now; false when the desk is gone. */
    bool refresh(TLstvData *record);
    /** Held by another till: a Conflict above 0 that is not this till's number. */
    static bool heldByOtherTill(int conflict);

    DeskVerdict openAccount(TLstvData *record); // SpeedButtonOA
    DeskVerdict schedule(TLstvData *record); // SpeedButtonSA
    DeskVerdict doubleClick(TLstvData *record); // lstvdeskDblClick
    DeskVerdict checkout(TLstvData *record); // sbtnCheckOut
    DeskVerdict clear(TLstvData *record); // SpeedButtonClearA
    DeskVerdict printCheckOffList(TLstvData *record); // V2 and W2
    DeskVerdict printKitchenCall(TLstvData *record); // X2 and Y2
    DeskVerdict wholeTableCancel(TLstvData *record); // Z2
    /** Z3 once the cloud answered. */
    DeskVerdict reverseCheckout(TLstvData *record);

    /**
     * ClearDesk: logs "清台" in zzczjl and frees the desk in zzgl in one transaction, then
     * resets the record (state, guests, servicer number, guest info, reservation time).
     * Inside the transaction the desk is claimed for this till (or held already) and must be
     * as the record shows it (state and bill); else nothing changes and the refusal is
     * returned (lockedByOtherTill, billChanged). "" when cleared.
     */
    [[nodiscard]] QString clearDesk(TLstvData *record, const DeskClearing &how = {});

    /** EnabledFunctionKeysStatus: all off without a record. */
    DeskButtons buttonsFor(const TLstvData *record);

private:
    Database m_db;
    DeskRoom m_room;
};
