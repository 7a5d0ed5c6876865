/*
 * Tests delivery bills from sending through collection. Deliveries::send stamps the bill's lines
 * and records a row in sc. addPayment then records typed payments, and collect settles the bill,
 * completing it in cash or giving cash change. pending, info and updateInfo read and correct what
 * was sent, for one machine only. The two concurrency tests use setStepObserver to hold the first
 * till at a named step. A LockWaiter confirms that the second till is blocked before the first is
 * let go.
 */
#include "takeawaytest.h"

#include "../support/lockwaits.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/fastfood/deliveries.h>

#include <platform/db/storageerror.h>

#include <QSemaphore>

#include <atomic>
#include <thread>

using namespace MoneyLiterals;

namespace {

class DeliveriesTest : public TakeAwayTest
{
protected:
    // The bill is 28 × 2 + 2 × 1 = 58, the amount every send and collection below works with.
    void SetUp() override
    {
        TakeAwayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fastFoodLine(bill(), 5)
            .dish(QStringLiteral("D01"), QStringLiteral("宫保鸡丁"))
            .priced(28_yuan, 2)
            .set(QStringLiteral("KitchenPrinting"), QStringLiteral("热菜"))
            .set(QStringLiteral("bz9"), QStringLiteral("00003"))
            .insert(db());
        fastFoodLine(bill(), 5)
            .dish(QStringLiteral("D03"), QStringLiteral("米饭"))
            .priced(2_yuan)
            .insert(db());
    }

    // The observer captures test locals by reference. It must be cleared before they go out of
    // scope, or a later send or collect would call into freed objects.
    void TearDown() override
    {
        Deliveries::setStepObserver({});
        TakeAwayTest::TearDown();
    }

    QString bill() const { return m_bill.oddNumbers; }

    // The name carries surrounding spaces and is read back trimmed, while the address keeps its
    // trailing space. The apostrophes must survive into the stored rows unchanged.
    static DeliveryInfo info()
    {
        DeliveryInfo i;
        i.customer.name = QStringLiteral(" O'Neil 王 ");
        i.customer.tel = QStringLiteral("021-5555");
        i.customer.mobileTel = QStringLiteral("13800000000");
        i.customer.address = QStringLiteral("幸福路'8号 ");
        i.deliverer = {QStringLiteral("0005"), QStringLiteral("小张")};
        return i;
    }

    // Machine 001 matters: pending and info only see bills recorded under the machine they are
    // asked about.
    static DeliverySettings settings()
    {
        DeliverySettings s;
        s.machineNo = QStringLiteral("001");
        s.cashierNo = QStringLiteral("0009");
        s.cashierName = QStringLiteral("张三");
        return s;
    }

    SendResult send(const DeliverySettings &s = settings())
    {
        return Deliveries::send(db(), bill(), info(), s, noon());
    }

    // Reads every column through text() and joins them with '|', so that a whole row compares as
    // one string.
    QStringList rowsOf(const QString &sql, const QVariantList &values = {})
    {
        QStringList rows;
        db().select(sql, values, [&rows](QSqlQuery &q) {
            while (q.next()) {
                QStringList values;
                for (int i = 0; i < q.record().count(); ++i)
                    values << text(q.value(i));
                rows << values.join(QLatin1Char('|'));
            }
        });
        return rows;
    }

    // Payment rows of the bill as method|amount|flag|checkout, ordered by zj.
    QStringList payments()
    {
        return rowsOf(QStringLiteral("select PaymentMethod, PaymentMoney, Flag, Checkout from fkd "
                                     "where OddNumbers=? order by zj"),
                      {bill()});
    }

