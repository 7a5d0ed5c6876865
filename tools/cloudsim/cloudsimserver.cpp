/*
 * Runs a real HTTP server on a thread of its own that answers SOAP posts to "/services/<service>"
 * and plain-text control requests to "/control/<command>". Shared holds the faults, fixed replies,
 * request log, slow delay and order queues; the owning CloudSimServer and the thread's handlers
 * both reach it through a shared_ptr, guarded by its mutex. handle parses the envelope, logs it,
 * checks the operation against the service and namespace, applies any fault, then answers from a
 * fixed reply, the order queues or the store. startThread blocks on a promise until the thread
 * listens or fails, and stop sets the stopping flag before quitting the thread's event loop and
 * waiting for it.
 */
#include "cloudsimserver.h"

#include "cloudsimfaults.h"
#include "cloudsimorders.h"
#include "cloudsimsoap.h"

#include <platform/db/storageerror.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslKey>
#endif

#include <atomic>
#include <future>

// State reached from both the owning object and the server's thread; every field but orders and
// stopping is read and written only under mutex.
struct CloudSimServer::Shared
{
    // A default Fault is None, which is what value() gives for an operation with no entry.
    struct Fault
    {
        CloudSimFault fault = CloudSimFault::None;
        QString message;
    };

    mutable QMutex mutex;
    // Keyed by operation name, or "*" for every operation without an entry of its own.
    QHash<QString, Fault> faults;
    // An entry replaces the store's answer even when its text is empty.
    QHash<QString, QString> replies;
    // Every request that parsed as SOAP is appended before the service and namespace checks, so
    // refused calls are logged too.
    QVector<CloudSimRequest> log;
    int slowDelay = 5000;
    // Atomic because sleepUnlessStopping polls it without the mutex while stop() sets it on the
    // owner's thread.
    std::atomic<bool> stopping {false};
    CloudSimOrders orders; // locks itself
};

namespace {

using StatusCode = QHttpServerResponse::StatusCode;

QHttpServerResponse xmlResponse(const QByteArray &body, StatusCode status = StatusCode::Ok)
{
    return QHttpServerResponse(QByteArrayLiteral("text/xml; charset=utf-8"), body, status);
}

QHttpServerResponse soapFault(const QString &code, const QString &text)
{
    // SOAP 1.1 over HTTP sends a fault with status 500.
    return xmlResponse(CloudSimSoap::fault(code, text), StatusCode::InternalServerError);
}

QHttpServerResponse textResponse(const QString &text, StatusCode status = StatusCode::Ok)
{
    // The trailing newline lets a command-line client print the answer as a whole line.
    return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), text.toUtf8() + '\n',
                               status);
}

// Caller holds shared.mutex. None removes the entry, so the "*" fault applies to that operation
// again.
void setFaultLocked(CloudSimServer::Shared &shared, const CloudSimFaultSetting &setting)
{
    if (setting.fault == CloudSimFault::None)
        shared.faults.remove(setting.operation);
    else
        shared.faults.insert(setting.operation, {setting.fault, setting.message});
}

