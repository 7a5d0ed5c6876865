/*
 * Checks the customer register on every test engine. A name is added only when its trimmed form is
 * new, and serial numbers continue from the highest five-digit number and wrap. Search treats
 * quotes and wildcard characters as plain text. When two threads add one name at the same moment,
 * it is stored once. A step observer lets the concurrency test pause the first add partway
 * through, and TearDown clears it so later tests run without the hook.
 */
#include "../support/lockwaits.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/customers.h>

#include <platform/db/storageerror.h>

#include <QSemaphore>

#include <atomic>
#include <thread>

namespace {

class CustomersTest : public DbTest
{
protected:
    // The observer lambda captures the test's local semaphores, so it is cleared before the base
    // teardown; otherwise the next test would call into a dead frame.
    void TearDown() override
    {
        Customers::setStepObserver({});
        DbTest::TearDown();
    }

    static Customer customer(const QString &name, const QString &tel = QString())
    {
        Customer c;
        c.name = name;
        c.tel = tel;
        return c;
    }

    // Reads every kh row as serial|name|tel in zj order, so one comparison checks numbering,
    // trimming of name and phone, and that nothing extra was written.
    QStringList numbersAndNames()
    {
        QStringList rows;
        DbRows q
            = db().rows(QStringLiteral("select SerialNumber, khNames, Tel from kh order by zj"));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString()
                    + QLatin1Char('|') + q.value(2).toString();
        return rows;
    }
};

TEST_P(CustomersTest, a_new_name_is_added_once_with_the_next_five_digit_number)
{
    EXPECT_TRUE(
        Customers::addIfNew(db(), customer(QStringLiteral(" 王'先生 "), QStringLiteral(" 123 "))));
    EXPECT_TRUE(Customers::addIfNew(db(), customer(QStringLiteral("李女士"))));
    // Trimmed, the same name: nothing added, nothing changed.
    EXPECT_FALSE(
        Customers::addIfNew(db(), customer(QStringLiteral("王'先生 "), QStringLiteral("9"))));
    // The quote survives trimming and the duplicate's tel 9 never overwrites 123, so a refused
    // duplicate leaves the first row untouched.
    EXPECT_EQ(numbersAndNames(),
              (QStringList {QStringLiteral("00001|王'先生|123"), QStringLiteral("00002|李女士|")}));
}

TEST_P(CustomersTest, the_number_follows_the_highest_and_wraps_after_99999)
{
    struct Case
    {
        const char *highest; // nullptr: no customer
        const char *next;
    };
    // A missing, empty or non-numeric highest number all restart at 00001; 00041 steps to 00042,
    // while 99999 wraps to 00000 rather than to 00001.
    const Case cases[] = {{nullptr, "00001"},
                          {"", "00001"},
                          {"abc", "00001"},
                          {"00041", "00042"},
                          {"99999", "00000"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.highest ? c.highest : "none");
        // Each case empties the table first so only its own highest row decides the next number.
        db().exec(QStringLiteral("delete from kh"));
        if (c.highest)
            db().insertColumns(QStringLiteral("kh"),
                               {QStringLiteral("SerialNumber"), QStringLiteral("khNames")},
                               {QString::fromLatin1(c.highest), QStringLiteral("老客户")});
        EXPECT_EQ(Customers::nextSerialNumber(db()), QString::fromLatin1(c.next));
    }
}

TEST_P(CustomersTest, search_takes_quotes_and_wildcards_literally)
{
    for (const char *name : {"O'Neil", "100%满意", "A_B", "AXB"})
        Customers::addIfNew(db(), customer(QString::fromUtf8(name)));
    struct Case
    {
        const char *text;
        int found;
    };
    // Empty text matches all four names; o'n finds O'Neil despite the case difference and the
    // quote; % and _ each find one name, so the underscore in A_B does not also match AXB.
    const Case cases[] = {{"", 4}, {"o'n", 1}, {"%", 1}, {"_", 1}, {"nobody", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Customers::search(db(), QString::fromUtf8(c.text)).size(), c.found);
    }
}

TEST_P(CustomersTest, two_tills_adding_one_new_name_add_it_once)
{
    QSemaphore inside;
    QSemaphore goOn;
    std::atomic<bool> paused {false};
    // Whichever thread first reaches a step signals inside and then blocks on goOn; the exchange
    // lets every later step of either thread pass straight through. The first till runs alone
    // until inside is released, so it is the one held.
    Customers::setStepObserver([&](const char *) {
        if (!paused.exchange(true)) {
            inside.release();
            goOn.acquire();
        }
    });
    bool first = false;
    // second starts true and a storage error also sets it true, so the EXPECT_FALSE below passes
    // only if the second add returns false.
    bool second = true;
    std::thread firstTill([&] {
        try {
            first = Customers::addIfNew(Database::main(), customer(QStringLiteral("张三")));
        } catch (const StorageError &) {
            first = false;
        }
        // Closes this thread's connections before the thread ends.
        Database::closeAllConnections();
    });
    inside.acquire();
    // The second till starts only after the first is paused inside its add.
    LockWaiter waiter;
    std::atomic<bool> secondDone {false};
    std::thread secondTill([&] {
        waiter.enter(Database::main());
        try {
            second = Customers::addIfNew(Database::main(), customer(QStringLiteral("张三")));
        } catch (const StorageError &) {
            second = true;
        }
        secondDone = true;
        Database::closeAllConnections();
    });
    // The first till is released only once the waiter reports the second waiting, or the second
    // has finished, so the second add must see the first one's work rather than run before it.
    EXPECT_TRUE(waiter.waitUntilWaiting(db(), [&] { return secondDone.load(); }));
    goOn.release();
    firstTill.join();
    secondTill.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(numbersAndNames(), QStringList {QStringLiteral("00001|张三|")});
}

INSTANTIATE_TEST_SUITE_P(Engines, CustomersTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