    // A row already settled online (Checkout 1) before the bill is sent, which collect counts
    // toward the amount due.
    void addPrepayment(Money amount)
    {
        db().insertColumns(QStringLiteral("fkd"),
                           {QStringLiteral("OddNumbers"), QStringLiteral("PaymentMethod"),
                            QStringLiteral("PaymentMoney"), QStringLiteral("Flag"),
                            QStringLiteral("Checkout"), QStringLiteral("MachineNo")},
                           {bill(), QStringLiteral("网络支付"), amount.toVariant(),
                            QStringLiteral("付款"), 1, QStringLiteral("001")});
    }
};

TEST_P(DeliveriesTest, sending_stamps_the_bill_records_it_lowers_stock_and_moves_to_the_next)
{
    DeliverySettings s = settings();
    s.kitchenPrint = true;
    const SendResult r = send(s);
    ASSERT_TRUE(r.sent()) << r.refusal.toStdString();
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(r.money, 58_yuan);
    EXPECT_GE(r.tickets.tasks, 1);
    EXPECT_EQ(lines({QStringLiteral("GuestInfo"), QStringLiteral("ServicerNo"),
                     QStringLiteral("ServicerName"), QStringLiteral("StartTime"),
                     QStringLiteral("bs3"), QStringLiteral("IsOrder")}),
              QStringList(2,
                          QStringLiteral("O'Neil 王|0005|小张|") + todayAt("12:00:00")
                              + QStringLiteral("|送餐|1")));
    EXPECT_EQ(
        rowsOf(QStringLiteral("select DateTime, MachineNo, Money, PaidIn, PaymentStatus, "
                              "CashierNo, CashierName, ServiceNo, ServiceName, Customer, "
                              "Tel, phone, Address from sc where OddNumbers=?"),
               {bill()}),
        QStringList {todayAt("12:00:00")
                     + QStringLiteral("|001|58|58|未收|0009|张三|0005|小张|O'Neil 王|021-5555|"
                                      "13800000000|幸福路'8号")});
    // The expected stock of 48 and 49 reflects the two portions of D01 and the one of D03 taken by
    // this send.
    EXPECT_EQ(rowsOf(QStringLiteral("select Stock from sp where ProductNo in ('D01','D03') "
                                    "order by ProductNo")),
              (QStringList {QStringLiteral("48"), QStringLiteral("49")}));
    // Sending moves the till on to the next bill number and water number, one past the fixture's
    // 5.
    EXPECT_EQ(r.next.oddNumbers, QStringLiteral("00000016"));
    EXPECT_EQ(r.next.waterNo, 6);

    // The bill is out: sending it again finds nothing to send and records nothing.
    EXPECT_EQ(send(s).refusal, DeliveryText::nothingToSend);
    // Neither a second sc row nor a second stock reduction results from the repeated send.
    EXPECT_EQ(count(QStringLiteral("select count(*) from sc")), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("select Stock from sp where ProductNo='D01'")),
              QStringList {QStringLiteral("48")});
}

TEST_P(DeliveriesTest, with_kitchen_printing_off_nothing_is_queued_and_lines_stay_unsent)
{
    const SendResult r = send();
    ASSERT_TRUE(r.sent());
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw")), 0);
    // With kitchen printing off, the lines keep IsOrder 0, whereas the sent lines of the first
    // test are 1.
    EXPECT_EQ(lines({QStringLiteral("IsOrder")}), QStringList(2, QStringLiteral("0")));
}

TEST_P(DeliveriesTest, a_second_till_sending_the_same_bill_waits_and_is_refused)
{
    QSemaphore inside;
    QSemaphore goOn;
    std::atomic<bool> paused {false};
    // The observer pauses only the first till to reach "marked". paused.exchange makes sure the
    // second till passes the same step without blocking.
    Deliveries::setStepObserver([&](const char *step) {
        if (QByteArray(step) == "marked" && !paused.exchange(true)) {
            inside.release();
            goOn.acquire();
        }
    });
    SendResult first;
    // A StorageError is caught inside the thread because an exception escaping a std::thread would
    // end the process. Each thread closes its own connections before it ends.
    std::thread firstTill([&] {
        try {
            first = Deliveries::send(Database::main(), bill(), info(), settings(), noon());
        } catch (const StorageError &e) {
            first.refusal = e.message();
        }
        Database::closeAllConnections();
    });
    inside.acquire();
    SendResult second;
    LockWaiter waiter;
    std::atomic<bool> secondDone {false};
    std::thread secondTill([&] {
        waiter.enter(Database::main());
        try {
            second = Deliveries::send(Database::main(), bill(), info(), settings(), noon());
        } catch (const StorageError &e) {
            second.refusal = e.message();
        }
        secondDone = true;
        Database::closeAllConnections();
    });
    // The test waits until the second till is seen blocked on a lock, or has finished, before
    // letting the first go on. Without this the two might never overlap.
    EXPECT_TRUE(waiter.waitUntilWaiting(db(), [&] { return secondDone.load(); }));
    goOn.release();
    firstTill.join();
    secondTill.join();
    ASSERT_TRUE(first.sent()) << first.refusal.toStdString();
    // Once the first send commits, the waiting till finds the bill already out.
    EXPECT_EQ(second.refusal, DeliveryText::nothingToSend);
    EXPECT_EQ(count(QStringLiteral("select count(*) from sc")), 1);
    EXPECT_EQ(rowsOf(QStringLiteral("select Stock from sp where ProductNo='D01'")),
              QStringList {QStringLiteral("48")});
}

