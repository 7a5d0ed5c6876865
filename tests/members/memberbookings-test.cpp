/*
 * Tests MemberBookings against the cloud double, once for each database engine. Each test puts
 * provisional payment rows into fkd with addPayment, calls bookBill to charge cards or points at
 * the cloud through vipConsume, and then checks three things: the double's stored balance and
 * points, the booking's state (Booked, Pending, Reversed) and the czjl rows that settleBill
 * writes. Faults injected on the double (lost replies, lost requests, a slow second server,
 * refusals) and a clock set through setClock show how a charge whose answer was lost is decided by
 * the balance after a quiet period, and never by sending it again. bookBill must run outside a
 * transaction and settleBill inside one. Give-backs are first queued, then given back or written
 * off by a manager.
 */
#include "membercloudtest.h"

#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/members/memberoperations.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

#include <memory>

namespace {

using namespace MoneyLiterals;

using State = MemberBooking::State;

// Fixed settlement time; the settlement test expects "2024-03-05" and "12:30:00" in the czjl row.
const QDateTime kAt(QDate(2024, 3, 5), QTime(12, 30, 0));
// Payment method that bookBill books against the card's money balance, with operation 消费.
const QString kCard = QStringLiteral("会员卡(金卡)");
// Payment method that bookBill books against the card's points, with operation 积分抵现 and no money
// sent.
const QString kPoints = QStringLiteral("会员积分抵现");

/** Bookings against the member tests' ground (the cloud double's sample members). */
class MemberBookingsTest : public MemberCloudTest
{
protected:
    // Returns the new row's key, which bookingOf, isBooked and takeOff take. checkout 0 leaves the
    // payment provisional; a row with 1 counts as confirmed at an earlier checkout and is not
    // booked. For a points payment the tests pass integral as the negative of the money.
    qint64 addPayment(const QString &bill, const QString &method, Money money, const QString &vipNo,
                      const QString &cardNo, double integral = 0, int checkout = 0)
    {
        // Values are matched to fkd's columns by position, so their order has to follow the
        // table's column order.
        return db().insertByPosition(
            QStringLiteral("fkd"),
            {QVariant(), QStringLiteral("A01"), bill, method, money.toVariant(), QStringLiteral(""),
             QStringLiteral("付款"), checkout, QStringLiteral(""), vipNo, cardNo, 1.0, integral,
             QStringLiteral(""), QStringLiteral("01"), QStringLiteral("张三"),
             QStringLiteral("001"), QStringLiteral("")});
    }

    // Reads the balance stored in the cloud double itself, not through a till call, so it shows
    // what the cloud actually applied even while a slow server still holds a charge.
    Money balance(const QString &vipNo = QStringLiteral("V0001")) const
    {
        return Money::fromText(m_cloud->member(vipNo).value(4)).value();
    }
    // Points to the ten-thousandth, as the bookings compare them.
    Money points(const QString &vipNo = QStringLiteral("V0001")) const
    {
        return Money::fromText(m_cloud->member(vipNo).value(5)).value();
    }
    // Counts the vipConsume requests the main double recorded. Requests sent to a separate slow
    // server are not counted here.
    int consumeCalls() const { return calls(QStringLiteral("vipConsume")); }

    // The reply of the next vipConsume never reaches the till; the double does it or not.
    void loseNextConsume(CloudSimFault fault) { loseNextCall(QStringLiteral("vipConsume"), fault); }

    // An empty result gives 0, since QVariant::toInt of an invalid value is 0.
    int count(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values).toInt();
    }

    // The quiet period after a lost answer, gone by.
    static void quietPeriodOver(MemberBookings &bookings)
    {
        // Sets the clock 600 s past real time, well beyond the quiet period. The test at the end
        // reads that period from Cloud/LateApplySeconds and puts it back to 120 afterwards.
        bookings.setClock([] { return QDateTime::currentDateTime().addSecs(600); });
    }
};

TEST_P(MemberBookingsTest, card_and_points_payments_reach_the_cloud_as_signed_plain_numbers)
{
    struct Case
    {
        const char *name;
        QString method;
        Money money;
        double integral;
        QStringList sent; // money, points, operation
        // Signed change the cloud's balance should show; pointsMoved does the same for points.
        Money balanceMoved;
        Money pointsMoved;
    };
    // The refund case shows the sign flip: -5 on the bill is sent as "5" and raises the balance by
    // 5.
    const QList<Case> cases = {
        {"card payment", kCard, 87.5_yuan, 8, {"-87.5", "", "消费"}, -87.5_yuan, 0_yuan},
        {"points to cash", kPoints, 20_yuan, -20, {"", "-20", "积分抵现"}, 0_yuan, -20_yuan},
        // A refund bill pays onto the card; "--5" would be no number at all.
        {"refund bill", kCard, -5_yuan, 0, {"5", "", "消费"}, 5_yuan, 0_yuan},
    };
    MemberBookings bookings(m_client);
    int bill = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh bill number, B1, B2, …, so earlier cases' payments are not
        // booked again.
        const QString odd = QStringLiteral("B%1").arg(++bill);
        const Money balanceBefore = balance();
        const Money pointsBefore = points();
        const qint64 zj = addPayment(odd, c.method, c.money, "V0001", "C0001", c.integral);
        // Cleared per case, so the counts of vipConsume and queryOnevipMember below cover only
        // this case's booking.
        m_cloud->clearRequests();

        EXPECT_EQ(bookings.bookBill(db(), odd), QString());

        const QVector<CloudSimRequest> calls = m_cloud->requests(QStringLiteral("vipConsume"));
        ASSERT_EQ(calls.size(), 1);
        // mid(3) skips the first three parameters; the rest are member, card, money, points,
        // operation and operator.
        EXPECT_EQ(calls[0].parameters.mid(3),
                  (QStringList {"V0001", "C0001"} + c.sent + QStringList {"admin"}));
        // A lookup before for the balance, one after for the log.
        EXPECT_EQ(m_cloud->requests(QStringLiteral("queryOnevipMember")).size(), 2);
        EXPECT_EQ(balance(), balanceBefore + c.balanceMoved);
        EXPECT_EQ(points(), pointsBefore + c.pointsMoved);

        // Looked up by payment key. Its before and after balances and the member name come from
        // the cloud lookups around the charge.
        const std::optional<MemberBooking> b = MemberBookings::bookingOf(db(), zj);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->state, State::Booked);
        EXPECT_EQ(b->beforeMoney, balanceBefore);
        EXPECT_EQ(b->afterMoney, balanceBefore + c.balanceMoved);
        EXPECT_EQ(b->vipName, QStringLiteral("王小明"));
        EXPECT_TRUE(MemberBookings::isBooked(db(), zj));
    }
}

