#pragma once

#include "salelines.h"
#include "saleordering.h"

#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>

class Query;

/** Texts the bill screen shows. */
namespace BillScreenText {
extern const QString title; // "桌帐明细"
extern const QString noQuantity; // "请输入数量！"
extern const QString heldByOtherTill; // "此桌帐正在被其他前台操作,现在不能点菜!"
/** Ours: the desk was settled, cleared or moved since the screen opened. */
extern const QString deskNoLongerOpen; // "此桌帐已不是当前账单的占用状态,现在不能点菜!"
extern const QString noSuchSetMeal; // "无此套餐!"
extern const QString noSuchDish; // "无此菜品！"
extern const QString unsentLinesQuestion; // "此单有未下单菜品，要下单吗？"
extern const QString noCheckoutRight; // "没有结账权限！" after cashier number and name
extern const QString normalMark; // "正常"
extern const QString holdMark; // "等叫"
extern const QString showSetMeals; // "显示套餐"
extern const QString hideSetMeals; // "隐藏套餐"
extern const QString allClasses; // "全部"
/** Ours: the lines or totals could not be read; the totals shown are cleared. */
extern const QString refreshFailed; // "账单刷新失败，金额合计未能更新："
} // namespace BillScreenText

/** What the bill screen passes with every order. */
struct OrderRequest
{
    QString desk; // zzgl.SerialNumber of the screen
    QString bill; // the bill number the screen shows
    QString quantityText; // Edsl as typed
    QString serviceMark; // combsc; "正常" when empty
    int orderTimes = 1; // GintOrderTimes
    QString orderTime; // GstrOrderTime
    QDate today = QDate::currentDate();
};

/** A selection with its bound values, for the panel queries. */
struct PanelSelection
{
    QString sql;
    QVariantList values;

    /** The same selection narrowed to the lines (xsmx.zj) given; a statement ending "order by". */
    PanelSelection ofKeys(const QVector<qint64> &keys) const;
};

/** How many lines a bill screen shows and what they come to (PaidIn). */
struct ShownBill
{
    int lines = 0;
    Money paidIn;
};

/**
 * Ordering on the bill screen: dishes, set meals (tc, tcnr) and dishes by code appended as sale
 * lines (xsmx) of the bill, the guest count (zzgl, xsmx) and the panel lists (dl, sp, tc).
 * Every order runs in one transaction that first re-reads the desk row (zzgl): it refuses when
 * another till holds the desk or when the desk is no longer occupied with the bill on screen.
 * The lines' bill fields (GstrBill...) come from that row; cashier, servicer and guest
 * fields from the globals the screen set when it opened. Throws StorageError.
 */
class BillOrdering
{
public:
    /** A dish touched on its panel (sp.ProductNo), Edsl quantity; sold-out dishes refused. */
    static OrderOutcome orderDish(Database db, const OrderRequest &request,
                                  const QString &productNo);
    /** A set meal (tc.PackageNo): the header and each selected content (tcnr.SelectedFlag 1). */
    static OrderOutcome orderSetMeal(Database db, const OrderRequest &request,
                                     const QString &packageNo);
    /** "快速查询": a dish by number or bar code, quantity 1, with the checks of a touch. */
    static OrderOutcome addByCode(Database db, const OrderRequest &request, const QString &code);
    /**
     * The columns of a set meal's header line from the query's current tc row, group key in
     * bs1; the common columns and the money are put apart.
     */
    static void setSetMealHeader(SaleLine &line, const Query &tc, const QString &groupKey);
    /**
     * The columns of a set's content line from the current tcnr row and its dish in sp (empty
     * for a dish deleted since), bs1 "<set>|<food group>|<group key>"; the common columns and
     * the money are put apart.
     */
    static void setSetContent(SaleLine &line, const Query &tcnr, const Query &sp,
                              const QString &isDiscount, const QString &groupKey);

