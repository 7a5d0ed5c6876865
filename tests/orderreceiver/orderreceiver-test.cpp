// The online-order receiver against the cloud double: polls, storing, acknowledgements and
// the state upload, on both engines.
#include <orderreceiver/mainfrm.h>
#include <orderreceiver/orderreceiver.h>

#include <common/money/money.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tests/support/testdatabase.h>
#include <tools/cloudsim/cloudsimorders.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTimer>

// Texts in failure messages as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace MoneyLiterals;
using Task = OrderReceiver::Task;
using Kind = CloudSimOrders::Kind;

const QString kShop = QStringLiteral("WD0001");

/** A takeout order: 22 values and its lines at [22] (none: no line array). */
QJsonArray linesOf(std::initializer_list<QJsonArray> lines)
{
    QJsonArray array;
    for (const QJsonArray &l : lines)
        array.append(l);
    return array;
}

QJsonArray takeoutOrder(const QString &number, std::initializer_list<QJsonArray> lines = {},
                        bool withLines = true)
{
    QJsonArray o {number, "1", "张三", "13800000000", "2026-12-14 12:00:00",
                  "2026-12-14 12:30:00", "少辣", "8842", "长江路1号", "快点", "36.5", "5",
                  "0", "发票抬头", "微信支付", "1", "2026-12-14 12:01:00", "0", "2", "3",
                  "u1", "note"};
    if (withLines)
        o.append(linesOf(lines));
    return o;
}

QJsonArray line(const QJsonValue &price, const QJsonValue &quantity, const char *code = "00101")
{
    return {code, "宫保鸡丁", price, "热菜", quantity, "1", "份", "不要葱"};
}

QJsonArray selfOrder(const QString &number, const QString &turn,
                     std::initializer_list<QJsonArray> lines)
{
    return {"x", number, "x", "李四", "58", "2026-12-14 12:10:00", "2026-12-14 12:11:00",
            "备注", "0012", "12号桌", turn, "4", "x", "u2", linesOf(lines)};
}

class OrderReceiverTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        ASSERT_TRUE(cloud.start()) << cloud.errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("OnlineOrders/ServicesBaseUrl"), cloud.baseUrl());
        receiver = std::make_unique<OrderReceiver>();
        receiver->setCredentials({kShop, QStringLiteral("网店"), QStringLiteral("123456")});
        receiver->setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 5)); });
        QObject::connect(receiver.get(), &OrderReceiver::logLine,
                         [this](const QString &l) { log << l; });
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << log.join(QLatin1Char('\n')).toStdString() << std::endl;
        receiver.reset();
        // Replies and network objects deleted later go while the cloud double still runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        TillSettings::setOverride(QStringLiteral("OnlineOrders/ServicesBaseUrl"), QString());
        DbTest::TearDown();
    }

    /** Runs one tick and waits until the task has handled its answer. */
    void tick(Task task)
    {
        QEventLoop loop;
        auto c = QObject::connect(receiver.get(), &OrderReceiver::taskFinished,
                                  [&](Task t) { if (t == task) loop.quit(); });
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        void (OrderReceiver::*ticks[])() = {&OrderReceiver::TimerTimer, &OrderReceiver::Timer2Timer,
                                            &OrderReceiver::Timer3Timer,
                                            &OrderReceiver::Timer4Timer};
        (receiver.get()->*ticks[int(task)])();
        if (receiver->isBusy(task))
            loop.exec();
        QObject::disconnect(c);
        ASSERT_FALSE(receiver->isBusy(task));
    }

    QStringList sent(const QString &operation) const
    {
        QStringList texts;
        for (const CloudSimRequest &r : cloud.requests(operation))
            texts << r.parameters.value(2);
        return texts;
    }

    QString column(const QString &sql, const QVariantList &values = {}) const
    {
        return db().scalar(sql, values).toString();
    }

    qint64 count(const char *table) const
    {
        return db().scalar(QStringLiteral("select count(*) from ") + QString::fromLatin1(table))
            .toLongLong();
    }

    void queueState(const char *order, const char *flag, const QString &names = QStringLiteral("王五"),
                    const char *type = "0")
    {
        db().insertByPosition(QStringLiteral("t_wm_order_update"),
                              {QVariant(), QString::fromLatin1(order), QStringLiteral("4"), names,
                               0, QStringLiteral("2026-12-14 12:00:00"), QString::fromLatin1(flag),
                               QString::fromLatin1(type)});
    }

    CloudSimServer cloud;
    std::unique_ptr<OrderReceiver> receiver;
    QStringList log;
};

