#pragma once

#include "billscreen.h"

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QString>

/** Texts of the flavours. */
namespace LineFlavourText {
extern const QString sentLine; // "此菜品已经下单，无法添加口味信息！"
/** Ours: the surcharge would take the line or the bill past the largest amount. */
extern const QString pastRange; // "金额超出范围，无法添加口味信息！"
} // namespace LineFlavourText

/**
 * Flavour requests of one open sale line (xsmx.Flavor, each request followed by one blank) and
 * their surcharge per unit (bf2, from kw.AddPrice), which is part of the line's money
 * (LineMoney::withFlavourSurcharge). The same request list serves the whole-order remark.
 */
class LineFlavours
{
public:
    /** The requests of table kw by SerialNumber, as the dialogs' tiles show them. */
    static PanelSelection requests();
    /**
     * Appends the request and one blank, unless the text holds it followed by a blank already
     * (anywhere, also at the end of a longer request); false when nothing was appended.
     */
    static bool appendRequest(QString &text, const QString &request);

    /** The bill screen's refusal before the dialog: a line already sent. */
    static QString checkLine(Database db, const QString &bill, qint64 zj);
    /**
     * "确定": the line takes the text as its flavours. Its surcharge per unit becomes what it
     * had plus added, the surcharges of the requests picked; after "清除" (cleared) only added,
     * 0 without text. In one transaction on the line as it stands: a line no longer open in the
     * bill is refused (LineAdjustText::lineGone), a sent one when refuseSent, a surcharge that
     * would take the line or the bill past the range of Money with pastRange. Throws
     * StorageError.
     */
    static QString apply(Database db, const QString &bill, qint64 zj, const QString &flavours,
                         Money added, bool cleared, bool refuseSent);
};
