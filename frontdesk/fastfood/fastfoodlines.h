#pragma once

#include <platform/db/database.h>

#include <QString>

/** Texts of the line operations of the fast-food bill. */
namespace FastFoodLineText {
extern const QString contentNotAlone; // "套餐内容不能单独选择！"
extern const QString chooseDishes; // "请选择菜品！"
extern const QString heldNotCleared; // "挂账单不能全清！"
extern const QString deleteQuestion; // "确定清除全部已选菜品吗?"
extern const QString noReturnRight; // "当前收款员不允许退菜!"
extern const QString chooseOne; // "请选择单个菜品!"
} // namespace FastFoodLineText

/** The kinds of line on a fast-food bill, from the columns the adding wrote. */
enum class FastFoodLineKind {
    Dish,
    SetHeader, // SmallClass "套餐"; bs1 holds the group key
    SetContent, // PriceMode "套餐" with another SmallClass; bs1 "package|group|key"
};

FastFoodLineKind LineKindOf(const QString &priceMode, const QString &smallClass);

/** The one marked line that "单品优惠" acts on. */
struct AdjustableLine
{
    QString refusal; // chooseOne when not exactly one
    qint64 zj = 0;
    QString productNo;
    QString productName;
    bool gift = false; // Flag "赠送": its discount is the gift, which can only be taken back

    bool ok() const { return refusal.isEmpty(); }
};

/** What the set-meal swap needs of a content line, read within its bill. */
struct SetMealSwapLine
{
    bool valid = false; // a content line with "package|group|key" in bs1
    qint64 zj = 0;
    QString packageNo;
    QString foodGroupNo;
    QString groupKey;
    double sets = 0; // Number of the set meal's header line
};

/**
 * Operations on the lines of the fast-food bill (xsmx by bill number, open lines only): the
 * selection marks (IsSelected; a set meal is marked as a whole), deleting the marked lines,
 * taking a gift back, and what "单品优惠" and the set-meal swap act on. Each change is one
 * statement or one transaction. Throws StorageError.
 */
class FastFoodLines
{
public:
    /** A touch on the line's check box; returns the refusal for a set-meal content or "". */
    static QString toggleSelection(Database db, const QString &oddNumbers, qint64 zj);
    /** "全选" (true) or "反选" (false) over the bill's open lines; returns the lines changed. */
    static int selectAll(Database db, const QString &oddNumbers, bool selected);

    /** Why "删除" must not run: nothing marked, or a held sale's line; "" when it may. */
    static QString deleteRefusal(Database db, const QString &oddNumbers);
    /** Deletes the marked open lines; returns how many. */
    static int deleteSelected(Database db, const QString &oddNumbers);

    /** The marked open line with a positive quantity that is no set-meal content. */
    static AdjustableLine adjustableLine(Database db, const QString &oddNumbers);

    /** The swap of a content line: its package, food group and set count; invalid otherwise. */
    static SetMealSwapLine setMealSwap(Database db, const QString &oddNumbers, qint64 zj);
};
