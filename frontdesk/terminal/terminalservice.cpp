#include "terminalservice.h"

#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>
#include <common/timetext.h>

#include <platform/db/database.h>
#include <platform/db/storageerror.h>
#include <platform/text/gbk.h>

#include <QDateTime>
#include <QDebug>
#include <QSemaphore>
#include <QSet>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

const QString waitingMark = QStringLiteral("否");
const QString doneMark = QStringLiteral("是");
constexpr int repeatSeconds = 5;

QString hostText(const QHostAddress &address)
{
    // An IPv4 peer of a dual-stack socket comes as ::ffff:a.b.c.d; the reply goes to a.b.c.d.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

/**
 * The service's database side on one of its threads: stores a request in t1 and interprets
 * it, as the till was when the request came.
 */
class TerminalWorker
{
public:
    using Job = TerminalService::Job;

    TerminalWorker(TerminalService *service, const TerminalService::Settings &settings,
                   TerminalThread &thread)
        : m_service(service)
        , m_settings(settings)
        , m_thread(thread)
    { }

    /** Stores the job's request unless it is stored, and interprets it if it should. */
    Job run(Job job);
    /** Marks the rows whose marks failed before; true when none is left. */
    bool catchUp();

private:
    /** A row of t1 answered, whose marks wait for the database. */
    struct Unmarked
    {
        qint64 zj = 0;
        bool repeat = false;
    };

    /**
     * The row's key; 0 when it could not be stored (the terminal heard its failure word). With
     * repeats, whether a request the same as this one was taken is read in the same statement.
     */
    qint64 store(const Job &job, std::optional<bool> *repeats = nullptr);
    /** Interprets the stored request; repeats as store() read it, else read here. */
    void interpret(const Job &job, std::optional<bool> repeats = std::nullopt);
    /** Whether a request the same as this one was taken (interpreted, not kept from running by
     *  the database) since job.repeatsSince; nothing when that cannot be read. */
    std::optional<bool> repeatsATakenRequest(const Job &job, const QString &digest);
    /** Marks the row answered (and a repeat's text emptied); false when the database failed. */
    bool markAnswered(const Unmarked &row, bool logFailure = true);

    Database database() { return m_thread.database(); }
    QDateTime now() const
    {
        return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTime();
    }
    /** Hands the reply to the service's thread, which sends it. */
    void deliver(const QString &ip, const QStringList &reply, const TerminalOutcome &outcome);

    TerminalService *m_service;
    const TerminalService::Settings m_settings;
    TerminalThread &m_thread;
    std::vector<Unmarked> m_unmarked;
    QString m_digest; // of the job being run
    bool m_answered = false; // the job's reply was handed over
};

namespace {

// What keeps a terminal without its answer is logged whether or not the debug log is on.
void logAlways(const QString &line)
{
    qWarning().noquote() << line;
    WriteDebugLog(line);
}

// Only the row of a request taken holds the digest: a repeat's, a failed one's and one never
// interpreted do not.
const QString repeatCountSql
    = QStringLiteral("(select count(*) from t1 where Time>=? and Digest=?)");

QVariantList repeatCountValues(const QDateTime &since, const QString &digest)
{
    return {since.toString(TimeText::format), digest};
}

/**
 * What a request must keep its order with: its desks, else its terminal. Copies of a request
 * share them, so a copy is checked for a repeat only once the one before it was answered.
 */
QStringList orderKeys(const QStringList &received)
{
    const TerminalRequest request = TerminalRequest::fromReceivedLines(received);
    QStringList keys;
    for (const QString &desk : TerminalInterpreter::desksOf(request))
        keys << QStringLiteral("desk ") + desk;
    if (keys.isEmpty())
        keys << QStringLiteral("terminal ") + request.terminalNo();
    return keys;
}

/** Whether a request that came at came is within the repeat window of one at earlier. */
bool withinRepeatWindow(const QDateTime &earlier, const QDateTime &came)
{
    // In whole seconds as the t1.Time texts compare.
    return earlier.isValid()
        && earlier.toString(TimeText::format)
        >= came.addSecs(-repeatSeconds).toString(TimeText::format);
}

} // namespace

TerminalWorker::Job TerminalWorker::run(Job job)
{
    job.storedNow = false;
    m_digest = job.digest;
    m_answered = false;
    std::optional<bool> repeats;
    if (job.zj == 0) {
        job.zj = store(job, job.interpret ? &repeats : nullptr);
        if (job.zj == 0) {
            // Rows answered before are still to be marked: the timer must go on trying them.
            job.marksLeft = !m_unmarked.empty();
            job.answered = m_answered;
            return job;
        }
        job.storedNow = true;
    }
    if (job.interpret)
        interpret(job, repeats);
    job.answered = m_answered;
    job.marksLeft = !catchUp();
    return job;
}

bool TerminalWorker::catchUp()
{
    while (!m_unmarked.empty()) {
        // Tried again every little while until the database answers: logged the first time.
        if (!markAnswered(m_unmarked.front(), false))
            return false;
        m_unmarked.erase(m_unmarked.begin());
    }
    return true;
}

qint64 TerminalWorker::store(const Job &job, std::optional<bool> *repeats)
{
    const TerminalRequest request(job.received);
    try {
        const QVariantList row {request.storedText(), job.at.toString(TimeText::format), job.ip,
                                waitingMark, m_settings.machineNo};
        const QStringList columns {QStringLiteral("Receive"), QStringLiteral("Time"),
                                   QStringLiteral("ip"), QStringLiteral("Processing"),
                                   QStringLiteral("machineNo")};
        qint64 zj = 0;
        if (!repeats) {
            zj = database().insertColumns(QStringLiteral("t1"), columns, row);
        } else {
            // The row and the repeat check in one statement: the check cannot see the new row,
            // whose digest is written only once the request is taken.
            database().select(
                QStringLiteral("insert into t1 (") + columns.join(QLatin1Char(','))
                    + QStringLiteral(") values (?,?,?,?,?) returning zj, ") + repeatCountSql,
                row + repeatCountValues(job.repeatsSince, job.digest), [&](QSqlQuery &q) {
                    if (!q.next())
                        return;
                    zj = q.value(0).toLongLong();
                    *repeats = q.value(1).toInt() > 0;
                });
            if (zj == 0)
                throw StorageError(QStringLiteral("t1 row not stored"));
        }
        WriteDebugLog(QStringLiteral("terminal request from ") + job.ip + QStringLiteral(": ")
                      + request.command() + QLatin1Char(' ') + request.terminalNo());
        return zj;
    } catch (const StorageError &e) {
        // Not stored, so never interpreted: the terminal still hears that it failed.
        logAlways(QStringLiteral("terminal request from ") + job.ip
                  + QStringLiteral(" not stored: ") + e.logText());
        const TerminalRequest asRead = TerminalRequest::fromReceivedLines(job.received);
        if (asRead.lineCount() > 0) {
            QStringList reply {asRead.line(1)};
            const QString word = TerminalInterpreter::failureWord(asRead.command());
            if (!word.isEmpty())
                reply << word;
            deliver(job.ip, reply, TerminalOutcome());
        }
        return 0;
    }
}

std::optional<bool> TerminalWorker::repeatsATakenRequest(const Job &job, const QString &digest)
{
    try {
        return database()
                   .scalar(QStringLiteral("select ") + repeatCountSql,
                           repeatCountValues(job.repeatsSince, digest))
                   .toInt()
            > 0;
    } catch (const StorageError &e) {
        logAlways(QStringLiteral("terminal repeat not checked: ") + e.logText());
        return std::nullopt;
    }
}

void TerminalWorker::interpret(const Job &job, std::optional<bool> repeats)
{
    const QString &digest = job.digest;
    QStringList lines = TerminalRequest::fromReceivedLines(job.received).lines();
    bool repeat = false;
    if (!lines.isEmpty()) {
        // Requests the same as this one were interpreted before it: they keep their order.
        if (!repeats)
            repeats = repeatsATakenRequest(job, digest);
        if (!repeats) {
            // Not interpreted: the terminal sends it again, and the copy is checked once the
            // database answers. Read as a repeat, it could stand for an order never stored.
            QStringList reply {lines.first()};
            const QString word = TerminalInterpreter::failureWord(
                TerminalRequest::fromReceivedLines(job.received).command());
            if (!word.isEmpty())
                reply << word;
            deliver(job.ip, reply, TerminalOutcome());
            lines.clear();
        } else {
            repeat = *repeats;
        }
    }
    bool marked = false;
    if (!lines.isEmpty()) {
        std::optional<TerminalRequestMark> mark;
        if (repeat)
            lines = QStringList {now().toString(TimeText::format)};
        else
            mark = TerminalRequestMark {job.zj, digest, doneMark};
        SetThreadTillIdentity(job.till);
        const TerminalOutcome outcome
            = m_thread.interpreter().interpret(TerminalRequest(lines), now(), mark);
        QStringList reply {lines.first()};
        reply += outcome.reply;
        SaveTerminalReply(m_settings.programDir, reply);
        deliver(job.ip, reply, outcome);
        marked = outcome.marked;
    }
    // A mark written with the command (or for its refusal) marked the row answered too.
    if (marked)
        return;
    const Unmarked row {job.zj, repeat};
    if (!markAnswered(row))
        m_unmarked.push_back(row);
}

bool TerminalWorker::markAnswered(const Unmarked &row, bool logFailure)
{
    QString sql = QStringLiteral("update t1 set Processing=?");
    QVariantList values {doneMark};
    if (row.repeat) {
        sql += QStringLiteral(", Receive=?");
        values << QString(QStringLiteral(""));
    }
    sql += QStringLiteral(" where zj=?");
    values << row.zj;
    try {
        database().exec(sql, values);
        return true;
    } catch (const StorageError &e) {
        if (logFailure)
            logAlways(QStringLiteral("terminal request not marked answered: ") + e.logText());
        return false;
    }
}

void TerminalWorker::deliver(const QString &ip, const QStringList &reply,
                             const TerminalOutcome &outcome)
{
    TerminalService *service = m_service;
    // The terminal may send again the moment it hears the answer: by then its copy is no
    // longer on its way, though the row is still being marked here.
    const bool closing = !std::exchange(m_answered, true);
    service->onNetwork([service, ip, reply, closing, digest = m_digest, taken = outcome.marked] {
        if (closing)
            service->closeCopy(digest, taken);
        service->sendReply(ip, reply);
    });
    if (!outcome.reply.isEmpty() || !outcome.statusTexts.isEmpty())
        service->notify([service, outcome] { emit service->interpreted(outcome); });
}

TerminalService::TerminalService(Settings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    m_clock.start();
    m_timefh.setObjectName(QStringLiteral("timefh"));
    m_timefh.setInterval(m_settings.tickMilliseconds);
    connect(&m_timefh, &QTimer::timeout, this, &TerminalService::timefhTimer);
    m_identity = GlobalTillIdentity();
    m_identityTimer.setInterval(identityMilliseconds);
    connect(&m_identityTimer, &QTimer::timeout, this, &TerminalService::takeIdentity);
    for (int i = 0; i < std::max(1, m_settings.workers); ++i) {
        m_threads.push_back(
            std::make_unique<TerminalThread>(QStringLiteral("terminals %1").arg(i + 1),
                                             m_settings.lockWaitMilliseconds, m_settings.machine));
        m_workers.push_back(std::make_unique<TerminalWorker>(this, m_settings, *m_threads.back()));
    }
    m_slots.resize(m_threads.size());
    m_marksLeft.resize(m_threads.size(), false);
    m_home = new QObject;
    m_home->moveToThread(&m_network);
    // Emitted on the thread as it ends: the sockets and timers living there go with it.
    connect(
        &m_network, &QThread::finished, m_home, [this] { delete m_home; }, Qt::DirectConnection);
    m_network.setObjectName(QStringLiteral("terminal network"));
    m_network.start();
}

TerminalService::~TerminalService()
{
    // No job goes to a worker any more; then the workers end, handing what they finish to the
    // network thread, which goes last.
    QMetaObject::invokeMethod(
        m_home, [this] { m_closing = true; }, Qt::BlockingQueuedConnection);
    m_threads.clear();
    m_network.quit();
    m_network.wait();
}

void TerminalService::onNetwork(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_home, std::move(work), Qt::QueuedConnection);
}

