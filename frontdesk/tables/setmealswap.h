#pragma once

#include "billscreen.h"

#include <platform/db/database.h>

#include <QString>

#include <optional>

/**
 * The set mark of a content line's bs1: set number "|" choice group "|" the set's mark (the
 * header's bs1). A bs1 without "|" belongs to no content line.
 */
struct SetContentMark
{
    QString packageNo;
    QString foodGroupNo;
    QString mark;

    static std::optional<SetContentMark> parse(const QString &bs1);
};

/**
 * Swapping a content line of a set meal for another dish of its choice group (tcnr rows of the
 * set and group with SelectedFlag "0"): the line takes the dish's number, name + "(套)", unit,
 * bar code, cost price, kitchen printer and foreign name (sp) and its quantity per set times
 * the sets ordered; its money, set mark and send mark stay.
 */
class SetMealSwap
{
public:
    /** The sets ordered: Number of the set's header among the bill's open lines; 0 without. */
    static double setNumber(Database db, const QString &bill, const QString &mark);
    /** The alternatives of the group (tcnr), as the dialog lists them. */
    static PanelSelection alternatives(const QString &packageNo, const QString &foodGroupNo);
    /**
     * Swaps the content line for the alternative (tcnr.zj) in one transaction on the line as
     * it stands: a line no longer open in the bill is refused with LineAdjustText::lineGone,
     * as is a choice that is no alternative of the line's group or no sets. Throws
     * StorageError.
     */
    static QString swap(Database db, const QString &bill, qint64 zj, qint64 alternative,
                        double sets);
};
