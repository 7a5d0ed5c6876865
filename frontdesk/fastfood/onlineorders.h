#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVector>

/** The three lists of online orders: reservations, takeaway orders, self-service turns. */
enum class OnlineOrderKind { Reservation, Takeaway, SelfService };

/** Words and messages of the online orders, stored or shown as they are. */
namespace OnlineOrderText {
extern const QString seated; // "店内就餐中"
extern const QString delivered; // "店内已送餐"
extern const QString rejected; // "店内拒单"
extern const QString finished; // "交易完成"
/** Ours: another till or an older list handled the order meanwhile. */
extern const QString alreadyHandled; // "此订单已被处理!"
/** Ours: an amount of the order lies past what the till can hold (an order stored before the
 *  receiver checked its amounts). */
extern const QString amountOutOfRange; // "此订单金额超出范围,不能处理!"
} // namespace OnlineOrderText

/**
 * The state rows for the platform (t_wm_order_update), appended by position: order number,
 * state code ("3" rejected, "4" taken over), who, unsent, time, Flag "dd" or "zz", turn.
 */
namespace OrderStateQueue {

/** The name as a state row carries it: ",", "[" and "]" in their full-width forms, since the
 *  receiver sends the rows as unquoted bracket lists. */
QString listSafeName(const QString &name);

/** Appends one row; joins the caller's transaction. Throws StorageError. */
void append(Database db, const QString &orderNum, const QString &status, const QString &names,
            const QString &flag, const QString &updateType, const QDateTime &now);

} // namespace OrderStateQueue

/** The statements of the order list and its searches; every typed value is bound. */
namespace OnlineOrderList {

struct Statement
{
    QString sql;
    QVariantList values;
};

/**
 * The open orders of the list, newest first. searchItem is the combo's row: 0 all, then for
 * reservations and takeaway orderNum, customerName, customerPhone, orderSource, for
 * self-service orderNum, loginName, tableNumber, status; the text matches anywhere ("%" and
 * "_" in it are wildcards, as typed).
 */
Statement orders(OnlineOrderKind kind, int searchItem = 0, const QString &text = QString());
/** The lines of one order (self-service: of one turn). */
Statement lines(OnlineOrderKind kind, const QString &orderNum, const QString &turn = QString());

/**
 * Rejects the order: its status becomes "店内拒单" only from a state not yet handled, and the
 * state row "3" with the cashier's name is queued, in one transaction. Returns "" or
 * "此订单已被处理!" (nothing written). Throws StorageError.
 */
QString reject(Database db, OnlineOrderKind kind, const QString &orderNum, const QString &turn,
               const QString &cashierName, const QDateTime &now);

/**
 * Claims the order for the new status inside the caller's transaction: true when this call
 * changed it from a state not yet handled.
 */
bool claim(Database db, OnlineOrderKind kind, const QString &orderNum, const QString &turn,
           const QString &status);

} // namespace OnlineOrderList
