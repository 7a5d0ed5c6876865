// Two tills settling at once: the guards that keep one bill from being settled twice and two
// sales from taking one daily serial. Each till runs on a thread of its own, with its own
// connection, as a second till would.
#include "../support/lockwaits.h"
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>

#include <common/GlobalVal.h>
#include <platform/db/storageerror.h>

#include <QDateTime>
#include <QSemaphore>
#include <QSqlQuery>

#include <atomic>
#include <thread>

namespace {

using namespace MoneyLiterals;

// Tender name handed to every settle call in these tests.
const QString cash = QStringLiteral("现金");
// Odd number of the one dine-in bill that SetUp opens on the desk; the dine-in races all fight
// over this single bill.
const QString dineInBill = QStringLiteral("00011");
const QString desk = QStringLiteral("0001");

// Parametrised over database engines; each test starts with desk 0001 occupied by one open bill of
// two sent dishes at 20 each, so a single settlement confirms exactly 40.
class SettlementRaceTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // If the base setup skipped this engine or failed fatally, no rows are inserted and the
        // test body is left to the framework.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Process-wide settings that the settlement reads; every till thread shares them, so they
        // are set once here, before any till runs.
        GintXtcsAccurate = 2;
        GintXtcsCalculationMethod = 0;
        // The desk row starts with Flag 1 and Conflict 0, the "free" state of the last test's
        // table, so no till holds it at the start.
        db().exec(QStringLiteral("insert into zzgl (SerialNumber, DeskName, Flag, Status, "
                                 "OddNumbers, GuestNumber, StartTime, WaterNo, Conflict) values "
                                 "(?, 'A1', 1, '占用', ?, 2, ?, 1, 0)"),
                  {desk, dineInBill, today + QStringLiteral(" 11:00:00")});
        // Two lines at 20 each give the 40 that confirmedPayments must show exactly once.
        for (const char *dish : {"D01", "D02"})
            SaleLineRow(dineInBill)
                .desk(desk)
                .dish(QString::fromLatin1(dish))
                .priced(20_yuan)
                .sent()
                .insert(db());
    }

    // Slip printing is off so a settlement needs no printer; the machine number is this till's,
    // machine 1 in the last test's terms.
    static SettlementSettings settings()
    {
        SettlementSettings s;
        s.printSlip = false;
        s.cashierNo = QStringLiteral("0009");
        s.machineNo = QStringLiteral("001");
        return s;
    }

    static CheckoutBill bill(CheckoutKind kind, const QString &odd, const QString &deskNo)
    {
        CheckoutBill b;
        b.kind = kind;
        b.oddNumbers = odd;
        b.deskNo = deskNo;
        return b;
    }

    // A second till on a thread of its own; its connection goes with the thread.
    static SettlementResult settleOnAnotherTill(const CheckoutBill &b,
                                                const FastFoodSale &sale = {},
                                                LockWaiter *waiter = nullptr)
    {
        // Written inside the thread and read only after join, so the join is the only
        // synchronisation it needs.
        SettlementResult r;
        std::thread till([&] {
            // With a waiter, the till's own connection is registered first, so the test can later
            // see it blocked on a lock.
            if (waiter)
                waiter->enter(Database::main());
            try {
                r = CheckoutSettlement(b, settings()).settle(cash, QString(), sale, at);
            } catch (const StorageError &e) {
                r.refusal = e.message();
            }
            // The thread's connections are closed before it ends, so none outlives the thread that
            // opened it.
            Database::closeAllConnections();
        });
        // The caller blocks until the other till is done; when called from a step observer, the
        // first settlement stays paused at that step throughout.
        till.join();
        return r;
    }

    // Returns the confirmed payment rows (Checkout=1) as "amount flag" in zj order, so a double
    // settlement shows up as a second row.
    QStringList confirmedPayments(const QString &odd)
    {
        QStringList rows;
        db().select(QStringLiteral("select PaymentMoney, Flag from fkd where OddNumbers=? and "
                                   "Checkout=1 order by zj"),
                    {odd}, [&rows](QSqlQuery &q) {
                        while (q.next())
                            rows << Money::fromVariant(q.value(0)).toString() + QLatin1Char(' ')
                                    + q.value(1).toString();
                    });
        return rows;
    }

    // One settlement time, today at noon, after the 11:00 opening; every till in a test settles
    // with it.
    static inline const QDateTime at {QDate::currentDate(), QTime(12, 0)};
    // Date prefix for the StartTime columns written by SetUp and the fast-food test.
    static inline const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
};

