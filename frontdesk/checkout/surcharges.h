#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

/** Texts of adding a surcharge item ("加收项目"). */
namespace SurchargeText {
extern const QString confirm; // "确定要添加加收项目吗?"
extern const QString chooseItem; // "请先选择项目！"
extern const QString enterAmount; // "请输入金额！"
extern const QString enterRate; // "请输入正确比例！"
/** Ours: the chosen item is not in jsxm (an item number of another length than two). */
extern const QString unknownItem; // "加收项目不存在！"
/** Ours: the surcharge would take the bill past the largest amount. */
extern const QString pastRange; // "金额超出范围，不能加收！"
} // namespace SurchargeText

/** The open fast-food bill a surcharge goes on, and the desk its screen shows. */
struct SurchargeBill
{
    QString oddNumbers;
    int waterNo = 0;
    QString deskNo; // the fast-food screen's labzh
    QString deskName; // labzm
};

/** How the surcharge's amount is typed. */
enum class SurchargeBasis {
    Amount, // "加收金额": the amount itself
    Percentage, // "加收比例": percent of the bill's amount to collect
};

/** A surcharge that passed the checks, or why not. */
struct SurchargeCheck
{
    QString refusal; // empty when it may be added (after "确定要添加加收项目吗?")
    QString itemNo; // jsxm.SerialNumber
    QString productName; // the item's name; by percentage followed by "  (<rate>%)"
    Money amount; // not rounded

    bool ok() const { return refusal.isEmpty(); }
};

/**
 * Surcharge items (jsxm) put on a fast-food bill as lines of their own (xsmx, Flag "加收",
 * IsDiscount "否"), counted and settled like any dish: the delivery confirmation's page
 * "加收项目" offers them. The line goes on the bill given, never on another the till has open.
 */
namespace Surcharges {

/** The item list: "SerialNumber|ProjectName" per item, by number. Throws StorageError. */
QStringList items(Database db);

/**
 * The checks before the cashier is asked: an item chosen (the entry's first two characters are
 * its number), a typed amount or percentage greater than 0 ("" is 0), the item found. By
 * percentage the amount is the bill's amount to collect × rate ÷ 100, unrounded (a bill or an
 * amount past the range of Money: SurchargeText::pastRange). Reads only; throws StorageError.
 */
SurchargeCheck check(Database db, const SurchargeBill &bill, const QString &itemText,
                     SurchargeBasis basis, const QString &typed);

/**
 * Appends the surcharge line of a check that passed (53 values, OddNumbers .. OrderTime)
 * and returns its key; 0 and nothing written when it would take the bill past the range of
 * Money (SurchargeText::pastRange). Throws StorageError.
 */
qint64 add(Database db, const SurchargeBill &bill, const SurchargeCheck &check,
           const QDateTime &now = QDateTime::currentDateTime());

} // namespace Surcharges
