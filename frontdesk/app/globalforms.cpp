/*
 * Builds the main window and the forms that live as long as the program, and frees them at the
 * end. CreateGlobalForms first fills the hook tables (mainWindowForms, settingsMenuForms,
 * takeAwayLineDialogs and the account-details and member-slip hooks) with functions that open
 * forms. Callers therefore reach a form through a hook rather than by naming it. It then creates
 * Tfrmmain, then the global forms in a fixed order, and finally shows the main window. A
 * StorageError from the main window is shown to the user, and the function returns false before
 * any global form exists. FreeGlobalForms runs roughly in reverse and deletes the main window
 * last.
 */
#include "globalforms.h"

#include <frontdesk/checkout/forms/kcjzfrm.h>
#include <frontdesk/checkout/forms/kczkyhfrm.h>
#include <frontdesk/checkout/forms/khxzfrm.h>
#include <frontdesk/checkout/forms/reportforms.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>
#include <frontdesk/checkout/forms/xsjzfrm.h>
#include <frontdesk/fastfood/forms/WnTakeAway.h>
#include <frontdesk/fastfood/forms/kcgzfrm.h>
#include <frontdesk/fastfood/forms/onlineorderforms.h>
#include <frontdesk/fastfood/forms/scjzfrm.h>
#include <frontdesk/fastfood/forms/scqrfrm.h>
#include <frontdesk/fastfood/forms/scrxzfrm.h>
#include <frontdesk/fastfood/forms/scxxfrm.h>
#include <frontdesk/fastfood/forms/wmscfrm.h>
#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/ui/csszfrm.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/spfrm.h>
#include <frontdesk/foundation/ui/wnNetOrderSet.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/updatexsmxthread.h>
#include <frontdesk/members/forms/hyczfrm.h>
#include <frontdesk/members/forms/memberform.h>
#include <frontdesk/printing/forms/cfdyfrm.h>
#include <frontdesk/printing/forms/shuangpingfrm.h>
#include <frontdesk/printing/forms/wnfrmDataOutIpad.h>
#include <frontdesk/tables/forms/dpzkyhfrm.h>
#include <frontdesk/tables/forms/dpztfrm.h>
#include <frontdesk/tables/forms/gqspfrm.h>
#include <frontdesk/tables/forms/kcgbslfrm.h>
#include <frontdesk/tables/forms/tablesforms.h>
#include <frontdesk/tables/forms/tcfrm.h>
#include <frontdesk/tables/forms/tcghfrm.h>
#include <frontdesk/tables/forms/tjkwfrm.h>
#include <frontdesk/tables/forms/untDishesNumChange.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>
#include <frontdesk/tables/forms/zdbzfrm.h>
#include <frontdesk/terminal/forms/terminalwindow.h>

#include <common/untPublicConst.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <QCoreApplication>

#include <memory>

// Deletes through a reference to the caller's pointer and then nulls it, so the global tests as
// null afterwards instead of dangling; a form that was never created is harmless because deleting
// a null pointer does nothing.
template<typename Form>
static void freeForm(Form *&form)
{
    delete form;
    form = nullptr;
}

// The login hook owns its form through a unique_ptr, so the form is destroyed when the lambda
// returns; a failed login quits the event loop instead of returning to the main window.
static void wireMainWindowForms()
{
    MainWindowForms &forms = mainWindowForms();
    forms.login = [] {
        auto login = std::make_unique<TfrmLogin>();
        ShowModal(login.get());
        // Nobody took over the till after the handover: the program ends, as at the start.
        if (!login->FboolLoginSuccess)
            QCoreApplication::quit();
    };
    // A cloudConnect hook installed before this call is kept; otherwise each call builds a fresh
    // TTransferInfoService client for just that call.
    if (!forms.cloudConnect) {
        forms.cloudConnect = [](QString &message) {
            TTransferInfoService client;
            return CloudConnect(client, message);
        };
    }
}

