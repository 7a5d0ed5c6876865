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

/** The result of an add: a refusal to show, the lines written or the line merged into. */
struct FastFoodAddOutcome : OrderOutcome
{
    qint64 merged = 0; // the line a dish was merged into
};

/**
 * Adding dishes (sp) and set meals (tc, tcnr) to the fast-food bill as sale lines (xsmx)
 * through the ordering the bill screen uses (SaleOrdering): a dish merged into an equal plain
 * sale line of the bill where there is one. Every add runs in one transaction that also takes
 * the bill's daily serial; a refusal writes nothing. New lines carry the screen's own desk, no
 * servicer and no guests. Throws StorageError.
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

    /** The bill's open lines as the grid shows them (online-order lines left out). */
    static PanelSelection openLines(const QString &oddNumbers);
};