void TerminalService::notify(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void TerminalService::takeIdentity()
{
    const TillIdentity identity = GlobalTillIdentity();
    const std::lock_guard<std::mutex> lock(m_identityMutex);
    m_identity = identity;
}

TillIdentity TerminalService::identity() const
{
    const std::lock_guard<std::mutex> lock(m_identityMutex);
    return m_identity;
}

bool TerminalService::start(QString *error)
{
    try {
        Database::main().exec(QStringLiteral("update t1 set Processing=? where machineNo=? and "
                                             "Processing=?"),
                              {doneMark, m_settings.machineNo, waitingMark});
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        if (error)
            *error = e.message();
        return false;
    }
    // Every worker opens its connections now, side by side, so the first terminals wait for
    // none. A server that does not answer holds the start no longer than a little while: a
    // worker whose connection failed opens it with its first request, as it would have anyway.
    auto opened = std::make_shared<QSemaphore>();
    for (const std::unique_ptr<TerminalThread> &thread : m_threads) {
        thread->post([opened, thread = thread.get()] {
            thread->database();
            opened->release();
        });
    }
    opened->tryAcquire(int(m_threads.size()), startWaitMilliseconds);
    takeIdentity();
    m_identityTimer.start();
    QString failure;
    QMetaObject::invokeMethod(
        m_home,
        [this, &failure] {
            if (!m_server) {
                m_server = new QTcpServer(m_home);
                m_server->setMaxPendingConnections(TerminalLimits::maxConnections);
                connect(m_server, &QTcpServer::newConnection, m_home,
                        [this] { onNewConnection(); });
                m_catchUp = new QTimer(m_home);
                m_catchUp->setInterval(catchUpMilliseconds);
                connect(m_catchUp, &QTimer::timeout, m_home, [this] { catchUp(); });
            }
            if (m_server->listen(m_settings.listenAddress, m_settings.port))
                m_port = m_server->serverPort();
            else
                failure = m_server->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        WriteDebugLog(QStringLiteral("terminal service not listening: ") + failure);
        return false;
    }
    return true;
}

quint16 TerminalService::port() const
{
    return m_port;
}

void TerminalService::timerOn()
{
    if (!m_timefh.isActive())
        m_timefh.start();
}

bool TerminalService::allowed(const QHostAddress &peer) const
{
    if (m_settings.allowList.isEmpty())
        return true;
    for (const QHostAddress &host : m_settings.allowList) {
        if (host.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

void TerminalService::dropIdlest(const QString &host)
{
    QTcpSocket *idlest = nullptr;
    quint64 heard = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (!host.isEmpty() && it->host != host)
            continue;
        if (!idlest || it->lastHeard < heard) {
            idlest = it.key();
            heard = it->lastHeard;
        }
    }
    if (!idlest)
        return;
    WriteDebugLog(QStringLiteral("terminal connection idle longest closed: ")
                  + m_connections.value(idlest).host);
    finishConnection(idlest, false);
}

void TerminalService::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!allowed(peer)) {
            WriteDebugLog(QStringLiteral("terminal connection refused: ") + hostText(peer));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QString host = hostText(peer);
        // A newcomer may be a terminal with its request: room is made by closing the
        // connection that has kept quiet longest, first among its own host's.
        int fromHost = 0;
        for (const Connection &c : std::as_const(m_connections))
            fromHost += c.host == host ? 1 : 0;
        if (fromHost >= TerminalLimits::maxConnectionsPerHost)
            dropIdlest(host);
        else if (m_connections.size() >= TerminalLimits::maxConnections)
            dropIdlest(QString());
        Connection &connection = m_connections[socket];
        m_connectionsOpen = int(m_connections.size());
        connection.host = host;
        connection.lastHeard = ++m_heard;
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        connect(connection.deadline, &QTimer::timeout, m_home, [this, socket] {
            WriteDebugLog(QStringLiteral("terminal request too slow: ")
                          + hostText(socket->peerAddress()));
            finishConnection(socket, false);
        });
        connection.deadline->start(m_settings.requestMilliseconds);
        connect(socket, &QTcpSocket::readyRead, m_home, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, m_home,
                [this, socket] { onDisconnected(socket); });
        onReadyRead(socket);
    }
}

void TerminalService::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const QByteArray bytes = socket->readAll();
    if (!bytes.isEmpty())
        it->lastHeard = ++m_heard;
    switch (it->reader.feed(bytes)) {
    case TerminalLineReader::State::Complete:
        finishConnection(socket, true);
        break;
    case TerminalLineReader::State::TooLarge:
        WriteDebugLog(QStringLiteral("terminal request too large: ")
                      + hostText(socket->peerAddress()));
        finishConnection(socket, false);
        break;
    case TerminalLineReader::State::Reading:
        break;
    }
}

void TerminalService::onDisconnected(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->reader.feed(socket->readAll());
    finishConnection(socket, it->reader.finish() == TerminalLineReader::State::Complete);
}

void TerminalService::finishConnection(QTcpSocket *socket, bool keep)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    const QStringList lines = it->reader.lines();
    std::optional<Job> job;
    if (keep && !lines.isEmpty()) {
        // It came when its last bytes did, before its connection is closed.
        job.emplace();
        job->received = lines;
        job->ip = it->host;
        job->till = identity();
        job->till.machineNo = m_settings.machineNo;
        job->at = now();
        job->digest = TerminalRequest(lines).digest();
        job->repeatsSince = openCopy(job->digest, job->at);
        job->interpret = m_settings.interpretAtOnce;
        // Stored anywhere, in order only when interpreted with it.
        if (job->interpret)
            job->keys = orderKeys(lines);
    }
    m_connections.erase(it);
    m_connectionsOpen = int(m_connections.size());
    socket->disconnect(m_home);
    socket->abort();
    socket->deleteLater();
    if (job) {
        m_queue.push_back(std::move(*job));
        dispatch();
    }
}

