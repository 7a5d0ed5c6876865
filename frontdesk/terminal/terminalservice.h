#pragma once

#include "terminalinterpreter.h"
#include "terminalreplyfile.h"
#include "terminalrequest.h"
#include "terminalthread.h"

#include <common/tillidentity.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTcpServer;
class QTcpSocket;
class TerminalWorker;

/**
 * The till's TCP service for the ordering terminals. A terminal connects, sends one request as
 * GBK lines ended by CR LF and closes (or sends an empty line); the request is stored in t1 and
 * interpreted at once (or, with interpretAtOnce off, by the tick timer timefh, oldest first). A
 * request the same as one taken within 5 s, or as one still waiting or being interpreted, or
 * answered within 5 s before it came (a terminal resends while a hung server keeps its answer),
 * is the same order: once that one is taken it is answered with the time only and its row keeps
 * an empty Receive. Storing and interpreting run on a few threads of the service's own, each with
 * a database connection that waits only briefly for a lock: a request that cannot get one is
 * answered with its command's failure word. Requests for one desk (without a desk, from one
 * terminal) are interpreted one after another in the order they came; a request waiting for a
 * lock holds up no other desk's, and the till's window never waits. The reply goes back over a
 * new connection to the sender's address on the same port, tried again while the terminal
 * still waits, and is also saved in txt/r1.txt. A login's password is never stored. One address
 * holds a few connections at most, and a newcomer always gets in: when the service is full the
 * connection idle longest goes. A request is answered as taken only when its change is known
 * saved; rows answered while the database failed are marked once it answers again. Requests
 * are taken and replies sent on a thread of the service's own, so a busy window holds up no
 * terminal; the signals come on the thread that made the service. The cashier a request is
 * written as is the one that thread gave at most identityMilliseconds before it came.
 */
class TerminalService : public QObject
{
    Q_OBJECT
public:
    /** How often rows answered while the database failed are marked again, until they are. */
    static constexpr int catchUpMilliseconds = 1000;
    /** How long the start waits at most for the workers to open their connections. */
    static constexpr int startWaitMilliseconds = 5000;
    /** How often the cashier that requests are written as is read from the window's thread. */
    static constexpr int identityMilliseconds = 100;

    struct Settings
    {
        QHostAddress listenAddress = QHostAddress::Any;
        quint16 port = 0;
        QString machineNo; // GstrMachineNo when the service starts; the lines carry it
        int machine = 0; // the machine number as desks hold it (zzgl.Conflict)
        int tickMilliseconds = 500;
        /** How long one try to connect back to a terminal may take. */
        int replyConnectMilliseconds = 2000;
        /** How long a terminal waits for its reply: one not delivered is tried again until then. */
        int replyMilliseconds = 10000;
        /** Threads that interpret requests of different desks side by side. */
        int workers = 8;
        /** The till's clock, read on the service's threads; empty for the system's. */
        std::function<QDateTime()> clock;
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
     * interpreted: their terminals have long given up), has every worker open its database
     * connections and listens. False with the reason.
     */
    bool start(QString *error = nullptr);
    quint16 port() const;

    /** Switches the tick timer on (a request stored switches it on too). */
    void timerOn();
    QTimer *timefh() { return &m_timefh; }
    /** One tick: has every request stored and not yet interpreted taken up, oldest first, and
     *  returns at once. */
    void timefhTimer();

