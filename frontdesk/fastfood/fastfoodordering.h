#pragma once

#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>
#include <QVector>

/** Texts of adding to the fast-food bill. */
namespace FastFoodOrderingText {
extern const QString returnMode; // "退菜"  mode label and Flag in return mode
/** Ours, after "[number] name": a downloaded price or quantity is no number (or no quantity). */
extern const QString badNumber; // "的价格或数量有误，不能销售！"
} // namespace FastFoodOrderingText

/** What the screen passes with every add. */
struct FastFoodAddRequest
{
    FastFoodBill bill; // number, water number and desk of the bill in hand
    QString quantityText = QStringLiteral("1"); // Edsl; empty counts as 1
    QString flag = QStringLiteral("销售"); // the mode label txtxs; "退菜" is return mode
    QDateTime now = QDateTime::currentDateTime();

    bool returnMode() const;
};

/** The result of an add: a refusal to show, or the lines written. */
struct FastFoodAddOutcome
{
    QString refusal;
    QVector<qint64> lines; // xsmx.zj appended, header first for a set meal
    qint64 merged = 0; // the line a dish was merged into
    QString serial; // the bill's daily serial (bz9)

    bool ok() const { return refusal.isEmpty(); }
};

/**
 * Adding dishes (sp) and set meals (tc, tcnr) to the fast-food bill as sale lines (xsmx): one
 * line per dish, merged into an equal plain sale line of the bill, or a set meal's header with
 * its selected contents under one group key (bs1). Every add runs in one transaction that also
 * takes the bill's daily serial; a refusal writes nothing. New lines carry the screen's own
 * desk, no servicer and no guests. Throws StorageError.
 */
class FastFoodOrdering
{
public:
    /** A dish touched on its panel: sold-out dishes are refused outside return mode. */
    static FastFoodAddOutcome addDish(Database db, const FastFoodAddRequest &request,
                                      const QString &productNo);
    /** A set meal touched on its panel: its header and each content with SelectedFlag "1". */
    static FastFoodAddOutcome addSetMeal(Database db, const FastFoodAddRequest &request,
                                         const QString &packageNo);

    /**
     * The search of the dish panel: number, name, pinyin initials or bar code contain the text
     * in any letter case, sold on this till (sp.bs1 empty or naming the machine followed by ";").
     */
    static PanelSelection searchDishes(const QString &text, const QString &machineNo);
    /** The search of the set-meal panel: number, name, pinyin initials or English name. */
    static PanelSelection searchSetMeals(const QString &text);
    /** The bill's open lines as the grid shows them (online-order lines left out). */
    static PanelSelection openLines(const QString &oddNumbers);
};
