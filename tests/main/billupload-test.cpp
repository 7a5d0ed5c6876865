// The upload of settled bills against the cloud double: the rows by position, what is marked,
// every way the cloud fails, a worker killed between the answer and the marking, overlapping
// ticks and bills reopened while their upload is under way.
#include "mainwindowtest.h"

#include <tests/support/salelinerow.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/main/billupload.h>
#include <frontdesk/main/cloudwithdrawals.h>
#include <frontdesk/main/updatexsmxthread.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

using namespace MoneyLiterals;

// Taken once, so daysAgo and every cycle's run(kNow) measure from the same moment.
const QDateTime kNow = QDateTime::currentDateTime();

// Builds a settlement time, e.g. daysAgo(1) gives yesterday's date followed by " 12:00:00".
QString daysAgo(int days, const QString &clock = QStringLiteral("12:00:00"))
{
    return kNow.date().addDays(-days).toString(QStringLiteral("yyyy-MM-dd ")) + clock;
}

// Starts a CloudSimServer, points the cloud base URL at it and sets the account globals that
// UploadAccount::fromGlobals reads. Each test then settles its own bills and runs cycles against
// this server.
class BillUploadTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Nothing to set up when the base fixture skipped or failed.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_cloud = std::make_unique<CloudSimServer>();
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        GstrAppName = QStringLiteral("app");
        GstrAppPwd = QStringLiteral("pwd");
        GstrEnterpriseNo = QStringLiteral("E01");
        GstrStoreCode = QStringLiteral("S01");
        GstrBranchName = QStringLiteral("一店");
        GstrBranchPwd = QStringLiteral("bp");
        m_client.setReceiveTimeout(10000);
        // Only the bills a test settles.
        db().exec(QStringLiteral("delete from xsmx"));
    }

    void TearDown() override
    {
        // A timer-started cycle may still be calling the server, so it is awaited before the
        // server is destroyed.
        TUpdateXsmxThread::waitForCycle();
        m_cloud.reset();
        ResetPublicConst();
        MainWindowTest::TearDown();
    }

    /** A settled dine-in bill of n lines of 28 and one cash payment, settled at the time. */
    QVector<qint64> settle(const QString &bill, const QString &at, int lines = 2,
                           bool payment = true)
    {
        // Each line is 28 at quantity 2, so the payment is 28 × 2 × lines, e.g. 112 for the
        // default two lines. Returns the new xsmx keys; the payment key is kept in m_payments by
        // bill.
        QVector<qint64> keys;
        for (int i = 0; i < lines; ++i)
            keys << SaleLineRow(bill)
                        .desk(bill.left(4), QStringLiteral("大厅") + bill.left(4))
                        .dish(QStringLiteral("D0%1").arg(i + 1), QStringLiteral("宫保鸡丁"))
                        .priced(28_yuan, 2)
                        .sent()
                        .settled(at)
                        .set(QStringLiteral("WaterNo"), 1)
                        .insert(db());
        if (payment)
            m_payments[bill] = pay(bill, at, (28_yuan).times(2 * lines));
        return keys;
    }

    qint64 pay(const QString &bill, const QString &at, Money amount)
    {
        // Values go in by column position, so their order must follow fkd's columns; the
        // settlement time fills two of them.
        return db().insertByPosition(QStringLiteral("fkd"),
                                     {QVariant(), bill.left(4), bill, QStringLiteral("现金"),
                                      amount.toVariant(), at, QStringLiteral("付款"), 1,
                                      QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                      1.0, 0.0, at, QStringLiteral("01"), QStringLiteral("张三"),
                                      QStringLiteral("001"), QStringLiteral("")});
    }

    UploadCycleResult cycle(const std::function<void(const char *)> &observer = {})
    {
        // A fresh BillUpload per call, so only the database and the cloud double carry state from
        // one cycle to the next; the observer receives step names such as "claimed".
        BillUpload upload(db(), m_client, UploadAccount::fromGlobals());
        upload.setStepObserver(observer);
        return upload.run(kNow);
    }

    QStringList marked(const char *table)
    {
        // Only rows with ReturnPut exactly '1' count; null, '0' and other values are left out.
        QStringList keys;
        db().select(QStringLiteral("select zj from %1 where ReturnPut='1' order by zj")
                        .arg(QString::fromLatin1(table)),
                    {}, [&](QSqlQuery &q) {
                        while (q.next())
                            keys << q.value(0).toString();
                    });
        return keys;
    }

    QStringList heldBills()
    {
        QStringList bills;
        // Distinct bill numbers among the held lines, sorted, so the result compares with a sorted
        // list of bills.
        for (const CloudSimHeldRow &r : m_cloud->heldLines()) {
            if (!bills.contains(r.oddNumbers))
                bills << r.oddNumbers;
        }
        bills.sort();
        return bills;
    }

    /** Every settled line and payment is held once, nothing else is. */
    void expectCloudHoldsEverySettledRowOnce()
    {
        QStringList settled;
        db().select(QStringLiteral("select zj from xsmx where Checkout=1 order by zj"), {},
                    [&](QSqlQuery &q) {
                        while (q.next())
                            settled << q.value(0).toString();
                    });
        QStringList held;
        for (const CloudSimHeldRow &r : m_cloud->heldLines())
            held << r.key;
        held.sort();
        settled.sort();
        // Compared as sorted lists, so a row held twice or a held row that is not settled fails
        // the check.
        EXPECT_EQ(held, settled);
        QStringList payments;
        db().select(QStringLiteral("select zj from fkd where Checkout=1 order by zj"), {},
                    [&](QSqlQuery &q) {
                        while (q.next())
                            payments << q.value(0).toString();
                    });
        QStringList heldPayments;
        for (const CloudSimHeldRow &r : m_cloud->heldPayments())
            heldPayments << r.key;
        heldPayments.sort();
        payments.sort();
        EXPECT_EQ(heldPayments, payments);
    }

    static QStringList strings(const QVector<qint64> &keys)
    {
        QStringList list;
        for (const qint64 k : keys)
            list << QString::number(k);
        return list;
    }

    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
    QHash<QString, qint64> m_payments;
};

