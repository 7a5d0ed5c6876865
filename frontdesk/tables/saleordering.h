#pragma once

#include "salelines.h"

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class Query;

namespace SaleOrderingText {
/** Ours, after "[number] name": a downloaded price or quantity is no number (or no quantity). */
extern const QString badNumber; // "的价格或数量有误，不能销售！"
/** Ours: the line or the bill would pass the largest amount the till holds. */
extern const QString pastRange; // "金额超出范围，不能点菜！"
} // namespace SaleOrderingText

/** The result of an order: a refusal to show, or the lines appended. */
struct OrderOutcome
{
    QString refusal;
    QVector<qint64> lines; // xsmx.zj, header first for a set meal
    QString serial; // the bill's daily serial (bz9)

    bool ok() const { return refusal.isEmpty(); }
};

/** What a bill had when its dish was read with it: its daily serial and its open lines' sums. */
struct BillSoFar
{
    QString serial; // bz9; "" for a bill that has none yet
    BillTotals open; // Money and PaidIn
};

/** What a dish line carries beside the dish and its money: a terminal sends these per line. */
struct DishLineDetail
{
    QString flavor;
    Money surcharge; // per unit (bf2), already inside the line's money
    QString orderRemarks;
    /** A set content ordered line by line: its set mark (bs1); "" for a dish of its own. */
    QString setMark;
};

/**
 * The one way dishes (sp) and set meals (tc, tcnr) become sale lines (xsmx), for the bill
 * screen, the fast-food screen and the ordering terminals alike: the dish or set meal read, its
 * numbers checked, the sold-out list (gqsp) asked, the lines appended with the bill's daily
 * serial. Runs in the caller's transaction, which commits only when the outcome is ok: a
 * refusal after the first line leaves lines the caller must roll back. Throws StorageError,
 * and MoneyRangeError when a line or the bill's open lines would pass the range of Money (the
 * caller's transaction rolls back; the caller refuses the order with pastRange).
 */
class SaleOrdering
{
public:
    /**
     * Opens on the query the columns of the dishes (sp) the condition ("where ...") selects,
     * with whether each is on the sold-out list (gqsp) of that day.
     */
    static void findDish(Query &sp, const QString &where, const QVariantList &values,
                         const QDate &today = QDate::currentDate());

    /**
     * As findDish, the first dish only, beside the desk row (zzgl) of that number and the bill
     * so far, in one statement: one row while the desk exists, with the desk's Conflict, Flag,
     * OddNumbers, WaterNo, StartTime and DeskName as DeskConflict, DeskFlag, DeskBill,
     * DeskWaterNo, DeskStartTime and DeskName, the bill's serial and open sums as BillSerial,
     * BillMoney and BillPaidIn, its highest line key as BillLastKey (NULL without lines), and
     * DishFound NULL (the dish columns too) when no dish matches.
     */
    static void findDishAtDesk(Query &sp, const QString &desk, const QString &bill,
                               const QString &where, const QVariantList &values,
                               const QDate &today = QDate::currentDate());
    /**
     * As findDishAtDesk without the desk, for the dishes of several numbers in one statement:
     * a row per dish whose number is among them (one row of NULL dish columns when none is), each
     * with the bill so far, the bill's highest order round as BillRound, and the columns of the row
     * of the statement beside that names the dish's number as BesideProductNo (NULLs when none
     * does).
     */
    static void findDishesOnBill(Query &sp, const QString &bill, const QStringList &productNos,
                                 const QDate &today, const QString &beside,
                                 const QVariantList &besideValues);
    /** The bill so far of a row findDishAtDesk or findDishesOnBill read. */
    static BillSoFar billSoFar(const Query &sp);

    /**
     * The refusal of the query's current sp row, or "" with its price: a downloaded price that
     * is no number, and, when soldOutCheck is set, a dish on the sold-out list of the day
     * findDish was given.
     */
    static QString checkDish(const Query &sp, bool soldOutCheck, Money *price);

    /** The dish of the query's current sp row at that price, quantity negative for a return. */
    static OrderOutcome appendDish(Database db, const OrderLineContext &context, const Query &sp,
                                   Money price, double quantity);
    /**
     * The dish of the query's current sp row with money of the caller's (a promotion, a
     * surcharge) and the detail; a set content gets "(套)", price mode "套餐" and the mark.
     */
    static OrderOutcome appendDish(Database db, const OrderLineContext &context, const Query &sp,
                                   const LineMoney &money, const DishLineDetail &detail);
    /**
     * The same on a bill read with the dish in this transaction: the range is checked on what
     * it had before anything is written, and its serial is taken again only when it had none.
     */
    static OrderOutcome appendDish(Database db, const OrderLineContext &context, const Query &sp,
                                   const LineMoney &money, const DishLineDetail &detail,
                                   const BillSoFar &soFar);

    /** The line appendDish writes for the query's current sp row. */
    static SaleLine dishLine(const OrderLineContext &context, const Query &sp,
                             const LineMoney &money, const DishLineDetail &detail);
    /**
     * Appends the lines in one statement to the bill read in this transaction (soFar), which
     * then holds the bill after them: the range checked line by line on the sums read before
     * anything is written, the serial taken only when the bill had none. The outcome carries
     * the serial, not the keys.
     */
    static OrderOutcome appendDishes(Database db, const QVector<SaleLine> &lines, BillSoFar &soFar,
                                     const QDate &today);

    /** Opens on the query the set meal (tc) of that number. */
    static void findSetMeal(Query &tc, const QString &packageNo);
    /** A set mark ("套" and the time to the millisecond) that no line of the bill carries. */
    static QString newSetKey(Database db, const QString &oddNumbers, QDateTime at);
    /** The bs1 of a set content: set number, food group and the set's key. */
    static QString contentMark(const QString &packageNo, const QString &foodGroupNo,
                               const QString &key);
    /**
     * The header of the query's current tc row, sets of it under the key, or the refusal of a
     * price that is no number (nothing written then).
     */
    static OrderOutcome appendSetHeader(Database db, const OrderLineContext &context,
                                        const Query &tc, double sets, const QString &key);

    /**
     * The set meal of the query's current tc row: its header and every selected content, or
     * the refusal of a price or content quantity that is no number.
     */
    static OrderOutcome appendSetMeal(Database db, const OrderLineContext &context, const Query &tc,
                                      double sets);
};
