// Four programs work on one database: a till's bill screen, the terminal service, the printer
// monitor and the order receiver. From outside, a newer till upgrades the schema (columns
// added), a column's type changes, and the programs' sessions lose the statements they
// prepared: after each, every program goes on working, at most one action of each fails in the
// system's own words, and no order, line or kitchen ticket is lost or doubled.
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/opentable.h>
#include <frontdesk/tables/sendorder.h>
#include <frontdesk/terminal/terminalservice.h>
#include <printmonitor/printtaskloop.h>
#include <tools/cloudsim/cloudsimorders.h>

#include <common/GlobalVal.h>
#include <platform/db/database.h>
#include <platform/db/storageerror.h>
#include <platform/printing/printers.h>
#include <platform/text/gbk.h>
#include <platform/text/inifile.h>

#include <tests/support/dineintill.h>
#include <tests/support/loggedwarnings.h>
#include <tests/support/onlineorders.h>
#include <tests/support/terminaldouble.h>
#include <tests/support/terminallines.h>
#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <thread>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString desk = QStringLiteral("0009");
// Occupied with bill 00011 in the till's fixture; the terminal orders there.
const QString terminalDesk = QStringLiteral("0001");
const QDate today(2024, 5, 3);

bool hasLatinLetters(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

/**
 * Frees the statements a program's sessions keep on the server, as DEALLOCATE ALL run in each
 * session does: the server frees a session's statements only from within it, so each thread
 * of the programs does it at its next action once asked.
 */
class FreedStatements
{
public:
    void ask()
    {
        QMutexLocker lock(&m_mutex);
        ++m_generation;
    }

    /** On a program's thread: frees the statements of its connections when asked since. */
    void onThread(QVector<Database> connections)
    {
        {
            QMutexLocker lock(&m_mutex);
            int &seen = m_seen[QThread::currentThread()];
            if (seen == m_generation)
                return;
            seen = m_generation;
            m_threads << QThread::currentThread()->objectName();
        }
        for (Database &connection : connections) {
            QSqlQuery free(connection.sql());
            EXPECT_TRUE(free.exec(QStringLiteral("DEALLOCATE ALL")));
        }
    }

    /** The names of the threads that freed their statements. */
    QStringList threads()
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    QMutex m_mutex;
    int m_generation = 0;
    QHash<QThread *, int> m_seen;
    QStringList m_threads;
};

/** The monitor's printers, whose printing threads free their statements when asked. */
class FreeingPrinters : public PrinterBackend
{
public:
    FreeingPrinters(const QString &folder, FreedStatements &freed)
        : m_printers(folder)
        , m_freed(freed)
    { }

    bool isInstalled(const QString &printer) override { return m_printers.isInstalled(printer); }
    int waitingJobs(const QString &printer) override { return m_printers.waitingJobs(printer); }
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &title) override
    {
        // The printing thread marks the task printed on its own connection.
        m_freed.onThread({Database::main()});
        return m_printers.print(printer, report, title);
    }

private:
    Printers m_printers;
    FreedStatements &m_freed;
};

class SchemaUpgradeTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        SetUpDineInTill(*m_database, desk);
        // The terminals' dish (their numbers have five digits), for the hot kitchen.
        db().insertColumns(
            QStringLiteral("sp"),
            {QStringLiteral("ProductNo"), QStringLiteral("ProductName"), QStringLiteral("Unit"),
             QStringLiteral("Price"), QStringLiteral("LargeClass"),
             QStringLiteral("KitchenPrinting"), QStringLiteral("Flag")},
            {QStringLiteral("00001"), QStringLiteral("鱼香肉丝"), QStringLiteral("份"), 32,
             QStringLiteral("热菜"), QStringLiteral("热菜"), QStringLiteral("菜品")});
        // Terminal 001 with servicer 0005 logged in.
        db().insertColumns(QStringLiteral("pda"),
                           {QStringLiteral("OrderMachineNo"), QStringLiteral("OrderMachineName"),
                            QStringLiteral("ServicerNo"), QStringLiteral("ServicerName")},
                           {QStringLiteral("001"), QStringLiteral("一号"), QStringLiteral("0005"),
                            QStringLiteral("小张")});

        ASSERT_TRUE(m_folder->copyShippedTemplates());
        // Both kitchens print to files of their own.
        IniFile ini(m_folder->file(QStringLiteral("printers.ini")));
        for (const QString &printer : {QStringLiteral("热菜"), QStringLiteral("凉菜")}) {
            const QString file = m_folder->file(printer + QStringLiteral(".prn"));
            QFile(file).open(QIODevice::WriteOnly);
            ini.setValue(printer, QStringLiteral("Device"), file);
        }
        ASSERT_TRUE(ini.save());
        ASSERT_TRUE(m_online.start()) << m_online.cloud.errorString().toStdString();
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << m_online.log.join(QLatin1Char('\n')).toStdString() << std::endl;
        m_online.stop();
        DbTest::TearDown();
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

    int count(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values).toInt();
    }

    /**
     * Runs a program's action as its handler does; a StorageError counts as one failure of that
     * program, which must be worded for the cashier, and the action is done again.
     */
    static void act(int *failures, const std::function<void()> &action)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                action();
                return;
            } catch (const StorageError &e) {
                ++*failures;
                // Chinese words, not the server's English text.
                EXPECT_FALSE(hasLatinLetters(e.message())) << e.logText().toStdString();
            }
        }
        ADD_FAILURE() << "the action failed twice";
    }

    /**
     * Ticks until the loop has nothing it can print now; a failed task goes again at once.
     * Adds each problem the monitor noted (a task it could not read or mark, a job not printed,
     * a poll that failed) to problems.
     */
    static void drain(PrintTaskLoop &loop, QStringList *problems)
    {
        LoggedWarnings warnings;
        for (int i = 0; i < 40; ++i) {
            const PrintTickResult r = loop.tick();
            loop.waitForJobs();
            if (r.outcome == PrintTickResult::Outcome::Idle)
                break;
        }
        for (const QString &line : warnings.taken()) {
            if (line.startsWith(QLatin1String("Prentwatch:")))
                *problems << line;
        }
    }

    ReceiverOnCloud m_online;
};

