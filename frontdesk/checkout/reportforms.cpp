/*
 * Connects the main window's shift-handover, sales-report and slip-reprint entries to this
 * module's show functions.
 */
#include "reportforms.h"

#include "bpdyfrm.h"
#include "kcbbfrm.h"
#include "skyjbfrm.h"

#include <frontdesk/main/mainforms.h>

void InstallReportForms()
{
    MainWindowForms &forms = mainWindowForms();
    forms.shiftHandover = ShowShiftHandover;
    forms.salesReport = ShowSalesReport;
    forms.slipReprint = ShowSlipReprint;
}
