#pragma once

#include "onlineorders.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

/** Who converts the order, at which till. */
struct OrderConverter
{
    QString cashierNo;
    QString cashierName;
    QString machineNo;
};

/** What the seating forms ask for: an online reservation or one self-service turn. */
struct SeatingRequest
{
    OnlineOrderKind kind = OnlineOrderKind::Reservation; // Reservation or SelfService
    QString orderNum;
    QString turn; // self-service only
    QString table; // as typed or picked ("12", "0012|大厅12")
    /** Self-service onto an occupied desk: the cashier agreed to add the lines to its bill. */
    bool joinOpenBill = false;
    OrderConverter by;
};

/** The desk before the cashier is asked. */
struct SeatingCheck
{
    QString refusal; // empty: the desk may be used
    QString table; // the desk number
    bool occupied = false; // self-service: the lines would join its open bill
};

struct SeatingOutcome
{
    QString refusal; // empty when seated
    QString bill;
    QString table;
    QString batch; // bs2 of the new lines
    QString returnBatch; // bs2 of the bill's unsent returns
};

/**
 * Seating an online reservation on a free desk, or placing a self-service turn on its desk (a
 * new bill, or the open bill of an occupied desk): the desk, the lines from the order's lines
 * (dish columns from sp, "临时菜" for a dish sp does not list), the prepaid payment row (fkd),
 * the table-operation log (zzczjl), the batch stamps, the order's status "店内就餐中" and the
 * state row "4" in one transaction. The order is claimed first, so a second till or a stale
 * list cannot seat it twice; the free desk is taken by one guarded update.
 */
namespace OnlineOrderSeating {

extern const QString noTable; // "请输入或选择就餐桌号！"
extern const QString noDesk; // "就餐桌帐编号不存在!"
extern const QString deskLocked; // "就餐桌帐正在被其他前台使用!"
extern const QString deskNotFree; // "就餐桌帐不是空闲状态!"

/** A typed or picked table: its first four characters, a shorter one zero-padded to four. */
QString tableNumber(const QString &typed);

/** Whether a desk (zzgl) with that number exists. Throws StorageError. */
bool deskExists(Database db, const QString &table);

/**
 * The free desks this till may seat an order at, as "number|name" in number order (the form's
 * list; tableNumber reads the number back). Throws StorageError.
 */
QStringList freeDesks(Database db, const QString &machineNo);

/** The desk checks of the confirmation, before asking. Throws StorageError. */
SeatingCheck check(Database db, const SeatingRequest &request);

/**
 * Seats the order; a refusal writes nothing (OnlineOrderText::amountOutOfRange when the order
 * would take its bill past the range of Money). Throws StorageError (nothing written).
 */
SeatingOutcome seat(Database db, const SeatingRequest &request, const QDateTime &now);

/** Called inside the seating's transaction after the desk checks ("checked"); tests only. */
void setStepObserver(std::function<void(const char *)> observer);

/**
 * After the commit: the kitchen tickets of both batches (kitchen printing on), else the lines
 * marked sent; the check-off list of the batch when the till prints one. Throws StorageError.
 */
void printTickets(const SeatingOutcome &outcome);

} // namespace OnlineOrderSeating
