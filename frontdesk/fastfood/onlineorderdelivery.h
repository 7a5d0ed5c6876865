#pragma once

#include "deliveries.h"
#include "onlineorderseating.h"

/** What sending an online takeaway order out did. */
struct OnlineDeliveryOutcome
{
    QString refusal; // empty when sent
    QString bill; // the delivery bill
    FastFoodBill next; // the fast-food screen's next bill
};

/**
 * An online takeaway order sent out as a delivery bill of this till: its lines (marked "送餐",
 * with the order number and the bill's daily serial), the fee line "送餐费" with the same marks,
 * the prepaid payment row when it was paid online, the delivery row sc "未收", the order's
 * status "店内已送餐" and the state row "4" (the deliverer's name, else the cashier's), in one
 * transaction, the order claimed first. No stock is lowered. An order without lines is refused,
 * one whose bill would sum past the range of Money with OnlineOrderText::amountOutOfRange.
 */
namespace OnlineOrderDelivery {

extern const QString noLines; // "此订单没有菜品,不能送餐!"

OnlineDeliveryOutcome deliver(Database db, const QString &orderNum, const Deliverer &deliverer,
                              const OrderConverter &by, const QDateTime &now);

/** After the commit: the kitchen tickets of the bill when the till prints them. */
void printTickets(const OnlineDeliveryOutcome &outcome);

} // namespace OnlineOrderDelivery
