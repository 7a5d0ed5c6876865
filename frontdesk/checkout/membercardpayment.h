#pragma once

#include "checkoutbill.h"
#include "checkoutmoney.h"

#include <frontdesk/members/memberrecord.h>
#include <platform/db/database.h>

#include <QDate>
#include <QString>
#include <QVariantList>

#include <optional>

class TTransferInfoService;

/** Texts of the member page of both checkout screens. */
namespace MemberPayText {
extern const QString noSwipeRight; // "当前收款员没有刷卡权限！"
extern const QString fingerprintOff; // "指纹功能未启用！"
extern const QString queryFailed; // "查询失败：", after the card number
extern const QString usedUp; // "此卡已经用尽！"
extern const QString expired; // "此卡已经过期！"
extern const QString disabled; // "此卡已经禁用！"
extern const QString stateUpdateFailed; // "状态修改失败"
extern const QString wrongPassword; // "密码错误！"
extern const QString swipeFirst; // "请先刷卡！"
extern const QString pointsOverCard; // "积分抵现金额不能大于卡内积分！"
extern const QString pointsOverDue; // "积分抵现金额不能大于实收金额！"
extern const QString askConfirm; // "确定会员刷卡结账吗?"
extern const QString askCancel; // "确定取消刷卡吗?"
/** Ours: a card that asks for its password pays only after the password was right. */
extern const QString passwordFirst;
/** Ours: points to cash typed as something that is no number. */
extern const QString pointsNotNumber;
/** "此卡已经" + state + " 不能再使用！" */
QString notNormal(const QString &state);
} // namespace MemberPayText

/**
 * Clears the member record the way a checkout does before each card lookup: texts empty,
 * money and points 0, uses 0, the card enabled, use limit and password limit 10. The
 * cashier's GstrPassword is no part of it.
 */
void ClearMemberRecordForCheckout();

/**
 * The open lines of the bill (xsmx) that the fixed member discount of a card is applied to:
 * discountable ("是"), with PaidIn ≠ 0, and on a dine-in bill also without a return count
 * (bf1) and neither a gift nor a returned dish. Undoing the discount must touch these lines
 * and no other.
 */
SqlCondition MemberDiscountLines(const CheckoutBill &bill);

/** What a card lookup came to. */
struct CardLookup
{
    enum class Outcome { Accepted, NotRead, UsedUp, Expired, Disabled, NotNormal };

    Outcome outcome = Outcome::NotRead;
    /** The refusal for the system box; empty when accepted. */
    QString message;
    /** The card's new state ("用尽", "过期") was asked for and the cloud did not take it:
     *  "状态修改失败" goes before the message, in a plain box. */
    bool stateUpdateFailed = false;

    bool accepted() const { return outcome == Outcome::Accepted; }
};

/** Why "刷卡确认" may not go on, or the points it converts to cash. */
struct MemberPaymentCheck
{
    QString refusal; // empty when it may go on
    bool pointsRefused = false; // the refusal is about the points box
    Money points; // points converted to cash, one yuan a point (0 when none or not allowed)
};

/** What one "刷卡确认" did to the bill. */
struct MemberPaymentResult
{
    QString refusal; // empty when the rows were written
    bool pointsRefused = false;

    bool memberPrices = false; // member prices were applied
    double discountFactor = 1.0; // the fixed discount applied now (1: none)
    bool nothingLeft = false; // the lines were set to pay nothing
    /** Dine-in, nothing left to pay: the desk's reductions (zzgl.CurDiscountYHed). */
    std::optional<Money> deskReductions;
    double earnedPoints = 0.0;
    Money pointsToCash; // the points-to-cash row's amount; 0: no such row
    Money cardPay; // the card row's amount
    CheckoutTotals totals; // of the open lines afterwards
    Money paidAfter; // RoundTillMoney(sum of the bill's provisional payments)

    bool paid() const { return refusal.isEmpty(); }
};

/**
 * Member-card payment at a checkout: reads a card from the cloud, checks it, asks for its
 * password when the card wants one, and on "刷卡确认" turns the card into money on the bill:
 * member prices and the fixed member discount on the open lines (xsmx), points earned, and a
 * points-to-cash row and a card row among the bill's provisional payments (fkd, Checkout 0).
 * The cloud books the rows at the settlement; nothing is booked here.
 *
 * Refusals come back as texts; nothing here shows a box.
 */
class MemberCardPayment
{
public:
    MemberCardPayment(TTransferInfoService &client, const CheckoutBill &bill = CheckoutBill());

    void setBill(const CheckoutBill &bill);
    const CheckoutBill &bill() const { return m_bill; }

    /**
     * Looks the typed card up (trimmed) and checks it in order: used up, expired (the state
     * is asked to change to "用尽" or "过期"), disabled, not "正常". The member record is
     * cleared first and any card read before is dropped. An accepted card is in the member
     * globals, GstrSwipeCardNo and GstrSwipeVipNo.
     */
    CardLookup lookUpCard(const QString &typedCardNo, const QDate &today = QDate::currentDate());

    /** A card is read and accepted (its password may still be due). */
    bool hasCard() const { return m_card.has_value(); }
    const MemberRecord &card() const;
    /** The card wants its password and it has not been given right yet. */
    bool passwordPending() const;
    /**
     * Compares the typed password with the card's (never with the cashier's). The fast-food
     * screen trims what was typed; the dine-in screen takes it as typed.
     */
    bool checkPassword(const QString &typed);
    /** Points may be converted to cash with this card ("积分抵现数" shown). */
    bool pointsToCashAllowed() const;
    /** The card is no longer read ("刷卡", "取消", a page change, after a payment). */
    void dropCard();

    /**
     * The checks of "刷卡确认" before the cashier is asked: a card read and its password
     * given, the points a number within the card's points and what is still to pay (paid is
     * the screen's "已付").
     */
    MemberPaymentCheck checkPayment(Database db, const QString &pointsText, Money paid) const;

    /**
     * "刷卡确认" after the cashier agreed: checks again, then in one transaction applies member
     * prices, the fixed discount (once per bill), the nothing-left-to-pay rule, and appends
     * the points-to-cash row and the card row. The card stays read; the caller drops it.
     * Throws StorageError after rolling back.
     */
    MemberPaymentResult confirmPayment(Database db, const QString &pointsText, Money paid);

private:
    TTransferInfoService &m_client;
    CheckoutBill m_bill;
    std::optional<MemberRecord> m_card;
    QString m_cardNo;
    bool m_passwordGiven = false;
};
