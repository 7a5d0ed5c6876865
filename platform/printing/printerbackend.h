#pragma once

#include "printresult.h"

#include <platform/report/preparedreport.h>

#include <QString>

/** What the print loops need of the printers of a till, by the printer names of the
 *  configuration. print() runs on a thread of its own per printer, several at once. */
class PrinterBackend
{
public:
    virtual ~PrinterBackend() = default;
    /** True when the name leads to a printer of this machine. */
    virtual bool isInstalled(const QString &printer) = 0;
    /** Jobs already waiting at the printer; 0 for a device without a queue. */
    virtual int waitingJobs(const QString &printer) = 0;
    /** Prints without a dialog; ok only when the printer took the whole job. */
    virtual PrintResult print(const QString &printer, const PreparedReport &report,
                              const QString &title)
        = 0;
};
