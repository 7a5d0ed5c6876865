/*
 * Runs the receiver's four periodic jobs. Two poll the platform for takeout and self-service
 * orders, store each reply through OrderIntake and send back its acknowledgement. The other two
 * upload queued order states through OrderStateUpload and mark them sent once the server accepts
 * them. Every network step goes through the one OrderServiceClient with a callback that continues
 * the chain, and a per-task busy flag keeps a job from starting again before its chain ends. All
 * progress leaves as timestamped lines through logLine.
 */
#include "orderreceiver.h"

#include "orderintake.h"
#include "stateupload.h"

#include <common/timetext.h>
#include <frontdesk/foundation/cloud/cloudjson.h>
#include <platform/db/storageerror.h>

#include <QTimer>

namespace {

// isSelf chooses the service, the method names and the state flag ("zz" against "dd") for a task.
bool isSelf(OrderReceiver::Task task)
{
    return task == OrderReceiver::Task::SelfService || task == OrderReceiver::Task::SelfStates;
}

QString serviceOf(OrderReceiver::Task task)
{
    return isSelf(task) ? OrderServices::selfService : OrderServices::takeoutService;
}

} // namespace

OrderReceiver::OrderReceiver(QObject *parent)
    : QObject(parent)
    , m_client(new OrderServiceClient(this))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // The intervals differ, so after start the first ticks come at 55, 60, 65 and 70 seconds
    // rather than together.
    const struct
    {
        QTimer **timer;
        const char *name;
        int interval;
        void (OrderReceiver::*tick)();
    } timers[] = {{&Timer, "Timer", 70000, &OrderReceiver::TimerTimer},
                  {&Timer2, "Timer2", 65000, &OrderReceiver::Timer2Timer},
                  {&Timer3, "Timer3", 60000, &OrderReceiver::Timer3Timer},
                  {&Timer4, "Timer4", 55000, &OrderReceiver::Timer4Timer}};
    for (const auto &t : timers) {
        *t.timer = new QTimer(this);
        (*t.timer)->setObjectName(QString::fromLatin1(t.name));
        (*t.timer)->setInterval(t.interval);
        connect(*t.timer, &QTimer::timeout, this, t.tick);
    }
}

void OrderReceiver::setInterval(Task task, int milliseconds)
{
    // int(task) indexes Timer to Timer4, so the Task values must keep the order the ticks use:
    // Takeout, OrderStates, SelfService, SelfStates.
    QTimer *timers[] = {Timer, Timer2, Timer3, Timer4};
    timers[int(task)]->setInterval(milliseconds);
}

void OrderReceiver::start()
{
    // start() restarts a running timer too: the first tick is always one interval away.
    for (QTimer *t : {Timer, Timer2, Timer3, Timer4})
        t->start();
}

void OrderReceiver::stop()
{
    for (QTimer *t : {Timer, Timer2, Timer3, Timer4})
        t->stop();
}

bool OrderReceiver::isRunning() const
{
    // Timer alone is checked because start and stop always switch all four timers together.
    return Timer->isActive();
}

void OrderReceiver::TimerTimer()
{
    poll(Task::Takeout);
}

void OrderReceiver::Timer2Timer()
{
    upload(Task::OrderStates);
}

void OrderReceiver::Timer3Timer()
{
    poll(Task::SelfService);
}

void OrderReceiver::Timer4Timer()
{
    upload(Task::SelfStates);
}

QString OrderReceiver::now() const
{
    return m_clock().toString(TimeText::format);
}

void OrderReceiver::log(const QString &text)
{
    // An empty text emits an empty line without a timestamp, which finish uses to separate one
    // exchange from the next.
    emit logLine(text.isEmpty() ? QString() : now() + text);
}

void OrderReceiver::finish(Task task)
{
    log(QString());
    // Clearing the flag here is what lets the task's next tick run. Every path after a job sets
    // its flag must reach finish, or that task stays idle.
    m_busy[int(task)] = false;
    emit taskFinished(task);
}

void OrderReceiver::poll(Task task)
{
    // A tick that arrives while this task's previous exchange is still waiting is dropped, not
    // queued.
    if (m_busy[int(task)])
        return;
    m_busy[int(task)] = true;
    // Only takeout polls count. The 10000th poll takes the count past 9999, resets it to 0 and
    // clears the log.
    if (task == Task::Takeout && ++m_runCount > 9999) {
        m_runCount = 0;
        emit logCleared();
    }
    const bool self = isSelf(task);
    m_client->call(serviceOf(task),
                   self ? QStringLiteral("queryOrderByStoreCode")
                        : QStringLiteral("queryTakeOutOrderByStoreCode"),
                   m_shop.name, m_shop.password, m_shop.serialNumber,
                   [this, task](const CloudCallResult &r) { pollAnswered(task, r); });
}

