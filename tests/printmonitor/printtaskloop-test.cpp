#include <printmonitor/printlooppump.h>
#include <printmonitor/printtaskloop.h>

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <platform/db/database.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/report/reportrenderers.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <thread>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Printers that print into memory and can be missing, busy or failing.
class FakePrinters : public PrinterBackend
{
public:
    bool isInstalled(const QString &printer) override
    {
        if (onCheck)
            onCheck();
        return !missing.contains(printer);
    }
    int waitingJobs(const QString &printer) override
    {
        QMutexLocker lock(&mutex);
        ++jobAsks;
        return jobs.value(printer);
    }
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &title) override
    {
        if (onPrint)
            onPrint(printer);
        if (failing.contains(printer))
            return PrintResult::failure(QStringLiteral("off"));
        QMutexLocker lock(&mutex);
        printed.append({printer, ReportRender::toText(report)});
        return PrintResult::success();
    }
    QSet<QString> missing;
    QSet<QString> failing;
    QHash<QString, int> jobs; // under mutex while a pump runs
    int jobAsks = 0;
    std::function<void()> onCheck; // in the tick
    std::function<void(const QString &)> onPrint; // on the printing thread
    QMutex mutex;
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
        line = db().insertColumns(
            QStringLiteral("xsmx"),
            {QStringLiteral("OddNumbers"), QStringLiteral("ProductName"), QStringLiteral("Number")},
            {QStringLiteral("A01"), QStringLiteral("宫保鸡丁"), 1});
        m_kitchen
            = std::make_unique<PrintTaskLoop>(PrintLoopKind::Kitchen, printers, m_folder->path());
        m_bill = std::make_unique<PrintTaskLoop>(PrintLoopKind::Bill, printers, m_folder->path());
        for (PrintTaskLoop *loop : {m_kitchen.get(), m_bill.get()}) {
            loop->setClock([this] {
                if (onClock)
                    std::exchange(onClock, nullptr)();
                return now;
            });
            loop->setRetryDelayMs(10000);
        }
    }

    void TearDown() override
    {
        // The printing threads and their connections end before the database goes.
        m_kitchen.reset();
        m_bill.reset();
        DbTest::TearDown();
    }

    QString lineSql() const { return PrintTaskSql::text(PrintTaskSql::Shape::SaleLine, {line}); }

    qint64 task(const QString &printer, const QString &type = QStringLiteral("厨打一菜一单"),
                QString search1 = QString(),
                const QString &report = QStringLiteral("/old/path/report/t.fr3"),
                const QString &parameters = QString(),
                const QString &machine = QStringLiteral("001"))
    {
        if (search1.isNull())
            search1 = lineSql();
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

    /** One tick, and the job it handed out to its end. */
    static PrintTickResult printNext(PrintTaskLoop &loop)
    {
        const PrintTickResult r = loop.tick();
        loop.waitForJobs();
        return r;
    }

    qint64 line = 0;
    FakePrinters printers;
    std::unique_ptr<PrintTaskLoop> m_kitchen;
    std::unique_ptr<PrintTaskLoop> m_bill;
    qint64 now = 1000000;
    std::function<void()> onClock; // once, at the next reading of the clock
};

using Outcome = PrintTickResult::Outcome;

