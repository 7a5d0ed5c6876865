#pragma once

#include <QString>
#include <QStringList>

/**
 * The kinds of a sale line (xsmx.Flag) that a send to the kitchen takes: what the bill screen
 * orders, gives and returns, and what the seating of an online or self-service order writes.
 */
namespace SaleFlags {

inline const QString kOrdered = QStringLiteral("点菜");
inline const QString kGift = QStringLiteral("赠送");
inline const QString kReturned = QStringLiteral("退菜");
inline const QString kOnline = QStringLiteral("网上点菜");
inline const QString kSelfService = QStringLiteral("自助点菜");

/** Every kind a send marks sent; the returns go in their own batch. */
inline const QStringList kSent {kOrdered, kGift, kReturned, kOnline, kSelfService};
/** The kinds of a send's first batch: all it sends but the returns. */
inline const QStringList kDishBatch {kOrdered, kGift, kOnline, kSelfService};

} // namespace SaleFlags
