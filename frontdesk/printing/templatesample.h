#pragma once

#include <platform/db/database.h>
#include <platform/report/reportdata.h>

#include <QString>
#include <QStringList>

/**
 * The sample data the templates are edited against ("打开mx"): the bill's lines (xsmx) and
 * payments (fkd), its delivery row (sc), the shop header (sjtw) and a few rows of the member
 * and desk-operation logs, under every data-set name the templates use.
 */
ReportData TemplateSampleData(Database db, const QString &bill, const QString &machineNo);

/**
 * The sample a template file is edited against: for the sales reports (kccwbb, kcdpbb,
 * kcflbb, zzflbb) the report itself, all cashiers, over the day the sample bill was settled
 * (today when it was not), with its variables; for every other template TemplateSampleData.
 */
ReportData TemplateSampleFor(Database db, const QString &fileName, const QString &bill,
                             const QString &machineNo);

/** Whether the template file is one of the sales reports (kccwbb58.fr3, ...). */
bool TemplateIsSalesReport(const QString &fileName);

/** Every data-set name the program fills templates with. */
QStringList TemplateDataSetNames();

/** The variables the program sets for a template file, then the built-in ones (Date, ...). */
QStringList TemplateVariables(const QString &fileName);