TEST_P(PrintTaskLoopTest, prints_one_task_per_tick_in_key_order_and_marks_it_once)
{
    const qint64 a = task(QStringLiteral("K2"));
    const qint64 b = task(QStringLiteral("K1"));
    const qint64 c = task(QStringLiteral("K2"));
    task(QStringLiteral("K1"), QStringLiteral("厨打一菜一单"), lineSql(), QStringLiteral("t.fr3"),
         QString(), QStringLiteral("002")); // another till
    task(QString()); // no printer

    EXPECT_EQ(printNext(*m_kitchen).taskKey, a);
    EXPECT_EQ(mark(a), 1);
    EXPECT_FALSE(db().scalar(QStringLiteral("select PrintTime from dyrw where zj=?"), {a})
                     .toString()
                     .isEmpty());
    EXPECT_EQ(printNext(*m_kitchen).taskKey, b);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, c);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Idle);
    EXPECT_EQ(printedTo(),
              QStringList({QStringLiteral("K2"), QStringLiteral("K1"), QStringLiteral("K2")}));
    EXPECT_EQ(mark(a) + mark(b) + mark(c), 3);
    const QString text = printers.printed.first().second;
    EXPECT_TRUE(text.contains(QStringLiteral("川味小馆"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dish:宫保鸡丁")));
    EXPECT_TRUE(text.contains(QStringLiteral("dish2:宫保鸡丁")));
    EXPECT_TRUE(text.contains(QStringLiteral("fkd:0 hy:0 zdss:")));
}

TEST_P(PrintTaskLoopTest, an_edited_template_prints_from_the_next_task_on)
{
    const QString file = m_folder->file(QStringLiteral("report/t.fr3"));
    auto edit = [&](const QByteArray &xml, qint64 secondsLater) {
        const QDateTime before = QFileInfo(file).lastModified();
        m_folder->writeFile(QStringLiteral("report/t.fr3"), xml);
        // A save within the clock's grain still shows as a later file.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(before.addSecs(secondsLater), QFileDevice::FileModificationTime));
    };
    // Each edit, and the text its next task prints; "same" keeps the file's size.
    const struct
    {
        const char *xml;
        qint64 secondsLater;
        const char *printed;
    } edits[] = {
        {"<report columns=\"40\"><band><text>first</text></band></report>", 1, "first"},
        {"<report columns=\"40\"><band><text>same!</text></band></report>", 2, "same!"},
        {"<report columns=\"40\"><band><text>longer one</text></band></report>", 3, "longer one"},
    };
    for (const auto &e : edits) {
        edit(e.xml, e.secondsLater);
        task(QStringLiteral("K1"));
        ASSERT_EQ(printNext(*m_kitchen).outcome, Outcome::Printing) << e.printed;
        EXPECT_EQ(printers.printed.last().second.trimmed().toStdString(), e.printed);
    }
}

TEST_P(PrintTaskLoopTest, bill_types_go_to_the_bill_loop_only)
{
    const qint64 bill = task(QStringLiteral("P"), QStringLiteral("划菜单"));
    const qint64 kitchen = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"));
    EXPECT_EQ(printNext(*m_bill).taskKey, bill);
    EXPECT_EQ(printNext(*m_bill).outcome, Outcome::Idle);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, kitchen);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Idle);
}

TEST_P(PrintTaskLoopTest, pre_bill_gets_zdss_trimmed_and_other_types_do_not)
{
    task(QStringLiteral("P"), QStringLiteral("预结单"), lineSql(), QStringLiteral("t.fr3"),
         QStringLiteral("  83.50 "));
    task(QStringLiteral("P"), QStringLiteral("付款单"), lineSql(), QStringLiteral("t.fr3"),
         QStringLiteral("99"));
    printNext(*m_bill);
    printNext(*m_bill);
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

    EXPECT_EQ(printNext(*m_kitchen).taskKey, off); // handed out, and failed
    EXPECT_EQ(printNext(*m_kitchen).taskKey, ok);
    EXPECT_EQ(mark(gone) + mark(busy) + mark(off), 0);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Waiting);

    // Within the retry delay the failed printers are left alone; a busy one is asked again.
    printers.failing.clear();
    printers.missing.clear();
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Waiting);
    printers.jobs.insert(QStringLiteral("Busy"), 2);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, busy);
    now += 10000;
    EXPECT_EQ(printNext(*m_kitchen).taskKey, gone);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, off);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Idle);
    EXPECT_EQ(printedTo(),
              QStringList({QStringLiteral("Ok"), QStringLiteral("Busy"), QStringLiteral("Gone"),
                           QStringLiteral("Off")}));
}

