#pragma once

#include <QString>

/**
 * The stored words of the checkout's adjustment journal (jztz.Kind): what a checkout did to the
 * lines of a bill, so that backing out of it puts them back.
 */
namespace AdjustmentCodes {

inline const QString kDiscount = QStringLiteral("整单折扣");
inline const QString kReduction = QStringLiteral("整单优惠");
inline const QString kMemberPrice = QStringLiteral("会员价");
inline const QString kMemberDiscount = QStringLiteral("会员折扣");
/** A member card left nothing to pay: every ordinary line taken down to 0. */
inline const QString kNothingLeft = QStringLiteral("会员免付");

} // namespace AdjustmentCodes
