/*
 * Carries a member card from lookup to payment on one bill. lookUpCard reads the card through the
 * cloud client and refuses it when it is used up, expired, disabled or not in the normal state.
 * Otherwise it keeps the card in m_card along with its number. checkPassword sets m_passwordGiven,
 * and checkPayment needs that flag and the card before it checks the typed points against the
 * card's points and what is still due. confirmPayment repeats those checks, then in one
 * transaction reprices and discounts the open sale lines, may clear them to pay nothing, and
 * appends the points-to-cash and card rows to fkd. It journals each changed line against the card
 * row. setBill and each lookup drop any card read before.
 */
#include "membercardpayment.h"

#include "adjustmentjournal.h"
#include "checkoutsettlement.h"
#include "paymententry.h"

#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/members/memberlookup.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <common/adjustmentcodes.h>
#include <common/billpayments.h>
#include <common/membercodes.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace MemberPayText {
const QString noSwipeRight = QStringLiteral("当前收款员没有刷卡权限！");
const QString fingerprintOff = QStringLiteral("指纹功能未启用！");
const QString queryFailed = QStringLiteral("查询失败：");
const QString usedUp = QStringLiteral("此卡已经用尽！");
const QString expired = QStringLiteral("此卡已经过期！");
const QString disabled = QStringLiteral("此卡已经禁用！");
const QString stateUpdateFailed = QStringLiteral("状态修改失败");
const QString wrongPassword = QStringLiteral("密码错误！");
const QString swipeFirst = QStringLiteral("请先刷卡！");
const QString pointsOverCard = QStringLiteral("积分抵现金额不能大于卡内积分！");
const QString pointsOverDue = QStringLiteral("积分抵现金额不能大于实收金额！");
const QString askConfirm = QStringLiteral("确定会员刷卡结账吗?");
const QString askCancel = QStringLiteral("确定取消刷卡吗?");
const QString passwordFirst = QStringLiteral("请先输入会员卡密码！");
const QString pointsNotNumber = QStringLiteral("积分抵现数必须是数字！");

QString notNormal(const QString &state)
{
    return QStringLiteral("此卡已经") + state + QStringLiteral(" 不能再使用！");
}
} // namespace MemberPayText

