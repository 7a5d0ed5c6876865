// The checkout reversal: the bill reopened at list price, stock and payments undone, the card
// money given back exactly once, the cloud copy withdrawn, and the form's steps.
#include "deskoperationstest.h"

#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/main/cloudwithdrawals.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/tables/forms/zzfjzfrm.h>
#include <frontdesk/tables/reversecheckout.h>
#include <frontdesk/tables/salelines.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <tests/support/scriptedmessageboxes.h>

#include <common/tillsettings.h>
#include <platform/db/dbtransaction.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

using namespace MoneyLiterals;
using State = MemberBooking::State;

// Reversal clock passed to every run; the journal row of the first test expects its text as
// OperationTime, and payByCards settles the member bookings one hour before it.
const QDateTime kNow(QDate(2024, 5, 2), QTime(15, 0, 0));
// Settlement time stamped on every fixture line and payment row.
const QString kSettledAt = QStringLiteral("2024-05-02 13:30:00");
const QString kCard = QStringLiteral("会员卡(金卡)");
// The one payment method for which payByCards books a negative integral equal to the money.
const QString kPoints = QStringLiteral("会员积分抵现");
// Passed to every run; the journal row of the first test expects them as cashier number and name,
// then manager number and name.
const CancelActors kActors {"0001", "张三", "wang", "王经理"};

/**
 * Desk 0007 was paid with bill 00072 (water 2): D01 28 × 2 at 80 %, a return of one D02, a
 * gift D03, paid in cash; its earlier bill 00071 (water 1) stays settled. The cloud double's
 * member V0001 (card C0001) holds 500 and 120 points.
 */
class ReverseCheckoutTest : public DeskOperationsTest
{
protected:
    void SetUp() override
    {
        DeskOperationsTest::SetUp();
        // Stop when the base fixture skipped this engine or failed fatally, since db() may not be
        // usable then.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_cloud = std::make_unique<CloudSimServer>();
        // No test can run without the cloud double; the error string tells why it did not start.
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        // Points the till's cloud calls at the double's URL.
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        GstrOperatePerson = QStringLiteral("admin");
        GstrStoreCode = QStringLiteral("S01");
        GstrEnterpriseNo = QStringLiteral("E01");
        GstrCashierNo = QStringLiteral("0001");
        GstrCashierName = QStringLiteral("张三");
        // Ten seconds for a reply; loseNextConsume lowers this so a slow reply is lost, and
        // cloudBackToNormal restores it.
        m_client.setReceiveTimeout(10000);

        // Bill 00071 is kept out of m_lines: it is the earlier bill that lastSettledBill must pass
        // over and that must stay settled.
        settledLine("00071", "0007", 1, SaleLineRow("00071").dish("D01").priced(28_yuan, 1));
        // The order of m_lines matters: discounted dish, return, gift; the first test indexes it
        // and expects the queued line keys in this order. The start time, guest number and
        // servicer set here are what the reopened desk row must take back.
        m_lines << settledLine("00072", "0007", 2,
                               SaleLineRow("00072")
                                   .dish("D01", "宫保鸡丁")
                                   .priced(28_yuan, 2, 80)
                                   .set("MemberNo", "")
                                   .set("StartTime", "2024-05-02 12:00:00")
                                   .set("GuestNumber", 3)
                                   .set("ServicerNo", "0005")
                                   .set("ServicerName", "小张"));
        // A return of one D02 is a negative quantity, so after reversal its PaidIn is -12.
        m_lines << settledLine("00072", "0007", 2,
                               SaleLineRow("00072").returned(12_yuan, -1).dish("D02", "拍黄瓜"));
        // A gift carries its price of 2 but pays nothing; the reversal must keep its PaidIn at 0.
        m_lines << settledLine("00072", "0007", 2,
                               SaleLineRow("00072")
                                   .dish("D03", "米饭(赠)")
                                   .priced(2_yuan, 1)
                                   .set("Flag", SaleLineText::gift)
                                   .set("PaidIn", 0));
        // The cash paid is the bill's sum: 28 × 2 at 80 % is 44.8, less the 12 return, plus the
        // free gift, gives 32.8. The last argument marks the payment checked out.
        m_payments << pay("00072", "0007", QStringLiteral("现金"), 32.8_yuan, "", "", 0, 1);
    }

