// A newer till upgrades the schema (columns added, a column's type changed) on the database
// that a till's bill screen and the printer monitor keep using: each goes on working, at most
// one action of each fails in the system's own words, and no line or ticket is lost or doubled.
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/sendorder.h>
#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <platform/db/database.h>
#include <platform/db/storageerror.h>
#include <platform/printing/printers.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <tests/support/dineintill.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

const QString desk = QStringLiteral("0009");
const QDate today(2024, 5, 3);

class SchemaUpgradeTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetUpDineInTill(*m_database, desk);

        ASSERT_TRUE(m_folder->copyShippedTemplates());
        // Both kitchens print to files of their own.
        IniFile ini(m_folder->file(QStringLiteral("printers.ini")));
        for (const QString &printer : {QStringLiteral("热菜"), QStringLiteral("凉菜")}) {
            const QString file = m_folder->file(printer + QStringLiteral(".prn"));
            QFile(file).open(QIODevice::WriteOnly);
            ini.setValue(printer, QStringLiteral("Device"), file);
        }
        ASSERT_TRUE(ini.save());
    }

    QString printed() const
    {
        QString text;
        for (const QString &printer : {QStringLiteral("热菜"), QStringLiteral("凉菜")}) {
            QFile f(m_folder->file(printer + QStringLiteral(".prn")));
            if (f.open(QIODevice::ReadOnly))
                text += fromGbk(f.readAll());
        }
        return text;
    }

    /**
     * Runs a program's action as its handler does; a StorageError counts as one failure of that
     * program, which must be worded for the cashier, and the action is done again.
     */
    void act(int *failures, const std::function<void()> &action)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                action();
                return;
            } catch (const StorageError &e) {
                ++*failures;
                // Chinese words, not the server's English text.
                EXPECT_FALSE(e.message().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                    << e.logText().toStdString();
            }
        }
        ADD_FAILURE() << "the action failed twice";
    }

    /** Ticks until the loop has nothing it can print now; failed jobs go again at once. */
    static void drain(PrintTaskLoop &loop, int *failures)
    {
        loop.setJobDone([failures](const PrintJobResult &r) {
            if (!r.printed)
                ++*failures;
        });
        for (int i = 0; i < 40; ++i) {
            const PrintTickResult r = loop.tick();
            loop.waitForJobs();
            if (r.outcome == PrintTickResult::Outcome::Idle)
                break;
        }
        loop.setJobDone(nullptr);
    }
};

TEST_P(SchemaUpgradeTest, the_bill_screen_and_the_printer_monitor_work_on_through_an_upgrade)
{
    ensureTestApplication();
    TLstvData opened;
    opened.strSerialNumber = desk;
    opened.strDeskName = QStringLiteral("A9");
    OpenTableInput input;
    input.guestNumberText = QStringLiteral("2");
    input.startTime = QStringLiteral("2024-05-03 12:00:00");
    ASSERT_EQ(OpenTable::open(db(), opened, input), QString());
    OrderRequest request;
    request.desk = desk;
    request.bill = opened.strOddNumbers;
    request.quantityText = QStringLiteral("1");
    request.orderTime = QStringLiteral("2024-05-03 12:05:00");
    request.today = today;

    Printers printers(m_folder->path());
    PrintTaskLoop kitchen(PrintLoopKind::Kitchen, printers, m_folder->path());
    kitchen.setRetryDelayMs(0);
    int tillFailures = 0;
    int monitorFailures = 0;
    // A round of the till: a dish touched, a set meal (its contents 宫保鸡丁 and 拍黄瓜), the
    // order sent; then the monitor prints it.
    int round = 0;
    const auto work = [&](const QString &dish) {
        ++round;
        act(&tillFailures, [&] {
            const OrderOutcome out = BillOrdering::orderDish(db(), request, dish);
            ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
        });
        act(&tillFailures, [&] {
            const OrderOutcome out
                = BillOrdering::orderSetMeal(db(), request, QStringLiteral("T01"));
            ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
        });
        act(&tillFailures, [&] {
            SendOrder::send(opened.strOddNumbers, desk, QDateTime(today, QTime(12, 6 + round)));
        });
        drain(kitchen, &monitorFailures);
    };
    work(QStringLiteral("D01"));
    ASSERT_EQ(tillFailures + monitorFailures, 0);

    // A newer till starts on another connection and adds its columns.
    Database newer = db().sideConnection();
    for (const char *table : {"xsmx", "tc", "tcnr", "sp", "zzgl", "dyrw"})
        newer.exec(QStringLiteral("alter table %1 add column NewerColumn integer")
                       .arg(QLatin1String(table)));
    work(QStringLiteral("D02"));
    EXPECT_LE(tillFailures, 1);
    EXPECT_LE(monitorFailures, 1);

    // And changes a column's type, where the engine can.
    tillFailures = monitorFailures = 0;
    if (engine() == TestEngine::Postgres) {
        for (const char *table : {"xsmx", "tc", "sp"})
            newer.exec(QStringLiteral("alter table %1 alter column NewerColumn type bigint")
                           .arg(QLatin1String(table)));
    }
    work(QStringLiteral("D01"));
    EXPECT_LE(tillFailures, 1);
    EXPECT_LE(monitorFailures, 1);

    // 3 rounds of a dish and a set meal of 2 contents and a header: nothing lost or doubled.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=?"),
                          {opened.strOddNumbers})
                  .toInt(),
              12);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                         "IsOrder=1"),
                          {opened.strOddNumbers})
                  .toInt(),
              12);
    const int tickets = db().scalar(QStringLiteral("select count(*) from dyrw where PrintType=?"),
                                    {QStringLiteral("厨打一菜一单")})
                            .toInt();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintType=? and "
                                         "PrintMark=1"),
                          {QStringLiteral("厨打一菜一单")})
                  .toInt(),
              tickets);
    // Each ticket once: 宫保鸡丁 alone twice and in each set, 拍黄瓜 alone once and in each set.
    const QString text = printed();
    EXPECT_EQ(text.count(QStringLiteral("宫保鸡丁")), 5) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("拍黄瓜")), 4) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgradeTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