bool CreateGlobalForms()
{
    wireMainWindowForms();
    InitTablesForms();
    InstallBillUpload();
    InstallTerminalService();
    mainWindowForms().accountDetails = ShowAccountDetails;
    mainWindowForms().settingsMenu = ShowSettingsMenu;
    mainWindowForms().takeAway = ShowTakeAway;
    settingsMenuForms().holdTakeAwayBill = ShowHoldForm;
    settingsMenuForms().creditSettings = ShowCreditSettings;
    // The fast-food screen's line dialogs are the bill screen's.
    TakeAwayLineDialogs &lineDialogs = takeAwayLineDialogs();
    // The quantity dialog receives the ProductName of the line the screen's qkcmx dataset
    // currently points to, together with the position at which to open.
    lineDialogs.quantity = [](TfrmTakeAway &screen, const QPoint &at) {
        ShowDishesNumChangeForTakeAway(screen,
                                       screen.qkcmx->asString(QStringLiteral("ProductName")), at);
    };
    lineDialogs.flavour = [](TfrmTakeAway &screen) { ShowFlavoursForTakeAway(screen); };
    lineDialogs.setMealSwap
        = [](TfrmTakeAway &screen, const SetMealSwapLine &) { ShowSetMealSwapForTakeAway(screen); };
    lineDialogs.wholeOrderRemark = [](TfrmTakeAway &screen) { ShowOrderRemarkForTakeAway(screen); };
    lineDialogs.typedQuantity = [](TfrmTakeAway &screen) { ShowQuantityForTakeAway(screen); };
    mainWindowForms().screenLock = ShowScreenLock;
    SettingsMenuForms &settings = settingsMenuForms();
    settings.parameters = ShowParameterSettings;
    settings.orderingDeviceData = ShowOrderingDeviceData;
    settings.showSecondScreen = ShowSecondScreen;
    settings.closeSecondScreen = CloseSecondScreen;
    settings.secondScreenVisible = SecondScreenVisible;
    accountDetailsCheckout() = ShowCheckOut;
    accountDetailsLineAdjustment() = ShowLineAdjustment;
    InstallPrintService();
    mainWindowForms().memberMenu = ShowMemberMenu;
    // The lambda captures nothing and reads the global cfdyfom only when a slip is printed, not
    // when the hook is set; it stores the keys in edzj first, because the click acts on them.
    memberSlipPrinter() = [](const QString &button, const QString &keys) {
        cfdyfom->edzj = keys;
        cfdyfom->click(button);
    };
    InstallReportForms();
    try {
        // The pointer is not kept here; the constructor stores the window in frmmain. If the
        // constructor throws, the language frees the memory, and returning false skips every form
        // below, so FreeGlobalForms has nothing partial to clean up.
        new Tfrmmain; // sets frmmain
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return false;
    }
    // The global forms follow in their order: frmSet, the fast-food screen
    // frmTakeAway, the bill screen's remark, flavour, single-line and move dialogs, dhkxzfom and
    // dhkqdfom, gqspfom and spxzfom, the hold form kcgzfom, the fast-food checkout kcjzfom and
    // the single-line dialog kczkyhfom, the screen lock spfom, the set swap and the fast-food
    // quantity, the second screen shuangpingfom, the parameter form csszfom, the return dialog,
    // the whole-table cancel zzqxfom and the reversal zzfjzfom, the device menu form
    // frmDataOutIpad and the online-order settings frmNetOrderSet.
    CreateSettingsMenu();
    frmTakeAway = new TfrmTakeAway;
    zdbzfom = new Tzdbzfom;
    tjkwfom = new Ttjkwfom;
    dpzkyhfom = new Tdpzkyhfom;
    dpztfom = new Tdpztfom;
    CreateMessageBoxes();
    kcgzfom = new Tkcgzfom;
    kcjzfom = new Tkcjzfom;
    kczkyhfom = new Tkczkyhfom;
    CreateScreenLock();
    // This must follow CreateScreenLock, which makes spfom available here. The hook closes the
    // main window only while frmmain is still set; once main has re-enabled quit-on-last-window,
    // that close ends the event loop.
    spfom->m_exitProgram = [] {
        if (frmmain)
            frmmain->close();
    };
    tcghfom = new Ttcghfom;
    kcgbslfom = new Tkcgbslfom;
    CreateSoldOutForms();
    CreateSecondScreen();
    CreateParameterSettings();
    tcfom = new Ttcfom;
    CreateTableOperationForms();
    CreateOrderingDeviceData();
    CreateNetOrderSettings();
    khxzfom = new Tkhxzfom;
    frmMoneyPay = new TfrmMoneyPay;
    xsjzfom = new Txsjzfom;
    wmscfom = new Twmscfom;
    scxxfom = new Tscxxfom;
    scrxzfom = new Tscrxzfom;
    scqrfom = new Tscqrfom;
    scjzfom = new Tscjzfom;
    CreateOnlineOrderForms();
    // Shown last, so the window appears only after every form above exists.
    frmmain->show();
    return true;
}

// main calls this once app.exec has returned, so no event is being delivered to these forms any
// more.
void FreeGlobalForms()
{
    FreeMemberForms();
    TUpdateXsmxThread::waitForCycle();
    FreeOnlineOrderForms();
    FreeNetOrderSettings();
    FreeOrderingDeviceData();
    FreeParameterSettings();
    FreeSecondScreen();
    FreeScreenLock();
    FreeTableOperationForms();
    delete scjzfom; // each clears its global
    delete scqrfom;
    delete scrxzfom;
    delete scxxfom;
    delete wmscfom;
    delete xsjzfom;
    delete frmMoneyPay;
    delete khxzfom;
    delete kcjzfom; // clears kcjzfom
    delete kcgzfom; // clears kcgzfom
    delete frmTakeAway; // clears frmTakeAway
    // Unlike the deletes just above, this global is nulled explicitly after its delete.
    delete kczkyhfom;
    kczkyhfom = nullptr;
    freeForm(tcfom);
    freeForm(kcgbslfom);
    freeForm(tcghfom);
    freeForm(dpztfom);
    freeForm(dpzkyhfom);
    freeForm(tjkwfom);
    freeForm(zdbzfom);
    FreeSoldOutForms();
    FreeMessageBoxes();
    FreeSettingsMenu();
    // The main window goes after every form above, and its global is nulled so nothing still
    // running sees a freed pointer.
    delete frmmain;
    frmmain = nullptr;
}
