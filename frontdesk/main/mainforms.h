#pragma once

#include <frontdesk/foundation/lstvdata.h>

#include <QString>

#include <functional>
#include <optional>

class Tfrmmain;

/** What a table form hands back to the main window after its modal use. */
struct DeskFormResult
{
    bool Fboolresult = false;
    /** The desk the form acted on when it is not the one it was given (reservation: a desk
     *  chosen inside the form; change, merge and copy: the target desk), or nullptr. */
    TLstvData *FcurLstvData = nullptr;
};

/** A request to the print-service form (cfdyfom): its edit boxes, then a button click. */
struct PrintServiceRequest
{
    QString button; // "bdc", "bzd", "bcc", "bjq"
    std::optional<QString> edzh; // desk box; left as it is when unset
    QString edkd; // paper width
    QString eddh; // bill number
};

/**
 * The forms that the main window opens but other parts of the front desk build. Each entry
 * shows its form modally and returns when it closes; the part that builds a form sets its
 * entry once at start-up. An empty entry means the form is not in this build: the main window
 * then stops after its own checks, as if the cashier had cancelled the form.
 */
struct MainWindowForms
{
    // Table forms. Each gets the desk's record and writes its changes into it.
    std::function<bool(Tfrmmain &, TLstvData *)> openAccount; // TfrmOpenAccount
    std::function<void(Tfrmmain &, TLstvData *)> accountDetails; // TfrmAccountDetails
    std::function<DeskFormResult(Tfrmmain &, TLstvData *)> scheduleAccount; // reservation
    /** TfrmChangeorMergeAccount; the record may be nullptr; mode 0 change, 1 merge, 2 copy. */
    std::function<DeskFormResult(Tfrmmain &, TLstvData *, int)> changeOrMergeAccount;
    std::function<void(Tfrmmain &, TLstvData *)> wholeTableCancel; // zzqxfom
    std::function<void(Tfrmmain &, TLstvData *)> reverseCheckout; // zzfjzfom

    /** The print-service form; GstrPrintMode is set by the caller where it matters. */
    std::function<void(const PrintServiceRequest &)> printService;
    /** CloudConnect: false with the reason when the cloud cannot be reached. */
    std::function<bool(QString &message)> cloudConnect;

    // Till forms
    std::function<void(Tfrmmain &)> takeAway; // frmTakeAway
    std::function<void()> salesReport; // Tkcbbfom
    std::function<void()> shiftHandover; // Tskyjbfom; sets GboolShiftHandedOver
    std::function<void()> login; // TfrmLogin after a handover
    std::function<void()> memberMenu; // hyczfom
    std::function<void()> settingsMenu; // frmSet
    std::function<void()> screenLock; // spfom
    std::function<void()> slipReprint; // bpdyfom
    std::function<void(Tfrmmain &)> onlineOrders; // wlddfom (bwldd has stamped the orders seen)

    // The window's background work
    std::function<void(Tfrmmain &)> uploadTick; // tmrUpdateXsmx
    std::function<void(Tfrmmain &)> showReminder; // ddtxfom, not modal (Timddtx found orders)
    /** One upload cycle of settled bills / of payments on the main thread (developer tools);
     *  the upload's own guard against overlapping cycles applies. */
    std::function<void(Tfrmmain &)> uploadSalesOnce;
    std::function<void(Tfrmmain &)> uploadPaymentsOnce;
    /** Switches on the order-terminal timer (developer tools). */
    std::function<void(Tfrmmain &)> terminalTimerOn;
    std::function<void(Tfrmmain &, int port)> startTerminalServer;
    /** Opens the terminal bridge's doorbell; its name, which the bridge program is started
     *  with, or empty when it could not be opened. */
    std::function<QString(Tfrmmain &)> terminalBridgeDoorbell;
};

/** The one set of entries of the program. */
MainWindowForms &mainWindowForms();