TEST_P(OrderReceiverTest, takeout_poll_stores_rows_by_position_and_acknowledges_after_commit)
{
    QJsonArray unpaid = takeoutOrder(QStringLiteral("1002"), {line("8", "1")});
    unpaid[15] = QJsonValue(); // paid: null
    unpaid[18] = QJsonValue(); // people: null
    unpaid[17] = "1";
    unpaid[2] = QJsonValue(); // a text position
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1001"),
                                                            {line("12.5", "2"), line(3, 1)}));
    cloud.orders().queue(Kind::Takeout, kShop, unpaid);
    tick(Task::Takeout);

    EXPECT_EQ(sent(QStringLiteral("queryTakeOutOrderByStoreCode")), QStringList {kShop});
    const CloudSimRequest query = cloud.requests(QStringLiteral("queryTakeOutOrderByStoreCode")).value(0);
    EXPECT_EQ(query.parameters.value(0), QStringLiteral("网店"));
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              QStringList {QStringLiteral("[1001,1002]")});
    EXPECT_EQ(cloud.requests(QStringLiteral("updateTakeOutOrderTakeData")).value(0).parameters.value(0),
              kShop);
    EXPECT_TRUE(cloud.orders().queued(Kind::Takeout, kShop).isEmpty());

    EXPECT_EQ(column(QStringLiteral("select status||'|'||payOff||'|'||orderType||'|'||"
                                    "orderSource||'|'||printFlag||'|'||payment||'|'||receivedTime "
                                    "from t_wm_order_records where orderNum='1001'")),
              QStringLiteral("客户已确认|已支付|外卖|微信|0|微信支付|2026-12-14 12:05:00"));
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral(
                  "select totalPrice from t_wm_order_records where orderNum='1001'"))),
              36.5_yuan);
    EXPECT_EQ(column(QStringLiteral("select payOff||'|'||peopleNum||'|'||orderType||'|'||"
                                    "customerName||'|' from t_wm_order_records where orderNum='1002'")),
              QStringLiteral("未支付|0|预订||"));
    EXPECT_EQ(Money::fromVariant(db().scalar(QStringLiteral(
                  "select materialCost from t_wm_order_info where orderNum='1001' and "
                  "materialCode='00101' and materialNum=2"))),
              25_yuan);
    EXPECT_EQ(count("t_wm_order_info"), 3);
    EXPECT_EQ(column(QStringLiteral("select materialUnit||'|'||orderType||'|'||remark from "
                                    "t_wm_order_info where orderNum='1002'")),
              QStringLiteral("份|0|不要葱"));

    const QStringList expected {
        QStringLiteral("2026-12-14 12:05:00 接收网络订单信息成功,开始处理数据!"),
        QStringLiteral("2026-12-14 12:05:00 数据处理完成,共处理订单数据2条!"),
        QStringLiteral("2026-12-14 12:05:00 服务器返回处理结果正常,服务器处理完成,本次通讯结束!"),
        QString()};
    EXPECT_EQ(log, expected);
}