TEST_P(BillUploadTest, lines_and_payments_go_up_by_position_with_the_stores_values)
{
    // 28 × 2 = 56 at 80 gives 44.8 to pay and 11.2 off, which are the values expected at positions
    // 19 and 16; the dish name carries quotes and a comma that must arrive unchanged.
    const qint64 zj = SaleLineRow(QStringLiteral("00011"))
                          .desk(QStringLiteral("0001"), QStringLiteral("A1"))
                          .dish(QStringLiteral("D01"), QStringLiteral("O'Brien的\"鸡,丁\""))
                          .priced(28_yuan, 2, 80)
                          .settled(daysAgo(1))
                          .set(QStringLiteral("WaterNo"), 1)
                          .set(QStringLiteral("IntegralMulti"), 1)
                          .insert(db());
    const qint64 payment = pay(QStringLiteral("00011"), daysAgo(1), 44.8_yuan);

    const UploadCycleResult result = cycle();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.serverStatus, QStringLiteral("后台访问正常"));
    ASSERT_EQ(m_cloud->heldLines().size(), 1);
    const QStringList line = m_cloud->heldLines().first().values;
    // Expected positions are 1-based, hence at(key - 1) below.
    ASSERT_EQ(line.size(), 65);
    const QMap<int, QString> expectedLine {
        {1, QString::number(zj)},
        {2, "00011"},
        {3, "1"},
        {6, "0001"},
        {8, "O'Brien的\"鸡,丁\""},
        {11, "28"},
        {12, "2"},
        {13, "56"},
        {15, "80"},
        {16, "11.2"},
        {19, "44.8"},
        {41, "1"},
        {42, "1"},
        {58, "S01"},
        {59, "一店"},
        {60, "bp"},
        {61, "0"},
        {63, "E01"},
        {64, "A1"},
        {65, "D01"},
    };
    for (auto it = expectedLine.cbegin(); it != expectedLine.cend(); ++it)
        EXPECT_EQ(line.at(it.key() - 1), it.value()) << "line value " << it.key();
    ASSERT_EQ(m_cloud->heldPayments().size(), 1);
    const QStringList pay = m_cloud->heldPayments().first().values;
    ASSERT_EQ(pay.size(), 23);
    const QMap<int, QString> expectedPayment {
        {1, QString::number(payment)},
        {3, "00011"},
        {4, "现金"},
        {5, "44.8"},
        {8, "1"},
        {12, "1"},
        {19, "S01"},
        {20, "一店"},
        {22, "0"},
        {23, "E01"},
    };
    for (auto it = expectedPayment.cbegin(); it != expectedPayment.cend(); ++it)
        EXPECT_EQ(pay.at(it.key() - 1), it.value()) << "payment value " << it.key();
    EXPECT_EQ(marked("xsmx"), QStringList {QString::number(zj)});
    EXPECT_EQ(marked("fkd"), QStringList {QString::number(payment)});
}