    void TearDown() override
    {
        m_cloud.reset();
        DeskOperationsTest::TearDown();
    }

    // The desk name is "A" plus the serial's last character, so 0007 gives A7 as the journal and
    // the form expect; the line is stored sent, settled in cash, and its key zj is returned.
    qint64 settledLine(const QString &bill, const QString &serial, int water, SaleLineRow line)
    {
        return line.desk(serial, QStringLiteral("A") + serial.right(1))
            .sent()
            .settled(kSettledAt)
            .set("WaterNo", water)
            .set("MethodPayment", "现金")
            .set("ReturnPut", "1")
            .insert(db());
    }

    qint64 pay(const QString &bill, const QString &serial, const QString &method, Money money,
               const QString &vipNo, const QString &cardNo, double integral, int checkout)
    {
        // Values go in by column position, so their order must follow the fkd table's columns; the
        // first is left null and the new row's key is returned.
        return db().insertByPosition(QStringLiteral("fkd"),
                                     {QVariant(), serial, bill, method, money.toVariant(),
                                      kSettledAt, QStringLiteral("付款"), checkout,
                                      QStringLiteral(""), vipNo, cardNo, 1.0, integral, kSettledAt,
                                      QStringLiteral("01"), QStringLiteral("张三"),
                                      QStringLiteral("001"), QStringLiteral("")});
    }

    /** Pays part of bill 00072 with cards as the settlement does: booked, then logged. */
    void payByCards(const QList<std::pair<QString, Money>> &cards)
    {
        // Card payments get integral 0; a points payment of 10 gets -10. Rows go in with Checkout
        // 0, as before settlement.
        for (const auto &[method, money] : cards)
            pay("00072", "0007", method, money, "V0001", "C0001",
                method == kPoints ? -money.toDouble() : 0, 0);
        // bookBill must return an empty string, which means the bookings went through; with 20 by
        // card and 10 by points the double then holds 480 and 110.
        ASSERT_EQ(MemberBookings(m_client).bookBill(db(), "00072"), QString());
        // Settlement, the Checkout flag and the member number on the lines are committed together;
        // memberOf later finds V0001 through the lines.
        DbTransaction tx(db());
        MemberBookings::settleBill(db(), "00072", kNow.addSecs(-3600));
        db().exec("update fkd set Checkout=1 where OddNumbers='00072'");
        db().exec("update xsmx set MemberNo='V0001' where OddNumbers='00072'");
        tx.commit();
    }

    // Reads the desk into m_desk so a test can check what run wrote back. Without a shown bill the
    // current last settled bill is used; passing one stands for a form that read it earlier.
    QString reverse(const QString &serial, const StockRoom &room = {},
                    const ReversalBill *shown = nullptr)
    {
        m_desk = desk(serial);
        const ReversalBill bill = shown ? *shown : ReverseCheckout::lastSettledBill(db(), serial);
        return ReverseCheckout(db(), thisTill).run(m_desk, bill, kActors, room, kNow);
    }

    // The cloud part done after the reversal's transaction: give-backs owed and queued withdrawals
    // of bill 00072.
    ReversalCloudOutcome finish()
    {
        return ReverseCheckout::finishWithCloud(db(), m_client, CloudAccount::fromGlobals(),
                                                "00072");
    }