TEST_P(DeliveriesTest, collection_completes_or_gives_change_in_cash_and_closes_the_bill)
{
    struct Case
    {
        const char *name;
        Money prepaid; // settled before, online
        QStringList entered; // "现金 50"
        bool mustPayInFull;
        QString refusal;
        QStringList rows; // after: method|amount|flag|checkout
        QString labfk;
        bool invoice = false; // "发票已开"
    };
    // Worked numbers for the cases: 50 + 60 = 110 against 58 gives a cash row of -52. Wechat 50 is
    // completed with cash 8. A prepayment of 20 leaves 38 due. In the invoice case, 20 + 50 = 70
    // gives change of 12, and only the rows settled at this collection get the mark.
    const Case cases[] = {
        {"nothing entered: the amount due in cash",
         Money(),
         {},
         false,
         {},
         {QStringLiteral("现金|58|付款|1")},
         QStringLiteral("上笔 付款:58 找零:0")},
        {"two payments over the amount: change in cash",
         Money(),
         {QStringLiteral("现金 50"), QStringLiteral("现金 60")},
         false,
         {},
         {QStringLiteral("现金|50|付款|1"), QStringLiteral("现金|60|付款|1"),
          QStringLiteral("现金|-52|找零|1")},
         QStringLiteral("上笔 付款:110 找零:52")},
        {"a shortfall completed in cash",
         Money(),
         {QStringLiteral("微信 50")},
         false,
         {},
         {QStringLiteral("微信|50|付款|1"), QStringLiteral("现金|8|付款|1")},
         QStringLiteral("上笔 付款:58 找零:0")},
        {"full payment required: nothing entered is refused",
         Money(),
         {},
         true,
         SettlementText::shortfall,
         {},
         {}},
        {"full payment required: a cent short is refused",
         Money(),
         {QStringLiteral("现金 57.99")},
         true,
         SettlementText::shortfall,
         {QStringLiteral("现金|57.99|付款|0")},
         {}},
        {"prepaid online: only the rest is due",
         20_yuan,
         {},
         false,
         {},
         {QStringLiteral("网络支付|20|付款|1"), QStringLiteral("现金|38|付款|1")},
         QStringLiteral("上笔 付款:58 找零:0")},
        {"prepaid in full: settles without a row even when full payment is required",
         58_yuan,
         {},
         true,
         {},
         {QStringLiteral("网络支付|58|付款|1")},
         QStringLiteral("上笔 付款:58 找零:0")},
        {"invoice issued: the rows settled now carry the mark",
         20_yuan,
         {QStringLiteral("现金 50")},
         false,
         {},
         {QStringLiteral("网络支付|20|付款|1"), QStringLiteral("现金|50|付款(发票已开)|1"),
          QStringLiteral("现金|-12|找零(发票已开)|1")},
         QStringLiteral("上笔 付款:70 找零:12"),
         true},
    };
    // Each case starts from an empty fkd and sc with the lines un-sent, so every case sends the
    // same 58 bill afresh.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from fkd"));
        db().exec(QStringLiteral("delete from sc"));
        db().exec(QStringLiteral("update xsmx set Checkout=0, bs3=''"));
        if (!c.prepaid.isZero())
            addPrepayment(c.prepaid);
        ASSERT_TRUE(send().sent());
        DeliverySettings s = settings();
        s.mustPayInFull = c.mustPayInFull;
        s.invoice = c.invoice;
        for (const QString &p : c.entered) {
            // Each entry is "method amount", split at the space.
            const QStringList parts = p.split(QLatin1Char(' '));
            EXPECT_EQ(
                Deliveries::addPayment(db(), bill(), s.machineNo, parts.at(0), parts.at(1), s),
                QString());
        }
        const CollectResult r = Deliveries::collect(db(), bill(), s, noon());
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(payments(), c.rows);
        const bool done = c.refusal.isEmpty();
        EXPECT_EQ(r.labfk, c.labfk);
        // A completed collection checks out both lines at the collection time. A refused one
        // checks out none, and a refused payment keeps Checkout 0, as the cent-short case shows.
        EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                       "Checkout=1 and IsOrder=1 and CheckoutTime=?"),
                        {bill(), todayAt("12:00:00")}),
                  done ? 2 : 0);
        EXPECT_EQ(
            rowsOf(QStringLiteral("select PaymentStatus from sc where OddNumbers=?"), {bill()}),
            QStringList {done ? DeliveryText::collected : DeliveryText::notCollected});
    }
}

