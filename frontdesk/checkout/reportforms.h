#pragma once

/** Hands the main window its shift-handover, sales-report and reprint entries. */
void InstallReportForms();
