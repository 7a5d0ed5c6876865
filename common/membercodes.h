#pragma once

#include <QString>

/** The stored words of the member-card log `czjl` (Operate and payment-method columns). */
namespace MemberCodes {

inline const QString kOperateIssue = QStringLiteral("办卡");
inline const QString kOperateRecharge = QStringLiteral("充值");
inline const QString kOperateGift = QStringLiteral("赠送");
inline const QString kOperateGiveBack = QStringLiteral("返还");
inline const QString kOperateRefund = QStringLiteral("退款");
inline const QString kOperateCancel = QStringLiteral("注销");
inline const QString kOperateLoss = QStringLiteral("挂失");
inline const QString kOperateUnfreeze = QStringLiteral("解挂");
inline const QString kOperateChangeCard = QStringLiteral("换卡");
inline const QString kOperateConsume = QStringLiteral("消费");
inline const QString kOperatePointsToCash = QStringLiteral("积分抵现");

/** fkd.PaymentMethod of a points-to-cash payment; a card payment reads "会员卡(<type>)". */
inline const QString kMethodPointsToCash = QStringLiteral("会员积分抵现");
inline const QString kMethodCardPrefix = QStringLiteral("会员卡");

inline const QString kPaidCash = QStringLiteral("现金");
inline const QString kPaidGift = QStringLiteral("赠送");

} // namespace MemberCodes