// On bill B1 only the provisional card payment may be charged. The confirmed card row, the cash
// row that merely carries a member number, and bill B2 are all left alone.
TEST_P(MemberBookingsTest, only_the_bills_provisional_card_payments_are_booked)
{
    // Confirmed at an earlier checkout of the same bill: booked back then.
    addPayment("B1", kCard, 30_yuan, "V0001", "C0001", 0, 1);
    // The desk's member number rides on a cash payment; the card pays nothing here.
    addPayment("B1", QStringLiteral("现金"), 50_yuan, "V0001", "");
    // Padded with spaces; the call below still expects "V0001" and "C0001", so bookBill trims them
    // before sending.
    const qint64 card = addPayment("B1", kCard, 12.5_yuan, " V0001 ", " C0001 ");
    addPayment("B2", kCard, 40_yuan, "V0001", "C0001");

    MemberBookings bookings(m_client);
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());

    const QVector<CloudSimRequest> calls = m_cloud->requests(QStringLiteral("vipConsume"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].parameters.mid(3, 3), (QStringList {"V0001", "C0001", "-12.5"}));
    // 500 - 12.5 = 487.5, which shows that neither the confirmed 30 nor B2's 40 was charged.
    EXPECT_EQ(balance(), 487.5_yuan);
    const QVector<MemberBooking> open = MemberBookings::unsettled(db(), "B1");
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].paymentZj, card);
    EXPECT_TRUE(MemberBookings::unsettled(db(), "B2").isEmpty());
}

// V0002's card cannot pay 30, so the first try books V0001's 100 and stops with the cloud's
// refusal. The retry must charge only the second payment.
TEST_P(MemberBookingsTest, a_payment_is_booked_once_across_a_failure_and_a_retry)
{
    const qint64 first = addPayment("B1", kCard, 100_yuan, "V0001", "C0001");
    addPayment("B1", kCard, 30_yuan, "V0002", "C0002"); // that card is empty
    MemberBookings bookings(m_client);

    EXPECT_EQ(bookings.bookBill(db(), "B1"), QStringLiteral("balance too low"));
    EXPECT_EQ(balance("V0001"), 400_yuan);
    EXPECT_TRUE(MemberBookings::isBooked(db(), first));

    // Puts 50 on V0002's card so that the retry can pay: 50 - 30 leaves the 20 checked below.
    ASSERT_TRUE(CloudVipMemberRechargeAndDonate(m_client, "V0002", "C0002", "次卡", "李小红", "0",
                                                "50", "0", "50", "充值", "admin", "0001"));
    m_cloud->clearRequests();
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());
    // One call: the 100 already booked is not charged again, and V0001 stays at 400.
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance("V0001"), 400_yuan);
    EXPECT_EQ(balance("V0002"), 20_yuan);

    // A third press of "结账确认" finds nothing left to book.
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());
    EXPECT_EQ(consumeCalls(), 1);
}

// A refused lookup stops before any charge; a refused charge makes one call. In both cases the
// returned text is exactly the cloud's message, the balance stays 500 and no booking remains.
TEST_P(MemberBookingsTest, a_refusal_shows_the_clouds_message_and_books_nothing)
{
    struct Case
    {
        const char *name;
        QString operation;
        int consumeCalls;
    };
    const QList<Case> cases = {
        {"member lookup refused", "queryOnevipMember", 0},
        {"payment refused", "vipConsume", 1},
    };
    MemberBookings bookings(m_client);
    int bill = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString odd = QStringLiteral("B%1").arg(++bill);
        const qint64 zj = addPayment(odd, kCard, 50_yuan, "V0001", "C0001");
        m_cloud->clearRequests();
        // The fault makes the named operation answer with a failing result that carries this text.
        m_cloud->setFault(c.operation, CloudSimFault::ResultError, QStringLiteral("此卡已冻结"));

        EXPECT_EQ(bookings.bookBill(db(), odd), QStringLiteral("此卡已冻结"));

        // Cleared here so the next case, and the check after the loop, start against a normal
        // cloud.
        m_cloud->clearFaults();
        EXPECT_EQ(consumeCalls(), c.consumeCalls);
        EXPECT_EQ(balance(), 500_yuan);
        EXPECT_FALSE(MemberBookings::isBooked(db(), zj));
        EXPECT_TRUE(MemberBookings::unsettled(db(), odd).isEmpty());
    }

    // Without a balance before there is nothing to check a lost answer against: no call.
    const qint64 zj = addPayment("B9", kCard, 50_yuan, "V0001", "C0001");
    m_cloud->clearRequests();
    // A reply that is not JSON gives no usable balance before the call; the message then names the
    // member.
    m_cloud->setFault(QStringLiteral("queryOnevipMember"), CloudSimFault::NotJson);
    const QString text = bookings.bookBill(db(), "B9");
    EXPECT_TRUE(text.contains(QStringLiteral("V0001"))) << text.toStdString();
    EXPECT_EQ(consumeCalls(), 0);
    EXPECT_FALSE(MemberBookings::isBooked(db(), zj));
}