QDateTime TerminalService::openCopy(const QString &digest, const QDateTime &at)
{
    for (auto it = m_copies.begin(); it != m_copies.end();) {
        if (it->open == 0 && !withinRepeatWindow(it->taken, at))
            it = m_copies.erase(it);
        else
            ++it;
    }
    Copies &copies = m_copies[digest];
    // A copy of one still on its way, or answered a moment ago, is the same order however long
    // it waited: the window reaches back to the first of them.
    if (copies.open == 0 && !copies.taken.isValid())
        copies.from = at;
    ++copies.open;
    return copies.from.addSecs(-repeatSeconds);
}

void TerminalService::closeCopy(const QString &digest, bool taken)
{
    auto it = m_copies.find(digest);
    if (it == m_copies.end())
        return;
    --it->open;
    if (taken)
        it->taken = now();
}

QDateTime TerminalService::now() const
{
    return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTime();
}

void TerminalService::dispatch()
{
    if (m_closing)
        return;
    for (size_t w = 0; w < m_slots.size() && !m_queue.empty(); ++w) {
        if (m_slots[w].busy)
            continue;
        QSet<QString> taken;
        for (const Slot &slot : m_slots) {
            for (const QString &key : slot.keys)
                taken.insert(key);
        }
        auto pick = m_queue.begin();
        for (; pick != m_queue.end(); ++pick) {
            const bool free
                = std::none_of(pick->keys.cbegin(), pick->keys.cend(),
                               [&taken](const QString &k) { return taken.contains(k); });
            if (free)
                break;
            // Whatever shares a key with a job left waiting waits behind it.
            for (const QString &key : pick->keys)
                taken.insert(key);
        }
        if (pick == m_queue.end())
            return;
        Job job = std::move(*pick);
        m_queue.erase(pick);
        m_slots[w] = Slot {true, job.keys};
        const int worker = int(w);
        m_threads[w]->post([this, worker, job, run = m_workers[w].get()] {
            const Job done = run->run(job);
            onNetwork([this, worker, done] { jobDone(worker, done); });
        });
    }
}