// The control requests of a person or a test outside the process (README, "The cloud
// double"): faults switched, listed and forgotten, the slow delay read and set, online orders
// queued and listed.
QHttpServerResponse control(CloudSimServer::Shared &shared, const QString &command,
                            const QHttpServerRequest &request)
{
    // The double listens on loopback only; the check keeps it so whatever it listens on.
    if (!request.remoteAddress().isLoopback())
        return textResponse(QStringLiteral("control requests are taken from this machine only"),
                            StatusCode::Forbidden);
    // Any other method matches neither flag and falls through to the not-found reply, which then
    // names it GET.
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    const QString body = QString::fromUtf8(request.body()).trimmed();
    // One lock for the whole request keeps a listing from interleaving with a change; orders takes
    // its own lock inside this one.
    QMutexLocker lock(&shared.mutex);
    if (command == QLatin1String("faults") && get) {
        QStringList lines;
        for (auto it = shared.faults.cbegin(); it != shared.faults.cend(); ++it)
            lines << cloudSimFaultText({it.key(), it->fault, it->message});
        // QHash order is unspecified; sorting keeps the listing the same from call to call.
        lines.sort();
        return textResponse(lines.join(QLatin1Char('\n')));
    }
    if (command == QLatin1String("fault") && post) {
        // Every line or none: a list with a mistake changes nothing.
        QVector<CloudSimFaultSetting> settings;
        // Blank lines are skipped, so a body of only blank lines ends with no settings and is
        // refused below.
        for (const QString &line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QString error;
            const std::optional<CloudSimFaultSetting> setting = parseCloudSimFault(line, &error);
            if (!setting)
                return textResponse(error, StatusCode::BadRequest);
            settings << *setting;
        }
        if (settings.isEmpty())
            return textResponse(QStringLiteral("no fault given"), StatusCode::BadRequest);
        for (const CloudSimFaultSetting &setting : settings)
            setFaultLocked(shared, setting);
        return textResponse(QStringLiteral("ok"));
    }
    // Drops the setReply texts as well as the faults; the log and the order queues stay.
    if (command == QLatin1String("clear") && post) {
        shared.faults.clear();
        shared.replies.clear();
        return textResponse(QStringLiteral("ok"));
    }
    if (command == QLatin1String("order") && post) {
        QString error;
        if (!shared.orders.queueDescribed(body, &error))
            return textResponse(error, StatusCode::BadRequest);
        return textResponse(QStringLiteral("ok"));
    }
    if (command == QLatin1String("orders") && get)
        return textResponse(shared.orders.queuedSummary().join(QLatin1Char('\n')));
    if (command == QLatin1String("slow-delay") && get)
        return textResponse(QString::number(shared.slowDelay));
    if (command == QLatin1String("slow-delay") && post) {
        bool ok = false;
        // toInt refuses "" and "5s"; "250" sets 250 ms. handle copies the delay when a request
        // starts, so a change only reaches later requests.
        const int milliseconds = body.toInt(&ok);
        if (!ok || milliseconds < 0)
            return textResponse(QStringLiteral("\"%1\" is no number of milliseconds").arg(body),
                                StatusCode::BadRequest);
        shared.slowDelay = milliseconds;
        return textResponse(QStringLiteral("ok"));
    }
    return textResponse(QStringLiteral("no such control request: %1 %2")
                            .arg(post ? QStringLiteral("POST") : QStringLiteral("GET"), command),
                        StatusCode::NotFound);
}

// Waits on the server's thread, but gives up at once when the server stops.
void sleepUnlessStopping(const CloudSimServer::Shared &shared, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // Polling every 5 ms lets stop() end a long delay within about 5 ms.
    while (clock.elapsed() < milliseconds && !shared.stopping)
        QThread::msleep(5);
}

