#pragma once

#include <QString>

/**
 * The stored words of member cards: the member-card log `czjl` (Operate and payment-method
 * columns), the card's own words in the cloud's member record and the member payment rows of a
 * checkout (fkd.PaymentMethod, xsmx.PriceMode).
 */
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
// A reversal's give-back the cloud refused, settled another way with a manager's consent.
inline const QString kOperateGiveBackWrittenOff = QStringLiteral("退回核销");
// A member-desk operation the card can no longer decide, written off by a manager: its word
// and this ("充值核销", "挂失核销", ...).
inline const QString kWrittenOffSuffix = QStringLiteral("核销");

/** fkd.PaymentMethod of a points-to-cash payment; a card payment reads "会员卡(<type>)". */
inline const QString kMethodPointsToCash = QStringLiteral("会员积分抵现");
inline const QString kMethodCardPrefix = QStringLiteral("会员卡");

inline const QString kPaidCash = QStringLiteral("现金");
inline const QString kPaidGift = QStringLiteral("赠送");

inline const QString kYes = QStringLiteral("是");
inline const QString kStateNormal = QStringLiteral("正常");
inline const QString kStateUsedUp = QStringLiteral("用尽");
inline const QString kStateExpired = QStringLiteral("过期");
inline const QString kDiscountNone = QStringLiteral("不能折扣");
inline const QString kDiscountFixed = QStringLiteral("固定折扣");
inline const QString kDiscountFloating = QStringLiteral("浮动折扣");

/** A card payment is "会员卡(" + card type + ")". */
inline const QString kPayCardPrefix = QStringLiteral("会员卡(");
inline const QString kPayCardSuffix = QStringLiteral(")");
inline const QString kPriceModeMember = QStringLiteral("会员价");

} // namespace MemberCodes
