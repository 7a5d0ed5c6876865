#pragma once

#include <frontdesk/tables/takeawayscreen.h>

#include <platform/db/database.h>

#include <QDate>
#include <QDateTime>
#include <QString>

/** Texts of the fast-food bill as a whole. */
namespace FastFoodText {
extern const QString remark; // "快餐外卖"  Remarks of every fast-food line
extern const QString heldMark; // "挂账"  bs3 of a held sale's lines
extern const QString deliveryMark; // "送餐"  bs3 of the lines of a sale out for delivery
extern const QString saleMode; // "销售"  mode label after every show
extern const QString clockSetBack; // "系统时间被恶意修改,请校准系统时间后重新进入!"
extern const QString enterDesk; // "请输入桌号！"
extern const QString leaveQuestion; // "当前销售未结束，确定退出并清除已点菜品吗?"
} // namespace FastFoodText

/**
 * Numbering and state of the fast-food bill in hand (xsmx lines with Remarks "快餐外卖"): which
 * bill a show puts in hand, its daily serial, its desk, the clock guard and clearing it. The
 * bill number is "0000" + machine number + water number (NextFastFoodWaterNo). Throws
 * StorageError.
 */
class FastFoodBills
{
public:
    /**
     * The bill a show of the screen puts in hand: the bill in hand while it still has open
     * lines that are not held or out for delivery (a recalled sale survives a cashier change),
     * else this till's newest such bill (one left open by an earlier run), else the next number.
     * Its serial is its own or the day's next; its desk that of its lines.
     */
    static FastFoodBill billToShow(Database db, const QString &machineNo,
                                   const FastFoodBill &inHand,
                                   const QDate &today = QDate::currentDate());

    /** The till's next bill after its finished ones, with the serial it would take. */
    static FastFoodBill nextBill(Database db, const QString &machineNo,
                                 const QDate &today = QDate::currentDate());

    /** The bill's own daily serial, or the day's next ("99999" wraps to "00001"). Reads only. */
    static QString serialToShow(Database db, const QString &oddNumbers,
                                const QDate &today = QDate::currentDate());

    /**
     * The clock guard before a checkout: true when a sale line of any till is dated a day or more
     * after now, i.e. the clock was set back.
     */
    static bool clockSetBack(Database db, const QDateTime &now = QDateTime::currentDateTime());

    /** Deletes the bill's open lines (leaving the screen after the question); the number stays. */
    static int clearBill(Database db, const QString &oddNumbers);

    /**
     * The desk a sale is for (xtcs.TADeskNo 1), from the entry edzh: four characters with
     * leading zeros, its name from zzgl (empty for an unknown desk); an empty entry takes the
     * desk away. Every open line of the bill takes both.
     */
    static FastFoodBill setDesk(Database db, const FastFoodBill &bill, const QString &entry);

    /** The bill of that number with water number, serial and desk as its open lines give them. */
    static FastFoodBill billOfLines(Database db, const QString &oddNumbers,
                                    const QDate &today = QDate::currentDate());
};
