#include "globalforms.h"

#include <frontdesk/checkout/kcjzfrm.h>
#include <frontdesk/checkout/kczkyhfrm.h>
#include <frontdesk/checkout/wnCheckOut.h>
#include <frontdesk/foundation/cloud/cloudcall.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/ui/csszfrm.h>
#include <frontdesk/foundation/ui/spfrm.h>
#include <frontdesk/foundation/ui/wnNetOrderSet.h>
#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/main/mainfrm.h>
#include <frontdesk/tables/gqspfrm.h>
#include <frontdesk/tables/tablesforms.h>
#include <frontdesk/tables/wnAccountDetails.h>
#include <frontdesk/printing/cfdyfrm.h>
#include <frontdesk/printing/shuangpingfrm.h>
#include <frontdesk/printing/wnfrmDataOutIpad.h>

#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QCoreApplication>

#include <memory>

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
    mainWindowForms().accountDetails = ShowAccountDetails;
    mainWindowForms().settingsMenu = ShowSettingsMenu;
    mainWindowForms().screenLock = ShowScreenLock;
    SettingsMenuForms &settings = settingsMenuForms();
    settings.parameters = ShowParameterSettings;
    settings.orderingDeviceData = ShowOrderingDeviceData;
    settings.showSecondScreen = ShowSecondScreen;
    settings.closeSecondScreen = CloseSecondScreen;
    settings.secondScreenVisible = SecondScreenVisible;
    accountDetailsCheckout() = ShowCheckOut;
    InstallPrintService();
    try {
        new Tfrmmain; // sets frmmain
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return false;
    }
    // The global forms follow in their order as their parts come: frmSet, dhkxzfom and
    // dhkqdfom, gqspfom and spxzfom, the fast-food checkout kcjzfom and the single-line dialog
    // kczkyhfom, the screen lock spfom, the second screen shuangpingfom, the parameter form
    // csszfom, the device menu form frmDataOutIpad and the online-order settings frmNetOrderSet.
    CreateSettingsMenu();
    CreateMessageBoxes();
    CreateSoldOutForms();
    kcjzfom = new Tkcjzfom;
    kczkyhfom = new Tkczkyhfom;
    CreateScreenLock();
    spfom->m_exitProgram = [] {
        if (frmmain)
            frmmain->close();
    };
    CreateSecondScreen();
    CreateParameterSettings();
    CreateOrderingDeviceData();
    CreateNetOrderSettings();
    frmmain->show();
    return true;
}

void FreeGlobalForms()
{
    FreeNetOrderSettings();
    FreeOrderingDeviceData();
    FreeParameterSettings();
    FreeSecondScreen();
    FreeScreenLock();
    delete kcjzfom; // clears kcjzfom
    delete kczkyhfom;
    kczkyhfom = nullptr;
    FreeSoldOutForms();
    FreeMessageBoxes();
    FreeSettingsMenu();
    delete frmmain;
    frmmain = nullptr;
}