void TerminalService::jobDone(int worker, const Job &job)
{
    m_slots[size_t(worker)] = Slot();
    noteMarksLeft(worker, job.marksLeft);
    if (job.zj != 0 && !job.interpret) {
        m_stored.push_back(job);
        notify([this] { timerOn(); });
    } else if (!job.answered) {
        // Unanswered, it was not taken either: a taken one closed its copy with its reply.
        closeCopy(job.digest, false);
    }
    if (job.storedNow)
        notify([this, zj = job.zj] { emit stored(zj); });
    dispatch();
}

void TerminalService::noteMarksLeft(int worker, bool left)
{
    m_marksLeft[size_t(worker)] = left;
    if (left && !m_catchUp->isActive())
        m_catchUp->start();
    else if (std::find(m_marksLeft.cbegin(), m_marksLeft.cend(), true) == m_marksLeft.cend())
        m_catchUp->stop();
}

void TerminalService::catchUp()
{
    if (m_closing)
        return;
    for (size_t w = 0; w < m_slots.size(); ++w) {
        if (!m_marksLeft[w] || m_slots[w].busy)
            continue;
        m_slots[w] = Slot {true, {}};
        const int worker = int(w);
        m_threads[w]->post([this, worker, run = m_workers[w].get()] {
            const bool left = !run->catchUp();
            onNetwork([this, worker, left] {
                m_slots[size_t(worker)] = Slot();
                noteMarksLeft(worker, left);
                dispatch();
            });
        });
    }
}