TEST_P(PrintTaskLoopTest, a_printer_that_does_not_answer_never_delays_the_others)
{
    QSemaphore answer;
    printers.onPrint = [&](const QString &printer) {
        if (printer == QStringLiteral("Silent"))
            answer.tryAcquire(1, 10000);
    };
    const qint64 silent = task(QStringLiteral("Silent"));
    const qint64 silentNext = task(QStringLiteral("Silent"));
    const qint64 ok = task(QStringLiteral("Ok"));

    EXPECT_EQ(m_kitchen->tick().taskKey, silent);
    EXPECT_EQ(m_kitchen->tick().taskKey, ok);
    // While it hangs, its next task waits and the others print.
    QElapsedTimer waited;
    waited.start();
    while (mark(ok) == 0 && waited.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_EQ(m_kitchen->tick().outcome, Outcome::Waiting);
    EXPECT_EQ(printedTo(), QStringList({QStringLiteral("Ok")}));
    EXPECT_EQ(mark(silent) + mark(silentNext), 0);

    answer.release();
    m_kitchen->waitForJobs();
    EXPECT_EQ(mark(silent), 1);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, silentNext);
    EXPECT_EQ(
        printedTo(),
        QStringList({QStringLiteral("Ok"), QStringLiteral("Silent"), QStringLiteral("Silent")}));
}

// A printer's jobs go to a thread that stays, with its database connection kept: a job starts
// no thread and opens no connection.
TEST_P(PrintTaskLoopTest, each_printer_prints_on_a_thread_of_its_own_that_keeps_its_connection)
{
    QMutex mutex;
    QHash<QString, QSet<Qt::HANDLE>> threads;
    printers.onPrint = [&](const QString &printer) {
        QMutexLocker lock(&mutex);
        threads[printer].insert(QThread::currentThreadId());
    };
    QList<qint64> keys;
    for (const char *printer : {"K1", "K2", "K1", "K2", "K1"})
        keys << task(QString::fromLatin1(printer));
    for (qint64 zj : keys) {
        EXPECT_EQ(printNext(*m_kitchen).taskKey, zj);
        EXPECT_EQ(mark(zj), 1);
    }
    ASSERT_EQ(threads.value(QStringLiteral("K1")).size(), 1);
    ASSERT_EQ(threads.value(QStringLiteral("K2")).size(), 1);
    const Qt::HANDLE k1 = *threads.value(QStringLiteral("K1")).begin();
    const Qt::HANDLE k2 = *threads.value(QStringLiteral("K2")).begin();
    EXPECT_NE(k1, k2);
    EXPECT_NE(k1, QThread::currentThreadId());
    // Each marked its tasks on a connection of its own, still open for the next job.
    const QString key = Database::mainConfig().key() + QStringLiteral("@");
    for (Qt::HANDLE thread : {k1, k2}) {
        const QString name = key + QString::number(reinterpret_cast<quintptr>(thread), 16);
        EXPECT_TRUE(QSqlDatabase::connectionNames().contains(name)) << name.toStdString();
    }
}

// The monitor may quit while a printer is in the middle of a ticket: that ticket ends, the
// printing threads end with their connections, and nothing runs on afterwards.
TEST_P(PrintTaskLoopTest, printing_threads_end_with_the_loop_also_in_the_middle_of_a_ticket)
{
    const auto threadCount = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    const int before = threadCount();
    QSemaphore printing;
    QSemaphore answer;
    std::atomic<bool> ended {false};
    QMutex mutex;
    QStringList threads;
    printers.onPrint = [&](const QString &printer) {
        {
            QMutexLocker lock(&mutex);
            threads << QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);
        }
        if (printer != QStringLiteral("Slow"))
            return;
        printing.release();
        answer.tryAcquire(1, 10000);
    };
    const qint64 slow = task(QStringLiteral("Slow"));
    const qint64 ok = task(QStringLiteral("Ok"));
    m_kitchen->setJobDone([&](const PrintJobResult &r) {
        if (r.taskKey == slow)
            ended = true;
    });
    EXPECT_EQ(m_kitchen->tick().taskKey, slow);
    ASSERT_TRUE(printing.tryAcquire(1, 5000));
    EXPECT_EQ(m_kitchen->tick().taskKey, ok);
    QElapsedTimer waited;
    waited.start();
    while (mark(ok) == 0 && waited.elapsed() < 5000)
        QThread::msleep(10);
    EXPECT_GE(threadCount(), before + 2);

    // The printer answers only once the loop is ending: its ticket is in the middle then.
    m_kitchen->setStoppingObserver([&] { answer.release(); });
    m_kitchen.reset();
    EXPECT_TRUE(ended.load()); // the ticket in hand was finished, not cut off
    EXPECT_EQ(mark(slow), 1);
    EXPECT_LE(threadCount(), before); // another part's idle thread may have ended meanwhile
    ASSERT_EQ(threads.size(), 2);
    for (const QString &name : QSqlDatabase::connectionNames()) {
        for (const QString &thread : threads)
            EXPECT_FALSE(name.endsWith(QStringLiteral("@") + thread)) << name.toStdString();
    }
}