namespace {

// A null QString binds as NULL; the payment rows hold empty texts.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

// Selects the lines confirmPayment reprices: the ordinary open lines on a dine-in bill and all
// open lines otherwise, in both cases only those still paying something.
SqlCondition memberPriceLines(const CheckoutBill &bill)
{
    SqlCondition c = bill.isDineIn() ? OrdinaryOpenLines(bill) : OpenLines(bill);
    // A line whose PaidIn is already 0 stays out of the condition, so a free line is never given a
    // member price.
    c.sql += QStringLiteral(" and PaidIn<>0");
    // Set-meal headers and contents keep the set's price.
    if (bill.isDineIn())
        c.sql += QStringLiteral(" and coalesce(bs1,'')=''");
    return c;
}

// Sums PaidIn over the xsmx lines of the condition, binding the condition's values to its
// placeholders in order.
Money sumPaidIn(Database db, const SqlCondition &where)
{
    return Money::fromVariant(
        db.scalar(QStringLiteral("select sum(PaidIn) from xsmx where ") + where.sql, where.values));
}

// The points base: each line's PaidIn times its points multiple.
Money pointsBase(Database db, const SqlCondition &where)
{
    // Starts at zero and adds one term per line, so a condition with no lines gives a base of 0; a
    // line paying 30 with multiple 2 adds 60.
    Money base;
    db.select(QStringLiteral("select PaidIn, IntegralMulti from xsmx where ") + where.sql,
              where.values, [&base](QSqlQuery &q) {
                  while (q.next())
                      base += Money::fromVariant(q.value(0)).times(q.value(1).toDouble());
              });
    return base;
}

// Walks the lines of the condition and lets change() edit each; posts every line. Returns the
// lines it changed, for the journal.
template<typename Change>
QVector<LineChange> editLines(Database db, const SqlCondition &where, Change change)
{
    // Lines are visited in zj order, so the returned changes and the journal built from them
    // follow the same order on every run.
    Query lines(db);
    lines.setSql(QStringLiteral("select * from xsmx where ") + where.sql
                     + QStringLiteral(" order by zj"),
                 where.values);
    lines.open();
    QVector<LineChange> changed;
    for (lines.first(); !lines.eof(); lines.next()) {
        // The before image is read ahead of edit(), so a line that change() leaves as it was
        // compares equal and is not returned.
        const AdjustedLine before = AdjustedLine::fromQuery(lines);
        lines.edit();
        change(lines);
        lines.post();
        const AdjustedLine after = AdjustedLine::fromQuery(lines);
        // Only lines whose adjusted values differ are returned, keyed by zj, so the journal never
        // restores a line it did not touch.
        if (!after.sameAs(before))
            changed.append({lines.value(QStringLiteral("zj")).toLongLong(), before, after});
    }
    return changed;
}

LineMoney lineAtMemberPrice(const LineMoney &line, Money memberPrice)
{
    LineMoney m = line;
    m.Price = memberPrice;
    // Through the money model, so a flavour surcharge stays charged and the rate's discount
    // follows the new money.
    m = m.withQuantity(line.Number);
    // The unit price after discount is taken from the member price at the line's own DiscountRate,
    // so a line at 90 keeps its 90 after repricing.
    m.AfterDiscountPrice = memberPrice.percent(m.DiscountRate);
    return m;
}

LineMoney lineWithMemberDiscount(const LineMoney &line, double factor)
{
    // Multiplies the line's rate by the card's factor: a line at 100 under 0.88 goes to 88, and
    // one already at 90 goes to 79.2. Discount and PaidIn are then rounded to cents.
    LineMoney m = line.withDiscountRate(line.DiscountRate * factor);
    m.DiscountMoney = RoundCents(m.DiscountMoney);
    m.PaidIn = RoundCents(m.PaidIn);
    return m;
}

std::optional<Money> readPoints(const QString &typed)
{
    // Blank or whitespace-only text means zero points; any other text is whatever Money::fromText
    // makes of it, nullopt when it is no amount.
    if (typed.trimmed().isEmpty())
        return Money();
    return Money::fromText(typed);
}

} // namespace

void ClearMemberRecordForCheckout()
{
    MemberRecord cleared;
    cleared.limitTime = 10;
    cleared.passwordLimit = 10;
    cleared.valid = 1;
    cleared.applyToGlobals(MemberRecord::Names::NameOnly);
    // The query text of the previous card goes as well, so nothing read for an earlier card
    // survives into this lookup.
    GstrVipQueryResult.clear();
}

SqlCondition MemberDiscountLines(const CheckoutBill &bill)
{
    SqlCondition c = bill.isDineIn() ? OrdinaryOpenLines(bill) : OpenLines(bill);
    c.sql += QStringLiteral(" and PaidIn<>0");
    c.sql += QStringLiteral(" and IsDiscount=?");
    // The flag is bound rather than inlined, so the condition's values stay in step with its
    // placeholders after those of the open-line condition.
    c.values << MemberCodes::kYes;
    return c;
}

MemberCardPayment::MemberCardPayment(TTransferInfoService &client, const CheckoutBill &bill)
    : m_client(client)
    , m_bill(bill)
{ }

void MemberCardPayment::setBill(const CheckoutBill &bill)
{
    // A new bill drops any card, so a card read for one bill cannot pay another.
    m_bill = bill;
    dropCard();
}

const MemberRecord &MemberCardPayment::card() const
{
    static const MemberRecord none;
    // Without a card this returns a static default record, so callers may read its fields before
    // any lookup.
    return m_card ? *m_card : none;
}

void MemberCardPayment::dropCard()
{
    // All three pieces of card state go together; afterwards hasCard, passwordPending and
    // checkPayment all see no card.
    m_card.reset();
    m_cardNo.clear();
    m_passwordGiven = false;
}