TEST_P(SettlementRaceTest, a_bill_settled_by_another_till_meanwhile_is_refused)
{
    // This till has checked everything when the other one settles the bill.
    CheckoutSettlement late(bill(CheckoutKind::DineIn, dineInBill, desk), settings());
    SettlementResult other;
    // At "booked", this till has already passed its checks; the whole settlement of the other till
    // runs inside the observer before this one goes on.
    late.setStepObserver([&](const char *step) {
        if (QByteArray(step) == "booked")
            other = settleOnAnotherTill(bill(CheckoutKind::DineIn, dineInBill, desk));
    });
    const SettlementResult r = late.settle(cash, QString(), {}, at);
    // If the other till failed, this till's refusal would prove nothing, so the test stops here.
    ASSERT_TRUE(other.settled()) << other.refusal.toStdString();
    EXPECT_EQ(r.refusal, SettlementText::nothingOpen);
    // One 40 payment: the late till booked nothing, even though it had passed its checks.
    EXPECT_EQ(confirmedPayments(dineInBill), QStringList {QStringLiteral("40 付款")});
}

TEST_P(SettlementRaceTest, a_till_settling_the_same_desk_waits_for_the_first_and_is_refused)
{
    // inside is released by the first till once it is paused at "lines"; goOn holds it there until
    // the test has seen the second till blocked.
    QSemaphore inside;
    QSemaphore goOn;
    SettlementResult first;
    std::thread firstTill([&] {
        CheckoutSettlement s(bill(CheckoutKind::DineIn, dineInBill, desk), settings());
        s.setStepObserver([&](const char *step) {
            if (QByteArray(step) == "lines") {
                inside.release();
                goOn.acquire();
            }
        });
        try {
            first = s.settle(cash, QString(), {}, at);
        } catch (const StorageError &e) {
            first.refusal = e.message();
        }
        Database::closeAllConnections();
    });
    // The second till is started only after the first is paused inside its open transaction.
    inside.acquire();
    // The second till starts while the first holds its transaction open; it must wait for it
    // and then find the bill settled, not settle it a second time.
    SettlementResult second;
    LockWaiter waiter;
    // Atomic because the second till's thread writes it while the test thread reads it through the
    // lambda given to waitUntilWaiting.
    std::atomic<bool> secondDone {false};
    std::thread secondTill([&] {
        waiter.enter(Database::main());
        try {
            second = CheckoutSettlement(bill(CheckoutKind::DineIn, dineInBill, desk), settings())
                         .settle(cash, QString(), {}, at);
        } catch (const StorageError &e) {
            second.refusal = e.message();
        }
        secondDone = true;
        Database::closeAllConnections();
    });
    // The second till must be blocked on a lock the first holds before the first is allowed to
    // finish.
    EXPECT_TRUE(waiter.waitUntilWaiting(db(), [&] { return secondDone.load(); }));
    // Releasing the first lets it commit, which frees the second till to read the bill already
    // settled.
    goOn.release();
    // Both threads capture these locals by reference, so both are joined before any result is
    // read.
    firstTill.join();
    secondTill.join();
    ASSERT_TRUE(first.settled()) << first.refusal.toStdString();
    EXPECT_EQ(second.refusal, SettlementText::nothingOpen);
    EXPECT_EQ(confirmedPayments(dineInBill), QStringList {QStringLiteral("40 付款")});
}