    // Fields 4 and 5 of the double's member record are read as balance and points; value() assumes
    // the text parses.
    Money balance() const { return Money::fromText(m_cloud->member("V0001").value(4)).value(); }
    Money points() const { return Money::fromText(m_cloud->member("V0001").value(5)).value(); }
    // Counts vipConsume requests since the last clearRequests.
    int consumeCalls() const { return m_cloud->requests(QStringLiteral("vipConsume")).size(); }

    void loseNextConsume(CloudSimFault fault)
    {
        // A 200 ms timeout against a 600 ms server delay makes the reply miss; the fault chooses
        // whether the cloud did the work.
        m_client.setReceiveTimeout(200);
        m_cloud->setSlowDelay(600);
        m_cloud->setFault(QStringLiteral("vipConsume"), fault);
    }
    void cloudBackToNormal()
    {
        // Clears every fault, including any set on queryOnevipMember.
        m_cloud->clearFaults();
        m_client.setReceiveTimeout(10000);
    }

    QList<double> stock(const QString &dish)
    {
        // Total stock and the columns of stock rooms 01 and 02.
        const QVariantList r = row("select Stock, kc01, kc02 from sp where ProductNo=?", {dish});
        return {r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble()};
    }

    QString state() const
    {
        // Every table a reversal may touch; an equal snapshot shows a refused run changed nothing.
        return snapshot(
            {"zzgl", "xsmx", "fkd", "sp", "qxfjzjl", "czjl", "hyjz", "withdrawalqueue"});
    }

    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
    TLstvData m_desk;
    QVector<qint64> m_lines;
    QVector<qint64> m_payments;
};