struct Failures
{
    int till = 0;
    int terminal = 0;
    QStringList monitor; // what it noted
    int receiver = 0;
};

TEST_P(SchemaUpgradeTest, every_program_works_on_through_a_change_made_from_outside)
{
    FreedStatements freed;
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

    TerminalService::Settings settings;
    settings.listenAddress = QHostAddress::LocalHost;
    settings.machineNo = QStringLiteral("001");
    settings.machine = 1;
    settings.tickMilliseconds = 20;
    settings.programDir = m_folder->path();
    // Read on the worker that interprets a request, just before it does.
    settings.clock = [&freed] {
        if (QThread::currentThread()->objectName().startsWith(QLatin1String("terminals"))) {
            const Database worker = Database::main();
            freed.onThread({worker, worker.sideConnection()});
        }
        return QDateTime::currentDateTime();
    };
    const std::unique_ptr<TerminalService> service = startTerminalService(settings);
    TerminalDouble terminal(terminalAddress(2), service->port());
    ASSERT_TRUE(terminal.listening());

    FreeingPrinters printers(m_folder->path(), freed);
    PrintTaskLoop kitchen(PrintLoopKind::Kitchen, printers, m_folder->path());
    kitchen.setRetryDelayMs(0);

    Failures failures;
    int round = 0;
    // A round of each program: on the till a dish touched, a set meal (its contents 宫保鸡丁
    // and 拍黄瓜) and the order sent; a terminal's order of 鱼香肉丝; an online order of two
    // lines; then the monitor prints the kitchen tickets.
    const auto work = [&](const QString &dish) {
        ++round;
        act(&failures.till, [&] {
            const OrderOutcome out = BillOrdering::orderDish(db(), request, dish);
            ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
        });
        act(&failures.till, [&] {
            const OrderOutcome out
                = BillOrdering::orderSetMeal(db(), request, QStringLiteral("T01"));
            ASSERT_TRUE(out.ok()) << out.refusal.toStdString();
        });
        act(&failures.till, [&] {
            SendOrder::send(opened.strOddNumbers, desk, QDateTime(today, QTime(12, 6 + round)));
        });

        // Each round's order differs (its quantity): the same one again would be a repeat.
        const QStringList order {head(QStringLiteral("DC")), at({{1, terminalDesk}}),
                                 ::dish(QStringLiteral("00001"), QString::number(round))};
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QStringList reply = terminal.ask(order, service->port());
            ASSERT_FALSE(reply.isEmpty()) << "no reply";
            if (reply.value(3).startsWith(QStringLiteral("鱼香肉丝"))
                && reply.last() == QStringLiteral("点菜条目数:1"))
                break;
            ++failures.terminal;
            EXPECT_EQ(reply.mid(1), QStringList {QStringLiteral("点菜失败")})
                << reply.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(attempt, 0) << "the order failed twice";
        }

        m_online.cloud.orders().queue(
            CloudSimOrders::Kind::Takeout, m_online.shop,
            CloudOrders::takeoutOrder(QString::number(1000 + round),
                                      {CloudOrders::line("8", "1"), CloudOrders::line("3", "2")}));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int logged = m_online.log.size();
            m_online.tick(OrderReceiver::Task::Takeout);
            for (const QString &line : m_online.log.mid(logged))
                EXPECT_FALSE(hasLatinLetters(line)) << line.toStdString();
            if (m_online.cloud.orders()
                    .queued(CloudSimOrders::Kind::Takeout, m_online.shop)
                    .isEmpty())
                break;
            ++failures.receiver;
            EXPECT_EQ(attempt, 0) << "the online order failed twice";
        }

        drain(kitchen, &failures.monitor);
    };
    work(QStringLiteral("D01"));
    ASSERT_EQ(failures.till + failures.terminal + failures.receiver, 0);
    ASSERT_EQ(failures.monitor, QStringList());

    // What the programs read: the till's dishes, set meals, lines and desks, the terminals and
    // their requests, the online orders and the print tasks.
    const QStringList tables {"xsmx",           "tc", "tcnr", "sp",  "zzgl",
                              "dyrw",           "t1", "pda",  "fwy", "t_wm_order_records",
                              "t_wm_order_info"};
    // A newer till, on a connection of its own.
    const auto newer = [config = m_database->config()](const QStringList &statements) {
        std::thread till([&] {
            try {
                Database d = Database::forConfig(config);
                for (const QString &sql : statements)
                    d.exec(sql);
            } catch (const StorageError &e) {
                ADD_FAILURE() << e.logText().toStdString();
            }
            Database::closeConnections(config);
        });
        till.join();
    };
    struct Disruption
    {
        const char *name;
        bool onSqlite;
        std::function<void()> run;
    };
    const Disruption disruptions[] = {
        {"a newer till adds its columns", true,
         [&] {
             QStringList upgrade;
             for (const QString &table : tables)
                 upgrade
                     << QStringLiteral("alter table %1 add column NewerColumn integer").arg(table);
             newer(upgrade);
         }},
        {"a column's type changes", false,
         [&] {
             QStringList change;
             for (const QString &table : tables)
                 change << QStringLiteral("alter table %1 alter column NewerColumn type bigint")
                               .arg(table);
             // Columns read by name too, each the same text of another type.
             for (const char *column :
                  {"xsmx.ProductName", "zzgl.Status", "pda.ServicerName", "t1.Digest",
                   "dyrw.Printer", "t_wm_order_records.status", "tc.PackageName"}) {
                 const QStringList parts = QString::fromLatin1(column).split(QLatin1Char('.'));
                 change << QStringLiteral("alter table %1 alter column %2 type varchar")
                               .arg(parts.at(0), parts.at(1));
             }
             newer(change);
         }},
        {"every session's statements are freed", false,
         [&] {
             freed.ask();
             // The till's and the receiver's work and the monitor's reads run on this thread.
             DbConfig readOnly = Database::mainConfig();
             readOnly.readOnly = true;
             freed.onThread({db(), db().sideConnection(), Database::forConfig(readOnly)});
         }},
    };
    const QString dishes[] = {QStringLiteral("D01"), QStringLiteral("D02")};
    for (const Disruption &d : disruptions) {
        if (engine() == TestEngine::Sqlite && !d.onSqlite)
            continue;
        SCOPED_TRACE(d.name);
        failures = Failures();
        d.run();
        work(dishes[round % 2]);
        EXPECT_LE(failures.till, 1);
        EXPECT_LE(failures.terminal, 1);
        EXPECT_LE(failures.receiver, 1);
        // The monitor's reads before it prints change nothing: they run again, none fails.
        EXPECT_EQ(failures.monitor, QStringList());
    }
    if (engine() == TestEngine::Postgres) {
        // Each program's threads that work on the database freed theirs.
        const QStringList threads = freed.threads();
        EXPECT_TRUE(threads.contains(QThread::currentThread()->objectName()));
        EXPECT_TRUE(threads.contains(QStringLiteral("Prentwatch 热菜")))
            << threads.join(',').toStdString();
        EXPECT_TRUE(threads.contains(QStringLiteral("Prentwatch 凉菜")));
        EXPECT_FALSE(threads.filter(QStringLiteral("terminals")).isEmpty());
    }

    // Each round: a dish and a set meal of 2 contents and a header on the bill screen, sent.
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=?"),
                    {opened.strOddNumbers}),
              4 * round);
    EXPECT_EQ(count(QStringLiteral("select count(*) from xsmx where OddNumbers=? and IsOrder=1"),
                    {opened.strOddNumbers}),
              4 * round);
    // Each round one line of the terminal's order, its quantity the round's number.
    QStringList quantities;
    db().select(QStringLiteral("select Number from xsmx where OddNumbers='00011' order by zj"), {},
                [&](QSqlQuery &q) {
                    while (q.next())
                        quantities << QString::number(q.value(0).toDouble());
                });
    QStringList expected;
    for (int r = 1; r <= round; ++r)
        expected << QString::number(r);
    EXPECT_EQ(quantities, expected);
    // Every terminal request answered.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t1 where Processing<>?"),
                    {QStringLiteral("是")}),
              0);
    // Each online order once, with its two lines.
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_wm_order_records")), round);
    EXPECT_EQ(count(QStringLiteral("select count(*) from t_wm_order_info")), 2 * round);
    // Each kitchen ticket printed once, 4 a round: 宫保鸡丁 from each set and alone on the till
    // every other round from the first; 拍黄瓜 from each set and alone every other round from
    // the second; 鱼香肉丝 from each terminal order.
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw")), 4 * round);
    EXPECT_EQ(count(QStringLiteral("select count(*) from dyrw where PrintType=? and "
                                   "PrintMark=1"),
                    {QStringLiteral("厨打一菜一单")}),
              4 * round);
    const QString text = printed();
    EXPECT_EQ(text.count(QStringLiteral("宫保鸡丁")), round + (round + 1) / 2)
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("拍黄瓜")), round + round / 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("鱼香肉丝")), round) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaUpgradeTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
