#pragma once

#include <platform/db/database.h>

#include <QString>

/** Texts of the ticks. */
namespace LineTickText {
extern const QString setContent; // "套餐内容不能单独选择！"
} // namespace LineTickText

/**
 * The ticks of the bill screen's grid (xsmx.IsSelected), which "删除" and "单品优惠" act on. A
 * tick lives in the database and survives closing the screen. Throws StorageError.
 */
class LineTicks
{
public:
    /**
     * The tick of one open line of the bill flips; a set header's whole set takes the opposite
     * of the header's tick; a set content alone is refused. "" or the refusal (also
     * LineAdjustText::lineGone for a line no longer open in the bill).
     */
    static QString toggle(Database db, const QString &bill, qint64 zj);
    /** "全选" (on) ticks every open line of the bill, "反选" (off) clears them. */
    static void setAll(Database db, const QString &bill, bool on);
};