// LostReply means the charge was applied but the answer dropped; LostRequest means it never
// reached the cloud. After the quiet period the balance decides: if 60 is already gone the booking
// becomes Booked with no new call (1 call in all); if not, it is charged once more (2 calls). Both
// end at before - 60.
TEST_P(MemberBookingsTest, a_lost_answer_is_settled_by_the_balance_before_any_new_call)
{
    struct Case
    {
        const char *name;
        CloudSimFault fault;
        int callsAfterRetry;
    };
    const QList<Case> cases = {
        {"done at the cloud", CloudSimFault::LostReply, 1},
        {"never arrived", CloudSimFault::LostRequest, 2},
    };
    MemberBookings bookings(m_client);
    int bill = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString odd = QStringLiteral("B%1").arg(++bill);
        const Money before = balance();
        const qint64 zj = addPayment(odd, kCard, 60_yuan, "V0001", "C0001");
        m_cloud->clearRequests();
        loseNextConsume(c.fault);
        // Back to real time, so the quiet period of this case is live; a clock left 600 s ahead by
        // the previous case would skip the wait.
        bookings.setClock([] { return QDateTime::currentDateTime(); });

        const QString first = bookings.bookBill(db(), odd);
        EXPECT_FALSE(first.isEmpty());
        // Possibly booked: the row must stay, and the settlement cannot go on.
        EXPECT_TRUE(MemberBookings::isBooked(db(), zj));
        ASSERT_EQ(MemberBookings::unsettled(db(), odd).size(), 1);
        EXPECT_EQ(MemberBookings::unsettled(db(), odd)[0].state, State::Pending);

        cloudBackToNormal();
        // Until the quiet period is over nothing is decided and nothing is sent.
        EXPECT_TRUE(bookings.bookBill(db(), odd).contains(QStringLiteral("还不能确定")));
        EXPECT_EQ(consumeCalls(), 1);
        quietPeriodOver(bookings);
        EXPECT_EQ(bookings.bookBill(db(), odd), QString());
        EXPECT_EQ(consumeCalls(), c.callsAfterRetry);
        EXPECT_EQ(balance(), before - 60_yuan);
        EXPECT_EQ(MemberBookings::bookingOf(db(), zj)->state, State::Booked);
    }
}

// The slow server shares the main double's data directory, so both see one store. It applies the
// charge after 900 ms, while the client gives up after 300 ms.
TEST_P(MemberBookingsTest, a_charge_a_slow_cloud_applies_late_is_never_made_twice)
{
    // Two doors to one store: the first works on the charge slowly, side by side with the
    // second, which answers everything after it.
    CloudSimServer slow(m_cloud->dataDir());
    // Stops the test here if the second server could not start, since later steps call it.
    ASSERT_TRUE(slow.start()) << slow.errorString().toStdString();
    slow.setSlowDelay(900);
    slow.setFault(QStringLiteral("vipConsume"), CloudSimFault::Slow);
    const Money before = balance();
    const qint64 zj = addPayment("B1", kCard, 60_yuan, "V0001", "C0001");
    MemberBookings bookings(m_client);
    m_client.setReceiveTimeout(300);
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), slow.baseUrl());
    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());

    // A single read now would find the card untouched and charge it again.
    EXPECT_TRUE(bookings.bookBill(db(), "B1").contains(QStringLiteral("还不能确定")));
    // consumeCalls counts only the main server, so 0 means the retry sent no new charge; the first
    // one went through the slow server.
    EXPECT_EQ(consumeCalls(), 0);

    QDeadlineTimer landed(10000);
    // Polls for up to 10 s until the slow server's late charge shows in the shared store.
    while (balance() == before && !landed.hasExpired())
        QThread::msleep(20);
    quietPeriodOver(bookings);
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());
    // The balance now shows the 60 gone, so the quiet-period check books the payment without
    // calling again.
    EXPECT_EQ(consumeCalls(), 0);
    EXPECT_EQ(balance(), before - 60_yuan);
    EXPECT_EQ(MemberBookings::bookingOf(db(), zj)->state, State::Booked);
}