TEST_P(BillUploadTest, bills_go_oldest_first_five_a_cycle_and_none_holds_back_the_rest)
{
    // Seven bills within the window, one of them without payments, and one too old.
    const QStringList order {"00071", "00011", "00051", "00031", "00021", "00061", "00041"};
    for (int i = 0; i < order.size(); ++i)
        settle(order[i], daysAgo(20 - i), 1, order[i] != QLatin1String("00031"));
    // At 32 days this bill lies outside the window, so its two lines stay unmarked after every
    // cycle.
    settle(QStringLiteral("00091"), daysAgo(32));

    BillUpload upload(db(), m_client, UploadAccount::fromGlobals());
    EXPECT_EQ(upload.billsToSend(kNow), order.mid(0, 5));
    // Five bills per cycle: the first cycle sends the oldest five, the second the remaining two,
    // the third none.
    EXPECT_EQ(cycle().bills, order.mid(0, 5));
    EXPECT_EQ(cycle().bills, order.mid(5));
    EXPECT_TRUE(cycle().bills.isEmpty());
    QStringList sorted = order;
    sorted.sort();
    EXPECT_EQ(heldBills(), sorted);
    EXPECT_EQ(db().scalar("select count(*) from xsmx where OddNumbers='00091' and "
                          "(ReturnPut is null or ReturnPut<>'1')")
                  .toInt(),
              2);
}

