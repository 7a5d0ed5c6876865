#pragma once

#include "preparedreport.h"
#include "reportdata.h"
#include "reporttemplate.h"

#include <QDateTime>

/**
 * Fills a template with its data sets and variables and lays it out in pages. Preparing runs
 * once; the prepared report then goes to any output (text, ESC/POS, PDF, printer, preview).
 * Rules: an unbound data set has no rows, an unknown field or variable prints empty, a field
 * outside its own master band reads the data set's first row.
 */
class ReportEngine
{
public:
    static PreparedReport prepare(const ReportTemplate &report, const ReportData &data,
                                  const QDateTime &now = QDateTime::currentDateTime());

    /** Expands the [..] expressions of one text, outside any master band (for tests and
     *  captions). */
    static QString expand(const QString &text, const ReportData &data,
                          const QDateTime &now = QDateTime::currentDateTime());
};
