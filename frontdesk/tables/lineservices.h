#pragma once

#include <platform/db/database.h>

#include <QString>

/** Texts of the line services. */
namespace LineServiceText {
extern const QString returnLineQuantity; // "退菜明细不能改变数量!"
extern const QString sentNoMore; // "此菜品已经下单，不能再增加数量！"
extern const QString setContentQuantity; // "套餐内菜品不能单独改变数量！"
extern const QString sentAskReturn; // "此菜品已经下单，不能再减少数量，要做退菜处理吗！"
extern const QString noReturnRight; // "当前收款员不允许退菜！"
extern const QString notBelowZero; // "数量不能减到小于零！"
extern const QString sentNoQuantity; // "此菜品已经下单，不能再改变数量！"
extern const QString sentNoServiceMark; // "此菜品已经下单，不能再改变上菜标志！"
extern const QString sentNoFlavourClear; // "此菜品已经下单，无法清除口味信息！"
extern const QString unsentFirst; // "此单有未下单菜品，请先下单！"
extern const QString lineNotSent; // "此单品还未下单！"
extern const QString lineNotHeld; // "此单品非等叫菜品！"
extern const QString lineSettled; // "此单已经结账！"
extern const QString returnNotZero; // "退菜数量不能减到等于零！"
extern const QString enterQuantity; // "请输入新数量!"
extern const QString quantityNotZero; // "数量不能为零！"
extern const QString quantityReturned; // "已退菜，不能更改数量！"
/** Ours, "金额超出范围，不能改变数量！": the line or the bill would pass the largest amount. */
extern const QString quantityPastRange;
/** Ours, "金额超出范围，无法清除口味信息！": a flavour of negative price cleared off would take
 *  the bill past the largest amount. */
extern const QString flavourClearPastRange;
} // namespace LineServiceText

/** The screen whose line a quantity change is made on: its rules differ a little. */
enum class LineScreen { Bill, FastFood };

/** What a line service did: a refusal to show, or a question the caller must ask. */
struct LineServiceOutcome
{
    QString refusal;
    QString question; // minus on a sent line with the return right
    bool changed = false;

    bool ok() const { return refusal.isEmpty(); }
};

/**
 * Changes of one unsent sale line (xsmx, by key) on the bill screen and the fast-food screen,
 * and the kitchen requests of a sent bill (print tasks, dyrw). Each change runs in one
 * transaction that reads the line again: a line no longer open in the bill (settled, moved or
 * removed by another till) is refused with LineAdjustText::lineGone. A set header's contents
 * (BillOrdering::setLines) are scaled with it. A quantity that would take the line or the bill
 * past the range of Money is refused with LineServiceText::quantityPastRange, nothing changed.
 * Throws StorageError.
 */
class LineServices
{
public:
    /**
     * "数量" +1 (a negative quantity moves away from zero); money keeps the line's rate. The
     * fast-food screen may grow a return line.
     */
    static LineServiceOutcome plusOne(Database db, const QString &bill, qint64 zj,
                                      LineScreen screen = LineScreen::Bill);
    /**
     * "数量" -1 (a negative quantity moves towards zero, never to it). On the bill screen a
     * sent line asks about a return when mayReturn (the cashier's right), on the fast-food
     * screen it is refused.
     */
    static LineServiceOutcome minusOne(Database db, const QString &bill, qint64 zj, bool mayReturn,
                                       LineScreen screen = LineScreen::Bill);
    /**
     * "改变数量" of the fast-food screen: the typed quantity (digits and a point, at most
     * 99999), negative on a return line, on an unsent line; a set header scales its set.
     */
    static LineServiceOutcome setQuantity(Database db, const QString &bill, qint64 zj,
                                          const QString &typed);
    /**
     * The grid's "数量" column opens the quantity dialog only for a line not negative with some
     * quantity not returned: "" or the refusal (lineGone for a line no longer open).
     */
    static QString quantityDialogRefusal(Database db, const QString &bill, qint64 zj);
    /** "半份": quantity 0.5 at half the price rounded to a whole number; not on returns. */
    static LineServiceOutcome halfPortion(Database db, const QString &bill, qint64 zj);
    /** "修改上菜标志": "正常" or "等叫" on an unsent line. */
    static LineServiceOutcome setServiceMark(Database db, qint64 zj, const QString &mark);
    /** "清除口味": flavours and their surcharge (bf2) off an unsent line. */
    static LineServiceOutcome clearFlavours(Database db, qint64 zj);

    /** "整单催菜": refused while the bill has unsent lines. */
    static LineServiceOutcome rushBill(Database db, const QString &bill);
    /** "整单叫起": refused while the bill has unsent lines. */
    static LineServiceOutcome releaseBill(Database db, const QString &bill);
    /** "单品叫起" of the line's dish. */
    static LineServiceOutcome releaseLine(Database db, const QString &bill, qint64 zj);
    /** "划菜单": refused while the bill has unsent lines. */
    static LineServiceOutcome servingList(Database db, const QString &bill, const QString &desk);
    /** "预结单" of the bill, or of one line (lineKey > 0). */
    static void preBill(const QString &bill, const QString &desk, qint64 lineKey = 0);

    /** "分次汇总": the text of the bill's amounts per ordering, "" for a bill without lines. */
    static QString amountsByOrdering(Database db, const QString &bill);
};
