#include <printmonitor/printtaskloop.h>
#include <printmonitor/tasksql.h>

#include <common/GlobalVal.h>
#include <platform/db/database.h>
#include <platform/db/query.h>
#include <platform/report/reportrenderers.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QSet>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

TEST(TaskSqlTest, only_one_plain_select_passes)
{
    const std::pair<const char *, const char *> accepted[] = {
        {"select * from xsmx where zj=5", "select * from xsmx where zj=5"},
        {"  SELECT * FROM xsmx;  ", "SELECT * FROM xsmx"},
        {"select sum(xsmx.Number) as [Number] from xsmx where bz3='a;b--c'",
         "select sum(xsmx.Number) as Number from xsmx where bz3='a;b--c'"},
        {"select * from hy where SerialNumber in ('it''s','x')",
         "select * from hy where SerialNumber in ('it''s','x')"},
        {"(select 1)", "(select 1)"},
        {"select \"delete\" from t", "select \"delete\" from t"},
    };
    for (const auto &c : accepted) {
        QString error;
        const std::optional<QString> sql = TaskSql::checked(QString::fromUtf8(c.first), &error);
        ASSERT_TRUE(sql.has_value()) << c.first << ": " << error.toStdString();
        EXPECT_EQ(*sql, QString::fromUtf8(c.second));
    }
    const char *refused[] = {
        "delete from dyrw",
        "select 1; delete from dyrw",
        "select 1;;",
        "update xsmx set Price=0",
        "select * from xsmx -- comment",
        "select /* x */ 1",
        "select * into copy from xsmx",
        "with x as (select 1) select * from x",
        "select pg_sleep(100)",
        "select * from xsmx for update",
        "select 'unclosed",
        "select [a b] from t",
        "select [delete] from t",
        "pragma table_info(xsmx)",
        "attach database 'x' as y",
        "",
    };
    for (const char *sql : refused) {
        QString error;
        EXPECT_FALSE(TaskSql::checked(QString::fromUtf8(sql), &error).has_value()) << sql;
        EXPECT_FALSE(error.isEmpty()) << sql;
    }
}

// Printers that print into memory and can be missing, busy or failing.
class FakePrinters : public PrinterBackend
{
public:
    bool isInstalled(const QString &printer) override { return !missing.contains(printer); }
    int waitingJobs(const QString &printer) override { return jobs.value(printer); }
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &title) override
    {
        if (onPrint)
            onPrint();
        if (failing.contains(printer))
            return PrintResult::failure(QStringLiteral("off"));
        printed.append({printer, ReportRender::toText(report)});
        return PrintResult::success();
    }
    QSet<QString> missing;
    QSet<QString> failing;
    QHash<QString, int> jobs;
    std::function<void()> onPrint;
    QList<QPair<QString, QString>> printed;
};

class PrintTaskLoopTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ensureTestApplication();
        GstrMachineNo = QStringLiteral("001");
        m_folder->writeFile(
            QStringLiteral("report/t.fr3"),
            "<report columns=\"40\"><band><text>[frxDBtw.StoreName]</text></band>"
            "<master "
            "dataset=\"frxDBmx\"><row><text>dish:[frxDBmx.ProductName]</text></row></master>"
            "<master "
            "dataset=\"frxDBmx2\"><row><text>dish2:[frxDBmx2.ProductName]</text></row></master>"
            "<band><text>fkd:[count(frxDBfkd)] hy:[count(frxDBhy)] zdss:[zdss]</text></band>"
            "</report>");
        db().exec(QStringLiteral("insert into sjtw (StoreName) values (?)"),
                  {QStringLiteral("川味小馆")});
        db().exec(QStringLiteral("insert into xsmx (OddNumbers, ProductName, Number) values "
                                 "('A01', '宫保鸡丁', 1)"));
        m_kitchen
            = std::make_unique<PrintTaskLoop>(PrintLoopKind::Kitchen, printers, m_folder->path());
        m_bill = std::make_unique<PrintTaskLoop>(PrintLoopKind::Bill, printers, m_folder->path());
        for (PrintTaskLoop *loop : {m_kitchen.get(), m_bill.get()}) {
            loop->setClock([this] { return now; });
            loop->setRetryDelayMs(10000);
        }
    }

    qint64 task(const QString &printer, const QString &type = QStringLiteral("厨打一菜一单"),
                const QString &search1 = QStringLiteral("select * from xsmx"),
                const QString &report = QStringLiteral("/old/path/report/t.fr3"),
                const QString &parameters = QString(),
                const QString &machine = QStringLiteral("001"))
    {
        // The 16 positions the front desk appends.
        return db().insertByPosition(QStringLiteral("dyrw"),
                                     {QVariant(), 0, type, report, printer, search1, QString(),
                                      QString(), QString(), QString(),
                                      QStringLiteral("2024-05-06 12:00:00"), QString(),
                                      QStringLiteral("A01"), parameters, machine, QString()});
    }

    int mark(qint64 zj)
    {
        return db().scalar(QStringLiteral("select PrintMark from dyrw where zj=?"), {zj}).toInt();
    }

    QStringList printedTo() const
    {
        QStringList names;
        for (const auto &p : printers.printed)
            names << p.first;
        return names;
    }

    FakePrinters printers;
    std::unique_ptr<PrintTaskLoop> m_kitchen;
    std::unique_ptr<PrintTaskLoop> m_bill;
    qint64 now = 1000000;
};

using Outcome = PrintTickResult::Outcome;

