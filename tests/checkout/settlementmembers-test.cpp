// Member-card payments at settlement: booked with the cloud once, whatever fails around them.
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/forms/memberpage.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/memberbookings.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>

#include <QThread>
#include <common/tillsettings.h>
#include <platform/db/storageerror.h>

#include <memory>

namespace {

using namespace MoneyLiterals;

const QString bill = QStringLiteral("00011");
const QString cash = QStringLiteral("现金");
const QDateTime settledAt(QDate(2024, 5, 2), QTime(12, 30, 0));

/** Desk 0001's bill of 87.5, paid 30 from card C0001 of member V0001 (500 on the card at the
 *  cloud double) and the rest in cash. */
class SettlementMembersTest : public DbTest
{
protected:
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
        db().exec(QStringLiteral("insert into fkd (DeskNo, OddNumbers, PaymentMethod, "
                                 "PaymentMoney, Flag, Checkout, MemberNo, MemberCardNo, "
                                 "MemberDiscount, MemberIntegral) values ('0001', ?, ?, 30, "
                                 "'付款', 0, 'V0001', 'C0001', 1, 0)"),
                  {bill, QStringLiteral("会员卡(金卡)")});
        m_settings.cashierNo = QStringLiteral("0009");
        m_settings.machineNo = QStringLiteral("01");
    }

    void TearDown() override
    {
        m_cloud.reset();
        ResetGlobalVal();
        DbTest::TearDown();
    }

    SettlementResult settle()
    {
        CheckoutBill b;
        b.oddNumbers = bill;
        b.deskNo = QStringLiteral("0001");
        CheckoutSettlement s(b, m_settings);
        s.setMemberBookings(MemberBookingStepsFor(m_client));
        return s.settle(cash, QStringLiteral("57.5"), {}, settledAt);
    }

    Money balance() const
    {
        return Money::fromText(m_cloud->member(QStringLiteral("V0001")).value(4)).value();
    }
    int consumeCalls() const { return m_cloud->requests(QStringLiteral("vipConsume")).size(); }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    int openLines()
    {
        return count(QStringLiteral("select count(*) from xsmx where OddNumbers='00011' and "
                                    "Checkout=0"));
    }

    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
    SettlementSettings m_settings;
};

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

TEST_P(SettlementMembersTest, an_unanswered_booking_is_found_booked_by_the_balance)
{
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
    const SettlementResult early = settle();
    EXPECT_TRUE(early.refusal.contains(QStringLiteral("还不能确定"))) << early.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    QThread::msleep(1100);
    const SettlementResult r = settle();
    TillSettings::setOverride(QStringLiteral("Cloud/LateApplySeconds"), QStringLiteral("120"));
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(consumeCalls(), 1);
    EXPECT_EQ(balance(), before - 30_yuan);
}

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

TEST_P(SettlementMembersTest, closing_the_screen_settles_the_charged_card_now_or_gives_it_back)
{
    for (const bool settleNow : {true, false}) {
        SCOPED_TRACE(settleNow);
        db().exec(QStringLiteral("alter table dyrw rename to dyrw_away"));
        EXPECT_THROW(settle(), StorageError);
        db().exec(QStringLiteral("alter table dyrw_away rename to dyrw"));
        const Money charged = balance();

        TLstvData desk;
        desk.strSerialNumber = QStringLiteral("0001");
        desk.strOddNumbers = bill;
        desk.intFlag = 1;
        ScriptedMessageBoxes boxes;
        boxes.queueAnswer(settleNow ? 1 : 0);
        {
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

INSTANTIATE_TEST_SUITE_P(Engines, SettlementMembersTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