QHttpServerResponse handle(CloudSimServer::Shared &shared, CloudSimStore &store,
                           const QString &service, const QHttpServerRequest &request)
{
    // Refused before parsing, so such a request gets no SOAP fault and is not logged.
    if (request.method() != QHttpServerRequest::Method::Post)
        return QHttpServerResponse(StatusCode::MethodNotAllowed);

    const CloudSimSoap::Request soap = CloudSimSoap::parseRequest(request.body());
    if (!soap.valid)
        return soapFault(QStringLiteral("soap:Client"),
                         QStringLiteral("Malformed request: ") + soap.error);

    CloudSimServer::Shared::Fault fault;
    QString fixedReply;
    bool hasFixedReply = false;
    int slowDelay = 0;
    {
        // Everything needed is copied out under the lock and the lock is released before any
        // delay, so tests can change faults or read the log while a slow reply waits.
        QMutexLocker lock(&shared.mutex);
        shared.log.append(
            {service, request.url().query(), soap.operation, soap.parameterNames, soap.parameters});
        // The operation's own fault first, then "*", then a default Fault (None).
        fault = shared.faults.value(soap.operation, shared.faults.value(QStringLiteral("*")));
        // Checked apart from value(), because an empty fixed reply is still a reply.
        hasFixedReply = shared.replies.contains(soap.operation);
        fixedReply = shared.replies.value(soap.operation);
        slowDelay = shared.slowDelay;
    }

    const bool orderService = CloudSimOrders::isOrderService(service);
    const CloudSimOperation *op = CloudSimStore::findOperation(soap.operation);
    // Order services are checked by name and parameter count in one call; others by the store's
    // table, which names each operation's own service, so an operation posted to another service
    // is refused.
    if (orderService ? !CloudSimOrders::answers(service, soap.operation, soap.parameters.size())
                     : (!op || op->service != service))
        return soapFault(
            QStringLiteral("soap:Client"),
            QStringLiteral("No operation %1 on service %2").arg(soap.operation, service));
    // Checked after the operation, so an unknown operation is reported as such first.
    if (soap.namespaceUri != CloudSimSoap::operationNamespace())
        return soapFault(QStringLiteral("soap:Client"),
                         QStringLiteral("Unknown namespace %1").arg(soap.namespaceUri));
    // Order services had their count checked by answers() above.
    if (!orderService && soap.parameters.size() != op->parameterCount)
        return soapFault(QStringLiteral("soap:Client"),
                         QStringLiteral("%1 takes %2 parameters, got %3")
                             .arg(soap.operation)
                             .arg(op->parameterCount)
                             .arg(soap.parameters.size()));

    // Passed to the store only; the order services never see it.
    CloudSimBillFault billFault;
    // Faults that answer here return before the store or the queues are touched; Slow, LostReply,
    // None, SomeKeys and RefuseBill go on to the normal answer.
    switch (fault.fault) {
    case CloudSimFault::EmptyObject:
        return xmlResponse(CloudSimSoap::response(soap.operation, QStringLiteral("{}")));
    case CloudSimFault::NotJson:
        return xmlResponse(CloudSimSoap::response(
            soap.operation, QStringLiteral("<html><body>503 Service Unavailable</body></html>")));
    case CloudSimFault::ResultError: {
        // An empty message becomes "refused", giving {"message":"refused","result":"1","data":[]}.
        const QString message = fault.message.isEmpty() ? QStringLiteral("refused") : fault.message;
        const QJsonObject refused {{QStringLiteral("message"), message},
                                   {QStringLiteral("result"), QStringLiteral("1")},
                                   {QStringLiteral("data"), QJsonArray()}};
        return xmlResponse(CloudSimSoap::response(
            soap.operation,
            QString::fromUtf8(QJsonDocument(refused).toJson(QJsonDocument::Compact))));
    }
    case CloudSimFault::SoapFault:
        return soapFault(QStringLiteral("soap:Server"),
                         fault.message.isEmpty() ? QStringLiteral("Internal error")
                                                 : fault.message);
    case CloudSimFault::Slow:
        sleepUnlessStopping(shared, slowDelay);
        break;
    case CloudSimFault::LostRequest:
        // Waits, then faults without calling the store or the queues, so nothing changes.
        sleepUnlessStopping(shared, slowDelay);
        return soapFault(QStringLiteral("soap:Server"), QStringLiteral("request lost"));
    case CloudSimFault::LostReply:
    case CloudSimFault::None:
        break;
    case CloudSimFault::SomeKeys:
        billFault.someKeys = true;
        // An empty message gives -1; otherwise the number, clamped at 0: "3" keeps 3, "-2" and "x"
        // both give 0.
        billFault.keep = fault.message.isEmpty() ? -1 : qMax(0, fault.message.toInt());
        break;
    case CloudSimFault::RefuseBill:
        billFault.refuseBill = fault.message;
        break;
    }

    // A fixed reply wins over both the queues and the store, even with SomeKeys or RefuseBill set.
    QString answer = fixedReply;
    if (!hasFixedReply && orderService) {
        // Runs without shared.mutex; the orders take their own lock.
        answer = shared.orders.answer(service, soap.operation, soap.parameters);
    } else if (!hasFixedReply) {
        try {
            answer = store.answer(soap.operation, soap.parameters, billFault);
        } catch (const StorageError &e) {
            return soapFault(QStringLiteral("soap:Server"), e.message());
        }
    }
    if (fault.fault == CloudSimFault::LostReply)
        sleepUnlessStopping(shared, slowDelay);
    return xmlResponse(CloudSimSoap::response(soap.operation, answer));
}

} // namespace