TEST_P(SettlementRaceTest, two_sales_settled_at_once_never_share_a_daily_serial)
{
    // Both sales share bz9 00007 and WaterNo 3, the same values passed as the FastFoodSale below,
    // so both take their serial from one daily sequence.
    for (const char *odd : {"00000013", "00000023"})
        SaleLineRow(QString::fromLatin1(odd))
            .dish(QStringLiteral("D03"))
            .priced(2_yuan)
            .set(QStringLiteral("StartTime"), today + QStringLiteral(" 11:00:00"))
            .set(QStringLiteral("WaterNo"), 3)
            .set(QStringLiteral("bz9"), QStringLiteral("00007"))
            .insert(db());
    QSemaphore inside;
    QSemaphore goOn;
    SettlementResult first;
    std::thread firstTill([&] {
        CheckoutSettlement s(bill(CheckoutKind::FastFood, QStringLiteral("00000013"), QString()),
                             settings());
        s.setStepObserver([&](const char *step) {
            if (QByteArray(step) == "lines") {
                inside.release();
                goOn.acquire();
            }
        });
        try {
            first = s.settle(cash, QString(), {QStringLiteral("00007"), 3}, at);
        } catch (const StorageError &e) {
            first.refusal = e.message();
        }
        Database::closeAllConnections();
    });
    inside.acquire();
    SettlementResult second;
    LockWaiter waiter;
    std::atomic<bool> secondDone {false};
    // settleOnAnotherTill joins its own inner thread, so it is wrapped in a further thread to keep
    // the test thread free for waitUntilWaiting.
    std::thread secondTill([&] {
        second = settleOnAnotherTill(
            bill(CheckoutKind::FastFood, QStringLiteral("00000023"), QString()),
            {QStringLiteral("00007"), 3}, &waiter);
        secondDone = true;
    });
    EXPECT_TRUE(waiter.waitUntilWaiting(db(), [&] { return secondDone.load(); }));
    goOn.release();
    firstTill.join();
    secondTill.join();
    ASSERT_TRUE(first.settled()) << first.refusal.toStdString();
    // Both sales must settle; the race may only make the second wait, never refuse it.
    ASSERT_TRUE(second.settled()) << second.refusal.toStdString();
    EXPECT_NE(first.serial, second.serial);
}

TEST_P(SettlementRaceTest, a_desk_another_till_holds_is_never_settled_under_it)
{
    // This till is machine 1; till 2 claims the desk to change it, as its form does.
    struct Case
    {
        const char *name;
        int heldBefore; // zzgl.Conflict when the settlement starts
        bool claimedMeanwhile; // till 2 claims it after the checks, before the transaction
        bool settles;
    };
    // heldBefore 1 is this till's machine and 2 another till's; the last case claims the desk only
    // after the checks have passed.
    const QList<Case> cases = {
        {"free", 0, false, true},
        {"held by this till", 1, false, true},
        {"held by another till", 2, false, false},
        {"claimed by another till meanwhile", 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one bill and desk, so lines are reopened, payments deleted and the desk
        // reset before each case.
        db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {dineInBill});
        db().exec(QStringLiteral("delete from fkd"));
        db().exec(QStringLiteral("update zzgl set Flag=1, Status='占用', Conflict=? where "
                                 "SerialNumber=?"),
                  {c.heldBefore, desk});
        CheckoutSettlement s(bill(CheckoutKind::DineIn, dineInBill, desk), settings());
        bool claimed = false;
        // Only the "meanwhile" case claims the desk, at "booked", as till 2, on a connection of
        // its own that is closed and joined before settle resumes.
        s.setStepObserver([&](const char *step) {
            if (!c.claimedMeanwhile || QByteArray(step) != "booked")
                return;
            std::thread otherTill([&] {
                claimed = lockDeskAs(Database::main(), desk, 2);
                Database::closeAllConnections();
            });
            otherTill.join();
        });
        const SettlementResult r = s.settle(cash, QString(), {}, at);
        // claimed is false in the other cases because the observer returns before claiming.
        EXPECT_EQ(claimed, c.claimedMeanwhile);
        const int flag
            = db().scalar(QStringLiteral("select Flag from zzgl where SerialNumber=?"), {desk})
                  .toInt();
        const int conflict
            = db().scalar(QStringLiteral("select Conflict from zzgl where SerialNumber=?"), {desk})
                  .toInt();
        // A settled desk ends with Conflict 0 whether or not this till held it beforehand.
        if (c.settles) {
            EXPECT_TRUE(r.settled()) << r.refusal.toStdString();
            EXPECT_EQ(confirmedPayments(dineInBill), QStringList {QStringLiteral("40 付款")});
            EXPECT_EQ(conflict, 0);
        } else {
            EXPECT_EQ(r.refusal, DispatchRules::lockedByOtherTill);
            EXPECT_TRUE(confirmedPayments(dineInBill).isEmpty());
            EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? "
                                                 "and Checkout=0"),
                                  {dineInBill})
                          .toInt(),
                      2);
            EXPECT_EQ(flag, 1);
            EXPECT_EQ(conflict, 2);
        }
    }
}

// Every test runs once for each engine from testEngines, named through engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SettlementRaceTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