void OrderReceiver::pollAnswered(Task task, const CloudCallResult &result)
{
    const bool self = isSelf(task);
    if (!result.completed()) {
        log(self ? QStringLiteral(" 接收自助点餐信息失败,网络异常!")
                 : QStringLiteral(" 接收网络订单信息失败,网络异常!"));
        finish(task);
        return;
    }
    log(self ? QStringLiteral(" 接收自助点餐信息成功,开始处理数据!")
             : QStringLiteral(" 接收网络订单信息成功,开始处理数据!"));
    OrderIntake::Outcome outcome;
    try {
        // A StorageError means the whole poll was rolled back. Nothing is acknowledged, so the
        // platform sends the same orders again.
        outcome = OrderIntake::store(
            Database::main(), self ? OrderIntake::Kind::SelfService : OrderIntake::Kind::Takeout,
            result.reply, m_shop.serialNumber, now());
    } catch (const StorageError &e) {
        log(QStringLiteral(" 保存订单数据失败,本次通讯结束!") + e.message());
        finish(task);
        return;
    }
    // An unreadable or failed reply makes no acknowledgement call at all.
    if (!outcome.accepted) {
        log(outcome.message + QStringLiteral(",数据未处理!"));
        finish(task);
        return;
    }
    for (const QString &skipped : outcome.skipped)
        log(QLatin1Char(' ') + skipped);
    // The count is outcome.received, so it includes the orders set aside above.
    log((self ? QStringLiteral(" 数据处理完成,共处理自助订单")
              : QStringLiteral(" 数据处理完成,共处理订单数据"))
        + QString::number(outcome.received) + QStringLiteral("条!"));
    // The acknowledgement goes out whenever the reply was accepted, even as "[]" when no order
    // qualifies.
    m_client->call(serviceOf(task),
                   self ? QStringLiteral("updateOrderTakeData")
                        : QStringLiteral("updateTakeOutOrderTakeData"),
                   m_shop.serialNumber, m_shop.password, outcome.acknowledgement,
                   [this, task](const CloudCallResult &r) { acknowledged(task, r); });
}

void OrderReceiver::acknowledged(Task task, const CloudCallResult &result)
{
    if (!result.completed()) {
        log(QStringLiteral(" 返回处理结果失败,网络异常!"));
    } else {
        const CloudReply reply = readCloudReply(result.reply);
        if (reply.succeeded())
            log(QStringLiteral(" 服务器返回处理结果正常,服务器处理完成,本次通讯结束!"));
        else
            log(reply.message
                + QStringLiteral(",服务器返回处理结果异常,服务器未做处理,本次通讯结束!"));
    }
    finish(task);
}

void OrderReceiver::upload(Task task)
{
    if (m_busy[int(task)])
        return;
    m_busy[int(task)] = true;
    const QString flag = isSelf(task) ? QStringLiteral("zz") : QStringLiteral("dd");
    OrderStateUpload::Batch batch;
    try {
        batch = OrderStateUpload::nextBatch(Database::main(), flag);
    } catch (const StorageError &e) {
        log(QStringLiteral(" 读取订单状态失败!") + e.message());
        finish(task);
        return;
    }
    if (batch.isEmpty()) {
        // Nothing queued: nothing sent, nothing logged.
        m_busy[int(task)] = false;
        emit taskFinished(task);
        return;
    }
    // The keys are copied into the callback, so markSent later marks exactly the rows that were
    // sent.
    const QVector<qint64> keys = batch.keys;
    m_client->call(serviceOf(task), QStringLiteral("updateStatus"), m_shop.serialNumber,
                   m_shop.password, batch.text,
                   [this, task, keys](const CloudCallResult &r) { uploadAnswered(task, keys, r); });
}

void OrderReceiver::uploadAnswered(Task task, const QVector<qint64> &keys,
                                   const CloudCallResult &result)
{
    const bool self = isSelf(task);
    const QString kind = self ? QStringLiteral("自助订单") : QStringLiteral("网络订单");
    if (!result.completed()) {
        log(QStringLiteral(" 发送%1状态修改信息失败,网络异常!").arg(kind));
        finish(task);
        return;
    }
    const CloudReply reply = readCloudReply(result.reply);
    if (!reply.succeeded()) {
        log(reply.message
            + QStringLiteral(",服务器返回修改%1状态结果异常,服务器未做处理,本次通讯结束!")
                  .arg(kind));
        finish(task);
        return;
    }
    try {
        // Rows are marked sent only after the server's success reply. On any earlier failure they
        // stay unmarked.
        OrderStateUpload::markSent(Database::main(),
                                   self ? QStringLiteral("zz") : QStringLiteral("dd"), keys);
    } catch (const StorageError &e) {
        log(QStringLiteral(" 标记订单状态失败!") + e.message());
        finish(task);
        return;
    }
    // Both %1 markers take the same kind, and the key count follows. For three self-service keys
    // this gives "...修改自助订单3条,本次通讯结束!".
    log(QStringLiteral(" 服务器返回修改%1状态结果正常,服务器处理完成,修改%1").arg(kind)
        + QString::number(keys.size()) + QStringLiteral("条,本次通讯结束!"));
    finish(task);
}