CardLookup MemberCardPayment::lookUpCard(const QString &typedCardNo, const QDate &today)
{
    // A card refused now must not leave the one read before payable.
    dropCard();
    const QString cardNo = typedCardNo.trimmed();
    // The swipe number is stored even for a card refused below; only an accepted card also sets
    // GstrSwipeVipNo.
    GstrSwipeCardNo = cardNo;
    ClearMemberRecordForCheckout();

    CardLookup out;
    const MemberLookup found = lookUpMember(m_client, cardNo, QString());
    // Found goes on to the card checks. NotFound or Refused with a message return that message;
    // without one they fall through to the query-failed text, which is the card number, then the
    // query-failed text, then the raw reply.
    switch (found.status) {
    case MemberLookup::Status::Found:
        break;
    case MemberLookup::Status::NotFound:
    case MemberLookup::Status::Refused:
        if (!found.message.isEmpty()) {
            out.message = found.message;
            return out;
        }
        [[fallthrough]];
    case MemberLookup::Status::Unreadable:
    case MemberLookup::Status::CallFailed:
        out.message = cardNo + MemberPayText::queryFailed + found.reply;
        return out;
    }

    const MemberRecord &r = found.record;
    // Used-up and expired cards also ask the cloud to change the card's state; a failed update is
    // only flagged, and the card is refused either way.
    auto refuseWithState = [&](CardLookup::Outcome outcome, const QString &state,
                               const QString &message) {
        // The checkout knows the card by its number only.
        out.stateUpdateFailed = !CloudUpdateVipMemberState(m_client, QString(), cardNo, state);
        out.outcome = outcome;
        out.message = message;
        return out;
    };
    // Only a count card is used up, and only once its uses reach the limit: 10 of 10 is refused,
    // while 9 of 10 still pays.
    if (r.useTime >= r.limitTime && r.usetimeCard == MemberCodes::kYes)
        return refuseWithState(CardLookup::Outcome::UsedUp, MemberCodes::kStateUsedUp,
                               MemberPayText::usedUp);
    // Dates as "yyyy-mm-dd" compare as text; a card valid until today still pays.
    if (today.toString(QStringLiteral("yyyy-MM-dd")) > r.validUntil)
        return refuseWithState(CardLookup::Outcome::Expired, MemberCodes::kStateExpired,
                               MemberPayText::expired);
    // Disabled and not-normal cards are refused without any state change in the cloud.
    if (r.valid == 0) {
        out.outcome = CardLookup::Outcome::Disabled;
        out.message = MemberPayText::disabled;
        return out;
    }
    if (r.state != MemberCodes::kStateNormal) {
        out.outcome = CardLookup::Outcome::NotNormal;
        out.message = MemberPayText::notNormal(r.state);
        return out;
    }

    // Only this path makes a card payable; every refusal above returns with m_card still empty.
    m_card = r;
    m_cardNo = cardNo;
    GstrSwipeVipNo = r.vipNo;
    out.outcome = CardLookup::Outcome::Accepted;
    return out;
}

bool MemberCardPayment::passwordPending() const
{
    // Only a passwordLimit of exactly 1 asks for the password; any other value lets the card pay
    // without one.
    return m_card && m_card->passwordLimit == 1 && !m_passwordGiven;
}

bool MemberCardPayment::checkPassword(const QString &typed)
{
    if (!m_card)
        return false;
    // Dine-in compares the text untrimmed, so a stray space there fails the check.
    const QString given = m_bill.isDineIn() ? typed : typed.trimmed();
    // A wrong try also clears an earlier right one, so the password is pending again.
    m_passwordGiven = given == m_card->cardPassword;
    return m_passwordGiven;
}

bool MemberCardPayment::pointsToCashAllowed() const
{
    // Needs both the card's credits flag and the system switch GintXtcsIntegralToMoney at 1.
    return m_card && m_card->creditsCard == MemberCodes::kYes && GintXtcsIntegralToMoney == 1;
}

