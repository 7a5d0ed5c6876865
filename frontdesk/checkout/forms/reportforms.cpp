/*
 * Puts the shift-handover, sales-report, slip-reprint and template-editing openers into the main
 * window's and settings menu's form tables, so those entries open these forms.
 */
#include "reportforms.h"

#include "bpdyfrm.h"
#include "kcbbfrm.h"
#include "skyjbfrm.h"

#include <frontdesk/foundation/ui/wnfrmSet.h>
#include <frontdesk/main/mainforms.h>
#include <frontdesk/printing/forms/templateediting.h>

void InstallReportForms()
{
    MainWindowForms &forms = mainWindowForms();
    forms.shiftHandover = ShowShiftHandover;
    forms.salesReport = ShowSalesReport;
    forms.slipReprint = ShowSlipReprint;
    settingsMenuForms().templateEditing = ShowTemplateEditing;
}