TEST_P(OrderReceiverTest, self_service_poll_stores_turns_with_the_shop_number)
{
    cloud.orders().queue(Kind::SelfService, kShop,
                         selfOrder(QStringLiteral("2001"), QStringLiteral("1"), {line("10", "2")}));
    cloud.orders().queue(Kind::SelfService, kShop,
                         selfOrder(QStringLiteral("2001"), QStringLiteral("2"), {line("4", "1")}));
    tick(Task::SelfService);

    EXPECT_EQ(sent(QStringLiteral("updateOrderTakeData")),
              QStringList {QStringLiteral("[[2001,1],[2001,2]]")});
    EXPECT_EQ(column(QStringLiteral("select status||'|'||storeCode||'|'||orderSource||'|'||"
                                    "tableNumber||'|'||peopleNum||'|'||loginName from "
                                    "t_zz_order_records where orderNum='2001' and orderType='2'")),
              QStringLiteral("接单|WD0001|自助点餐|0012|4|李四"));
    EXPECT_EQ(column(QStringLiteral("select orderType from t_zz_order_info where orderNum='2001' "
                                    "and materialPrice=4")),
              QStringLiteral("1")); // the line's own position 5
    EXPECT_TRUE(log.contains(QStringLiteral("2026-12-14 12:05:00 数据处理完成,共处理自助订单2条!")));
}

TEST_P(OrderReceiverTest, an_order_sent_again_after_a_refused_acknowledgement_is_not_stored_twice)
{
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    cloud.setFault(QStringLiteral("updateTakeOutOrderTakeData"), CloudSimFault::ResultError,
                   QStringLiteral("暂停服务"));
    tick(Task::Takeout);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "2026-12-14 12:05:00暂停服务,服务器返回处理结果异常,服务器未做处理,本次通讯结束!")));
    EXPECT_EQ(cloud.orders().queued(Kind::Takeout, kShop).size(), 1);

    cloud.clearFaults();
    tick(Task::Takeout);
    EXPECT_EQ(count("t_wm_order_records"), 1);
    EXPECT_EQ(count("t_wm_order_info"), 1);
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")),
              (QStringList {QStringLiteral("[1001]"), QStringLiteral("[1001]")}));
    EXPECT_TRUE(cloud.orders().queued(Kind::Takeout, kShop).isEmpty());
}

TEST_P(OrderReceiverTest, a_malformed_order_is_skipped_and_the_others_are_stored)
{
    QJsonArray shortOrder = takeoutOrder(QStringLiteral("1003"));
    while (shortOrder.size() > 10)
        shortOrder.removeLast();
    const QJsonArray bad[] = {
        shortOrder,
        takeoutOrder(QStringLiteral("1004"), {line("8", "1"), line("abc", "1")}),
        takeoutOrder(QStringLiteral("1005"), {line("8", "-1")}),
        takeoutOrder(QStringLiteral("10,06"), {line("8", "1")}),
        takeoutOrder(QStringLiteral("1007"), {QJsonArray {"00101", "短行"}}),
    };
    for (const QJsonArray &order : bad)
        cloud.orders().queue(Kind::Takeout, kShop, order);
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1009"), {}, false));
    tick(Task::Takeout);

    EXPECT_EQ(column(QStringLiteral("select orderNum from t_wm_order_records where orderNum<>'1009'")),
              QStringLiteral("1001"));
    EXPECT_EQ(count("t_wm_order_records"), 2); // 1001 once, and 1009 without lines
    EXPECT_EQ(count("t_wm_order_info"), 1);
    // Neither the bad ones nor the one without lines; the double of 1001 once.
    EXPECT_EQ(sent(QStringLiteral("updateTakeOutOrderTakeData")), QStringList {QStringLiteral("[1001]")});
    int skipped = 0;
    for (const QString &l : log)
        skipped += l.contains(QStringLiteral("订单数据有误")) ? 1 : 0;
    EXPECT_EQ(skipped, 5);
}