TEST_P(ReverseCheckoutTest, the_last_bill_reopens_at_list_price_on_the_occupied_desk)
{
    const ReversalBill bill = ReverseCheckout::lastSettledBill(db(), "0007");
    EXPECT_EQ(bill.oddNumbers, QStringLiteral("00072"));
    // Quantity sums the lines: 2 − 1 + 1 = 2.
    EXPECT_EQ(bill.sums.quantity, 2.0);
    EXPECT_EQ(bill.sums.amount, 32.8_yuan);

    ASSERT_EQ(reverse("0007"), QString());

    // The desk row takes back the bill, water number, start time, servicer and guest number from
    // the lines.
    EXPECT_EQ(
        row("select Flag, Status, OddNumbers, WaterNo, StartTime, ServicerNo, ServicerName, "
            "GuestNumber, CurDiscounted, CurDiscountYHed from zzgl where SerialNumber='0007'"),
        (QVariantList {1, "占用", "00072", 2, "2024-05-02 12:00:00", "0005", "小张", 3, 1.0, 0.0}));
    // run also writes the reopened state into the caller's desk record.
    EXPECT_EQ(m_desk.intFlag, 1);
    EXPECT_EQ(m_desk.strOddNumbers, QStringLiteral("00072"));
    EXPECT_EQ(m_desk.intGuestNumber, 3);
    EXPECT_EQ(m_desk.strServicerName, QStringLiteral("小张"));

    // Discounts gone, gifts still free, nothing settled or marked uploaded.
    struct Line
    {
        const char *name;
        qint64 zj;
        Money afterDiscount;
        Money paidIn;
    };
    // AfterDiscountPrice returns to list price and PaidIn to price × quantity without discount: 28
    // × 2 = 56 for the dish, -12 for the return, still 0 for the gift.
    const Line lines[] = {
        {"discounted dish", m_lines[0], 28_yuan, 56_yuan},
        {"return", m_lines[1], 12_yuan, -12_yuan},
        {"gift", m_lines[2], 2_yuan, 0_yuan},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.name);
        const QVariantList r = row("select Checkout, CheckoutTime, ReturnPut, MethodPayment, "
                                   "DiscountRate, DiscountMoney, DiscountYHMoney, "
                                   "AfterDiscountPrice, PaidIn from xsmx where zj=?",
                                   {l.zj});
        // Checkout 0, no checkout time, ReturnPut "0", no payment method.
        EXPECT_EQ(r.mid(0, 4), (QVariantList {0, "", "0", ""}));
        EXPECT_EQ(r[4].toDouble(), 100.0);
        EXPECT_EQ(Money::fromVariant(r[5]), 0_yuan);
        EXPECT_EQ(Money::fromVariant(r[6]), 0_yuan);
        EXPECT_EQ(Money::fromVariant(r[7]), l.afterDiscount);
        EXPECT_EQ(Money::fromVariant(r[8]), l.paidIn);
    }
    // The earlier bill keeps its one settled line.
    EXPECT_EQ(count("select count(*) from xsmx where OddNumbers='00071' and Checkout=1"), 1);
    // The bill's payment rows are removed.
    EXPECT_EQ(count("select count(*) from fkd where OddNumbers='00072'"), 0);
    // Number and Money are the bill's sums read before the reversal: 2 and 32.8.
    EXPECT_EQ(row("select OperationTime, Operation, DeskNo, DeskName, OddNumbers, Number, Money, "
                  "CashierNo, CashierName, ManagerNo, ManagerName, Remarks from qxfjzjl"),
              (QVariantList {"2024-05-02 15:00:00", "整桌反结账", "0007", "A7", "00072", 2.0, 32.8,
                             "0001", "张三", "wang", "王经理", ""}));

    // The withdrawal of every line and payment of the bill waits in the queue.
    const QVector<QueuedWithdrawal> queued = CloudWithdrawals::queued(db(), "00072");
    // Two entries, lines first and then payments, each listing its row keys as text.
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].operation, CloudWithdrawals::linesOperation);
    QStringList lineKeys;
    for (const qint64 k : m_lines)
        lineKeys << QString::number(k);
    EXPECT_EQ(queued[0].keys, lineKeys);
    EXPECT_EQ(queued[1].operation, CloudWithdrawals::paymentsOperation);
    EXPECT_EQ(queued[1].keys, QStringList {QString::number(m_payments[0])});

    // Cash only: no card call, the withdrawal still goes.
    const ReversalCloudOutcome outcome = finish();
    // An empty owed text means nothing is left to give back.
    EXPECT_EQ(outcome.owed, QString());
    EXPECT_EQ(outcome.withdrawalFailures, QString());
    EXPECT_EQ(consumeCalls(), 0);
    EXPECT_TRUE(CloudWithdrawals::queued(db(), "00072").isEmpty());
    // Three lines plus one payment reach the double: four withdrawals.
    EXPECT_EQ(m_cloud->withdrawals().size(), m_lines.size() + 1);
}