TEST_P(DeliveriesTest, collection_records_every_method_and_refuses_a_second_time)
{
    addPrepayment(10_yuan);
    ASSERT_TRUE(send().sent());
    EXPECT_EQ(Deliveries::addPayment(db(), bill(), QStringLiteral("001"), QStringLiteral("现金"),
                                     QStringLiteral("abc"), settings()),
              QStringLiteral("请输入金额！"));
    // An amount of 0 is accepted but adds no row, so only the prepayment is listed afterwards.
    EXPECT_EQ(Deliveries::addPayment(db(), bill(), QStringLiteral("001"), QStringLiteral("现金"),
                                     QStringLiteral("0"), settings()),
              QString());
    const CollectionSummary before = Deliveries::summary(db(), bill(), QStringLiteral("001"));
    // 58 less the 10 prepaid leaves 48 to collect.
    EXPECT_EQ(before.toCollect, 48_yuan);
    EXPECT_EQ(before.prepaid, 10_yuan);
    EXPECT_EQ(payments().size(), 1);
    const CollectResult r = Deliveries::collect(db(), bill(), settings(), noon());
    ASSERT_TRUE(r.collected());
    // Every line records each method used, in the order the payments were made, each followed by
    // ';'.
    EXPECT_EQ(rowsOf(QStringLiteral("select distinct MethodPayment, GuestNumber from xsmx where "
                                    "OddNumbers=?"),
                     {bill()}),
              QStringList {QStringLiteral("网络支付;现金;|1")});
    EXPECT_EQ(Deliveries::collect(db(), bill(), settings(), noon()).refusal,
              DeliveryText::alreadyCollected);
    // The second collect adds nothing: the rows are the prepayment and the 48 in cash.
    EXPECT_EQ(payments().size(), 2);
}

// No card is read at collection: the card's methods take nothing, whatever the list offers.
TEST_P(DeliveriesTest, a_member_cards_method_takes_nothing_at_collection)
{
    ASSERT_TRUE(send().sent());
    // Each of these methods is refused, and nothing is recorded for any of them.
    for (const char *method : {"会员卡", "会员卡(金卡)", "会员积分抵现"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(Deliveries::addPayment(db(), bill(), QStringLiteral("001"),
                                         QString::fromUtf8(method), QStringLiteral("50"),
                                         settings()),
                  PaymentText::cardOnMemberPage);
    }
    EXPECT_TRUE(payments().isEmpty());
}

TEST_P(DeliveriesTest, typed_payments_are_taken_in_cents_and_within_range)
{
    ASSERT_TRUE(send().sent());
    struct Case
    {
        const char *typed;
        QString answer;
    };
    // Amounts are rounded to cents. 0.001 and 0.0049 become 0 and are taken without a row, 0.005
    // becomes 0.01, and 100,000,000 and 1e12 are past the range and refused.
    const Case cases[] = {
        {"0.001", QString()}, // rounds to 0: nothing, as an amount of 0
        {"0.0049", QString()},
        {"100000000", QStringLiteral("请输入金额！")}, // past what the till takes
        {"1e12", QStringLiteral("请输入金额！")},
        {"0.005", QString()}, // 0.01
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Deliveries::addPayment(db(), bill(), QStringLiteral("001"),
                                         QStringLiteral("现金"), QString::fromLatin1(c.typed),
                                         settings()),
                  c.answer)
            << c.typed;
    }
    // The one row still has Checkout 0, because taking a payment does not settle the bill.
    EXPECT_EQ(payments(), QStringList {QStringLiteral("现金|0.01|付款|0")});
}

