#pragma once

#include <platform/db/database.h>

#include <QString>

/** Texts of the whole-order remark. */
namespace BillRemarkText {
extern const QString sentLines; // "已下单不能进行整单备注！"
} // namespace BillRemarkText

/**
 * The whole-order remark: one text in xsmx.OrderRemarks of every open line of a bill, each
 * request followed by one blank (LineFlavours::appendRequest). Throws StorageError.
 */
class BillRemark
{
public:
    /** The remark the bill's open lines carry now ("" when none). */
    static QString read(Database db, const QString &bill);
    /** The bill screen's refusal: a line of the desk's bill was sent already. */
    static QString checkBill(Database db, const QString &bill, const QString &desk);
    /**
     * Writes the text (empty clears it) into every open line of the bill in one statement; with
     * refuseSent (the bill screen) not once a line of the bill was sent meanwhile.
     */
    static QString write(Database db, const QString &bill, const QString &text, bool refuseSent);
};
