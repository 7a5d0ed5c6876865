#include "terminalservice.h"

#include <frontdesk/foundation/untDataBase.h>

#include <common/GlobalVal.h>

#include <platform/db/database.h>
#include <platform/db/storageerror.h>
#include <platform/text/gbk.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>

namespace {

const QString waitingMark = QStringLiteral("否");
const QString doneMark = QStringLiteral("是");
const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
constexpr int repeatSeconds = 5;

QString hostText(const QHostAddress &address)
{
    // An IPv4 peer of a dual-stack socket comes as ::ffff:a.b.c.d; the reply goes to a.b.c.d.
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

void SaveTerminalReply(const QString &programDir, const QStringList &reply)
{
    QDir().mkpath(programDir + QStringLiteral("txt"));
    QSaveFile file(programDir + QStringLiteral("txt/r1.txt"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(TerminalReplyBytes(reply));
    if (!file.commit())
        WriteDebugLog(QStringLiteral("txt/r1.txt not written: ") + file.errorString());
}

/**
 * The service's database side, on the service's own thread: stores each request in t1 and
 * interprets what waits, one request at a time, as the till was when the request came.
 */
class TerminalWorker
{
public:
    TerminalWorker(TerminalService *service, const TerminalService::Settings &settings,
                   TerminalThread &thread)
        : m_service(service), m_settings(settings), m_thread(thread)
    {
    }

    void store(const QStringList &received, const QString &ip, const TillIdentity &till);
    /** Interprets every waiting request of this till, oldest first. */
    void process();

private:
    struct Waiting
    {
        QString ip;
        QStringList lines;
        TillIdentity till;
        /** Stored blank as a repeat of a request of the last seconds. */
        bool repeat = false;
        QString digest;
        QString since; // the stored time less the repeat window
    };

    /** Whether a repeat still follows a request that went through: one the database kept
     *  from running (a lock not got in time) left no mark, so its retry is interpreted. */
    bool repeatsATakenRequest(qint64 zj, const Waiting &waiting);

    Database database() { return m_thread.database(); }
    void answer(qint64 zj, const QString &ip, const QStringList &lines, const TillIdentity &till);
    /** Hands the reply to the service's thread, which sends it. */
    void deliver(const QString &ip, const QStringList &reply, const TerminalOutcome &outcome);

    TerminalService *m_service;
    const TerminalService::Settings m_settings;
    TerminalThread &m_thread;
    std::map<qint64, Waiting> m_waiting;
};

namespace {

// What keeps a terminal without its answer is logged whether or not the debug log is on.
void logAlways(const QString &line)
{
    qWarning().noquote() << line;
    WriteDebugLog(line);
}

} // namespace

void TerminalWorker::store(const QStringList &received, const QString &ip,
                           const TillIdentity &till)
{
    const TerminalRequest request(received);
    const QStringList lines = TerminalRequest::fromReceivedLines(received).lines();
    const QDateTime now = QDateTime::currentDateTime();
    const QString digest = request.digest();
    try {
        Database db = database();
        const bool repeat =
            db.scalar(QStringLiteral("select count(*) from t1 where Time>=? and Digest=?"),
                      {now.addSecs(-repeatSeconds).toString(timeFormat), digest})
                .toInt()
            > 0;
        const qint64 zj = db.insertColumns(
            QStringLiteral("t1"),
            {QStringLiteral("Receive"), QStringLiteral("Time"), QStringLiteral("ip"),
             QStringLiteral("Processing"), QStringLiteral("machineNo"), QStringLiteral("Digest")},
            {repeat ? QString(QStringLiteral("")) : request.storedText(), now.toString(timeFormat),
             ip, waitingMark, m_settings.machineNo, digest});
        m_waiting[zj] = Waiting{ip, lines, till, repeat, digest,
                                now.addSecs(-repeatSeconds).toString(timeFormat)};
        WriteDebugLog(QStringLiteral("terminal request from ") + ip + QStringLiteral(": ")
                      + request.command() + QLatin1Char(' ') + request.terminalNo());
        QMetaObject::invokeMethod(
            m_service,
            [service = m_service, zj, atOnce = m_settings.interpretAtOnce] {
                emit service->stored(zj);
                if (!atOnce)
                    service->timerOn();
            },
            Qt::QueuedConnection);
    } catch (const StorageError &e) {
        // Not stored, so never interpreted: the terminal still hears that it failed.
        logAlways(QStringLiteral("terminal request from ") + ip + QStringLiteral(" not stored: ")
                  + e.logText());
        const TerminalRequest asRead(lines);
        if (asRead.lineCount() > 0) {
            QStringList reply {asRead.line(1)};
            const QString word = TerminalInterpreter::failureWord(asRead.command());
            if (!word.isEmpty())
                reply << word;
            deliver(ip, reply, TerminalOutcome());
        }
        return;
    }
    if (m_settings.interpretAtOnce)
        process();
}

void TerminalWorker::process()
{
    QVector<QPair<qint64, QString>> rows;
    try {
        database().select(QStringLiteral("select zj, ip from t1 where Processing=? and "
                                         "machineNo=? order by zj"),
                          {waitingMark, m_settings.machineNo}, [&rows](QSqlQuery &q) {
                              while (q.next())
                                  rows.append({q.value(0).toLongLong(), q.value(1).toString()});
                          });
    } catch (const StorageError &e) {
        logAlways(QStringLiteral("terminal requests not read: ") + e.logText());
        return;
    }
    for (const auto &[zj, ip] : rows) {
        const auto it = m_waiting.find(zj);
        if (it == m_waiting.end()) {
            // Stored by another run of this till: nobody waits for it any more.
            answer(zj, ip, {}, TillIdentity());
            continue;
        }
        const Waiting waiting = it->second;
        m_waiting.erase(it);
        QStringList lines = waiting.lines;
        if (waiting.repeat && repeatsATakenRequest(zj, waiting))
            lines = QStringList {QDateTime::currentDateTime().toString(timeFormat)};
        answer(zj, ip, lines, waiting.till);
    }
}

bool TerminalWorker::repeatsATakenRequest(qint64 zj, const Waiting &waiting)
{
    try {
        return database()
                   .scalar(QStringLiteral("select count(*) from t1 where Time>=? and Digest=? "
                                          "and zj<?"),
                           {waiting.since, waiting.digest, zj})
                   .toInt()
            > 0;
    } catch (const StorageError &e) {
        logAlways(QStringLiteral("terminal repeat not checked: ") + e.logText());
        return true;
    }
}

void TerminalWorker::answer(qint64 zj, const QString &ip, const QStringList &lines,
                            const TillIdentity &till)
{
    bool failed = false;
    if (!lines.isEmpty()) {
        SetThreadTillIdentity(till);
        const TerminalOutcome outcome = m_thread.interpreter().interpret(TerminalRequest(lines));
        failed = outcome.failed;
        QStringList reply {lines.first()};
        reply += outcome.reply;
        SaveTerminalReply(m_settings.programDir, reply);
        deliver(ip, reply, outcome);
    }
    try {
        // A request the database kept from running was not taken: its retry is no repeat.
        database().exec(QStringLiteral("update t1 set Processing=?")
                            + QLatin1String(failed ? ", Digest=NULL" : "")
                            + QStringLiteral(" where zj=?"),
                        {doneMark, zj});
    } catch (const StorageError &e) {
        // Left waiting it would be answered again at the next tick; the request is done.
        m_waiting.erase(zj);
        logAlways(QStringLiteral("terminal request not marked answered: ") + e.logText());
    }
}

void TerminalWorker::deliver(const QString &ip, const QStringList &reply,
                             const TerminalOutcome &outcome)
{
    QMetaObject::invokeMethod(
        m_service,
        [service = m_service, ip, reply, outcome] {
            service->sendReply(ip, reply);
            if (!outcome.reply.isEmpty() || !outcome.statusTexts.isEmpty())
                emit service->interpreted(outcome);
        },
        Qt::QueuedConnection);
}

TerminalService::TerminalService(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_server(new QTcpServer(this))
{
    m_clock.start();
    m_timefh.setObjectName(QStringLiteral("timefh"));
    m_timefh.setInterval(m_settings.tickMilliseconds);
    connect(&m_timefh, &QTimer::timeout, this, &TerminalService::timefhTimer);
    connect(m_server, &QTcpServer::newConnection, this, &TerminalService::onNewConnection);
    m_thread = std::make_unique<TerminalThread>(QStringLiteral("terminals"),
                                                 m_settings.lockWaitMilliseconds,
                                                 m_settings.machine);
    m_worker = std::make_unique<TerminalWorker>(this, m_settings, *m_thread);
}

TerminalService::~TerminalService()
{
    m_thread.reset();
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
    m_server->setMaxPendingConnections(TerminalLimits::maxConnections);
    if (!m_server->listen(m_settings.listenAddress, m_settings.port)) {
        if (error)
            *error = m_server->errorString();
        WriteDebugLog(QStringLiteral("terminal service not listening: ") + m_server->errorString());
        return false;
    }
    return true;
}

quint16 TerminalService::port() const
{
    return m_server->serverPort();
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
    qint64 heard = 0;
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
        connection.host = host;
        connection.lastHeard = m_clock.elapsed();
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        connect(connection.deadline, &QTimer::timeout, this, [this, socket] {
            WriteDebugLog(QStringLiteral("terminal request too slow: ")
                          + hostText(socket->peerAddress()));
            finishConnection(socket, false);
        });
        connection.deadline->start(m_settings.requestMilliseconds);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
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
        it->lastHeard = m_clock.elapsed();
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
    const QString ip = it->host;
    m_connections.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (keep && !lines.isEmpty()) {
        // The cashier as he is now, read here on the main thread.
        const TillIdentity till {m_settings.machineNo, GstrCashierNo, GstrCashierName};
        m_thread->post([worker = m_worker.get(), lines, ip, till] { worker->store(lines, ip, till); });
    }
}

void TerminalService::timefhTimer()
{
    m_thread->post([worker = m_worker.get()] { worker->process(); });
    m_timefh.stop();
}

void TerminalService::sendReply(const QString &ip, const QStringList &reply)
{
    auto *socket = new QTcpSocket(this);
    auto *timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    ++m_replies;
    const QByteArray bytes = TerminalReplyBytes(reply);
    auto done = [this, socket, ip](bool delivered) {
        if (socket->property("done").toBool())
            return;
        socket->setProperty("done", true);
        --m_replies;
        if (!delivered)
            WriteDebugLog(QStringLiteral("terminal reply not delivered: ") + ip);
        emit replyFinished(ip, delivered);
        socket->deleteLater();
    };
    connect(timeout, &QTimer::timeout, this, [socket, done] {
        socket->abort();
        done(false);
    });
    connect(socket, &QTcpSocket::connected, this, [socket, bytes, timeout] {
        timeout->stop();
        socket->setProperty("connected", true);
        socket->write(bytes);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, this,
            [socket, done] { done(socket->property("connected").toBool()); });
    connect(socket, &QTcpSocket::errorOccurred, this, [socket, done] {
        if (!socket->property("connected").toBool())
            done(false);
    });
    timeout->start(m_settings.replyConnectMilliseconds);
    socket->connectToHost(ip, m_settings.port ? m_settings.port : port());
}