    /** Replies being sent right now. */
    int repliesInFlight() const { return m_replies; }
    /** Connections taken and not yet closed. */
    int connectionsOpen() const { return m_connectionsOpen; }

signals:
    /** A request was interpreted (main thread): the window shows the texts, reloads desks. */
    void interpreted(const TerminalOutcome &outcome);
    /** A request was stored in t1 (tests). */
    void stored(qint64 zj);
    /** A reply went out or was given up (tests, log). */
    void replyFinished(const QString &host, bool delivered);
    /** A try to deliver a reply failed; it is tried again shortly (tests). */
    void replyRetrying(const QString &host);
    /** A reply no try delivered while the terminal waited: the text for the status pane. */
    void replyLost(const QString &text);

private:
    friend class TerminalWorker;
    /** One request on its way: stored once, then interpreted. */
    struct Job
    {
        QStringList received; // the lines as they came
        QString ip;
        TillIdentity till; // as the window's thread last gave it when the request came
        QDateTime at; // when it came: its t1.Time
        QString digest;
        QDateTime repeatsSince; // a request the same as this one taken since then makes it a repeat
        QStringList keys; // its desks, or its terminal: requests sharing one keep their order
        bool interpret = true; // false: stored only, the tick takes it up
        qint64 zj = 0; // its t1 row once stored
        bool storedNow = false; // by the run that just ended
        bool marksLeft = false; // its worker has answered rows whose marks failed
        bool answered = false; // its reply went out, and its copy was closed with it
    };
    struct Slot
    {
        bool busy = false;
        QStringList keys;
    };
    /** Requests the same as each other (one digest) that may stand for one order. */
    struct Copies
    {
        int open = 0; // waiting, stored or being interpreted
        QDateTime from; // when the first of them came
        QDateTime taken; // when the last one taken was answered
    };
    struct Connection
    {
        TerminalLineReader reader;
        QTimer *deadline = nullptr;
        QString host;
        // When the last bytes came (or it was taken), in the order of m_heard: two in one
        // millisecond still tell which came last.
        quint64 lastHeard = 0;
    };

    /** Runs work on the network thread, after what was handed to it before. */
    void onNetwork(std::function<void()> work);
    /** Runs work on the service's own thread (signals). */
    void notify(std::function<void()> work);
    /** Reads the cashier (window's thread) for the requests that come from now on. */
    void takeIdentity();
    TillIdentity identity() const;
    /** Has every request stored and not yet interpreted taken up, oldest first. */
    void takeUpStored();

    // From here to tryReply: the network thread only.
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    void finishConnection(QTcpSocket *socket, bool store);
    /** Closes the connection of the host (any host when empty) idle longest. */
    void dropIdlest(const QString &host);
    QDateTime now() const;
    /** Hands each free worker the first waiting job whose keys no job running or before it has. */
    void dispatch();
    void jobDone(int worker, const Job &job);
    /** Counts a request the same as digest in and returns since when a taken one makes it a
     *  repeat. */
    QDateTime openCopy(const QString &digest, const QDateTime &at);
    void closeCopy(const QString &digest, bool taken);
    void noteMarksLeft(int worker, bool left);
    /** Has each free worker with rows whose marks failed try them again. */
    void catchUp();
    void sendReply(const QString &ip, const QStringList &reply);
    void tryReply(const QString &ip, const QByteArray &bytes, const QString &head, qint64 until);
    bool allowed(const QHostAddress &peer) const;

    Settings m_settings;
    QTimer m_timefh;
    QTimer m_identityTimer;
    mutable std::mutex m_identityMutex;
    TillIdentity m_identity; // under m_identityMutex
    std::atomic<quint16> m_port {0};
    std::atomic<int> m_replies {0};
    std::atomic<int> m_connectionsOpen {0};
    QElapsedTimer m_clock;
    quint64 m_heard = 0;
    QThread m_network;
    QObject *m_home = nullptr; // lives on m_network: the sockets and timers there hang on it
    // The network thread only:
    QTcpServer *m_server = nullptr;
    QTimer *m_catchUp = nullptr;
    bool m_closing = false; // the service is being destroyed: no job goes to a worker
    QHash<QTcpSocket *, Connection> m_connections;
    std::vector<std::unique_ptr<TerminalWorker>> m_workers; // each used on its thread only
    std::vector<std::unique_ptr<TerminalThread>> m_threads; // go first: their jobs use workers
    std::vector<Slot> m_slots; // per worker, what it runs
    std::deque<Job> m_queue; // waiting for a worker
    std::vector<Job> m_stored; // stored, waiting for the tick
    std::vector<bool> m_marksLeft; // per worker
    QHash<QString, Copies> m_copies; // by digest
};