MemberPaymentCheck MemberCardPayment::checkPayment(Database db, const QString &pointsText,
                                                   Money paid) const
{
    MemberPaymentCheck check;
    if (!m_card) {
        check.refusal = MemberPayText::swipeFirst;
        return check;
    }
    if (passwordPending()) {
        check.refusal = MemberPayText::passwordFirst;
        return check;
    }
    // Where points are not allowed, the typed text is ignored and the check passes with zero
    // points.
    if (!pointsToCashAllowed())
        return check;

    const std::optional<Money> typed = readPoints(pointsText);
    if (!typed) {
        // The dine-in screen has always read such a text as no points.
        if (m_bill.isDineIn())
            return check;
        check.refusal = MemberPayText::pointsNotNumber;
        check.pointsRefused = true;
        return check;
    }
    const Money points = *typed;
    // Zero or negative points need no further checks and convert nothing.
    if (!points.isPositive())
        return check;
    // From here every refusal concerns the points box; the flag is cleared only once both limits
    // hold.
    check.pointsRefused = true;
    // The card's remaining points bound the amount: typing 150 against 120 left on the card is
    // refused.
    if (Money::fromDouble(m_card->surplusCredists) < points) {
        check.refusal = MemberPayText::pointsOverCard;
        return check;
    }
    // What is still due is the open lines' PaidIn less the screen's paid sum: lines of 200 with
    // 120 paid leave 80, so 80 points pass and 81 are refused.
    const Money due = sumPaidIn(db, OpenLines(m_bill));
    if (RoundCents(due - paid) < points) {
        check.refusal = MemberPayText::pointsOverDue;
        return check;
    }
    check.pointsRefused = false;
    check.points = points;
    return check;
}

