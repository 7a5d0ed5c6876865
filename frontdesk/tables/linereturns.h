#pragma once

#include "salelines.h"

#include <platform/db/database.h>

#include <QString>
#include <QStringList>

/** Texts of returns and deletes. */
namespace LineReturnText {
extern const QString noQuantity; // "请输入退菜数量！"
extern const QString tooMany; // "退菜数量不能大于点菜数量！"
extern const QString confirm; // "确定要退菜吗？"
extern const QString alreadyReturned; // "此菜品已经退菜，不能再次退菜！"
extern const QString setContent; // "套餐内菜品不能单独退菜！"
extern const QString noRight; // "当前收款员不允许退菜!"
extern const QString sentQuestion; // "此菜品已经下单，不能清除，确定要退菜吗？"
extern const QString nothingTicked; // "没有选择菜品 或者 没有可删除的菜品!"
} // namespace LineReturnText

/** What the bill screen's "退菜" may do with a line. */
struct ReturnButtonCheck
{
    enum class Step {
        Nothing, // a return line
        Refused, // text: the refusal
        DeleteUnsent, // text: the question; then LineReturns::removeUnsent
        ReturnSent, // text: the question; then the return dialog for quantity
    };
    Step step = Step::Nothing;
    QString text;
    double quantity = 0; // what may still be returned (Number - bf1)
};

/** A quantity of one dish of a bill returned from an ordering terminal. */
struct DishReturn
{
    QString productNo;
    double quantity = 0;
    QString reason; // the text written (RetreatReason)
    OrderLineContext context; // flag "退菜", the terminal, its servicer, the round, the batch
};

/** What a terminal's return did. */
struct DishReturnOutcome
{
    enum class Refusal {
        None,
        TooMany, // less of the dish is open and unflavoured than asked for
        NoDish, // no such dish (sp)
    };
    Refusal refusal = Refusal::None;
    qint64 zj = 0; // the return line
    QString productName;

    bool ok() const { return refusal == Refusal::None; }
};

/** The ticked lines of a bill that "删除" would delete or return. */
enum class TickedLines { None, UnsentOnly, SomeSent };

/**
 * Returns of sent sale lines (xsmx) and deletes of unsent ones on the bill screen. A return
 * appends a negative line flagged "退菜" with the reason and the daily serial (bz9) of the line
 * it comes from, and counts the quantity in that line's bf1; a set header returns its whole set.
 * The return line's money is the returned share of its source: Money = −qty × (Price + bf2),
 * the rate's discount of it, and the amount taken off and PaidIn in proportion, so that the
 * line keeps Money = Number × (Price + bf2) (bf2 as on its source). The guests and ordering
 * round come from GintBillGuestNumber, GstrBillGuestInfo, GintOrderTimes and GstrOrderTime.
 *
 * Every operation runs in one transaction and reads its lines again there: a line no longer
 * open in the bill (settled, moved or removed by another till) is refused with
 * LineAdjustText::lineGone, and nothing is written. A set is found among the bill's open lines
 * only (BillOrdering::setLines). Throws StorageError.
 */
class LineReturns
{
public:
    /** The return reasons (tcly.RetreatReason) in their order. */
    static QStringList reasons(Database db);

    /** The checks of "退菜" on the line; mayReturn is the cashier's return right. */
    static ReturnButtonCheck checkReturnButton(Database db, const QString &bill, qint64 zj,
                                               bool mayReturn);
    /** "退菜" of an unsent line: it goes, a set header with its whole set. */
    static QString removeUnsent(Database db, const QString &bill, qint64 zj);

    /**
     * The return dialog's quantity typed ("" or not a number greater than zero:
     * noQuantity; more than Number − bf1 of the line: tooMany); "" when it may be returned.
     */
    static QString checkQuantity(Database db, const QString &bill, qint64 zj, const QString &typed,
                                 double *quantity);
    /**
     * The return dialog: quantity of the sent line is returned with the reason. A single line's
     * return line is stored sent (IsOrder 1), with its source's price as list price. A set
     * header returns every line of its set in proportion, each line stored unsent with the
     * set's mark in bs1 and list price 0.
     */
    static QString returnLine(Database db, const QString &bill, qint64 zj, double quantity,
                              const QString &reason);

    /** The reason of the code (tcly.SerialNumber), or the code itself when none is listed. */
    static QString reasonOf(Database db, const QString &code);
    /**
     * An ordering terminal's return: the quantity is spread over the bill's open order lines
     * of the dish without a flavour surcharge, oldest first, each up to what is left of it
     * (counted in its bf1); one unsent return line is written from the dish (sp) with their
     * share of the money, the bill's daily serial and the batch. Joins the caller's
     * transaction; nothing is written on a refusal.
     */
    static DishReturnOutcome returnDish(Database db, const DishReturn &request);

    /** Ticked lines of the desk's bill that "删除" takes: a positive quantity not yet returned. */
    static TickedLines ticked(Database db, const QString &bill, const QString &desk);
    /**
     * "删除": the ticked unsent lines go (not return lines: their source would stay marked
     * returned); each ticked sent line returns what is left of it (Number − bf1), a set header
     * its whole set under a new mark ("||" + "套" and the time), every return line unsent; then
     * no line of the bill stays ticked.
     */
    static QString deleteTicked(Database db, const QString &bill, const QString &reason);
};
