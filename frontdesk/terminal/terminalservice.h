#pragma once

#include "terminalinterpreter.h"
#include "terminalrequest.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

class QTcpServer;
class QTcpSocket;

/**
 * The till's TCP service for the ordering terminals. A terminal connects, sends one request as
 * GBK lines ended by CR LF and closes (or sends an empty line); the request is stored in t1 (a
 * repeat of the same request within 5 s is stored empty) and the tick timer timefh interprets
 * every waiting request of this till, oldest first, on the main thread. The reply goes back
 * over a new connection to the sender's address on the same port, without blocking the till,
 * and is also saved in txt/r1.txt. A login's password is never stored.
 */
class TerminalService : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QHostAddress listenAddress = QHostAddress::Any;
        quint16 port = 0;
        QString machineNo; // GstrMachineNo
        int machine = 0; // the machine number as desks hold it (zzgl.Conflict)
        int tickMilliseconds = 500;
        int replyConnectMilliseconds = 2000;
        /** How long one request may take to arrive. */
        int requestMilliseconds = TerminalLimits::requestMilliseconds;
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
    /** One tick: interprets every waiting request of this till, oldest first. */
    void timefhTimer();

    /** The interpreter, for tests that need its step observer. */
    TerminalInterpreter &interpreter() { return m_interpreter; }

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
    struct Connection
    {
        TerminalLineReader reader;
        QTimer *deadline = nullptr;
    };
    struct Waiting
    {
        QString ip;
        QStringList lines; // empty for a repeat
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    void finishConnection(QTcpSocket *socket, bool store);
    void store(const QStringList &lines, const QString &ip);
    void answer(qint64 zj, const QString &ip, const QStringList &lines);
    void sendReply(const QString &ip, const QStringList &reply);
    bool allowed(const QHostAddress &peer) const;

    Settings m_settings;
    QTcpServer *m_server = nullptr;
    QTimer m_timefh;
    TerminalInterpreter m_interpreter;
    QHash<QTcpSocket *, Connection> m_connections;
    std::map<qint64, Waiting> m_waiting;
    int m_replies = 0;
};

/** Saves the reply in txt/r1.txt of the program folder (GBK, CR LF), replacing it. */
void SaveTerminalReply(const QString &programDir, const QStringList &reply);