// Before the charge of 3 is applied, another till recharges 57: 500 + 57 - 3 = 554. The log must
// show 557 → 554, not the 500 read before the call.
TEST_P(MemberBookingsTest, a_recharge_at_another_till_during_the_call_keeps_the_log_exact)
{
    // The charge goes through a slow door; while it waits, another till recharges the card
    // through the other door.
    CloudSimServer slow(m_cloud->dataDir());
    ASSERT_TRUE(slow.start()) << slow.errorString().toStdString();
    slow.setSlowDelay(700);
    slow.setFault(QStringLiteral("vipConsume"), CloudSimFault::Slow);
    const qint64 zj = addPayment("B1", kCard, 3_yuan, "V0001", "C0001");
    MemberBookings bookings(m_client);
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), slow.baseUrl());
    const QString otherDoor = m_cloud->baseUrl();
    bool recharged = false;
    std::unique_ptr<QThread> otherTill(QThread::create([&] {
        QDeadlineTimer calling(10000);
        // Waits until the slow server holds the charge, so the recharge lands while the charge is
        // pending.
        while (slow.requests(QStringLiteral("vipConsume")).isEmpty() && !calling.hasExpired())
            QThread::msleep(5);
        TTransferInfoService other;
        // This client points straight at the main server, so its recharge is not delayed by the
        // slow fault.
        other.setWsdlLocation(otherDoor + QStringLiteral("vipInfoService?wsdl"));
        const CloudCallResult r = other.vipMemberRechargeAndDonate(
            GstrAppName, GstrAppPwd, GstrEnterpriseNo, "V0001", "C0001", "金卡", "王小明", "0",
            "57", "500", "557", "充值", "admin", "0001");
        // Written on the other thread and read only after wait(), which orders the two accesses.
        recharged = r.completed() && readCloudReply(r.reply).succeeded();
    }));
    otherTill->start();
    const QString booked = bookings.bookBill(db(), "B1");
    otherTill->wait();
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    ASSERT_EQ(booked, QString());
    ASSERT_TRUE(recharged);

    const std::optional<MemberBooking> b = MemberBookings::bookingOf(db(), zj);
    ASSERT_TRUE(b.has_value());
    // Read from the lookup after the call, which already includes the other till's recharge.
    EXPECT_EQ(b->afterMoney, 554_yuan);
    // beforeMoney is taken as afterMoney plus the charge (554 + 3 = 557), not the balance read
    // before the call (500).
    EXPECT_EQ(b->beforeMoney, b->afterMoney + 3_yuan);
    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B1", kAt);
        tx.commit();
    }
    EXPECT_EQ(Money::fromVariant(db().scalar("select BeforeMoney from czjl")), 557_yuan);
    EXPECT_EQ(Money::fromVariant(db().scalar("select AfterMoney from czjl")), 554_yuan);
}

// The lost charge was applied (500 - 60 = 440). First the lookup fails, so there is no balance to
// compare. Then a recharge of 10 makes it 450, which matches neither outcome. Each time the
// booking stays Pending and nothing is sent.
TEST_P(MemberBookingsTest, a_lost_answer_that_cannot_be_checked_stops_before_any_call)
{
    const qint64 zj = addPayment("B1", kCard, 60_yuan, "V0001", "C0001");
    MemberBookings bookings(m_client);
    loseNextConsume(CloudSimFault::LostReply);
    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    cloudBackToNormal();
    quietPeriodOver(bookings);

    // No balance to go by.
    m_cloud->setFault(QStringLiteral("queryOnevipMember"), CloudSimFault::SoapFault);
    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    m_cloud->clearFaults();
    EXPECT_EQ(consumeCalls(), 1);

    // The balance moved by something else as well: only a person can tell.
    ASSERT_TRUE(CloudVipMemberRechargeAndDonate(m_client, "V0001", "C0001", "金卡", "王小明", "0",
                                                "10", "440", "450", "充值", "admin", "0001"));
    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    // Still the single lost call: 450 is neither 500 (not applied) nor 440 (applied).
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(MemberBookings::bookingOf(db(), zj)->state, State::Pending);
}

// The first settlement runs in a transaction that leaves scope without commit, so it rolls back;
// czjl stays empty and both bookings remain unsettled. After the committed settlement, a further
// settleBill adds no rows.
TEST_P(MemberBookingsTest, settlement_logs_each_booking_and_a_rollback_leaves_them_unsettled)
{
    addPayment("B1", kCard, 87.5_yuan, "V0001", "C0001", 8);
    addPayment("B1", kPoints, 20_yuan, "V0001", "C0001", -20);
    MemberBookings bookings(m_client);
    ASSERT_EQ(bookings.bookBill(db(), "B1"), QString());

    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B1", kAt);
        // The settlement fails after this point and rolls back.
    }
    // Nothing logged: the rolled-back settlement left no czjl row behind.
    EXPECT_EQ(count("select count(*) from czjl"), 0);
    EXPECT_EQ(MemberBookings::unsettled(db(), "B1").size(), 2);

    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B1", kAt);
        tx.commit();
    }
    EXPECT_TRUE(MemberBookings::unsettled(db(), "B1").isEmpty());
    // With every booking settled, this call outside a transaction adds nothing; two rows remain.
    MemberBookings::settleBill(db(), "B1", kAt);

    QSqlQuery q(db().sql());
    db().run(q, QStringLiteral("select * from czjl order by zj"), {});
    QList<QStringList> rows;
    while (q.next()) {
        QStringList row;
        // Starts at 1 to skip the key column zj, so row indices below are column index minus one.
        for (int i = 1; i < 22; ++i)
            row << q.value(i).toString();
        rows << row;
    }
    ASSERT_EQ(rows.size(), 2);
    const QStringList pay = rows[0];
    EXPECT_EQ(pay.mid(0, 4), (QStringList {"C0001", "V0001", "王小明", "消费"}));
    EXPECT_EQ(Money::fromVariant(pay[4]), 0_yuan);
    EXPECT_EQ(pay.mid(5, 7), (QStringList {"2024-03-05", "12:30:00", "", "", "", "admin", "金卡"}));
    EXPECT_EQ(Money::fromVariant(pay[12]), 87.5_yuan);
    EXPECT_EQ(pay[13].toDouble(), 8);
    EXPECT_EQ(Money::fromVariant(pay[14]), 500_yuan);
    // 500 - 87.5 = 412.5. The points row below keeps 412.5 before and after, since points do not
    // move the balance.
    EXPECT_EQ(Money::fromVariant(pay[15]), 412.5_yuan);
    EXPECT_EQ(pay.mid(16), (QStringList {"", "", "001", "B1", ""}));
    const QStringList cash = rows[1];
    EXPECT_EQ(cash[3], QStringLiteral("积分抵现"));
    EXPECT_EQ(Money::fromVariant(cash[12]), 20_yuan);
    // Stored positive (20) although the payment row carried -20 points.
    EXPECT_EQ(cash[13].toDouble(), 20);
    EXPECT_EQ(Money::fromVariant(cash[14]), 412.5_yuan);
    EXPECT_EQ(Money::fromVariant(cash[15]), 412.5_yuan);

    // The reverse checkout sends AmountConsumpt and Integral back as stored: the card must
    // come out as it was.
    QSqlQuery back(db().sql());
    db().run(back,
             QStringLiteral("select SerialNumber, Operate, AmountConsumpt, Integral from czjl "
                            "where OddNumbers=? order by zj"),
             {"B1"});
    while (back.next()) {
        const bool consume = back.value(1).toString() == QStringLiteral("消费");
        // 'g' with 15 digits gives plain text such as "87.5". The stored amounts are positive, so
        // sending them unchanged gives back what the charges took.
        const QString stored = QString::number(back.value(consume ? 2 : 3).toDouble(), 'g', 15);
        EXPECT_TRUE(CloudVipConsume(m_client, back.value(0).toString(), QString(),
                                    consume ? stored : QString(), consume ? QString() : stored,
                                    back.value(1).toString(), "admin"));
    }
    EXPECT_EQ(balance(), 500_yuan);
    // Back to 500 and 120, the values the card had before the bill was booked.
    EXPECT_EQ(points(), 120_yuan);
}