TEST_P(PrintTaskLoopTest, a_task_printed_whose_mark_could_not_be_written_never_prints_twice)
{
    const qint64 zj = task(QStringLiteral("P"));
    const qint64 next = task(QStringLiteral("P"));
    const DbConfig good = Database::mainConfig();
    // The database goes away while the printer prints: the mark cannot be written.
    printers.onPrint = [&](const QString &) {
        Database::setMainConfig(DbConfig::sqlite(m_folder->file(QStringLiteral("data/none.mdb"))));
    };
    QList<PrintJobResult> jobs;
    m_kitchen->setJobDone([&](const PrintJobResult &r) { jobs << r; });
    EXPECT_EQ(printNext(*m_kitchen).taskKey, zj);
    printers.onPrint = nullptr;
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs.at(0).printed);
    EXPECT_FALSE(jobs.at(0).marked);
    EXPECT_EQ(mark(zj), 0);

    // Still unreachable: nothing prints. Back: the mark is written first, the task not printed
    // again, and the next one prints.
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Failed);
    Database::setMainConfig(good);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, next);
    EXPECT_EQ(mark(zj), 1);
    EXPECT_EQ(mark(next), 1);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Idle);
    EXPECT_EQ(printedTo(), QStringList({QStringLiteral("P"), QStringLiteral("P")}));
}

// A printing thread keeps its connection, so one that the server ended (a restart) is opened
// anew at its next use: the ticket printed meanwhile is marked at once, and the printer's next
// ticket is marked by that thread again.
TEST_P(PrintTaskLoopTest, a_printing_thread_whose_connection_was_ended_connects_again)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "the server ends connections";
    const qint64 first = task(QStringLiteral("P"));
    const qint64 second = task(QStringLiteral("P"));
    std::atomic<bool> ended {false};
    printers.onPrint = [&](const QString &) {
        if (ended.exchange(true))
            return;
        try {
            Database::main().exec(QStringLiteral("select pg_terminate_backend(pg_backend_pid())"));
        } catch (const StorageError &) {
            // Ended, as asked.
        }
    };
    QList<PrintJobResult> jobs;
    m_kitchen->setJobDone([&](const PrintJobResult &r) { jobs << r; });
    EXPECT_EQ(printNext(*m_kitchen).taskKey, first);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, second);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_TRUE(jobs.at(0).marked);
    EXPECT_TRUE(jobs.at(1).marked);
    EXPECT_EQ(mark(first), 1);
    EXPECT_EQ(mark(second), 1);
    EXPECT_EQ(printedTo(), QStringList({QStringLiteral("P"), QStringLiteral("P")}));
}