// --- The server's thread --------------------------------------------------------------------

class CloudSimServer::Thread : public QThread
{
public:
    Thread(std::shared_ptr<Shared> shared, QString dataDir, QString fixturesDir, quint16 port,
           QString certificateFile, QString keyFile)
        : m_shared(std::move(shared))
        , m_dataDir(std::move(dataDir))
        , m_fixturesDir(std::move(fixturesDir))
        , m_port(port)
        , m_certificateFile(std::move(certificateFile))
        , m_keyFile(std::move(keyFile))
    { }

    /** The port listened on, or 0 with the reason. */
    std::pair<quint16, QString> started() { return m_started.get_future().get(); }

protected:
    // The thread's database connections are closed on the thread that used them, after serve
    // returns on any path.
    void run() override
    {
        serve();
        Database::closeAllConnections();
    }

private:
    void serve()
    {
        // Store and server live on this thread's stack, so the route lambdas capture them by
        // reference; both outlive exec().
        CloudSimStore store(m_dataDir, m_fixturesDir);
        try {
            store.open();
        } catch (const StorageError &e) {
            // Each path out of serve sets m_started exactly once; a path that did not would leave
            // start() blocked forever.
            m_started.set_value({0, QStringLiteral("Cannot open the store: ") + e.message()});
            return;
        }
        QHttpServer server;
        Shared &shared = *m_shared;
        // <arg> hands the path's last segment to handle as the service name.
        server.route(QStringLiteral("/services/<arg>"),
                     [&shared, &store](const QString &service, const QHttpServerRequest &request) {
                         return handle(shared, store, service, request);
                     });
        server.route(QStringLiteral("/control/<arg>"),
                     [&shared](const QString &command, const QHttpServerRequest &request) {
                         return control(shared, command, request);
                     });
        // An empty certificate path means plain HTTP; the key path is only read when a certificate
        // is given.
        if (!m_certificateFile.isEmpty()) {
#if QT_CONFIG(ssl)
            const QList<QSslCertificate> certificates
                = QSslCertificate::fromPath(m_certificateFile);
            QFile keyFile(m_keyFile);
            if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
                m_started.set_value({0, QStringLiteral("Cannot read the certificate or key")});
                return;
            }
            // The key file is read as an RSA key.
            server.sslSetup(certificates.first(), QSslKey(&keyFile, QSsl::Rsa));
#else
            m_started.set_value({0, QStringLiteral("This build has no TLS")});
            return;
#endif
        }
        // Port 0 lets the system choose; listen returns the port actually taken, 0 on failure.
        const quint16 port = server.listen(QHostAddress::LocalHost, m_port);
        if (port == 0) {
            m_started.set_value({0, QStringLiteral("Cannot listen on port %1").arg(m_port)});
            return;
        }
        // Set only once listening, so the caller can connect as soon as start() returns.
        m_started.set_value({port, QString()});
        // Runs the event loop until stop() calls quit().
        exec();
    }

    std::shared_ptr<Shared> m_shared;
    QString m_dataDir;
    QString m_fixturesDir;
    quint16 m_port;
    QString m_certificateFile;
    QString m_keyFile;
    std::promise<std::pair<quint16, QString>> m_started;
};

// --- CloudSimServer -------------------------------------------------------------------------

CloudSimServer::CloudSimServer(const QString &dataDir, const QString &fixturesDir)
    : m_dataDir(dataDir)
    , m_fixturesDir(fixturesDir)
    , m_shared(std::make_shared<Shared>())
{
    // The temporary folder belongs to this object; m_tempDir is destroyed last, after the thread
    // has stopped.
    if (m_dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tempDir->path();
    }
}

CloudSimServer::~CloudSimServer()
{
    // The thread is stopped first; then the connections the calling thread opened for bills() and
    // the like are closed.
    stop();
    Database::closeConnections(DbConfig::sqlite(databasePath(), true));
}

bool CloudSimServer::start(quint16 port)
{
    return startThread(port, QString(), QString());
}

bool CloudSimServer::startTls(const QString &certificateFile, const QString &keyFile, quint16 port)
{
    return startThread(port, certificateFile, keyFile);
}