TEST_P(OrderReceiverTest, a_reply_that_cannot_be_used_stores_and_acknowledges_nothing)
{
    struct Case
    {
        const char *name;
        CloudSimFault fault;
        QString reply;
        QString logged;
    };
    const Case cases[] = {
        {"not json", CloudSimFault::NotJson, {}, QStringLiteral("返回数据不是有效的JSON,数据未处理!")},
        {"empty object", CloudSimFault::EmptyObject, {}, QStringLiteral("返回数据没有处理结果,数据未处理!")},
        {"refused", CloudSimFault::ResultError, {}, QStringLiteral("门店停用,数据未处理!")},
        {"soap fault", CloudSimFault::SoapFault, {}, QStringLiteral(" 接收网络订单信息失败,网络异常!")},
        {"data no array", CloudSimFault::None,
         QStringLiteral("{\"result\":\"0\",\"message\":\"\",\"data\":\"x\"}"),
         QStringLiteral("返回的订单数据不是数组,数据未处理!")},
        {"huge", CloudSimFault::None,
         QStringLiteral("{\"result\":\"0\",\"data\":[],\"pad\":\"%1\"}")
             .arg(QString(int(OrderServiceClient::maxReplyBytes) + 10, QLatin1Char('x'))),
         QStringLiteral(" 接收网络订单信息失败,网络异常!")},
    };
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cloud.clearFaults();
        cloud.clearRequests();
        log.clear();
        if (c.reply.isEmpty())
            cloud.setFault(QStringLiteral("queryTakeOutOrderByStoreCode"), c.fault,
                           QStringLiteral("门店停用"));
        else
            cloud.setReply(QStringLiteral("queryTakeOutOrderByStoreCode"), c.reply);
        tick(Task::Takeout);
        EXPECT_EQ(count("t_wm_order_records"), 0);
        EXPECT_TRUE(cloud.requests(QStringLiteral("updateTakeOutOrderTakeData")).isEmpty());
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.value(log.size() - 2).endsWith(c.logged)) << log.join('\n').toStdString();
    }
}

TEST_P(OrderReceiverTest, a_poll_waiting_for_its_answer_is_not_started_again)
{
    cloud.setSlowDelay(800);
    cloud.setFault(QStringLiteral("queryTakeOutOrderByStoreCode"), CloudSimFault::Slow);
    receiver->TimerTimer();
    EXPECT_TRUE(receiver->isBusy(Task::Takeout));
    receiver->TimerTimer(); // the next tick while the first waits
    tick(Task::Takeout);
    EXPECT_EQ(cloud.requests(QStringLiteral("queryTakeOutOrderByStoreCode")).size(), 1);
}

TEST_P(OrderReceiverTest, a_call_without_an_answer_in_time_counts_as_a_network_failure)
{
    cloud.setSlowDelay(3000);
    cloud.setFault(QStringLiteral("queryOrderByStoreCode"), CloudSimFault::Slow);
    receiver->client().setTimeout(300);
    tick(Task::SelfService);
    EXPECT_EQ(log.value(0), QStringLiteral("2026-12-14 12:05:00 接收自助点餐信息失败,网络异常!"));
}

TEST_P(OrderReceiverTest, an_https_platform_with_an_untrusted_certificate_is_not_called)
{
    const QString tls = QStringLiteral(TILL_CLOUDSIM_FIXTURES "/tls/");
    ASSERT_TRUE(cloud.startTls(tls + "cert.pem", tls + "key.pem"))
        << cloud.errorString().toStdString();
    TillSettings::setOverride(QStringLiteral("OnlineOrders/ServicesBaseUrl"), cloud.baseUrl());
    cloud.orders().queue(Kind::Takeout, kShop, takeoutOrder(QStringLiteral("1001"), {line("8", "1")}));
    tick(Task::Takeout);
    EXPECT_EQ(log.value(0), QStringLiteral("2026-12-14 12:05:00 接收网络订单信息失败,网络异常!"));
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_EQ(count("t_wm_order_records"), 0);
}