// A card payment that was never booked must block settlement. bookBill must also refuse inside a
// transaction, so it sends no call and writes no log.
TEST_P(MemberBookingsTest, a_settlement_with_a_card_payment_not_yet_booked_is_refused)
{
    addPayment("B1", kCard, 87.5_yuan, "V0001", "C0001");
    MemberBookings bookings(m_client);
    {
        DbTransaction tx(db());
        EXPECT_THROW(MemberBookings::settleBill(db(), "B1", kAt), StorageError);
        // Journaled inside a transaction, a booking would roll back while the card stays paid.
        EXPECT_THROW(bookings.bookBill(db(), "B1"), StorageError);
    }
    EXPECT_EQ(consumeCalls(), 0);
    EXPECT_EQ(count("select count(*) from czjl"), 0);
}

// open[0] is the card payment and open[1] the points payment, in insertion order. The reversal of
// the points payment loses its answer and is later decided by the balance.
TEST_P(MemberBookingsTest, reverse_gives_an_unsettled_booking_back_at_the_cloud)
{
    const qint64 card = addPayment("B1", kCard, 87.5_yuan, "V0001", "C0001");
    const qint64 cash = addPayment("B1", kPoints, 20_yuan, "V0001", "C0001", -20);
    MemberBookings bookings(m_client);
    ASSERT_EQ(bookings.bookBill(db(), "B1"), QString());
    const QVector<MemberBooking> open = MemberBookings::unsettled(db(), "B1");
    ASSERT_EQ(open.size(), 2);

    EXPECT_EQ(bookings.reverse(db(), open[0]), QString());
    EXPECT_EQ(balance(), 500_yuan);
    // A reversed booking is no longer booked, so its payment can be booked again later.
    EXPECT_FALSE(MemberBookings::isBooked(db(), card));

    // A give-back whose answer is lost is checked by the balance, not sent twice.
    loseNextConsume(CloudSimFault::LostReply);
    EXPECT_FALSE(bookings.reverse(db(), open[1]).isEmpty());
    EXPECT_TRUE(MemberBookings::isBooked(db(), cash));
    cloudBackToNormal();
    EXPECT_TRUE(bookings.reverse(db(), open[1]).contains(QStringLiteral("还不能确定")));
    quietPeriodOver(bookings);
    EXPECT_EQ(bookings.reverse(db(), open[1]), QString());
    EXPECT_EQ(points(), 120_yuan);
    // No requests were cleared: 2 charges plus 2 give-backs, so the lost give-back was not sent
    // twice.
    EXPECT_EQ(consumeCalls(), 4);
    EXPECT_FALSE(MemberBookings::isBooked(db(), cash));
    EXPECT_TRUE(MemberBookings::unsettled(db(), "B1").isEmpty());

    // Still on the bill: settling again books it anew.
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());
    EXPECT_EQ(balance(), 412.5_yuan);
    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B1", kAt);
        tx.commit();
    }
    const std::optional<MemberBooking> settled = MemberBookings::bookingOf(db(), card);
    // Once settled, a booking can no longer be reversed here, and the balance does not move.
    EXPECT_FALSE(bookings.reverse(db(), *settled).isEmpty());
    EXPECT_EQ(balance(), 412.5_yuan);
}

