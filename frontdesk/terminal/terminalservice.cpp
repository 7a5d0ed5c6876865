#include "terminalservice.h"

#include <frontdesk/foundation/untDataBase.h>

#include <platform/db/database.h>
#include <platform/db/storageerror.h>
#include <platform/text/gbk.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>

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

TerminalService::TerminalService(Settings settings, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_server(new QTcpServer(this)),
      m_interpreter(Database::main(), m_settings.machine)
{
    m_timefh.setObjectName(QStringLiteral("timefh"));
    m_timefh.setInterval(m_settings.tickMilliseconds);
    connect(&m_timefh, &QTimer::timeout, this, &TerminalService::timefhTimer);
    connect(m_server, &QTcpServer::newConnection, this, &TerminalService::onNewConnection);
}

TerminalService::~TerminalService() = default;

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

void TerminalService::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (m_connections.size() >= TerminalLimits::maxConnections || !allowed(peer)) {
            WriteDebugLog(QStringLiteral("terminal connection refused: ") + hostText(peer));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Connection &connection = m_connections[socket];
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
    switch (it->reader.feed(socket->readAll())) {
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
    const QString ip = hostText(socket->peerAddress());
    m_connections.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (keep && !lines.isEmpty())
        store(lines, ip);
}

void TerminalService::store(const QStringList &lines, const QString &ip)
{
    const TerminalRequest request(lines);
    const QDateTime now = QDateTime::currentDateTime();
    const QString digest = request.digest();
    try {
        Database db = Database::main();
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
        m_waiting[zj] = Waiting{ip, repeat ? QStringList() : lines};
        WriteDebugLog(QStringLiteral("terminal request from ") + ip + QStringLiteral(": ")
                      + request.command() + QLatin1Char(' ') + request.terminalNo());
        emit stored(zj);
        timerOn();
    } catch (const StorageError &e) {
        WriteDebugLog(QStringLiteral("terminal request not stored: ") + e.logText());
    }
}

void TerminalService::timefhTimer()
{
    // Every waiting request of this till, oldest first: one per tick would leave the others
    // waiting for the next arrival.
    QVector<QPair<qint64, QString>> rows;
    try {
        Database::main().select(QStringLiteral("select zj, ip from t1 where Processing=? and "
                                               "machineNo=? order by zj"),
                                {waitingMark, m_settings.machineNo}, [&rows](QSqlQuery &q) {
                                    while (q.next())
                                        rows.append({q.value(0).toLongLong(), q.value(1).toString()});
                                });
    } catch (const StorageError &e) {
        WriteDebugLog(e.logText());
        m_timefh.stop();
        return;
    }
    for (const auto &[zj, ip] : rows) {
        const auto it = m_waiting.find(zj);
        if (it == m_waiting.end()) {
            // Stored by another run of this till: nobody waits for it any more.
            answer(zj, ip, {});
            continue;
        }
        QStringList lines = it->second.lines;
        m_waiting.erase(it);
        if (lines.isEmpty())
            lines << QDateTime::currentDateTime().toString(timeFormat);
        answer(zj, ip, lines);
    }
    m_timefh.stop();
}

void TerminalService::answer(qint64 zj, const QString &ip, const QStringList &lines)
{
    if (!lines.isEmpty()) {
        const TerminalRequest request(lines);
        const TerminalOutcome outcome = m_interpreter.interpret(request);
        QStringList reply {lines.first()};
        reply += outcome.reply;
        SaveTerminalReply(m_settings.programDir, reply);
        sendReply(ip, reply);
        emit interpreted(outcome);
    }
    try {
        Database::main().exec(QStringLiteral("update t1 set Processing=? where zj=?"),
                              {doneMark, zj});
    } catch (const StorageError &e) {
        // Left waiting it would be answered again at the next tick; the request is done.
        m_waiting.erase(zj);
        WriteDebugLog(e.logText());
    }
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