MemberPaymentResult MemberCardPayment::confirmPayment(Database db, const QString &pointsText,
                                                      Money paid)
{
    MemberPaymentResult out;
    // The checks run again here, so anything that changed since the cashier agreed still stops the
    // payment before the transaction opens.
    const MemberPaymentCheck check = checkPayment(db, pointsText, paid);
    if (!check.refusal.isEmpty()) {
        out.refusal = check.refusal;
        out.pointsRefused = check.pointsRefused;
        return out;
    }
    // checkPayment found no refusal, and that requires a card, so m_card holds one here.
    const MemberRecord &card = *m_card;
    const QString &vipNo = card.vipNo;

    DbTransaction tx(db);
    // Counts member rows of this bill that already earned points or carried a discount; a nonzero
    // count stops a second award of points or a second fixed discount on the same bill.
    const int earnedRows
        = db.scalar(QStringLiteral("select count(*) from fkd where OddNumbers=? and "
                                   "MemberNo<>'' and MemberIntegral>0"),
                    {m_bill.oddNumbers})
              .toInt();
    const int discountRows
        = db.scalar(QStringLiteral("select count(*) from fkd where OddNumbers=? and "
                                   "MemberNo<>'' and MemberDiscount<>1"),
                    {m_bill.oddNumbers})
              .toInt();

    // What the lines got, journaled with the card row so that backing out puts them back.
    QVector<LineChange> priced, discounted, cleared;
    if (card.vipPrice == MemberCodes::kYes) {
        out.memberPrices = true;
        priced = editLines(db, memberPriceLines(m_bill), [&db](Query &line) {
            const Money stored = Money::fromVariant(
                db.scalar(QStringLiteral("select MemberPrice from sp where ProductNo=?"),
                          {line.asString(QStringLiteral("ProductNo"))}));
            // A dish without a member price keeps its own price rather than becoming free.
            if (!stored.isPositive())
                return;
            lineAtMemberPrice(LineMoney::fromQuery(line), stored).writeTo(line);
            line.setValue(QStringLiteral("PriceMode"), MemberCodes::kPriceModeMember);
        });
    }

    // Applies only to a fixed-discount card and only when no earlier member row of the bill
    // carried a discount; the factor then goes into the result, the card row and the journal.
    if (discountRows < 1 && card.discountCard == MemberCodes::kDiscountFixed) {
        const double factor = card.discountRate;
        out.discountFactor = factor;
        discounted = editLines(db, MemberDiscountLines(m_bill), [factor](Query &line) {
            lineWithMemberDiscount(LineMoney::fromQuery(line), factor).writeTo(line);
        });
    }

    const SqlCondition open = OpenLines(m_bill);
    // When repricing and discounting leave nothing positive to pay, each ordinary open line is set
    // to pay nothing. On a dine-in bill the desk also gets the sum of those lines' money as its
    // reductions.
    if (!RoundCents(sumPaidIn(db, open)).isPositive()) {
        out.nothingLeft = true;
        Money reductions;
        cleared = editLines(db, OrdinaryOpenLines(m_bill), [&reductions](Query &line) {
            LineMoney m = LineMoney::fromQuery(line);
            m.DiscountRate = 100.0;
            m.DiscountMoney = Money();
            // The whole money, not the unit price: the line then pays nothing at any quantity.
            m.DiscountYHMoney = m.Money;
            m.PaidIn = Money();
            m.writeTo(line);
            reductions += m.Money;
        });
        if (m_bill.isDineIn()) {
            out.deskReductions = RoundCents(reductions);
            db.exec(QStringLiteral("update zzgl set CurDiscountYHed=? where SerialNumber=?"),
                    {out.deskReductions->toVariant(), text(m_bill.deskNo)});
        }
    }

    // Each row stays provisional, with the NewPaymentRow default Checkout, carries the member and
    // card number, and returns the new key.
    auto appendRow = [&](const QString &method, Money amount, double discount, double integral) {
        NewPaymentRow row;
        row.deskNo = m_bill.deskNo;
        row.oddNumbers = m_bill.oddNumbers;
        row.method = method;
        row.amount = amount;
        row.flag = PaymentText::payFlag;
        row.memberNo = vipNo;
        row.cardNo = m_cardNo;
        row.memberDiscount = discount;
        row.memberIntegral = integral;
        row.cashierNo = GstrCashierNo;
        row.cashierName = GstrCashierName;
        row.machineNo = GstrMachineNo;
        return row.append(db);
    };

    // Points are earned once per bill, from the points base of the open lines after repricing and
    // discounting.
    if (earnedRows < 1 && card.creditsCard == MemberCodes::kYes && card.creditsRate > 0.0) {
        const Money base = RoundCents(pointsBase(db, open));
        // Whole points only; 90 at 0.1 a point is 900 points.
        out.earnedPoints = base.dividedBy(card.creditsRate).rounded(0, Money::Truncate).toDouble();
    }
    if (check.points.isPositive()) {
        out.pointsToCash = check.points;
        // The points row has discount 1 and records its points as a negative integral: 30 points
        // give a row of 30 with integral -30.
        appendRow(MemberCodes::kMethodPointsToCash, check.points, 1.0, -check.points.toDouble());
        paid += check.points; // the screen's "已付" counts the new row
    }

    if (card.valueCard == MemberCodes::kYes) {
        // The card pays what is still due, capped by its balance: with due 200 and paid 50, a
        // balance of 100 gives 100 and a balance of 500 gives 150.
        const Money due = RoundTillMoney(sumPaidIn(db, open));
        // An overdrawn card pays nothing rather than crediting itself.
        const Money balance = std::max(Money(), card.surplusMoney);
        Money cardPay = std::min(due - paid, balance);
        if (m_bill.isDineIn()) {
            // A bill already paid must not pay the card back.
            cardPay = std::max(Money(), cardPay);
        } else {
            // On the fast-food side a bill already covered pays 0 by card, and a negative due, a
            // refund, is put whole on the card row.
            if (RoundCents(paid) >= due)
                cardPay = Money();
            if (due.isNegative())
                cardPay = due;
        }
        out.cardPay = RoundCents(cardPay);
    }
    // The card row is written even when the card pays 0, since it carries the discount factor and
    // earned points and is the key the journal entries hang on.
    const qint64 cardRow
        = appendRow(MemberCodes::kPayCardPrefix + card.typeName + MemberCodes::kPayCardSuffix,
                    out.cardPay, out.discountFactor, out.earnedPoints);
    AdjustmentJournal journal(m_bill);
    // All three journal entries are keyed on the card row, so taking that row back can give these
    // exact line changes back.
    journal.record(db, AdjustmentCodes::kMemberPrice, 1.0, priced, cardRow);
    journal.record(db, AdjustmentCodes::kMemberDiscount, out.discountFactor, discounted, cardRow);
    journal.record(db, AdjustmentCodes::kNothingLeft, 1.0, cleared, cardRow);
    tx.commit();

    // Totals and the paid sum are read after commit, so they include the rows just written.
    out.totals = ReadCheckoutTotals(db, m_bill.oddNumbers,
                                    m_bill.isDineIn() ? text(m_bill.deskNo) : QString());
    out.paidAfter = RoundTillMoney(Money::fromVariant(db.scalar(
        QStringLiteral("select sum(PaymentMoney) from fkd where ") + BillPayments::openSql(),
        {m_bill.oddNumbers})));
    return out;
}