TEST_P(PrintTaskLoopTest, prints_one_task_per_tick_in_key_order_and_marks_it_once)
{
    const qint64 a = task(QStringLiteral("K2"));
    const qint64 b = task(QStringLiteral("K1"));
    const qint64 c = task(QStringLiteral("K2"));
    task(QStringLiteral("K1"), QStringLiteral("厨打一菜一单"), QStringLiteral("select 1"),
         QStringLiteral("t.fr3"), QString(), QStringLiteral("002")); // another till
    task(QString()); // no printer

    EXPECT_EQ(m_kitchen->tick().taskKey, a);
    EXPECT_EQ(mark(a), 1);
    EXPECT_FALSE(db().scalar(QStringLiteral("select PrintTime from dyrw where zj=?"), {a})
                     .toString()
                     .isEmpty());
    EXPECT_EQ(m_kitchen->tick().taskKey, b);
    EXPECT_EQ(m_kitchen->tick().taskKey, c);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Idle);
    EXPECT_EQ(printedTo(),
              QStringList({QStringLiteral("K2"), QStringLiteral("K1"), QStringLiteral("K2")}));
    EXPECT_EQ(mark(a) + mark(b) + mark(c), 3);
    const QString text = printers.printed.first().second;
    EXPECT_TRUE(text.contains(QStringLiteral("川味小馆"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dish:宫保鸡丁")));
    EXPECT_TRUE(text.contains(QStringLiteral("dish2:宫保鸡丁")));
    EXPECT_TRUE(text.contains(QStringLiteral("fkd:0 hy:0 zdss:")));
}

TEST_P(PrintTaskLoopTest, bill_types_go_to_the_bill_loop_only)
{
    const qint64 bill = task(QStringLiteral("P"), QStringLiteral("划菜单"));
    const qint64 kitchen = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"));
    EXPECT_EQ(m_bill->tick().taskKey, bill);
    EXPECT_EQ(m_bill->tick().outcome, Outcome::Idle);
    EXPECT_EQ(m_kitchen->tick().taskKey, kitchen);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Idle);
}

TEST_P(PrintTaskLoopTest, pre_bill_gets_zdss_trimmed_and_other_types_do_not)
{
    task(QStringLiteral("P"), QStringLiteral("预结单"), QStringLiteral("select * from xsmx"),
         QStringLiteral("t.fr3"), QStringLiteral("  83.50 "));
    task(QStringLiteral("P"), QStringLiteral("付款单"), QStringLiteral("select * from xsmx"),
         QStringLiteral("t.fr3"), QStringLiteral("99"));
    m_bill->tick();
    m_bill->tick();
    ASSERT_EQ(printers.printed.size(), 2);
    EXPECT_TRUE(printers.printed.at(0).second.contains(QStringLiteral("zdss:83.50\n")));
    EXPECT_TRUE(printers.printed.at(1).second.contains(QStringLiteral("zdss:\n")));
}

TEST_P(PrintTaskLoopTest, a_missing_busy_or_failing_printer_never_holds_up_the_others)
{
    printers.missing.insert(QStringLiteral("Gone"));
    printers.jobs.insert(QStringLiteral("Busy"), 3);
    printers.failing.insert(QStringLiteral("Off"));
    const qint64 gone = task(QStringLiteral("Gone"));
    const qint64 busy = task(QStringLiteral("Busy"));
    const qint64 off = task(QStringLiteral("Off"));
    const qint64 ok = task(QStringLiteral("Ok"));

    EXPECT_EQ(m_kitchen->tick().taskKey, ok);
    EXPECT_EQ(mark(gone) + mark(busy) + mark(off), 0);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Waiting);

    // Within the retry delay the failed printers are left alone; a busy one is asked again.
    printers.failing.clear();
    printers.missing.clear();
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Waiting);
    printers.jobs.insert(QStringLiteral("Busy"), 2);
    EXPECT_EQ(m_kitchen->tick().taskKey, busy);
    now += 10000;
    EXPECT_EQ(m_kitchen->tick().taskKey, gone);
    EXPECT_EQ(m_kitchen->tick().taskKey, off);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Idle);
}

TEST_P(PrintTaskLoopTest, a_task_that_cannot_be_prepared_waits_without_blocking_its_printer)
{
    const qint64 noTemplate = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"),
                                   QStringLiteral("select 1"), QStringLiteral("missing.fr3"));
    const qint64 evil = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"),
                             QStringLiteral("delete from xsmx"));
    const qint64 broken = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"),
                               QStringLiteral("select * from no_such_table"));
    const qint64 good = task(QStringLiteral("P"));

    EXPECT_EQ(m_kitchen->tick().taskKey, good);
    EXPECT_EQ(mark(noTemplate) + mark(evil) + mark(broken), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 1);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Idle); // resting until the retry delay

    m_folder->writeFile(QStringLiteral("report/missing.fr3"), "<report/>");
    now += 10000;
    EXPECT_EQ(m_kitchen->tick().taskKey, noTemplate);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Waiting); // the other two fail again
    EXPECT_EQ(mark(evil) + mark(broken), 0);
}

TEST_P(PrintTaskLoopTest, a_tick_during_a_tick_returns_at_once)
{
    task(QStringLiteral("P"));
    PrintTickResult inner;
    printers.onPrint = [&] { inner = m_kitchen->tick(); };
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Printed);
    EXPECT_EQ(inner.outcome, Outcome::Busy);
    EXPECT_FALSE(m_kitchen->isBusy());
}

TEST_P(PrintTaskLoopTest, an_unreachable_database_fails_the_tick_and_the_next_one_retries)
{
    const qint64 zj = task(QStringLiteral("P"));
    const DbConfig good = Database::mainConfig();
    DbConfig bad = DbConfig::sqlite(m_folder->file(QStringLiteral("data/none.mdb")));
    Database::setMainConfig(bad);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Failed);
    Database::setMainConfig(good);
    EXPECT_EQ(m_kitchen->tick().taskKey, zj);
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintTaskLoopTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