// B1 stays unsettled under machine 001 and B3 is settled. B2 is booked, and B4's lost request left
// pending, while GstrMachineNo is 002. Leftovers follow the machine number in force when each bill
// was booked, while unsettled counts all three.
TEST_P(MemberBookingsTest, leftovers_are_this_tills_unsettled_bookings)
{
    addPayment("B1", kCard, 87.5_yuan, "V0001", "C0001");
    addPayment("B2", kCard, 10_yuan, "V0001", "C0001");
    addPayment("B3", kPoints, 20_yuan, "V0001", "C0001", -20);
    MemberBookings bookings(m_client);
    ASSERT_EQ(bookings.bookBill(db(), "B1"), QString());
    ASSERT_EQ(bookings.bookBill(db(), "B3"), QString());
    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B3", kAt);
        tx.commit();
    }
    GstrMachineNo = QStringLiteral("002");
    ASSERT_EQ(bookings.bookBill(db(), "B2"), QString());
    addPayment("B4", kPoints, 20_yuan, "V0001", "C0001", -20);
    loseNextConsume(CloudSimFault::LostRequest);
    ASSERT_FALSE(bookings.bookBill(db(), "B4").isEmpty());
    cloudBackToNormal();

    GstrMachineNo = QStringLiteral("001");
    const QVector<MemberBooking> left = MemberBookings::leftovers(db());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].oddNumbers, QStringLiteral("B1"));
    EXPECT_EQ(MemberBookings::unsettled(db()).size(), 3);

    GstrMachineNo = QStringLiteral("002");
    // Each leftover gets a line with bill, card, member and amount; a points payment is shown in
    // points, and an undecided charge carries a pending note.
    const QString text = MemberBookings::leftoversMessage(MemberBookings::leftovers(db()));
    EXPECT_TRUE(text.contains(QStringLiteral("账单B2 卡号C0001 会员V0001 消费10元")))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QStringLiteral("账单B4 卡号C0001 会员V0001 积分抵现20分（扣款结果待核对）")))
        << text.toStdString();
    // An empty list gives empty text, so a caller can skip the prompt.
    EXPECT_TRUE(MemberBookings::leftoversMessage({}).isEmpty());
}

// After the card was reported lost and replaced by C0009, the give-back must go by member number
// with an empty card number. It returns the 36.7, bringing the balance back to 500.
TEST_P(MemberBookingsTest, a_reversal_gives_back_to_a_changed_card_by_the_member_number)
{
    addPayment("B1", kCard, 36.7_yuan, "V0001", "C0001");
    MemberBookings bookings(m_client);
    ASSERT_EQ(bookings.bookBill(db(), "B1"), QString());
    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B1", kAt);
        tx.commit();
    }
    ASSERT_EQ(balance(), 463.3_yuan);
    QString message;
    ASSERT_TRUE(CloudLossCardNo(m_client, "V0001", "", "", "挂失", "admin", message));
    ASSERT_TRUE(CloudChangeCardNo(m_client, "V0001", "C0009", "", "admin", message));
    // queueGiveBacks returns how many give-backs it queued for the bill, here the one settled card
    // payment.
    ASSERT_EQ(MemberBookings::queueGiveBacks(db(), "B1"), 1);
    m_cloud->clearRequests();

    EXPECT_EQ(bookings.giveBackOwed(db(), "B1"), QString());
    const QVector<CloudSimRequest> calls = m_cloud->requests(QStringLiteral("vipConsume"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].parameters.mid(3, 3), (QStringList {"V0001", "", "36.7"}));
    EXPECT_EQ(balance(), 500_yuan);
    EXPECT_FALSE(MemberBookings::owesGiveBacks(db(), "B1"));
}

// Both settled payments are queued for giving back, and their fkd rows are gone. The cloud then
// refuses for good, and a manager writes them off. Write-off requires an earlier refusal, and
// after it the bill settles with no call.
TEST_P(MemberBookingsTest, a_give_back_the_cloud_refuses_for_good_is_written_off_by_a_manager)
{
    addPayment("B1", kCard, 36.7_yuan, "V0001", "C0001");
    addPayment("B1", kPoints, 20_yuan, "V0001", "C0001", -20);
    MemberBookings bookings(m_client);
    ASSERT_EQ(bookings.bookBill(db(), "B1"), QString());
    {
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "B1", kAt);
        tx.commit();
    }
    ASSERT_EQ(MemberBookings::queueGiveBacks(db(), "B1"), 2);
    db().exec("delete from fkd where OddNumbers='B1'"); // as the reversal does

    // Nothing to write off while the give-backs were never refused.
    EXPECT_FALSE(MemberBookings::writeOffGiveBacks(db(), "B1", "经理").isEmpty());

    m_cloud->setFault(QStringLiteral("vipConsume"), CloudSimFault::ResultError,
                      QStringLiteral("会员已冻结"));
    // The message names the owed amount and the cloud's reason.
    const QString owed = bookings.giveBackOwed(db(), "B1");
    EXPECT_TRUE(owed.contains(QStringLiteral("36.7元"))) << owed.toStdString();
    EXPECT_TRUE(owed.contains(QStringLiteral("会员已冻结"))) << owed.toStdString();
    // While refused give-backs are owed, booking the bill is refused with a message that mentions
    // the manager.
    const QString refusal = bookings.bookBill(db(), "B1");
    EXPECT_TRUE(refusal.contains(QStringLiteral("经理"))) << refusal.toStdString();
    m_cloud->clearFaults();
    m_cloud->clearRequests();

    EXPECT_EQ(MemberBookings::writeOffGiveBacks(db(), "B1", "经理", kAt), QString());
    EXPECT_FALSE(MemberBookings::owesGiveBacks(db(), "B1"));
    // One write-off row per queued give-back, with the manager's name in PaymentMethod.
    EXPECT_EQ(count("select count(*) from czjl where OddNumbers='B1' and Operate='退回核销' "
                    "and PaymentMethod='经理'"),
              2);
    EXPECT_EQ(Money::fromVariant(db().scalar(
                  "select AmountConsumpt from czjl where Operate='退回核销' order by zj")),
              36.7_yuan);
    // The bill settles again without calling the cloud for what was written off.
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());
    EXPECT_EQ(consumeCalls(), 0);
    // 500 - 36.7 = 463.3: the written-off money was never returned to the card.
    EXPECT_EQ(balance(), 463.3_yuan);
}

