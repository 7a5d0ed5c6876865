/*
 * Wires the table-service show functions into the main window and settings menu entries, and
 * creates and frees the two global table-operation forms.
 */
#include "tablesforms.h"

#include "gqspfrm.h"
#include "wnChangeorMergeAccount.h"
#include "wnOpenAccount.h"
#include "wnScheduleAccount.h"
#include "zzfjzfrm.h"
#include "zzqxfrm.h"

#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/main/mainforms.h>

void InitTablesForms()
{
    MainWindowForms &forms = mainWindowForms();
    // The lambda drops the main window argument, which ShowOpenAccount does not take.
    forms.openAccount = [](Tfrmmain &, TLstvData *desk) { return ShowOpenAccount(desk); };
    forms.scheduleAccount = ShowScheduleAccount;
    forms.changeOrMergeAccount = ShowChangeorMergeAccount;
    forms.wholeTableCancel = ShowWholeTableCancel;
    forms.reverseCheckout = ShowReverseCheckout;
    settingsMenuForms().soldOutDishes = ShowSoldOutDishes;
}

void CreateTableOperationForms()
{
    // Each form is created only when absent, so a second call keeps the existing forms.
    if (!zzqxfom)
        zzqxfom = new Tzzqxfom;
    if (!zzfjzfom)
        zzfjzfom = new Tzzfjzfom;
}

void FreeTableOperationForms()
{
    delete zzfjzfom;
    zzfjzfom = nullptr;
    delete zzqxfom;
    zzqxfom = nullptr;
}
