// Member-card payments at settlement: booked with the cloud once, whatever fails around them.
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/forms/givebackwriteoff.h>
#include <frontdesk/checkout/forms/memberpage.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/members/memberbookings.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>

#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <common/tillsettings.h>
#include <platform/db/storageerror.h>

#include <memory>

namespace {

using namespace MoneyLiterals;

const QString bill = QStringLiteral("00011");
const QString cash = QStringLiteral("现金");
// A fixed settlement time handed to every settle call in this suite, so what settlement writes
// carries the same time on every run.
const QDateTime settledAt(QDate(2024, 5, 2), QTime(12, 30, 0));

/** Desk 0001's bill of 87.5, paid 30 from card C0001 of member V0001 (500 on the card at the
 *  cloud double) and the rest in cash. */
class SettlementMembersTest : public DbTest
{
protected:
    // Globals are reset before the base SetUp, so values left by an earlier test cannot leak into
    // this one. A fatal failure here, such as the cloud double not starting, stops the test before
    // its body runs. The services base URL is pointed at the double, so every member call the till
    // makes in these tests goes to it.
    void SetUp() override
    {
        ResetGlobalVal();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("checkout.sql"));
        GintXtcsAccurate = 2;
        GstrMachineNo = QStringLiteral("01");
        GstrOperatePerson = QStringLiteral("admin");
        m_cloud = std::make_unique<CloudSimServer>();
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        // The card's 30 of the 87.5 bill, left open (Checkout=0) as a payment entered but not yet
        // settled; settle() pays the other 57.5 in cash.
        db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, "
                                 "PaymentMoney, Flag, Checkout, MemberNo, MemberCardNo, "
                                 "MemberDiscount, MemberIntegral) values ('0001', ?, ?, 30, "
                                 "'付款', 0, 'V0001', 'C0001', 1, 0)"),
                  {bill, QStringLiteral("会员卡(金卡)")});
        m_settings.cashierNo = QStringLiteral("0009");
        m_settings.machineNo = QStringLiteral("01");
    }

    // The cloud double is stopped before the globals and the database are torn down.
    void TearDown() override
    {
        m_cloud.reset();
        ResetGlobalVal();
        DbTest::TearDown();
    }

    // Builds a new CheckoutBill and CheckoutSettlement on every call, so a retry knows only what
    // the database and the cloud double hold, not anything from the failed attempt. The cash
    // amount of 57.5 is 87.5 due minus the 30 already on the card. While m_clock is empty, the
    // bookings use the real clock.
    SettlementResult settle()
    {
        CheckoutBill b;
        b.oddNumbers = bill;
        b.deskNo = QStringLiteral("0001");
        CheckoutSettlement s(b, m_settings);
        s.setMemberBookings(MemberBookingStepsFor(m_client, m_clock));
        return s.settle(cash, QStringLiteral("57.5"), {}, settledAt);
    }

    // Reads column 4 of member V0001's record at the cloud double and parses it as Money.
    Money balance() const
    {
        return Money::fromText(m_cloud->member(QStringLiteral("V0001")).value(4)).value();
    }
    // Counts every vipConsume request the double has recorded since it started or was last
    // cleared. The last test counts give-backs with this same call, so a give-back is counted here
    // as well.
    int consumeCalls() const { return m_cloud->requests(QStringLiteral("vipConsume")).size(); }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    // Sale lines of bill 00011 still open. The tests expect 4 before settlement and 0 after it.
    int openLines()
    {
        return count(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' and "
                                    "Checkout=0"));
    }

    // Started anew for each test in SetUp, so request counts and balances start fresh in each
    // test.
    std::unique_ptr<CloudSimServer> m_cloud;
    // The cloud client the bookings use; tests shorten its receive timeout to make the till give
    // up waiting.
    TTransferInfoService m_client;
    SettlementSettings m_settings;
    std::function<QDateTime()> m_clock; // the bookings' clock; empty: the real one
};

// One clean settlement: exactly one vipConsume call, the balance lowered by the 30 on the card,
// one 消费 row in czjl, no unsettled booking, and every sale line closed.
TEST_P(SettlementMembersTest, the_card_is_charged_once_and_logged_with_the_bill)
{
    const Money before = balance();
    const SettlementResult r = settle();
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance(), before - 30_yuan);
    EXPECT_EQ(count(QStringLiteral("select count(*) from czjl where OddNumbers='00011' and "
                                   "Operate='消费'")),
              1);
    EXPECT_TRUE(MemberBookings::unsettled(db(), bill).isEmpty());
    EXPECT_EQ(openLines(), 0);
}