// The clock is held in now and advanced by hand. 500 ms after the call the balance still reads
// unchanged, yet that does not decide. Only when the LateApplySeconds period has run from the call
// does the landed charge decide it.
TEST_P(MemberBookingsTest, a_charge_applied_past_the_receive_time_out_is_waited_for)
{
    // The cloud applies a slow charge 1.5 s after it took it, long after the till gave up.
    CloudSimServer slow(m_cloud->dataDir());
    ASSERT_TRUE(slow.start()) << slow.errorString().toStdString();
    slow.setSlowDelay(1500);
    slow.setFault(QStringLiteral("vipConsume"), CloudSimFault::Slow);
    const Money before = balance();
    const qint64 zj = addPayment("B1", kCard, 60_yuan, "V0001", "C0001");
    MemberBookings bookings(m_client);
    QDateTime now = QDateTime::currentDateTime();
    bookings.setClock([&now] { return now; });
    // The client gives up after 300 ms, long before the slow server applies the charge at 1500 ms.
    m_client.setReceiveTimeout(300);
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), slow.baseUrl());
    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());

    // Past the receive time-out, and the balance reads the same twice: still not decided.
    now = now.addMSecs(500);
    ASSERT_EQ(balance(), before);
    const QString retry = bookings.bookBill(db(), "B1");
    EXPECT_TRUE(retry.contains(QStringLiteral("还不能确定"))) << retry.toStdString();
    EXPECT_EQ(consumeCalls(), 0);

    QDeadlineTimer landed(10000);
    while (balance() == before && !landed.hasExpired())
        QThread::msleep(20);
    // The quiet period is a setting: over once it has run from the call.
    TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("2"));
    // now is 500 + 1600 = 2100 ms past the call, beyond the 2 s set above.
    now = now.addMSecs(1600);
    const QString settled = bookings.bookBill(db(), "B1");
    // Restored so later tests see the default period.
    TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("120"));
    EXPECT_EQ(settled, QString());
    EXPECT_EQ(consumeCalls(), 0);
    EXPECT_EQ(balance(), before - 60_yuan);
    EXPECT_EQ(MemberBookings::bookingOf(db(), zj)->state, State::Booked);
}

// A card charge whose answer never came is decided by the card's balance: a recharge at the
// member desk meanwhile would leave it undecidable and the card refused for good.
TEST_P(MemberBookingsTest, a_member_operation_waits_until_a_lost_card_charge_is_decided)
{
    // A charge of 30 loses its answer and lands later (500 → 470). A recharge of 10 is refused
    // until the quiet period is over, then it first decides the charge. Taken off its bill:
    // Reversed and 470 + 30 + 10 = 510. Still on it: Booked and 470 + 10 = 480.
    const struct
    {
        const char *name;
        bool takenOff;
        State decided;
        Money balanceAfter;
    } cases[] = {
        {"taken off its bill", true, State::Reversed, 510_yuan},
        {"still on its bill", false, State::Booked, 480_yuan},
    };
    int bill = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        // Refunds whatever is above 500 so each case starts from 500; the first case leaves 505.
        ASSERT_TRUE(CloudRefund(m_client, "V0001", "C0001", (balance() - 500_yuan).toString(),
                                "admin", message));
        const QString odd = QStringLiteral("B%1").arg(++bill);
        const qint64 zj = addPayment(odd, kCard, 30_yuan, "V0001", "C0001");
        QDateTime now = QDateTime::currentDateTime();
        MemberBookings bookings(m_client);
        bookings.setClock([&now] { return now; });
        MemberOperations operations(m_client, db());
        operations.setClock([&now] { return now; });
        m_cloud->clearRequests();

        // The charge of 30 lands late at the cloud.
        loseNextConsume(CloudSimFault::LostReply);
        EXPECT_FALSE(bookings.bookBill(db(), odd).isEmpty());
        cloudBackToNormal();
        if (c.takenOff) {
            // Takes the undecided booking off its bill, so deciding it must give the 30 back.
            ASSERT_TRUE(MemberBookings::takeOff(db(), zj));
        }
        QDeadlineTimer landed(10000);
        // Waits for the late charge to land so the balance can tell the outcome.
        while (balance() == 500_yuan && !landed.hasExpired())
            QThread::msleep(20);
        ASSERT_EQ(balance(), 470_yuan);

        const MemberOperationResult early = operations.recharge(member(), {10_yuan, false, {}});
        EXPECT_EQ(early.status, MemberOperationResult::Status::Refused);
        EXPECT_TRUE(early.message.contains(QStringLiteral("还不能确定")))
            << early.message.toStdString();
        // Refused before any cloud call: no recharge was sent.
        EXPECT_EQ(calls(QStringLiteral("vipMemberRechargeAndDonate")), 0);

        now = now.addSecs(600);
        const MemberOperationResult recharged = operations.recharge(member(), {10_yuan, false, {}});
        ASSERT_EQ(recharged.status, MemberOperationResult::Status::Done)
            << recharged.message.toStdString();
        EXPECT_EQ(MemberBookings::bookingOf(db(), zj)->state, c.decided);
        EXPECT_EQ(balance(), c.balanceAfter);
        // Deciding it also cleared the taken-off list, so the card is no longer held.
        EXPECT_TRUE(MemberBookings::takenOff(db()).isEmpty());

        // The card pays again.
        addPayment(odd + QStringLiteral("+"), kCard, 5_yuan, "V0001", "C0001");
        EXPECT_EQ(bookings.bookBill(db(), odd + QStringLiteral("+")), QString());
        EXPECT_EQ(balance(), c.balanceAfter - 5_yuan);
        // Clears all payments so the next case's bill is booked alone.
        db().exec(QStringLiteral("delete from fkd"));
    }
}

