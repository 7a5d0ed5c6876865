#pragma once

#include <frontdesk/tables/takeawayscreen.h>

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDate>
#include <QString>
#include <QVector>

/** Texts of holding and recalling a fast-food sale. */
namespace HeldSaleText {
extern const QString holdQuestion; // "确定将此销售单临时挂账吗?"
extern const QString recallQuestion; // "确定提取挂账吗?"
extern const QString saleInHand; // "当前销售未结束，请将当前销售结束或挂账以后再提取挂账！"
/** Ours: another till recalled the sale, or it was settled, since the list was read. */
extern const QString goneMeanwhile; // "此挂账单已被其他前台提取，请重新选择！"
} // namespace HeldSaleText

/** One held sale as the list of "挂账操作" shows it. */
struct HeldSale
{
    QString oddNumbers; // 单号
    QString serial; // 日流水
    double number = 0; // 点餐数量
    Money money; // 金额合计
    Money paidIn; // 实收合计
    QString deskNo; // 桌帐编号
    QString deskName; // 桌帐名称
};

/** What a recall did: the recalled bill, or why nothing was recalled. */
struct RecallOutcome
{
    QString refusal;
    FastFoodBill bill;

    bool ok() const { return refusal.isEmpty(); }
};

/**
 * Held fast-food sales: a sale whose open lines (xsmx) carry bs3 "挂账" waits for any till to
 * recall it. Hold and recall each run in one transaction. Throws StorageError.
 */
class HeldSales
{
public:
    /** Every held sale of every till, by bill number. */
    static QVector<HeldSale> list(Database db);

    /**
     * Holds the sale's open lines and returns the till's next bill (also when the sale had no
     * line), which counts the sale just held.
     */
    static FastFoodBill hold(Database db, const QString &oddNumbers, const QString &machineNo,
                             const QDate &today = QDate::currentDate());

    /**
     * Takes the held sale back onto a screen: its lines are held no longer. Refused when none of
     * its lines is held any more (another till was quicker), and nothing changes then.
     */
    static RecallOutcome recall(Database db, const QString &oddNumbers,
                                const QDate &today = QDate::currentDate());
};