TEST_P(BillUploadTest, the_selection_never_walks_the_uploaded_rows_of_its_window)
{
    // A busy month already sent, and one bill of yesterday waiting.
    QVector<QVariantList> lines;
    QVector<QVariantList> payments;
    // 2000 bills already uploaded, spread over the last 28 days, so a selection that walked the
    // uploaded rows would be costly.
    for (int i = 0; i < 2000; ++i) {
        const QString bill = QStringLiteral("0001%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString at = daysAgo(1 + i % 28);
        lines.append({bill, 1, at, QStringLiteral("1")});
        payments.append({bill, 1, at, QStringLiteral("1")});
    }
    db().insertRows(QStringLiteral("xsmx"),
                    {QStringLiteral("OddNumbers"), QStringLiteral("Checkout"),
                     QStringLiteral("CheckoutTime"), QStringLiteral("ReturnPut")},
                    lines);
    db().insertRows(QStringLiteral("fkd"),
                    {QStringLiteral("OddNumbers"), QStringLiteral("Checkout"),
                     QStringLiteral("PaymentTime"), QStringLiteral("ReturnPut")},
                    payments);
    settle(QStringLiteral("01011"), daysAgo(1));
    const bool server = db().driver().engine() == DbConfig::Engine::Postgres;
    // Gives the planner statistics before the plans are read.
    if (server) // the server's statistics, as its autovacuum keeps them
        db().exec(QStringLiteral("analyze"));

    // The recent lines and payments come from the indexes of the rows not yet uploaded.
    const QStringList indexes
        = {QStringLiteral("ix_xsmx_checkout_checkouttime_oddnumbers_returnput_part"),
           QStringLiteral("ix_fkd_checkout_paymenttime_oddnumbers_returnput_part")};
    // Expects the first two statements to read the partial indexes that cover only rows not yet
    // uploaded.
    const QList<BillUpload::Statement> statements = BillUpload::selectionStatements(kNow, 5);
    for (int i = 0; i < indexes.size(); ++i) {
        // The server prepares no EXPLAIN: the values go into the text, run as it is.
        QString sql = statements[i].sql;
        for (const QVariant &value : statements[i].values) {
            // Each '?' in turn is replaced by its value, with strings quoted, so the plan is taken
            // for the exact text the statement would run.
            sql.replace(sql.indexOf(QLatin1Char('?')), 1,
                        value.typeId() == QMetaType::QString
                            ? QLatin1Char('\'') + value.toString() + QLatin1Char('\'')
                            : value.toString());
        }
        QSqlQuery q(db().sql());
        ASSERT_TRUE(q.exec(
            (server ? QStringLiteral("explain ") : QStringLiteral("explain query plan ")) + sql))
            << q.lastError().text().toStdString();
        QString plan;
        while (q.next())
            plan += q.value(server ? 0 : 3).toString() + QLatin1Char('\n');
        EXPECT_TRUE(plan.contains(indexes[i])) << plan.toStdString();
    }
    BillUpload upload(db(), m_client, UploadAccount::fromGlobals());
    EXPECT_EQ(upload.billsToSend(kNow), QStringList {QStringLiteral("01011")});
}

TEST_P(BillUploadTest, nothing_the_cloud_did_not_take_is_marked)
{
    struct Case
    {
        const char *name;
        std::function<void(CloudSimServer &)> setUp;
        int marked; // lines marked out of two
        bool reachable; // the status says the cloud took the call
    };
    const QVector<qint64> keys = settle(QStringLiteral("00011"), daysAgo(1));
    const QString k1 = QString::number(keys[0]);
    const QString k2 = QString::number(keys[1]);
    const auto reply = [](const QString &text) {
        return [text](CloudSimServer &c) { c.setReply("storeDetailData", text); };
    };
    const auto fault = [](CloudSimFault f) {
        return [f](CloudSimServer &c) { c.setFault("storeDetailData", f, "停用"); };
    };
    // Faults and a result other than "0" count as unreachable; a reply without storeData, or one
    // whose keys are not plain keys of this bill, is reachable but marks nothing; keys given as a
    // JSON string mark only the key inside it, and numeric keys mark both lines.
    const QList<Case> cases = {
        {"empty object", fault(CloudSimFault::EmptyObject), 0, false},
        {"not JSON", fault(CloudSimFault::NotJson), 0, false},
        {"refused", fault(CloudSimFault::ResultError), 0, false},
        {"SOAP fault", fault(CloudSimFault::SoapFault), 0, false},
        {"no storeData", reply(R"({"message":"ok","result":"0"})"), 0, true},
        {"another result",
         reply(
             QStringLiteral(R"({"message":"x","result":"1","storeData":["%1","%2"]})").arg(k1, k2)),
         0, false},
        {"keys that are no keys",
         reply(QStringLiteral(R"({"result":"0","storeData":["%1) or (1=1","%2.5","99999"]})")
                   .arg(k1, k2)),
         0, true},
        {"keys as text", reply(QStringLiteral(R"({"result":"0","storeData":"[\"%1\"]"})").arg(k1)),
         1, true},
        {"keys as numbers",
         reply(QStringLiteral(R"({"result":"0","storeData":[%1,%2]})").arg(k1, k2)), 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Marks and faults are reset so each case starts from the same two unmarked lines.
        db().exec("update xsmx set ReturnPut='0'");
        m_cloud->clearFaults();
        c.setUp(*m_cloud);
        const UploadCycleResult result = cycle();
        EXPECT_EQ(marked("xsmx").size(), c.marked);
        EXPECT_EQ(result.serverStatus,
                  c.reachable ? QStringLiteral("后台访问正常") : QStringLiteral("无法访问后台"));
        // An unsent key is never marked, whatever the cloud says.
        EXPECT_EQ(db().scalar("select count(*) from fkd where ReturnPut='1'").toInt(), 0);
    }
}

TEST_P(BillUploadTest, a_slow_or_lost_answer_marks_nothing_and_the_next_cycle_sends_again)
{
    settle(QStringLiteral("00011"), daysAgo(1));
    // A 600 ms reply against a 200 ms timeout, so the answer always arrives too late for this
    // cycle.
    m_client.setReceiveTimeout(200);
    m_cloud->setSlowDelay(600);
    for (const CloudSimFault f : {CloudSimFault::LostRequest, CloudSimFault::LostReply}) {
        m_cloud->setFault("storeDetailData", f);
        const UploadCycleResult result = cycle();
        EXPECT_EQ(result.serverStatus, QStringLiteral("无法访问后台"));
        EXPECT_TRUE(marked("xsmx").isEmpty());
    }
    m_cloud->clearFaults();
    m_client.setReceiveTimeout(10000);
    cycle();
    EXPECT_EQ(marked("xsmx").size(), 2);
    expectCloudHoldsEverySettledRowOnce();
}

TEST_P(BillUploadTest, keys_the_cloud_leaves_out_go_again_and_a_refused_bill_goes_alone)
{
    settle(QStringLiteral("00011"), daysAgo(3), 3);
    settle(QStringLiteral("00021"), daysAgo(2));
    settle(QStringLiteral("00031"), daysAgo(1));
    m_cloud->setFault("storeDetailData", CloudSimFault::SomeKeys, "2");
    cycle();
    // With SomeKeys set to "2", two of the seven lines and two of the three payments are marked.
    EXPECT_EQ(marked("xsmx").size(), 2);
    EXPECT_EQ(marked("fkd").size(), 2);

    // The oldest bill is refused: the others are taken all the same, it stays unmarked.
    m_cloud->setFault("storeDetailData", CloudSimFault::RefuseBill, "00011");
    const UploadCycleResult refused = cycle();
    // One call with the three bills together, then one for each bill alone.
    EXPECT_EQ(refused.calls, 4); // together, then each alone
    // 00021 and 00031 have four lines between them, all marked; of 00011's three lines, the two
    // marked earlier stay marked and one remains unmarked.
    EXPECT_EQ(db().scalar("select count(*) from xsmx where ReturnPut='1' and OddNumbers<>'00011'")
                  .toInt(),
              4);
    EXPECT_EQ(db().scalar("select count(*) from xsmx where (ReturnPut is null or ReturnPut<>'1') "
                          "and OddNumbers='00011'")
                  .toInt(),
              1);
    m_cloud->clearFaults();
    cycle();
    EXPECT_EQ(marked("xsmx").size(), 7);
    expectCloudHoldsEverySettledRowOnce();
}

TEST_P(BillUploadTest, a_late_answer_never_marks_rows_reopened_meanwhile)
{
    const QVector<qint64> keys = settle(QStringLiteral("00011"), daysAgo(1));
    const qint64 payment = m_payments.value(QStringLiteral("00011"));
    // Reopened (as a reversal does, without its own withdrawal) while the call is out.
    cycle([&](const char *step) {
        // Acts once the cycle has claimed its rows and before the cloud's answer is handled.
        if (QByteArray(step) != "claimed")
            return;
        db().exec("update xsmx set Checkout=0, ReturnPut='0', CheckoutTime=''");
        db().exec("delete from fkd");
    });
    EXPECT_TRUE(marked("xsmx").isEmpty());
    // The copy the cloud took is withdrawn again before anything of the bill goes up.
    const QVector<QueuedWithdrawal> queued = CloudWithdrawals::queued(db(), "00011");
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].keys, strings(keys));
    EXPECT_EQ(queued[1].keys, QStringList {QString::number(payment)});

    // Settled again; the next cycle withdraws first, then uploads the new settlement.
    db().exec("update xsmx set Checkout=1, CheckoutTime=?", {daysAgo(0)});
    // 112 is the two lines of 28 × 2 that settle charges.
    pay(QStringLiteral("00011"), daysAgo(0), 112_yuan);
    cycle();
    EXPECT_TRUE(CloudWithdrawals::queued(db()).isEmpty());
    expectCloudHoldsEverySettledRowOnce();
    EXPECT_EQ(marked("xsmx").size(), 2);
}

TEST_P(BillUploadTest, a_row_sent_again_by_a_later_cycle_is_left_to_that_cycle)
{
    settle(QStringLiteral("00011"), daysAgo(1));
    // Another till claims the same rows while this cycle waits for its answer.
    cycle([&](const char *step) {
        if (QByteArray(step) == "claimed")
            db().exec("update xsmx set ReturnPut='uother'");
    });
    EXPECT_TRUE(marked("xsmx").isEmpty());
    EXPECT_TRUE(CloudWithdrawals::queued(db()).isEmpty());
}

TEST_P(BillUploadTest, a_queued_withdrawal_goes_before_its_bill_is_sent_again)
{
    const QVector<qint64> keys = settle(QStringLiteral("00011"), daysAgo(1));
    cycle();
    ASSERT_EQ(m_cloud->heldLines().size(), 2);
    db().exec("update xsmx set ReturnPut='0'");
    CloudWithdrawals::queue(db(), "00011", keys, {});

    m_cloud->setFault("storeDetailDataDelete", CloudSimFault::ResultError, "稍后再试");
    // A failed withdrawal blocks its bill for the cycle, reports the cloud's message and counts
    // one try.
    const UploadCycleResult blocked = cycle();
    EXPECT_TRUE(blocked.bills.isEmpty());
    EXPECT_EQ(blocked.withdrawalFailures, QStringLiteral("稍后再试"));
    ASSERT_EQ(CloudWithdrawals::queued(db()).size(), 1);
    EXPECT_EQ(CloudWithdrawals::queued(db()).first().tries, 1);

    m_cloud->clearFaults();
    const UploadCycleResult sent = cycle();
    EXPECT_EQ(sent.bills, QStringList {"00011"});
    // Two withdrawals, both from the successful try.
    EXPECT_EQ(m_cloud->withdrawals().size(), 2); // the refused try did nothing
    expectCloudHoldsEverySettledRowOnce();
}

TEST_P(BillUploadTest, a_worker_killed_between_answer_and_marking_sends_again_next_cycle)
{
    settle(QStringLiteral("00011"), daysAgo(2));
    settle(QStringLiteral("00021"), daysAgo(1));
    const DbConfig &c = m_database->config();
    // The child gets the folder, the cloud URL, the step it is to die at and the database settings
    // for the engine in use.
    QStringList args {m_folder->path(), m_cloud->baseUrl(), QStringLiteral("answered")};
    if (c.engine == DbConfig::Engine::Sqlite)
        args << QStringLiteral("sqlite") << c.path;
    else
        args << QStringLiteral("postgres") << c.host << QString::number(c.port) << c.database
             << c.user << c.schema;
    // This process's connections are closed before the child opens the same database.
    Database::closeConnections(c);
    QProcess child;
    child.start(QStringLiteral(TILL_UPLOAD_CHILD), args);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
        << child.readAllStandardError().toStdString();

    EXPECT_TRUE(marked("xsmx").isEmpty());
    // The cloud took all four lines but none was marked before the child died.
    EXPECT_EQ(m_cloud->heldLines().size(), 4);
    cycle();
    EXPECT_EQ(marked("xsmx").size(), 4);
    EXPECT_EQ(marked("fkd").size(), 2);
    expectCloudHoldsEverySettledRowOnce();
    // Each line arrived twice, once from the child and once from this cycle, yet is held only
    // once.
    for (const CloudSimHeldRow &r : m_cloud->heldLines())
        EXPECT_EQ(r.receipts, 2);
}

TEST_P(BillUploadTest, a_tick_while_a_cycle_runs_or_a_checkout_is_open_starts_none)
{
    settle(QStringLiteral("00011"), daysAgo(1));
    m_cloud->setSlowDelay(1500);
    m_cloud->setFault("storeDetailData", CloudSimFault::Slow);
    form();
    GboolCheckoutOpen = true;
    // With a checkout open, the tick starts no cycle and the timer keeps running for the next one.
    tmrUpdateXsmxTimer(form());
    EXPECT_FALSE(TUpdateXsmxThread::running());
    EXPECT_TRUE(form().tmrUpdateXsmx->isActive());

    GboolCheckoutOpen = false;
    tmrUpdateXsmxTimer(form());
    EXPECT_TRUE(TUpdateXsmxThread::running());
    // The first cycle is still waiting on the slow reply, so this tick starts none and the cloud
    // sees one request.
    tmrUpdateXsmxTimer(form()); // five minutes later, the first still waiting
    TUpdateXsmxThread::waitForCycle();
    EXPECT_EQ(m_cloud->requests("storeDetailData").size(), 1);
    EXPECT_EQ(marked("xsmx").size(), 2);
    EXPECT_TRUE(form().rz1->text().endsWith(QStringLiteral("   后台访问正常")));

    // The next cycle's status replaces the last one.
    m_cloud->setFault("storeDetailData", CloudSimFault::SoapFault);
    settle(QStringLiteral("00021"), daysAgo(1));
    const QString before = form().rz1->text();
    tmrUpdateXsmxTimer(form());
    TUpdateXsmxThread::waitForCycle();
    // Both status texts have the same length, so an unchanged size means the new status replaced
    // the old one instead of being appended to it.
    EXPECT_EQ(form().rz1->text().size(), before.size());
}

// Each test runs once for every engine testEngines lists, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, BillUploadTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