bool CloudSimServer::startThread(quint16 port, const QString &certificateFile,
                                 const QString &keyFile)
{
    // A second start replaces a running thread instead of adding one.
    stop();
    // A previous stop left the flag set, which would cut every slow delay short.
    m_shared->stopping = false;
    m_thread = std::make_unique<Thread>(m_shared, m_dataDir, m_fixturesDir,
                                        port != 0 ? port : m_port, certificateFile, keyFile);
    m_thread->start();
    const auto [listening, error] = m_thread->started();
    m_error = error;
    // On failure serve has already returned, so wait() ends at once; m_port and m_tls keep their
    // earlier values.
    if (listening == 0) {
        m_thread->wait();
        m_thread.reset();
        return false;
    }
    m_port = listening;
    m_tls = !certificateFile.isEmpty();
    return true;
}

bool CloudSimServer::restartOnNewPort()
{
    stop();
    // Zeroed so start() asks the system for a free port instead of reopening the old one.
    m_port = 0;
    return start();
}

void CloudSimServer::stop()
{
    if (!m_thread)
        return;
    // Set before quit so a handler sleeping in a slow delay returns and the event loop can take
    // the quit.
    m_shared->stopping = true;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

bool CloudSimServer::isRunning() const
{
    // startThread resets the thread on failure and stop() on stopping, so a thread exists only
    // while listening.
    return m_thread != nullptr;
}

QString CloudSimServer::errorString() const
{
    return m_error;
}

quint16 CloudSimServer::port() const
{
    return m_port;
}

QString CloudSimServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/services/")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

void CloudSimServer::setFault(const QString &operation, CloudSimFault fault, const QString &message)
{
    QMutexLocker lock(&m_shared->mutex);
    setFaultLocked(*m_shared, {operation, fault, message});
}

void CloudSimServer::setReply(const QString &operation, const QString &text)
{
    QMutexLocker lock(&m_shared->mutex);
    // Replaces any earlier text for the operation.
    m_shared->replies.insert(operation, text);
}

void CloudSimServer::clearFaults()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->faults.clear();
    m_shared->replies.clear();
}

void CloudSimServer::setSlowDelay(int milliseconds)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->slowDelay = milliseconds;
}

QVector<CloudSimRequest> CloudSimServer::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->log;
}

QVector<CloudSimRequest> CloudSimServer::requests(const QString &operation) const
{
    QVector<CloudSimRequest> list;
    // Filters a copy taken under the lock, so the mutex is not held while filtering.
    for (const CloudSimRequest &r : requests()) {
        if (r.operation == operation)
            list.append(r);
    }
    return list;
}

void CloudSimServer::clearRequests()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->log.clear();
}

QString CloudSimServer::databasePath() const
{
    // A store built on the same folders only to compute the path; it is not opened here.
    return CloudSimStore(m_dataDir, m_fixturesDir).databasePath();
}

QVector<CloudSimBillRecord> CloudSimServer::bills() const
{
    // Read on the calling thread over its own connection to the same SQLite file, not through the
    // server's thread.
    return CloudSimStore::bills(Database::forConfig(DbConfig::sqlite(databasePath(), true)));
}

QVector<CloudSimHeldRow> CloudSimServer::heldLines() const
{
    return CloudSimBills::heldLines(Database::forConfig(DbConfig::sqlite(databasePath(), true)));
}

QVector<CloudSimHeldRow> CloudSimServer::heldPayments() const
{
    return CloudSimBills::heldPayments(Database::forConfig(DbConfig::sqlite(databasePath(), true)));
}

QVector<CloudSimWithdrawal> CloudSimServer::withdrawals() const
{
    return CloudSimBills::withdrawals(Database::forConfig(DbConfig::sqlite(databasePath(), true)));
}

CloudSimOrders &CloudSimServer::orders()
{
    // The queues live in Shared and lock themselves, so a test may use them while the server runs,
    // and they survive a stop and start.
    return m_shared->orders;
}

QStringList CloudSimServer::member(const QString &vipNo) const
{
    return CloudSimStore::member(Database::forConfig(DbConfig::sqlite(databasePath(), true)),
                                 vipNo);
}