TEST_P(ReverseCheckoutTest, stock_goes_back_into_the_columns_the_settlement_lowered)
{
    struct Case
    {
        const char *name;
        StockRoom room;
        // The sold D01 goes back up by 2; the returned D02 goes down by 1, undoing what its return
        // added.
        QList<double> d01; // Stock, kc01, kc02 after: the fixture holds 10 of each
        QList<double> d02;
    };
    // Without stock rooms only Stock moves; with room 02 Stock and kc02 move together.
    const Case cases[] = {
        {"no stock rooms", {false, ""}, {12, 10, 10}, {9, 10, 10}},
        {"the till's room", {true, "02"}, {12, 10, 12}, {9, 10, 9}},
        // The settlement lowers room 01 when the till has none.
        {"no room given", {true, " "}, {12, 12, 10}, {9, 9, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("update sp set Stock=10, kc01=10, kc02=10");
        DbTransaction tx(db()); // undone after each case
        ASSERT_EQ(reverse("0007", c.room), QString());
        EXPECT_EQ(stock("D01"), c.d01);
        EXPECT_EQ(stock("D02"), c.d02);
        // A gift was taken from stock as well.
        EXPECT_EQ(stock("D03")[0], 11.0);
    }
}

TEST_P(ReverseCheckoutTest, refusals_change_nothing)
{
    // Desks with a settled bill of their own in each refused state.
    settledLine("00012", "0001", 2, SaleLineRow("00012").dish("D01").priced(28_yuan, 1));
    settledLine("00051", "0005", 1, SaleLineRow("00051").dish("D01").priced(28_yuan, 1));
    settledLine("00081", "0008", 1, SaleLineRow("00081").dish("D01").priced(28_yuan, 1));
    // 00071 is settled but is not the desk's last bill.
    const ReversalBill stale {QStringLiteral("00071"), {}};
    const ReversalBill none;
    struct Case
    {
        const char *name;
        QString serial;
        StockRoom room;
        const ReversalBill *shown;
        QString refusal;
    };
    const Case cases[] = {
        {"held by another till", "0005", {}, nullptr, DispatchRules::lockedByOtherTill},
        {"occupied again", "0001", {}, nullptr, ReverseCheckout::deskOpen},
        {"reserved", "0008", {}, nullptr, ReverseCheckout::deskReserved},
        {"another bill reversed meanwhile", "0007", {}, &stale, ReverseCheckout::nothingSettled},
        {"no settled bill", "0004", {}, &none, ReverseCheckout::nothingSettled},
        {"stock room without a column",
         "0007",
         {true, "09"},
         nullptr,
         ReverseCheckout::unknownWarehouse},
    };
    // One snapshot for all cases, so every refused run must leave all of it as it was.
    const QString before = state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reverse(c.serial, c.room, c.shown), c.refusal);
        EXPECT_EQ(state(), before);
    }
}

TEST_P(ReverseCheckoutTest, of_two_tills_reversing_one_desk_the_second_is_refused)
{
    const ReversalBill shown = ReverseCheckout::lastSettledBill(db(), "0007");
    QString other;
    // The other till reverses first with the same shown bill and succeeds.
    asOtherTill([&](Database theirs) {
        TLstvData d = desk("0007");
        other = ReverseCheckout(theirs, otherTill).run(d, shown, kActors, {}, kNow);
    });
    ASSERT_EQ(other, QString());
    const QString after = state();
    // The form of this till still shows the bill it read before.
    EXPECT_EQ(reverse("0007", {}, &shown), ReverseCheckout::deskOpen);
    EXPECT_EQ(state(), after);
    // One journal row and two queued withdrawals: the bill was reversed once.
    EXPECT_EQ(count("select count(*) from qxfjzjl"), 1);
    EXPECT_EQ(CloudWithdrawals::queued(db()).size(), 2);
}

TEST_P(ReverseCheckoutTest, a_till_opening_the_desk_without_a_claim_meanwhile_never_orphans_a_bill)
{
    // The desk is freed so another till can open it while the reversal runs.
    db().exec("update zzgl set Flag=0, Status='空闲' where SerialNumber='0007'");
    const ReversalBill shown = ReverseCheckout::lastSettledBill(db(), "0007");
    TLstvData d = desk("0007");
    ReverseCheckout reversal(db(), thisTill);
    std::unique_ptr<Meanwhile> other;
    // Called at each step of run; each call replaces the previous Meanwhile, so the other till's
    // attempt comes at a different step every time.
    reversal.setStepObserver([&](const char *) {
        // Another till opens the desk and orders, never looking at the claim.
        other = std::make_unique<Meanwhile>(m_database->config(), [](Database theirs) {
            DbTransaction tx(theirs);
            // The other till opens the desk only if it is still free; if no row changed it gives
            // up without ordering.
            if (theirs.exec("update zzgl set Flag=1, Status='占用', OddNumbers='00073', "
                            "WaterNo=3 where SerialNumber='0007' and Flag=0")
                == 0)
                return;
            SaleLineRow("00073").desk("0007").dish("D01").priced(28_yuan, 1).insert(theirs);
            tx.commit();
        });
    });
    const QString refusal = reversal.run(d, shown, kActors, {}, kNow);
    // The other till's connection is destroyed before the check.
    other.reset();
    EXPECT_EQ(refusal, QString());
    // One of them went first: every open line of the desk is of the desk's bill.
    EXPECT_EQ(count("select count(*) from xsmx where SerialNumber='0007' and Checkout=0 and "
                    "OddNumbers<>(select OddNumbers from zzgl where SerialNumber='0007')"),
              0);
}

