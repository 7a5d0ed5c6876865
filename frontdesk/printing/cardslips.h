#pragma once

#include "printoutcome.h"

#include <platform/db/database.h>
#include <platform/report/preparedreport.h>
#include <platform/report/reportdata.h>

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class PrinterBackend;

/**
 * The member-card slips the print service prints at once on the till's account printer: the
 * card issue "办卡" (bk.fr3), the refund "退款" (tk.fr3) and the recharge "充值" (cz.fr3), each
 * from the member-log rows `czjl` the requester names by key (data set frxDBhyczjl) and the
 * shop header `sjtw` (frxDBtw).
 */
class CardSlips
{
public:
    enum class Kind { Issue, Refund, Recharge };

    /** The template file of the slip: "bk.fr3", "tk.fr3" or "cz.fr3". */
    static QString templateFile(Kind kind);

    /**
     * The keys in the print service's box: one whole number, or for the recharge slip up to
     * two joined by ","; nothing for any other text.
     */
    static std::optional<QVector<qint64>> keys(Kind kind, const QString &edzj);

    /** The slip's data sets, the keys bound. Throws StorageError. */
    static ReportData data(Database db, const QVector<qint64> &keys);

    /**
     * Prints the slip on the printer when it is installed; nothing is read or printed
     * otherwise. lines counts the log rows printed; refusal says why nothing was printed
     * (keys, template, printer failure). preview, when set, is shown the prepared slip first.
     */
    static PrintOutcome print(Kind kind, const QString &edzj, const QString &printer,
                              PrinterBackend &printers, const QString &programFolder,
                              const std::function<void(const PreparedReport &)> &preview = {});
};