TEST_P(OrderReceiverTest, state_upload_sends_100_rows_a_tick_and_marks_exactly_those)
{
    for (int i = 0; i < 150; ++i)
        queueState(QString::number(5000 + i).toLatin1().constData(), "dd");
    queueState("7001", "zz", QStringLiteral("x"), "2");
    tick(Task::OrderStates);
    const QStringList texts = cloud.orders().statusTexts(Kind::Takeout);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("[[5000,4,王五],[5001,4,王五],")));
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("[5099,4,王五]]")));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_update where "
                                         "Transmission=1")).toInt(), 100);
    EXPECT_EQ(db().scalar(QStringLiteral("select max(zj) from t_wm_order_update where Transmission=1"))
                  .toInt(),
              db().scalar(QStringLiteral("select min(zj) from t_wm_order_update")).toInt() + 99);
    EXPECT_EQ(log.value(0), QStringLiteral("2026-12-14 12:05:00 服务器返回修改网络订单状态结果正常,"
                                           "服务器处理完成,修改网络订单100条,本次通讯结束!"));

    // A row queued while the batch was out, between keys that went: the next batch.
    tick(Task::OrderStates);
    EXPECT_EQ(cloud.orders().statusTexts(Kind::Takeout).value(1).count(QLatin1Char('[')), 51);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_update where "
                                         "Transmission=0")).toInt(), 1); // the zz row

    tick(Task::SelfStates);
    EXPECT_EQ(cloud.orders().statusTexts(Kind::SelfService), QStringList {QStringLiteral("[[7001,2,4]]")});
}

TEST_P(OrderReceiverTest, a_refused_or_empty_state_upload_marks_nothing)
{
    queueState("5000", "dd", QString());
    cloud.setFault(QStringLiteral("updateStatus"), CloudSimFault::ResultError, QStringLiteral("忙"));
    tick(Task::OrderStates);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from t_wm_order_update where "
                                         "Transmission=1")).toInt(), 0);
    EXPECT_EQ(log.value(0), QStringLiteral("2026-12-14 12:05:00忙,服务器返回修改网络订单状态结果异常,"
                                           "服务器未做处理,本次通讯结束!"));
    EXPECT_EQ(cloud.requests(QStringLiteral("updateStatus")).value(0).parameters.value(2),
              QStringLiteral("[[5000,4,]]"));

    // Only "dd" rows queued: the self-service upload neither calls nor logs.
    cloud.clearRequests();
    log.clear();
    tick(Task::SelfStates);
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_P(OrderReceiverTest, the_window_keeps_start_off_while_the_database_cannot_be_used)
{
    ScriptedMessageBoxes boxes;
    // The network edition runs beside its database.
    m_folder->writeFile(QStringLiteral("kzqddb_Data.MDF"), QByteArray());
    Tmainfom form;
    form.FormCreate();
    EXPECT_TRUE(form.rbks->isEnabled());
    EXPECT_FALSE(form.rbtz->isEnabled());
    ASSERT_TRUE(form.FormShow());
    form.rbks->click();
    EXPECT_TRUE(form.receiver().isRunning());
    EXPECT_FALSE(form.rbtc->isEnabled());
    form.rbtz->click();
    EXPECT_FALSE(form.receiver().isRunning());
    EXPECT_TRUE(form.rbtc->isEnabled());

    Database::setMainConfig(DbConfig::sqlite(QStringLiteral("/nonexistent/dir/x.mdb"), false));
    Tmainfom broken;
    broken.FormCreate();
    ASSERT_TRUE(broken.FormShow());
    EXPECT_FALSE(broken.rbks->isEnabled());
    EXPECT_FALSE(broken.databaseError().isEmpty());
    Database::setMainConfig(m_database->config());

    EXPECT_TRUE(receiverEditionRefusal(QStringLiteral("n"), m_folder->path()).isEmpty());
    QFile::remove(m_folder->file(QStringLiteral("kzqddb_Data.MDF")));
    EXPECT_EQ(receiverEditionRefusal(QStringLiteral("n"), m_folder->path()),
              QStringLiteral("通讯器只能在数据库服务端加载！"));
    EXPECT_TRUE(receiverEditionRefusal(QStringLiteral("s"), m_folder->path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, OrderReceiverTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