TEST_P(ReverseCheckoutTest, card_money_and_points_go_back_once)
{
    // 20 by card and 10 by points leave 480 and 110 in the double.
    payByCards({{kCard, 20_yuan}, {kPoints, 10_yuan}});
    ASSERT_EQ(balance(), 480_yuan);
    ASSERT_EQ(points(), 110_yuan);
    EXPECT_TRUE(ReverseCheckout::paidByCard(db(), "00072"));
    EXPECT_EQ(ReverseCheckout::memberOf(db(), "0007", "00072"), QStringLiteral("V0001"));
    m_cloud->clearRequests();

    ASSERT_EQ(reverse("0007"), QString());
    // The bill's card log rows are removed, while the two give-backs stay owed for finish.
    EXPECT_EQ(count("select count(*) from czjl where OddNumbers='00072'"), 0);
    EXPECT_EQ(MemberBookings::owedGiveBacks(db(), "00072").size(), 2);
    EXPECT_EQ(consumeCalls(), 0); // nothing reaches the cloud inside the transaction

    const ReversalCloudOutcome outcome = finish();
    EXPECT_EQ(outcome.owed, QString());
    EXPECT_EQ(balance(), 500_yuan);
    EXPECT_EQ(points(), 120_yuan);
    // One vipConsume per give-back, card and points.
    EXPECT_EQ(consumeCalls(), 2);
    EXPECT_TRUE(MemberBookings::owedGiveBacks(db()).isEmpty());

    // Nothing is owed any more: a second round calls nobody.
    EXPECT_EQ(finish().owed, QString());
    EXPECT_EQ(consumeCalls(), 2);
    EXPECT_EQ(balance(), 500_yuan);
}