    /**
     * Re-reads the desk row and fills GintBillWaterNo, GstrBillStartTime, GstrBillDeskNo,
     * GstrBillDeskName and GstrBillOddNumbers; returns the refusal or "".
     */
    static QString checkDesk(Database db, const QString &desk, const QString &bill);

    /**
     * "加人数" (+1) / "减人数" (-1): the desk row, the bill's lines and the record take the new
     * count in one transaction, while this till holds the desk (claimed here for the change
     * when nobody holds it; machine 0 is this till's number) and the desk still shows the
     * record's bill. Returns the refusal (DispatchRules::lockedByOtherTill,
     * DispatchRules::billChanged), "" otherwise; a count of 1 or less is not lowered.
     */
    [[nodiscard]] static QString changeGuestCount(Database db, TLstvData &desk, int delta,
                                                  int machine = 0);
    /**
     * The bill's header changed: guest count and servicer on the desk row and on every line of
     * the bill, inside the caller's transaction.
     */
    static void changeHeader(Database db, const QString &desk, const QString &bill, int guests,
                             const QString &servicerNo, const QString &servicerName);

    /** Unsent lines (IsOrder 0) of the bill; of the desk only when desk is given. */
    static int unsentLineCount(Database db, const QString &bill, const QString &desk = QString());
    /** The bill's open lines (Checkout 0). */
    static int openLineCount(Database db, const QString &bill);
    /**
     * Whether "结账" goes on for the bill: not for a bill without open lines (nothing to say),
     * nor for a cashier without the checkout right (GintSkyIsAllowed; the refusal to show).
     */
    static bool mayCheckOut(Database db, const QString &bill, QString *refusal);
    /** One more than the bill's highest OrderTimes; 1 for a bill without lines. */
    static int nextOrderTimes(Database db, const QString &bill);
    /** The same from the highest OrderTimes read with other things (NULL without lines). */
    static int orderTimesAfter(const QVariant &highest);

    /** What a screen of the desk's bill takes when it opens. */
    struct Opening
    {
        int orderTimes = 1; // the next ordering round
        QString orderTime; // now, "yyyy-mm-dd hh:mm:ss"
        QString serial; // the daily serial to show
    };
    /**
     * Opens the desk's bill on a screen: the desk's waiter, guest count and guest information
     * become the bill globals (GstrBillServicerNo ..), the next ordering round and its time
     * GintOrderTimes and GstrOrderTime, and the serial to show is read.
     */
    static Opening openBill(Database db, const TLstvData &desk);

    static PanelSelection classes();
    /** Dishes of a large class; "全部" or empty gives every dish. */
    static PanelSelection dishesOfClass(const QString &largeClass);
    static PanelSelection setMeals();
    /**
     * Dishes whose number, name, mnemonic or bar code contains the text (any case); with a
     * machine number only those sold on that till (sp.bs1 empty or naming it followed by ";").
     */
    static PanelSelection searchDishes(const QString &text, const QString &machineNo = QString());
    /** Set meals whose number, name (or pinyin initials) or English name contains the text. */
    static PanelSelection searchSetMeals(const QString &text, bool byMnemonic = false);
    /** The bill's open lines, as the grid shows them. */
    static PanelSelection billLines(const QString &desk, const QString &bill);
    /** How many lines billLines gives and their PaidIn, from the bill's own index alone: a
     *  touch learns from it whether another till changed the bill. */
    static ShownBill shownBill(Database db, const QString &desk, const QString &bill);

    /**
     * The condition on xsmx of one set meal's open lines in the bill: the header, whose bs1 is
     * the set's mark, and its contents, whose bs1 ends with "|" and the mark. A copied bill
     * shares its source's marks, so the bill keeps the sets apart.
     */
    static PanelSelection setLines(const QString &bill, const QString &mark);

    /** "%text%" for LIKE with '!' as escape character, lower case. */
    static QString containsPattern(const QString &text);
    /** "%text" for LIKE with '!' as escape character. */
    static QString endsWithPattern(const QString &text);
};