TEST_P(DeliveriesTest, a_second_collection_of_one_delivery_waits_and_is_refused)
{
    ASSERT_TRUE(send().sent());
    QSemaphore inside;
    QSemaphore goOn;
    std::atomic<bool> paused {false};
    // As in the sending race, but the first till is held at "checked" and only on its first pass.
    Deliveries::setStepObserver([&](const char *step) {
        if (QByteArray(step) == "checked" && !paused.exchange(true)) {
            inside.release();
            goOn.acquire();
        }
    });
    CollectResult first;
    std::thread firstTill([&] {
        try {
            first = Deliveries::collect(Database::main(), bill(), settings(), noon());
        } catch (const StorageError &e) {
            first.refusal = e.message();
        }
        Database::closeAllConnections();
    });
    inside.acquire();
    CollectResult second;
    LockWaiter waiter;
    std::atomic<bool> secondDone {false};
    std::thread secondTill([&] {
        waiter.enter(Database::main());
        try {
            second = Deliveries::collect(Database::main(), bill(), settings(), noon());
        } catch (const StorageError &e) {
            second.refusal = e.message();
        }
        secondDone = true;
        Database::closeAllConnections();
    });
    EXPECT_TRUE(waiter.waitUntilWaiting(db(), [&] { return secondDone.load(); }));
    goOn.release();
    firstTill.join();
    secondTill.join();
    ASSERT_TRUE(first.collected()) << first.refusal.toStdString();
    // The waiting till finds the bill already collected, and only the first till's 58 in cash is
    // recorded.
    EXPECT_EQ(second.refusal, DeliveryText::alreadyCollected);
    EXPECT_EQ(payments(), QStringList {QStringLiteral("现金|58|付款|1")});
}

TEST_P(DeliveriesTest, the_list_holds_this_tills_bills_out_and_info_can_be_corrected)
{
    ASSERT_TRUE(send().sent());
    // Another till's delivery with the same number stays its own.
    fastFoodLine(bill(), 5, QStringLiteral("002"))
        .dish(QStringLiteral("D02"))
        .priced(12_yuan)
        .set(QStringLiteral("bs3"), QStringLiteral("送餐"))
        .insert(db());
    db().insertColumns(
        QStringLiteral("sc"),
        {QStringLiteral("OddNumbers"), QStringLiteral("MachineNo"), QStringLiteral("Customer"),
         QStringLiteral("PaymentStatus")},
        {bill(), QStringLiteral("002"), QStringLiteral("别人"), QStringLiteral("未收")});
    const QVector<PendingDelivery> list = Deliveries::pending(db(), QStringLiteral("001"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).oddNumbers, bill());
    EXPECT_EQ(list.at(0).money, 58_yuan);
    EXPECT_EQ(list.at(0).customer, QStringLiteral("O'Neil 王"));
    EXPECT_EQ(list.at(0).deliverer, QStringLiteral("小张"));
    // The serial comes from the 00003 set on the bill's first line in the fixture.
    EXPECT_EQ(list.at(0).serial, QStringLiteral("00003"));

    // The customer is added first so that updateInfo has a stored record whose tel it can change.
    Customers::addIfNew(db(), info().customer);
    DeliveryInfo changed = info();
    changed.customer.tel = QStringLiteral("999");
    // The deliverer's name is given with spaces to check that the corrected name is stored
    // trimmed.
    changed.deliverer = {QStringLiteral("0006"), QStringLiteral(" 小李 ")};
    Deliveries::updateInfo(db(), bill(), QStringLiteral("001"), changed);
    const DeliveryInfo read = Deliveries::info(db(), bill(), QStringLiteral("001"));
    EXPECT_EQ(read.customer.tel, QStringLiteral("999"));
    EXPECT_EQ(read.customer.address, QStringLiteral("幸福路'8号 ")); // as typed
    EXPECT_EQ(read.deliverer.name, QStringLiteral("小李"));
    EXPECT_EQ(Customers::find(db(), QStringLiteral("O'Neil 王"))->tel, QStringLiteral("999"));
    EXPECT_EQ(Deliveries::info(db(), bill(), QStringLiteral("002")).customer.name,
              QStringLiteral("别人"));
    // The correction must not write any servicer name onto the other till's lines.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where MachineNo='002' and "
                                   "ServicerName is not null and ServicerName<>''")),
              0);

    ASSERT_TRUE(Deliveries::collect(db(), bill(), settings(), noon()).collected());
    // Once collected, the bill drops out of the pending list.
    EXPECT_TRUE(Deliveries::pending(db(), QStringLiteral("001")).isEmpty());
}

// Runs the suite once for each database engine that testEngines lists.
INSTANTIATE_TEST_SUITE_P(Engines, DeliveriesTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