TEST_P(ReverseCheckoutTest, a_lost_give_back_is_settled_by_the_balance_before_any_new_call)
{
    struct Case
    {
        const char *name;
        CloudSimFault fault;
        int callsAfterRetry;
    };
    const Case cases[] = {
        {"done at the cloud", CloudSimFault::LostReply, 1},
        {"never arrived", CloudSimFault::LostRequest, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a settled card bill before each case: no bookings, no unsettled payments, lines
        // and desk settled.
        db().exec("delete from hyjz");
        db().exec("delete from fkd where Checkout=0");
        db().exec("update xsmx set Checkout=1 where OddNumbers='00072'");
        db().exec("update zzgl set Flag=4, Status='结账' where SerialNumber='0007'");
        payByCards({{kCard, 20_yuan}});
        // The balance after paying, plus the 20 to be given back.
        const Money before = balance() + 20_yuan;
        m_cloud->clearRequests();
        ASSERT_EQ(reverse("0007"), QString());

        loseNextConsume(c.fault);
        const ReversalCloudOutcome lost = finish();
        // The owed text carries 待核对 when the answer was lost and the give-back is unknown.
        EXPECT_TRUE(lost.owed.contains(QStringLiteral("待核对"))) << lost.owed.toStdString();
        const QVector<MemberBooking> leftovers = MemberBookings::leftovers(db());
        ASSERT_EQ(leftovers.size(), 1);
        // The one leftover is the give-back still pending.
        EXPECT_EQ(leftovers[0].state, State::ReversePending);
        EXPECT_TRUE(MemberBookings::leftoversMessage(leftovers).contains("00072"));

        // The bill's next checkout gives back first and settles nothing while it cannot:
        // within the quiet period after the lost answer, or without the balance.
        cloudBackToNormal();
        MemberBookings checkout(m_client);
        // Right after the lost answer, inside the quiet period, booking is refused.
        checkout.setClock([] { return QDateTime::currentDateTime(); });
        EXPECT_FALSE(checkout.bookBill(db(), "00072").isEmpty());
        // Ten minutes on the quiet period is over, but the failing balance query still refuses it.
        checkout.setClock([] { return QDateTime::currentDateTime().addSecs(600); });
        m_cloud->setFault(QStringLiteral("queryOnevipMember"), CloudSimFault::SoapFault);
        EXPECT_FALSE(checkout.bookBill(db(), "00072").isEmpty());
        // Only the lost call so far: neither refused attempt called vipConsume.
        EXPECT_EQ(consumeCalls(), 1);
        m_cloud->clearFaults();
        // With the balance readable the give-back is settled; the call count shows whether it was
        // sent again.
        EXPECT_EQ(checkout.bookBill(db(), "00072"), QString());
        EXPECT_EQ(consumeCalls(), c.callsAfterRetry);
        EXPECT_EQ(balance(), before);
        EXPECT_TRUE(MemberBookings::owedGiveBacks(db()).isEmpty());
        EXPECT_TRUE(MemberBookings::leftovers(db()).isEmpty());
    }
}

TEST_P(ReverseCheckoutTest, a_logged_card_payment_without_a_booking_goes_back_as_stored)
{
    // Logged by an earlier version of the till, which journaled no bookings.
    ASSERT_TRUE(CloudVipConsume(m_client, "V0001", "C0001", "-15", "", "消费", "admin"));
    db().insertByPosition(QStringLiteral("czjl"),
                          {QVariant(),   "C0001",    "V0001", "王小明", "消费", 0,
                           "2024-05-02", "13:30:00", "",      "",       "",     "admin",
                           "金卡",       15.0,       0.0,     500.0,    485.0,  "",
                           "",           "001",      "00072", ""});
    ASSERT_EQ(balance(), 485_yuan);
    m_cloud->clearRequests();

    ASSERT_EQ(reverse("0007"), QString());
    EXPECT_EQ(finish().owed, QString());
    const QVector<CloudSimRequest> calls = m_cloud->requests(QStringLiteral("vipConsume"));
    ASSERT_EQ(calls.size(), 1);
    // By the member number, the card number empty: a changed card gets it back too.
    EXPECT_EQ(calls[0].parameters.mid(3, 3), (QStringList {"V0001", "", "15"}));
    EXPECT_EQ(balance(), 500_yuan);
}

TEST_P(ReverseCheckoutTest, a_refused_withdrawal_stays_queued_with_the_clouds_words)
{
    ASSERT_EQ(reverse("0007"), QString());
    // Only the lines withdrawal is refused, with a message from the cloud.
    m_cloud->setFault(CloudWithdrawals::linesOperation, CloudSimFault::ResultError,
                      QStringLiteral("系统维护中"));
    const ReversalCloudOutcome outcome = finish();
    EXPECT_TRUE(outcome.withdrawalFailures.contains(QStringLiteral("系统维护中")));
    const QVector<QueuedWithdrawal> queued = CloudWithdrawals::queued(db(), "00072");
    // The payments withdrawal went; the lines withdrawal stays with one try counted.
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].operation, CloudWithdrawals::linesOperation);
    EXPECT_EQ(queued[0].tries, 1);

    m_cloud->clearFaults();
    // A later send with the cloud back empties the queue.
    EXPECT_EQ(CloudWithdrawals::send(db(), m_client, CloudAccount::fromGlobals()), QString());
    EXPECT_TRUE(CloudWithdrawals::queued(db()).isEmpty());
}

