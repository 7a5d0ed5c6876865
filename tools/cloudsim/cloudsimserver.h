#pragma once

#include "cloudsimstore.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class CloudSimOrders;
class QTemporaryDir;

/** How the double misbehaves for an operation, set by a test. */
enum class CloudSimFault {
    None,
    EmptyObject, // the reply text is "{}"
    NotJson, // the reply text is no JSON at all
    ResultError, // a JSON reply with result "1" and the given message
    SoapFault, // a SOAP fault (HTTP 500) with the given message as faultstring
    Slow, // the normal reply, after the slow delay
    LostReply, // the operation is done, but its reply only leaves after the slow delay
    LostRequest, // nothing is done, and a fault leaves after the slow delay
    SomeKeys, // an upload keeps and answers only the first keys of each text (the message: how
              // many; half, rounded up, without one)
    RefuseBill, // an upload with a line or payment of the bill named by the message is refused
};

/** One request as the double received it. */
struct CloudSimRequest
{
    QString service; // the path's last segment, e.g. "configzzService"
    QString query; // the address's query, "wsdl" for the till's calls
    QString operation; // the SOAP body's operation element
    QStringList parameterNames;
    QStringList parameters;
};

/**
 * The local cloud double: a real HTTP server on the loopback address that answers every
 * operation the till calls, in the platform's SOAP form, from a sample store (CloudSimStore).
 * It runs on a thread of its own, so a test may block its own thread on a call.
 *
 *     CloudSimServer cloud;                      // data in a temporary folder
 *     ASSERT_TRUE(cloud.start());                // a free port on 127.0.0.1
 *     TillSettings::setOverride("Cloud/ServicesBaseUrl", cloud.baseUrl());
 *     cloud.setFault("zzflConfig", CloudSimFault::EmptyObject);
 *     ...
 *     EXPECT_EQ(cloud.requests("zzflConfig").size(), 1);
 *
 * The services live under "/services/<service>"; an operation posted to another service than
 * its own gets a SOAP fault, as the platform would answer. stop() closes the port, so further
 * calls are refused; start() again reopens the same port.
 */
class CloudSimServer
{
public:
    explicit CloudSimServer(const QString &dataDir = QString(),
                            const QString &fixturesDir = QStringLiteral(TILL_CLOUDSIM_FIXTURES));
    ~CloudSimServer();

    CloudSimServer(const CloudSimServer &) = delete;
    CloudSimServer &operator=(const CloudSimServer &) = delete;

    /** Listens on 127.0.0.1 (port 0: a free one, or the last one after a stop). */
    bool start(quint16 port = 0);
    /** As start(), over TLS with the PEM certificate and key. */
    bool startTls(const QString &certificateFile, const QString &keyFile, quint16 port = 0);
    void stop();
    /** Stops and listens again on a port the system gives, which no other process can hold. */
    bool restartOnNewPort();
    bool isRunning() const;
    QString errorString() const;

    quint16 port() const;
    /** "http://127.0.0.1:<port>/services/" (https after startTls). */
    QString baseUrl() const;

    /** Operation "*" applies to every operation without a fault of its own. */
    void setFault(const QString &operation, CloudSimFault fault,
                  const QString &message = QString());
    /** The exact reply text of an operation, instead of the store's answer. */
    void setReply(const QString &operation, const QString &text);
    /** Forgets every fault and reply text. */
    void clearFaults();
    /**
     * How long a Slow, LostReply or LostRequest fault waits before it answers (default
     * 5000 ms); set it past the till's receive time-out to lose the reply. The double answers
     * one request at a time, so later calls wait behind it.
     */
    void setSlowDelay(int milliseconds);

    QVector<CloudSimRequest> requests() const;
    QVector<CloudSimRequest> requests(const QString &operation) const;
    void clearRequests();

    QString dataDir() const { return m_dataDir; }
    QString fixturesDir() const { return m_fixturesDir; }
    QString databasePath() const;
    /** Bills uploaded and withdrawn, oldest first (read on the calling thread). */
    QVector<CloudSimBillRecord> bills() const;
    /** The sale lines and payments the double holds, one per store and key. */
    QVector<CloudSimHeldRow> heldLines() const;
    QVector<CloudSimHeldRow> heldPayments() const;
    /** Every key withdrawn, oldest first. */
    QVector<CloudSimWithdrawal> withdrawals() const;
    /** The online-order services' queues and the states they took. */
    CloudSimOrders &orders();
    /** A member's 35 values as stored, or empty. */
    QStringList member(const QString &vipNo) const;

    struct Shared; // faults, replies and the log, shared with the server's thread

private:
    class Thread;

    bool startThread(quint16 port, const QString &certificateFile, const QString &keyFile);

    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_dataDir;
    QString m_fixturesDir;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Thread> m_thread;
    quint16 m_port = 0;
    bool m_tls = false;
    QString m_error;
};