// The card is booked with the cloud before the slip is queued. When the slip fails, the bill stays
// open with 4 lines and one unsettled booking, and nothing goes into czjl. Once the table is back,
// the retry settles on the recorded booking: the call count stays at 1 and the balance drops by 30
// only once.
TEST_P(SettlementMembersTest,
       a_failure_after_the_booking_is_settled_by_a_retry_without_a_second_charge)
{
    const Money before = balance();
    // The payment slip cannot be queued: the last step before the commit fails.
    db().exec(QStringLiteral("alter table dyrw rename to dyrw_away"));
    EXPECT_THROW(settle(), StorageError);
    EXPECT_EQ(openLines(), 4);
    EXPECT_EQ(MemberBookings::unsettled(db(), bill).size(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from czjl")), 0);

    db().exec(QStringLiteral("alter table dyrw_away rename to dyrw"));
    const SettlementResult r = settle();
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance(), before - 30_yuan);
    EXPECT_EQ(count(QStringLiteral("select count(*) from czjl")), 1);
    EXPECT_EQ(openLines(), 0);
}

// Moves the bill's lines and payments to an eight-digit fast-food number with no desk. This
// settlement is built without a clock, so it uses the real one.
TEST_P(SettlementMembersTest, a_fast_food_sale_charges_the_card_once_too)
{
    db().exec(QStringLiteral("update xsmx set OddNumbers='00000011', SerialNumber='' where "
                             "OddNumbers=?"),
              {bill});
    db().exec(QStringLiteral("update fkd set OddNumbers='00000011', DeskNo=''"));
    const Money before = balance();
    CheckoutBill b;
    b.kind = CheckoutKind::FastFood;
    b.oddNumbers = QStringLiteral("00000011");
    CheckoutSettlement s(b, m_settings);
    s.setMemberBookings(MemberBookingStepsFor(m_client));
    FastFoodSale sale;
    sale.serial = QStringLiteral("00001");
    sale.waterNo = 11;
    const SettlementResult r = s.settle(cash, QStringLiteral("57.5"), sale, settledAt);
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance(), before - 30_yuan);
    EXPECT_EQ(count(QStringLiteral("select count(*) from czjl where OddNumbers='00000011'")), 1);
}

// The cloud's refusal text reaches the cashier in the result, and nothing is closed: 4 lines stay
// open, no payment is settled, and no booking is left unsettled.
TEST_P(SettlementMembersTest, a_refused_booking_shows_the_clouds_message_and_settles_nothing)
{
    m_cloud->setFault(QStringLiteral("vipConsume"), CloudSimFault::ResultError,
                      QStringLiteral("余额不足"));
    const SettlementResult r = settle();
    EXPECT_TRUE(r.refusal.contains(QStringLiteral("余额不足"))) << r.refusal.toStdString();
    EXPECT_EQ(openLines(), 4);
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=1")), 0);
    EXPECT_TRUE(MemberBookings::unsettled(db(), bill).isEmpty());
}

// The clock lambda captures now by reference, so moving now forward later moves the bookings'
// clock too. The first attempt waits 200 ms against a 600 ms delay with the reply lost, so the
// till gets no answer and the bill stays open.
TEST_P(SettlementMembersTest, an_unanswered_booking_is_found_booked_by_the_balance)
{
    QDateTime now = QDateTime::currentDateTime();
    m_clock = [&now] { return now; };
    const Money before = balance();
    m_client.setReceiveTimeout(200);
    m_cloud->setSlowDelay(600);
    m_cloud->setFault(QStringLiteral("vipConsume"), CloudSimFault::LostReply);
    EXPECT_FALSE(settle().settled());
    EXPECT_EQ(openLines(), 4);

    m_cloud->clearFaults();
    m_client.setReceiveTimeout(1000);
    // A short quiet period for the test: within it the cloud may still be at it.
    TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("1"));
    // Inside the 1 s quiet period the settlement refuses with 还不能确定 and makes no new call: the
    // count stays at 1.
    const SettlementResult early = settle();
    EXPECT_TRUE(early.refusal.contains(QStringLiteral("还不能确定")))
        << early.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    // 1100 ms is just past the 1 s quiet period. The next settle then closes the bill with still
    // one call in total and 30 off the balance once.
    now = now.addMSecs(1100);
    const SettlementResult r = settle();
    // Put back before the ASSERT below, which would return from the test and leave the 1 s
    // override in place.
    TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("120"));
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance(), before - 30_yuan);
}