TEST_P(ReverseCheckoutTest, the_form_asks_in_order_and_reopens_the_desk)
{
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0007");
    Tzzfjzfom form;
    form.FLstvDataforZzfjz = &record;
    form.FormShow();
    // FormShow fills desk as "serial|name", bill number, quantity and amount of the last settled
    // bill.
    EXPECT_EQ(form.txtzz->text(), QStringLiteral("0007|A7"));
    EXPECT_EQ(form.labdh->text(), QStringLiteral("00072"));
    EXPECT_EQ(form.txtdcsl->text(), QStringLiteral("2"));
    EXPECT_EQ(form.txthjje->text(), QStringLiteral("32.8"));
    const QString before = state();

    // Enter in the password presses "反结账".
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter before any login is filled in must press the button and ask for the login.
    QCoreApplication::sendEvent(form.edczymm, &enter);
    form.edczybh->setText("wang");
    // A wrong password is refused; "123" is the manager's password.
    form.edczymm->setText("12");
    form.btfjzClick();
    form.edczymm->setText("123");
    // Answer 0 at the question keeps the form open and the bill settled.
    boxes.queueAnswer(0); // keeps the form open
    form.btfjzClick();
    EXPECT_EQ(boxes.texts(),
              (QStringList {ManagerCheck::loginMissing, ManagerCheck::refused,
                            ReverseCheckout::question}));
    EXPECT_EQ(state(), before);
    // Cash only: the cloud was not asked first.
    EXPECT_TRUE(m_cloud->requests(QStringLiteral("connect")).isEmpty());

    boxes.clear();
    form.btfjzClick();
    EXPECT_EQ(boxes.texts(), (QStringList {ReverseCheckout::question, ReverseCheckout::done}));
    EXPECT_EQ(record.intFlag, 1);
    EXPECT_EQ(record.strOddNumbers, QStringLiteral("00072"));
    // Closing stores the bill's amount before discounts as the desk's consumption.
    EXPECT_EQ(record.douConsumption, 46_yuan);
    EXPECT_EQ(Money::fromVariant(value("select Consumption from zzgl where SerialNumber='0007'")),
              46_yuan);
}

TEST_P(ReverseCheckoutTest, the_form_of_a_card_bill_needs_the_cloud_and_a_second_yes)
{
    payByCards({{kCard, 20_yuan}});
    ScriptedMessageBoxes boxes;
    TLstvData record = desk("0007");
    Tzzfjzfom form;
    form.FLstvDataforZzfjz = &record;
    form.FormShow();
    form.edczybh->setText("wang");
    form.edczymm->setText("123");
    const QString before = state();

    // The card bill needs the cloud before asking; the connect failure gives one message starting
    // with cannotConnect.
    m_cloud->setFault(QStringLiteral("connect"), CloudSimFault::SoapFault, "down");
    form.btfjzClick();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(ReverseCheckout::cannotConnect));
    m_cloud->clearFaults();

    // "Cancel" at the member question closes the form.
    boxes.clear();
    form.show();
    boxes.queueAnswer(0);
    form.btfjzClick();
    EXPECT_EQ(boxes.texts(), QStringList {ReverseCheckout::cardQuestion});
    EXPECT_FALSE(form.isVisible());
    // Closing only stores the desk's consumption and lets the desk go.
    EXPECT_EQ(value("select Conflict from zzgl where SerialNumber='0007'").toInt(), 0);
    // Restores what closing wrote, so the snapshot proves nothing else changed.
    db().exec("update zzgl set Consumption=null, Conflict=1 where SerialNumber='0007'");
    EXPECT_EQ(state(), before);

    boxes.clear();
    // Yes to the member question, then yes to the reversal: the card money goes back to 500.
    boxes.queueAnswers({1, 1});
    form.btfjzClick();
    EXPECT_EQ(boxes.texts(),
              (QStringList {ReverseCheckout::cardQuestion, ReverseCheckout::question,
                            ReverseCheckout::done}));
    EXPECT_EQ(balance(), 500_yuan);
}

// Each test runs once per engine in testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ReverseCheckoutTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