void TerminalService::timefhTimer()
{
    m_timefh.stop();
    onNetwork([this] { takeUpStored(); });
}

void TerminalService::takeUpStored()
{
    std::sort(m_stored.begin(), m_stored.end(),
              [](const Job &a, const Job &b) { return a.zj < b.zj; });
    for (Job &job : m_stored) {
        job.interpret = true;
        job.keys = orderKeys(job.received);
        m_queue.push_back(std::move(job));
    }
    m_stored.clear();
    dispatch();
}

void TerminalService::sendReply(const QString &ip, const QStringList &reply)
{
    ++m_replies;
    tryReply(ip, TerminalReplyBytes(reply), reply.value(0),
             m_clock.elapsed() + m_settings.replyMilliseconds);
}

void TerminalService::tryReply(const QString &ip, const QByteArray &bytes, const QString &head,
                               qint64 until)
{
    constexpr int retryMilliseconds = 250;
    auto *socket = new QTcpSocket(m_home);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    auto done = [this, socket, ip, bytes, head, until](bool delivered) {
        if (socket->property("done").toBool())
            return;
        socket->setProperty("done", true);
        socket->deleteLater();
        // A busy machine may not answer a connection in time: the terminal still waits.
        if (!delivered && m_clock.elapsed() + retryMilliseconds < until) {
            WriteDebugLog(QStringLiteral("terminal reply not delivered, tried again: ") + ip);
            notify([this, ip] { emit replyRetrying(ip); });
            QTimer::singleShot(retryMilliseconds, m_home, [this, ip, bytes, head, until] {
                tryReply(ip, bytes, head, until);
            });
            return;
        }
        --m_replies;
        if (!delivered) {
            logAlways(QStringLiteral("terminal reply given up: ") + ip + QLatin1Char(' ') + head);
            notify([this, text = QStringLiteral("回复点菜机失败:") + ip + QLatin1Char(' ') + head] {
                emit replyLost(text);
            });
        }
        notify([this, ip, delivered] { emit replyFinished(ip, delivered); });
    };
    connect(timeout, &QTimer::timeout, m_home, [socket, done] {
        socket->abort();
        done(false);
    });
    connect(socket, &QTcpSocket::connected, m_home, [socket, bytes, timeout] {
        timeout->stop();
        socket->setProperty("connected", true);
        socket->write(bytes);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, m_home,
            [socket, done] { done(socket->property("connected").toBool()); });
    connect(socket, &QTcpSocket::errorOccurred, m_home, [socket, done] {
        if (!socket->property("connected").toBool())
            done(false);
    });
    timeout->start(m_settings.replyConnectMilliseconds);
    socket->connectToHost(ip, m_settings.port ? m_settings.port : port());
}