// Leaves the card charged through a failed slip. Neither deletePayment nor dropProvisional may
// then remove the card row: deletePayment answers bookedRow, and the card row stays as the one
// open payment.
TEST_P(SettlementMembersTest, a_charged_card_payment_is_neither_deleted_nor_dropped)
{
    db().exec(QStringLiteral("alter table dyrw rename to dyrw_away"));
    EXPECT_THROW(settle(), StorageError);
    db().exec(QStringLiteral("alter table dyrw_away rename to dyrw"));
    const qint64 card
        = db().scalar(QStringLiteral("select zj from fkd where MemberNo='V0001'")).toLongLong();
    CheckoutBill b;
    b.oddNumbers = bill;
    b.deskNo = QStringLiteral("0001");
    PaymentEntry entry(b, {QStringLiteral("0009"), QString(), QStringLiteral("01")});
    EXPECT_EQ(entry.deletePayment(db(), card), PaymentText::bookedRow);
    entry.dropProvisional(db());
    EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=0")), 1);
}

// The rounds run in order, true first. Each round charges the card through a failed slip, then
// closes the checkout screen with reject(). Answer 1 settles the bill on the booking already made;
// answer 0 gives the 30 back and leaves all 4 lines open. In both cases no open payment row is
// left. The call count adds up over the rounds: round one makes 1 charge; round two adds another
// charge and its give-back, for 3.
TEST_P(SettlementMembersTest, closing_the_screen_settles_the_charged_card_now_or_gives_it_back)
{
    for (const bool settleNow : {true, false}) {
        SCOPED_TRACE(settleNow);
        db().exec(QStringLiteral("alter table dyrw rename to dyrw_away"));
        EXPECT_THROW(settle(), StorageError);
        db().exec(QStringLiteral("alter table dyrw_away rename to dyrw"));
        // Balance after the charge. Settling keeps it there, while giving back raises it by 30.
        const Money charged = balance();

        TLstvData desk;
        desk.strSerialNumber = QStringLiteral("0001");
        desk.strOddNumbers = bill;
        desk.intFlag = 1;
        ScriptedMessageBoxes boxes;
        boxes.queueAnswer(settleNow ? 1 : 0);
        {
            // The form is made in its own scope, so it is destroyed before the message box texts
            // and the database are checked.
            TfrmCheckOut form;
            form.FLstvDataCheckOut = &desk;
            form.show();
            form.reject();
            EXPECT_FALSE(form.isVisible());
            EXPECT_EQ(form.FboolCheckOutOk, settleNow);
        }
        EXPECT_EQ(boxes.texts().value(0), ChargedCardText::question);
        EXPECT_EQ(openLines(), settleNow ? 0 : 4);
        EXPECT_EQ(balance(), settleNow ? charged : charged + 30_yuan);
        EXPECT_TRUE(MemberBookings::unsettled(db(), bill).isEmpty());
        EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where Checkout=0")), 0);
        EXPECT_EQ(consumeCalls(), settleNow ? 1 : 3);
        // Only round one settles the bill; resetting lines and payments here lets round two start
        // from the same open bill SetUp made.
        if (settleNow) {
            // Open the bill again for the second round, with a fresh card row.
            db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
            db().exec(QStringLiteral("delete from fkd"));
            db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, "
                                     "PaymentMoney, Flag, Checkout, MemberNo, MemberCardNo, "
                                     "MemberDiscount, MemberIntegral) values ('0001', ?, ?, 30, "
                                     "'付款', 0, 'V0001', 'C0001', 1, 0)"),
                      {bill, QStringLiteral("会员卡(金卡)")});
        }
    }
}

