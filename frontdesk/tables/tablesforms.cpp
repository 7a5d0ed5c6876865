/*
 * Registers the table forms in the global form tables; the open-account entry ignores the main
 * window and passes only the desk.
 */
#include "tablesforms.h"

#include "gqspfrm.h"
#include "wnOpenAccount.h"

#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/main/mainforms.h>

void InitTablesForms()
{
    MainWindowForms &forms = mainWindowForms();
    forms.openAccount = [](Tfrmmain &, TLstvData *desk) { return ShowOpenAccount(desk); };
    settingsMenuForms().soldOutDishes = ShowSoldOutDishes;
}