TEST_P(PrintTaskLoopTest, a_mark_that_fails_while_a_tick_runs_never_lets_that_tick_print_it_again)
{
    const qint64 zj = task(QStringLiteral("P"));
    const DbConfig good = Database::mainConfig();
    QSemaphore go;
    printers.onPrint = [&](const QString &) {
        go.tryAcquire(1, 5000);
        Database::setMainConfig(DbConfig::sqlite(m_folder->file(QStringLiteral("data/none.mdb"))));
    };
    EXPECT_EQ(m_kitchen->tick().taskKey, zj);
    // The next tick has looked for unwritten marks and found none; now the job ends, its mark
    // failing, before the tick reads the waiting tasks, which still show this one.
    onClock = [&] {
        go.release();
        m_kitchen->waitForJobs();
        Database::setMainConfig(good);
    };
    const PrintTickResult during = m_kitchen->tick();
    m_kitchen->waitForJobs();
    EXPECT_NE(during.outcome, Outcome::Printing);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Idle);
    EXPECT_EQ(mark(zj), 1);
    EXPECT_EQ(printedTo(), QStringList({QStringLiteral("P")}));
}

TEST_P(PrintTaskLoopTest, a_task_that_cannot_be_prepared_waits_without_blocking_its_printer)
{
    const qint64 noTemplate = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"), lineSql(),
                                   QStringLiteral("missing.fr3"));
    const qint64 evil = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"),
                             QStringLiteral("delete from xsmx"));
    const qint64 crafted = task(QStringLiteral("P"), QStringLiteral("厨打一菜一单"),
                                QStringLiteral("select E'\\'' , pg_sleep(5) from xsmx "
                                               "where OddNumbers='A01' order by zj"));
    const qint64 good = task(QStringLiteral("P"));

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(printNext(*m_kitchen).taskKey, good);
    EXPECT_LT(elapsed.elapsed(), 5000); // the crafted statement never ran
    EXPECT_EQ(mark(noTemplate) + mark(evil) + mark(crafted), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from xsmx")).toInt(), 1);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Idle); // resting until the retry delay

    m_folder->writeFile(QStringLiteral("report/missing.fr3"), "<report/>");
    now += 10000;
    EXPECT_EQ(printNext(*m_kitchen).taskKey, noTemplate);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Waiting); // the other two are refused again
    EXPECT_EQ(mark(evil) + mark(crafted), 0);
}

TEST_P(PrintTaskLoopTest, a_slow_statement_is_stopped_and_the_task_waits)
{
    if (engine() != TestEngine::Postgres)
        GTEST_SKIP() << "statement time-outs are the server's";
    const qint64 zj = task(QStringLiteral("P"));
    m_kitchen->setStatementTimeoutMs(300);
    // Another till holds the sale lines for a few seconds: reading them waits that long.
    QSemaphore locked;
    QSemaphore done;
    const DbConfig config = m_database->config();
    std::thread till([&] {
        Database other = Database::forConfig(config);
        other.exec(QStringLiteral("BEGIN"));
        other.exec(QStringLiteral("LOCK TABLE xsmx IN ACCESS EXCLUSIVE MODE"));
        locked.release();
        done.tryAcquire(1, 5000);
        other.exec(QStringLiteral("ROLLBACK"));
        Database::closeAllConnections();
    });
    locked.acquire();
    const PrintTickResult stopped = printNext(*m_kitchen);
    done.release();
    till.join();
    EXPECT_EQ(stopped.outcome, Outcome::Waiting);
    EXPECT_TRUE(stopped.message.contains(QStringLiteral("statement timeout")))
        << stopped.message.toStdString();
    EXPECT_EQ(mark(zj), 0);
    now += 10000;
    EXPECT_EQ(printNext(*m_kitchen).taskKey, zj);
}

TEST_P(PrintTaskLoopTest, a_tick_during_a_tick_returns_at_once)
{
    task(QStringLiteral("P"));
    PrintTickResult inner;
    printers.onCheck = [&] { inner = m_kitchen->tick(); };
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Printing);
    EXPECT_EQ(inner.outcome, Outcome::Busy);
    EXPECT_FALSE(m_kitchen->isBusy());
}

TEST_P(PrintTaskLoopTest, an_unreachable_database_fails_the_tick_and_the_next_one_retries)
{
    const qint64 zj = task(QStringLiteral("P"));
    const DbConfig good = Database::mainConfig();
    DbConfig bad = DbConfig::sqlite(m_folder->file(QStringLiteral("data/none.mdb")));
    Database::setMainConfig(bad);
    EXPECT_EQ(printNext(*m_kitchen).outcome, Outcome::Failed);
    Database::setMainConfig(good);
    EXPECT_EQ(printNext(*m_kitchen).taskKey, zj);
}