// Each case sends the card charge to a second cloud double that shares the main one's data. It
// answers after 900 ms, but the till waits only 300 ms. With Slow the charge lands late, and with
// LostRequest it never lands. The cashier takes the card payment off and settles the bill; once
// the 2 s quiet period has passed, settleTakenOff gives back a charge that landed, marks a charge
// that never landed as not booked, or leaves a refused give-back for a manager to write off.
TEST_P(SettlementMembersTest,
       a_charge_without_an_answer_can_be_taken_off_and_goes_back_if_made_late)
{
    using State = MemberBooking::State;
    enum class Outcome { GivenBack, NeverCharged, GiveBackRefused };
    struct Case
    {
        const char *name;
        CheckoutKind kind;
        QString bill;
        QString desk;
        Money card;
        CloudSimFault fault; // how the charge is lost
        Outcome outcome;
    };
    const QList<Case> cases = {
        {"dine-in, the cloud charged it late", CheckoutKind::DineIn, bill, "0001", 30_yuan,
         CloudSimFault::Slow, Outcome::GivenBack},
        {"fast food, the cloud charged it late", CheckoutKind::FastFood, "00000099", "", 20_yuan,
         CloudSimFault::Slow, Outcome::GivenBack},
        {"the charge never reached the cloud", CheckoutKind::DineIn, "00021", "0002", 5_yuan,
         CloudSimFault::LostRequest, Outcome::NeverCharged},
        {"the cloud refuses the give-back", CheckoutKind::DineIn, "00031", "0003", 10_yuan,
         CloudSimFault::Slow, Outcome::GiveBackRefused},
    };
    // Gives fast-food bill 00000099 a sale line of 28 × 1; its card payment is 20.
    SaleLineRow("00000099").dish("D01", QStringLiteral("宫保鸡丁")).priced(28_yuan, 1).insert(db());
    // The cloud may apply a call up to 2 s after it went out; the till waits 0.3 s for answers.
    TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("2"));
    // Puts back the 120 s period even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([] {
        TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("120"));
    });
    m_client.setReceiveTimeout(300);
    QDateTime now = QDateTime::currentDateTime();
    const auto clock = [&now] { return now; };
    // Numbers the other bills G1, G2 and so on, so each case uses a bill of its own.
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the requests makes the main cloud's vipConsume counts below cover only this
        // case.
        m_cloud->clearFaults();
        m_cloud->clearRequests();
        CheckoutBill b;
        b.kind = c.kind;
        b.oddNumbers = c.bill;
        b.deskNo = c.desk;
        if (c.bill != bill)
            db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, "
                                     "PaymentMoney, Flag, Checkout, MemberNo, MemberCardNo, "
                                     "MemberDiscount, MemberIntegral) values (?, ?, ?, ?, "
                                     "'付款', 0, 'V0001', 'C0001', 1, 0)"),
                      {c.desk, c.bill, QStringLiteral("会员卡(金卡)"), c.card.toVariant()});
        // Key of this case's card row, used to take it off and to look up its booking journal.
        const qint64 cardRow = db().scalar(QStringLiteral("select zj from fkd where "
                                                          "OddNumbers=? and MemberNo='V0001'"),
                                           {c.bill})
                                   .toLongLong();
        // A new settlement on every call, with the test clock; the sale fields serve the fast-food
        // case.
        const auto settleBill = [&] {
            CheckoutSettlement s(b, m_settings);
            s.setMemberBookings(MemberBookingStepsFor(m_client, clock));
            FastFoodSale sale;
            sale.serial = QStringLiteral("00001");
            sale.waterNo = 99;
            return s.settle(cash, QString(), sale, settledAt);
        };
        const Money before = balance();

        // The charge goes through a door that works on it after the till gave up waiting.
        CloudSimServer slow(m_cloud->dataDir());
        ASSERT_TRUE(slow.start()) << slow.errorString().toStdString();
        slow.setSlowDelay(900);
        slow.setFault(QStringLiteral("vipConsume"), c.fault);
        // Only the first attempt goes through the slow door; the retry goes to the main cloud,
        // which has no record of an answer yet and refuses with 还不能确定.
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), slow.baseUrl());
        EXPECT_FALSE(settleBill().settled());
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        const SettlementResult retry = settleBill();
        EXPECT_TRUE(retry.refusal.contains(QStringLiteral("还不能确定")))
            << retry.refusal.toStdString();

        // The cashier takes the card payment off and the bill is paid in cash.
        PaymentEntry entry(b, {QStringLiteral("0009"), QString(), QStringLiteral("01")});
        // The question names the charge as unknown because no answer came back. The delete then
        // succeeds with an empty message.
        EXPECT_EQ(entry.deleteQuestion(db(), cardRow), PaymentText::confirmTakeOffUnknown);
        ASSERT_EQ(entry.deletePayment(db(), cardRow), QString());
        const SettlementResult paid = settleBill();
        ASSERT_TRUE(paid.settled()) << paid.refusal.toStdString();
        // Settled with no card row left and no open payment on the bill.
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where Checkout=0 and "
                                       "OddNumbers='%1'")
                            .arg(c.bill)),
                  0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from fkd where OddNumbers='%1' and "
                                       "(MemberNo='V0001' or Checkout=0)")
                            .arg(c.bill)),
                  0);

        // While the charge may still land, the card is charged for nothing else.
        const QString other = QStringLiteral("G%1").arg(++round);
        db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, "
                                 "Flag, Checkout, MemberNo, MemberCardNo, MemberDiscount, "
                                 "MemberIntegral) values (?, ?, 1, '付款', 0, 'V0001', 'C0001', "
                                 "1, 0)"),
                  {other, QStringLiteral("会员卡(金卡)")});
        MemberBookings atThisTill(m_client);
        atThisTill.setClock(clock);
        // Any other charge to the same card is refused while the taken-off charge may still land.
        EXPECT_TRUE(atThisTill.bookBill(db(), other).contains("还不能确定"));
        db().exec(QStringLiteral("delete from fkd where OddNumbers=?"), {other});

        // The quiet period after the call runs out; the cloud has done what it was going to.
        const QDateTime called = QDateTime::fromString(
            MemberBookings::takenOff(db()).value(0).callTime, "yyyy-MM-dd hh:mm:ss.zzz");
        ASSERT_TRUE(called.isValid());
        // For Slow, polls every 20 ms, for up to 10 s, until the late charge has lowered the
        // shared balance by this case's card amount.
        if (c.fault == CloudSimFault::Slow) {
            QDeadlineTimer landed(10000);
            while (balance() == before && !landed.hasExpired())
                QThread::msleep(20);
            ASSERT_EQ(balance(), before - c.card);
        }
        // 2100 ms after the call is 0.1 s past the 2 s quiet period, so the charge's outcome can
        // now be decided.
        now = called.addMSecs(2100);
        // No give-back has gone to the main cloud yet in this case.
        EXPECT_EQ(m_cloud->requests(QStringLiteral("vipConsume")).size(), 0);
        if (c.outcome == Outcome::GiveBackRefused)
            m_cloud->setFault(QStringLiteral("vipConsume"), CloudSimFault::ResultError,
                              QStringLiteral("此卡已注销"));

        MemberBookings bookings(m_client);
        bookings.setClock(clock);
        const QString left = bookings.settleTakenOff(db());
        const std::optional<MemberBooking> journal = MemberBookings::bookingOf(db(), cardRow);
        ASSERT_TRUE(journal.has_value());
        const int giveBacks = m_cloud->requests(QStringLiteral("vipConsume")).size();
        switch (c.outcome) {
        case Outcome::GivenBack:
            EXPECT_EQ(left, QString());
            EXPECT_EQ(journal->state, State::Reversed);
            EXPECT_EQ(giveBacks, 1);
            EXPECT_EQ(balance(), before);
            break;
        case Outcome::NeverCharged:
            EXPECT_EQ(left, QString());
            EXPECT_EQ(journal->state, State::NotBooked);
            EXPECT_EQ(giveBacks, 0);
            EXPECT_EQ(balance(), before);
            break;
        // A refused give-back is returned to the caller with the bill and the cloud's text. The
        // balance stays charged until the manager writes it off, and the write-off is logged once
        // in czjl as 退回核销.
        case Outcome::GiveBackRefused: {
            // Owed to the card, shown to the manager, who may settle it another way.
            EXPECT_TRUE(left.contains(c.bill) && left.contains(QStringLiteral("此卡已注销")))
                << left.toStdString();
            EXPECT_EQ(balance(), before - c.card);
            EXPECT_TRUE(
                MemberBookings::leftoversMessage(MemberBookings::leftovers(db())).contains(c.bill));
            ASSERT_EQ(MemberBookings::refusedGiveBacks(db(), c.bill).size(), 1);
            EXPECT_EQ(MemberBookings::writeOffGiveBacks(db(), c.bill, QStringLiteral("经理")),
                      QString());
            EXPECT_EQ(count(QStringLiteral("select count(*) from czjl where OddNumbers='%1' and "
                                           "Operate='退回核销'")
                                .arg(c.bill)),
                      1);
            m_cloud->clearFaults();
            break;
        }
        }
        // Decided once: a later look sends nothing, and the bill never logged the charge.
        EXPECT_EQ(bookings.settleTakenOff(db()), QString());
        EXPECT_EQ(m_cloud->requests(QStringLiteral("vipConsume")).size(), giveBacks);
        EXPECT_TRUE(MemberBookings::takenOff(db()).isEmpty());
        EXPECT_EQ(count(QStringLiteral("select count(*) from czjl where OddNumbers='%1' and "
                                       "Operate='消费'")
                            .arg(c.bill)),
                  0);
        // The slow door is new in each case, so its single request is this case's charge.
        EXPECT_EQ(slow.requests(QStringLiteral("vipConsume")).size(), 1);
    }
}

