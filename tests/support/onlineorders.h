#pragma once

#include <orderreceiver/orderreceiver.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/tillsettings.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <initializer_list>
#include <memory>

/*
 * Online orders as the cloud's order services send them, and the order receiver's polls run to
 * their end, for the tests of the receiver and of the programs beside it.
 */
namespace CloudOrders {

inline QJsonArray linesOf(std::initializer_list<QJsonArray> lines)
{
    QJsonArray array;
    for (const QJsonArray &l : lines)
        array.append(l);
    return array;
}

/** A takeout order: 22 values and its lines at [22] (none: no line array). */
inline QJsonArray takeoutOrder(const QString &number, std::initializer_list<QJsonArray> lines = {},
                               bool withLines = true)
{
    QJsonArray o {number,
                  "1",
                  "张三",
                  "13800000000",
                  "2026-12-14 12:00:00",
                  "2026-12-14 12:30:00",
                  "少辣",
                  "8842",
                  "长江路1号",
                  "快点",
                  "36.5",
                  "5",
                  "0",
                  "发票抬头",
                  "微信支付",
                  "1",
                  "2026-12-14 12:01:00",
                  "0",
                  "2",
                  "3",
                  "u1",
                  "note"};
    if (withLines)
        o.append(linesOf(lines));
    return o;
}

/** An order line of 宫保鸡丁 (dish code, name, price, class, quantity, turn, unit, remark). */
inline QJsonArray line(const QJsonValue &price, const QJsonValue &quantity,
                       const char *code = "00101")
{
    return {code, "宫保鸡丁", price, "热菜", quantity, "1", "份", "不要葱"};
}

} // namespace CloudOrders

/** Runs one tick of the receiver's task and waits until the task has handled its answer. */
inline void runReceiverTask(OrderReceiver &receiver, OrderReceiver::Task task)
{
    QEventLoop loop;
    auto c = QObject::connect(&receiver, &OrderReceiver::taskFinished, [&](OrderReceiver::Task t) {
        if (t == task)
            loop.quit();
    });
    // Past the client's own 30 s time-out, so a slow machine never cuts a task short.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    void (OrderReceiver::*ticks[])() = {&OrderReceiver::TimerTimer, &OrderReceiver::Timer2Timer,
                                        &OrderReceiver::Timer3Timer, &OrderReceiver::Timer4Timer};
    (receiver.*ticks[int(task)])();
    if (receiver.isBusy(task))
        loop.exec();
    QObject::disconnect(c);
    ASSERT_FALSE(receiver.isBusy(task));
}

/**
 * The order receiver of shop WD0001 polling the cloud double on a free port, its clock at
 * 2026-12-14 12:05, with the lines it logs.
 */
class ReceiverOnCloud
{
public:
    ReceiverOnCloud() = default;
    ~ReceiverOnCloud() { stop(); }
    ReceiverOnCloud(const ReceiverOnCloud &) = delete;
    ReceiverOnCloud &operator=(const ReceiverOnCloud &) = delete;

    /** Starts the double and the receiver; false when the double cannot listen. */
    bool start()
    {
        if (!cloud.start())
            return false;
        TillSettings::setOverride(QStringLiteral("OnlineOrders/ServicesBaseUrl"), cloud.baseUrl());
        receiver = std::make_unique<OrderReceiver>();
        receiver->setCredentials({shop, QStringLiteral("wangdian"), QStringLiteral("123456")});
        receiver->setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 5)); });
        QObject::connect(receiver.get(), &OrderReceiver::logLine,
                         [this](const QString &l) { log << l; });
        return true;
    }

    /** Ends the receiver while the double still runs. */
    void stop()
    {
        if (!receiver)
            return;
        receiver.reset();
        // Replies and network objects deleted later go while the cloud double still runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        TillSettings::setOverride(QStringLiteral("OnlineOrders/ServicesBaseUrl"), QString());
    }

    void tick(OrderReceiver::Task task) { runReceiverTask(*receiver, task); }

    const QString shop = QStringLiteral("WD0001");
    CloudSimServer cloud;
    std::unique_ptr<OrderReceiver> receiver;
    QStringList log;
};
