#pragma once

/** Hands the main window its shift-handover, sales-report and reprint entries, and the settings
 * menu its template editing. */
void InstallReportForms();