// The monitor's timer asks once; every task that is ready then prints without waiting for the
// next timer tick, while a failing printer beside them rests alone.
TEST_P(PrintTaskLoopTest, one_request_of_the_pump_prints_every_ready_task_in_turn)
{
    printers.failing.insert(QStringLiteral("DEAD"));
    QList<qint64> ready;
    for (int i = 0; i < 6; ++i) {
        ready << task(i % 2 ? QStringLiteral("K1") : QStringLiteral("K2"));
        if (i < 2)
            task(QStringLiteral("DEAD"));
    }
    PrintLoopPump pump(*m_kitchen, QStringLiteral("test pump"));
    int failed = 0;
    QObject::connect(&pump, &PrintLoopPump::jobEnded, [&](const PrintJobResult &result) {
        if (!result.printed)
            ++failed;
    });
    pump.request();

    auto waitingReady = [&] {
        int left = 0;
        for (qint64 zj : ready)
            left += mark(zj) == 0 ? 1 : 0;
        return left;
    };
    QElapsedTimer waited;
    waited.start();
    while ((waitingReady() > 0 || failed < 1) && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pump.waitIdle();
    m_kitchen->waitForJobs();
    EXPECT_EQ(waitingReady(), 0);
    EXPECT_EQ(printers.printed.size(), ready.size());
    // The dead printer was tried once and rests for its retry delay (the test's clock stands).
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where Printer='DEAD' and "
                                         "PrintMark=0"))
                  .toInt(),
              2);
}

TEST_P(PrintTaskLoopTest, a_pump_with_nothing_to_print_waits_for_the_next_request)
{
    PrintLoopPump pump(*m_kitchen, QStringLiteral("test pump"));
    int ticks = 0;
    QObject::connect(&pump, &PrintLoopPump::ticked, [&](const PrintTickResult &) { ++ticks; });
    pump.request();
    pump.request(); // while the first runs: kept, and run once after it
    QElapsedTimer waited;
    waited.start();
    while (ticks < 2 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(ticks, 2);
    // Idle: no tick of its own follows.
    const qint64 zj = task(QStringLiteral("K1"));
    QCoreApplication::processEvents();
    pump.waitIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(mark(zj), 0);
}

// A spooler finishing a job tells nobody: with its three jobs waiting the printer is passed
// over, and its next ticket goes as soon as the spooler has room, with no timer asking.
TEST_P(PrintTaskLoopTest, a_pump_prints_as_soon_as_a_full_spooler_has_room)
{
    printers.jobs.insert(QStringLiteral("K1"), 3);
    const qint64 zj = task(QStringLiteral("K1"));
    PrintLoopPump pump(*m_kitchen, QStringLiteral("test pump"));
    pump.setSpoolerWatchMs(5);
    QList<PrintTickResult> ticks;
    QObject::connect(&pump, &PrintLoopPump::ticked,
                     [&](const PrintTickResult &result) { ticks << result; });
    pump.request();
    auto asks = [&] {
        QMutexLocker lock(&printers.mutex);
        return printers.jobAsks;
    };
    QElapsedTimer waited;
    waited.start();
    while (asks() < 5 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // While full, only the spooler is asked: no tick reads the tasks again.
    ASSERT_EQ(ticks.size(), 1);
    EXPECT_EQ(ticks.at(0).message, QStringLiteral("打印机忙"));
    EXPECT_GE(asks(), 5);
    EXPECT_EQ(mark(zj), 0);

    {
        QMutexLocker lock(&printers.mutex);
        printers.jobs.insert(QStringLiteral("K1"), 2);
    }
    while (mark(zj) == 0 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    pump.waitIdle();
    m_kitchen->waitForJobs();
    EXPECT_EQ(mark(zj), 1);
    EXPECT_EQ(printedTo(), QStringList {QStringLiteral("K1")});
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintTaskLoopTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
