#include "tablesforms.h"

#include "wnOpenAccount.h"

#include <frontdesk/main/mainforms.h>

void InitTablesForms()
{
    MainWindowForms &forms = mainWindowForms();
    forms.openAccount = [](Tfrmmain &, TLstvData *desk) { return ShowOpenAccount(desk); };
}