// Seeds a journal row like the one the previous test leaves: a card charge taken off bill 00031
// whose give-back the cloud refused, with that refusal still in force.
TEST_P(SettlementMembersTest, a_refused_give_back_of_a_taken_off_charge_is_offered_to_a_manager)
{
    // Taken off bill 00031 at this till; the cloud made the charge late and refused it back.
    db().exec(QStringLiteral("insert into hyjz (PaymentZj, OddNumbers, MemberNo, MemberCardNo, "
                             "PaymentMethod, Operate, PaymentMoney, MemberIntegral, State, "
                             "Settled, VipName, MachineNo, Message, GiveBack) values (0, '00031', "
                             "'V0001', 'C0001', '会员卡', '消费', 10, 0, 1, 0, '王小明', '01', "
                             "'此卡已注销', 2)"));
    db().exec(QStringLiteral("delete from fkd"));
    db().exec(QStringLiteral("insert into fkfs (PaymentMethod, ReceptionUse) values ('现金', "
                             "'true')"));
    GstrReceptionUse = QStringLiteral("true");
    // The script's two answers confirm the checkout and then ask for the manager's write-off.
    GintJzddy = 1; // no slip
    m_cloud->setFault(QStringLiteral("vipConsume"), CloudSimFault::ResultError,
                      QStringLiteral("此卡已注销"));
    TLstvData desk;
    desk.strSerialNumber = QStringLiteral("0001");
    desk.strOddNumbers = bill;
    desk.intFlag = 1;
    ScriptedMessageBoxes boxes;
    boxes.queueAnswers({1, 1}); // settle; let a manager write it off
    QStringList shown;
    // Captures the owed amount shown on each write-off form and rejects the form, so the manager
    // never writes the give-back off.
    ScopedShowModalHook hook([&shown](QDialog *dialog) {
        if (auto *form = dynamic_cast<TGiveBackWriteOffForm *>(dialog))
            shown << form->labowed->text();
        return int(QDialog::Rejected);
    });
    TfrmCheckOut form;
    form.FLstvDataCheckOut = &desk;
    form.show();
    form.btnCheckout->click();

    // Checkout of bill 00011 goes through even though the give-back is still refused.
    EXPECT_TRUE(form.FboolCheckOutOk) << boxes.texts().join('|').toStdString();
    ASSERT_EQ(shown.size(), 1) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("00031")) && shown[0].contains("10元"))
        << shown[0].toStdString();
    // Still owed until the manager says so; the bill it came from is not locked by it.
    EXPECT_EQ(MemberBookings::refusedTakenOffBills(db()), QStringList {"00031"});
    // 00031 is still listed as refused, but owesGiveBacks reports false, so the refusal does not
    // hold that bill.
    EXPECT_FALSE(MemberBookings::owesGiveBacks(db(), QStringLiteral("00031")));
}

INSTANTIATE_TEST_SUITE_P(Engines, SettlementMembersTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