// A recharge of 10 whose answer was lost holds card charges back until the quiet period is over.
// The next bookBill then decides it, logging one 充值 row, and charges 30: 500 + 10 - 30 = 480.
TEST_P(MemberBookingsTest, a_card_charge_waits_until_a_lost_member_operation_is_decided)
{
    QDateTime now = QDateTime::currentDateTime();
    MemberOperations operations(m_client, db());
    operations.setClock([&now] { return now; });
    MemberBookings bookings(m_client);
    bookings.setClock([&now] { return now; });
    loseNextCall(QStringLiteral("vipMemberRechargeAndDonate"), CloudSimFault::LostReply);
    EXPECT_EQ(operations.recharge(member(), {10_yuan, false, {}}).status,
              MemberOperationResult::Status::Unknown);
    cloudBackToNormal();
    addPayment("B1", kCard, 30_yuan, "V0001", "C0001");

    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    EXPECT_EQ(consumeCalls(), 0);

    now = now.addSecs(600);
    EXPECT_EQ(bookings.bookBill(db(), "B1"), QString());
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance(), 480_yuan);
    EXPECT_EQ(count("select count(*) from czjl where Operate='充值'"), 1);
    EXPECT_FALSE(operations.bookingPending());

    // One the balance can no longer decide (another till paid meanwhile) is left to a person
    // and keeps the card from nothing.
    loseNextCall(QStringLiteral("vipMemberRechargeAndDonate"), CloudSimFault::LostReply);
    EXPECT_EQ(operations.recharge(member(), {10_yuan, false, {}}).status,
              MemberOperationResult::Status::Unknown);
    cloudBackToNormal();
    // Another charge of 3 lands, so the balance, 490 - 3 = 487, can no longer decide the second
    // recharge.
    ASSERT_TRUE(CloudVipConsume(m_client, "V0001", "C0001", "-3", "0", "消费", "admin"));
    now = now.addSecs(600);
    addPayment("B2", kCard, 5_yuan, "V0001", "C0001");
    EXPECT_EQ(bookings.bookBill(db(), "B2"), QString());
    // 487 - 5 = 482: the card still pays while the undecided recharge stays pending for a person.
    EXPECT_EQ(balance(), 482_yuan);
    EXPECT_TRUE(operations.bookingPending());
}

// The lost charge of 30 lands (470), then another till adds 10 (480), which fits neither outcome.
// settleTakenOff refers the bill to a manager instead of calling, the card keeps paying, and the
// write-off clears it.
TEST_P(MemberBookingsTest, a_taken_off_charge_the_balance_cannot_decide_goes_to_a_manager)
{
    const qint64 zj = addPayment("B1", kCard, 30_yuan, "V0001", "C0001");
    QDateTime now = QDateTime::currentDateTime();
    MemberBookings bookings(m_client);
    bookings.setClock([&now] { return now; });
    loseNextConsume(CloudSimFault::LostReply);
    EXPECT_FALSE(bookings.bookBill(db(), "B1").isEmpty());
    cloudBackToNormal();
    ASSERT_TRUE(MemberBookings::takeOff(db(), zj));
    db().exec(QStringLiteral("delete from fkd where zj=?"), {zj});
    QDeadlineTimer landed(10000);
    while (balance() == 500_yuan && !landed.hasExpired())
        QThread::msleep(20);
    // Another till recharges 10: 500 - 30 + 10, which no outcome of the charge explains.
    ASSERT_TRUE(CloudVipMemberRechargeAndDonate(m_client, "V0001", "C0001", "金卡", "王小明", "0",
                                                "10", "470", "480", "充值", "admin", "0001"));
    now = now.addSecs(600);
    m_cloud->clearRequests();

    // Returns a message naming B1 and turns the taken-off booking into one refused give-back.
    const QString owed = bookings.settleTakenOff(db());
    EXPECT_TRUE(owed.contains(QStringLiteral("B1"))) << owed.toStdString();
    EXPECT_EQ(consumeCalls(), 0);
    EXPECT_EQ(MemberBookings::refusedTakenOffBills(db()), QStringList {"B1"});
    ASSERT_EQ(MemberBookings::refusedGiveBacks(db(), "B1").size(), 1);
    // The card is not blocked meanwhile.
    addPayment("B2", kCard, 5_yuan, "V0001", "C0001");
    EXPECT_EQ(bookings.bookBill(db(), "B2"), QString());
    // 480 - 5 = 475: the undecided taken-off charge does not block the card.
    EXPECT_EQ(balance(), 475_yuan);

    EXPECT_EQ(MemberBookings::writeOffGiveBacks(db(), "B1", "经理", kAt), QString());
    EXPECT_TRUE(MemberBookings::takenOff(db()).isEmpty());
    EXPECT_TRUE(MemberBookings::refusedTakenOffBills(db()).isEmpty());
    // One write-off row, for the single taken-off charge.
    EXPECT_EQ(count("select count(*) from czjl where OddNumbers='B1' and Operate='退回核销'"), 1);
    EXPECT_EQ(bookings.settleTakenOff(db()), QString());
    // The one call is B2's charge, made after the requests were cleared.
    EXPECT_EQ(consumeCalls(), 1);
}

// Runs every test once for each engine testEngines() returns, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, MemberBookingsTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
