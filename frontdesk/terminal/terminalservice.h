#pragma once

#include "terminalinterpreter.h"
#include "terminalrequest.h"
#include "terminalthread.h"

#include <common/tillidentity.h>

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

class QTcpServer;
class QTcpSocket;
class TerminalWorker;

/**
 * The till's TCP service for the ordering terminals. A terminal connects, sends one request as
 * GBK lines ended by CR LF and closes (or sends an empty line); the request is stored in t1 (a
 * repeat of the same request within 5 s is stored empty) and interpreted at once when nothing
 * else is being interpreted; the tick timer timefh takes up whatever still waits, oldest
 * first. Storing and interpreting run one request at a time on a thread of the service's own,
 * whose database connection waits only briefly for a lock: a request that cannot get one is
 * answered with its command's failure word, and the till's window never waits. The reply goes
 * back over a new connection to the sender's address on the same port and is also saved in
 * txt/r1.txt. A login's password is never stored. One address holds a few connections at
 * most, and a newcomer always gets in: when the service is full the connection idle longest
 * goes.
 */
class TerminalService : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QHostAddress listenAddress = QHostAddress::Any;
        quint16 port = 0;
        QString machineNo; // GstrMachineNo when the service starts; the lines carry it
        int machine = 0; // the machine number as desks hold it (zzgl.Conflict)
        int tickMilliseconds = 500;
        int replyConnectMilliseconds = 2000;
        /** How long one request may take to arrive. */
        int requestMilliseconds = TerminalLimits::requestMilliseconds;
        /** How long storing or interpreting a request waits for a lock another holds. */
        int lockWaitMilliseconds = 3000;
        /** Interpret a stored request at once; off, only the tick does (tests of the tick). */
        bool interpretAtOnce = true;
        /** Hosts that may send requests; empty lets every host in. */
        QList<QHostAddress> allowList;
        /** Where txt/r1.txt is written (the program folder, with a trailing "/"). */
        QString programDir;
    };

    explicit TerminalService(Settings settings, QObject *parent = nullptr);
    ~TerminalService() override;

    /**
     * Marks requests left waiting from before the start as answered (they are not
     * interpreted: their terminals have long given up) and listens. False with the reason.
     */
    bool start(QString *error = nullptr);
    quint16 port() const;

    /** Switches the tick timer on (a request stored switches it on too). */
    void timerOn();
    QTimer *timefh() { return &m_timefh; }
    /** One tick: has every waiting request of this till interpreted, oldest first, and
     *  returns at once. */
    void timefhTimer();

    /** Replies being sent right now. */
    int repliesInFlight() const { return m_replies; }
    /** Connections taken and not yet closed. */
    int connectionsOpen() const { return int(m_connections.size()); }

signals:
    /** A request was interpreted (main thread): the window shows the texts, reloads desks. */
    void interpreted(const TerminalOutcome &outcome);
    /** A request was stored in t1 (tests). */
    void stored(qint64 zj);
    /** A reply went out or could not (tests, log). */
    void replyFinished(const QString &host, bool delivered);

private:
    friend class TerminalWorker;
    struct Connection
    {
        TerminalLineReader reader;
        QTimer *deadline = nullptr;
        QString host;
        qint64 lastHeard = 0; // m_clock when the last bytes came (or it was taken)
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    void finishConnection(QTcpSocket *socket, bool store);
    /** Closes the connection of the host (any host when empty) idle longest. */
    void dropIdlest(const QString &host);
    void sendReply(const QString &ip, const QStringList &reply);
    bool allowed(const QHostAddress &peer) const;

    Settings m_settings;
    QTcpServer *m_server = nullptr;
    QTimer m_timefh;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, Connection> m_connections;
    std::unique_ptr<TerminalWorker> m_worker; // used on m_thread only
    std::unique_ptr<TerminalThread> m_thread; // goes first: its jobs use m_worker
    int m_replies = 0;
};

/** Saves the reply in txt/r1.txt of the program folder (GBK, CR LF), replacing it. */
void SaveTerminalReply(const QString &programDir, const QStringList &reply);
