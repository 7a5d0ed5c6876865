/*
 * Starts a private cupsd on a loopback port under a temporary folder, plus a thread that collects
 * the bytes sent to another loopback port, so tests can print through a real raw queue and check
 * what reached the printer. CupsTestServer writes two configuration files, launches cupsd in the
 * foreground, polls its port until it accepts, and only then sets CUPS_SERVER for this process.
 * addRawQueue and addStoppedQueue run lpadmin and cupsdisable against that server.
 * RawPrinterListener's thread owns the TCP server; the test thread only reads the atomic port and
 * copies of the received bytes taken under the mutex.
 */
#pragma once

// A private CUPS server for tests, on loopback in a temporary folder, and a listener that
// stands in for a network receipt printer behind a raw queue.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <mutex>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

/** Bytes that arrive at a loopback port, one connection after another (a socket printer). */
class RawPrinterListener
{
public:
    RawPrinterListener()
    {
        // The thread binds the port inside run(). The constructor polls m_port for up to ten
        // seconds, so port() is still 0 if binding has not happened by then.
        m_thread.reset(QThread::create([this] { run(); }));
        m_thread->start();
        QDeadlineTimer deadline(10000);
        while (m_port == 0 && !deadline.hasExpired())
            QThread::msleep(5);
    }
    ~RawPrinterListener()
    {
        // run() checks m_stop at least every 50 ms, so wait() returns soon after. The thread must
        // end before m_thread, the mutex and m_data are destroyed.
        m_stop = true;
        m_thread->wait();
    }

    quint16 port() const { return m_port; }
    QByteArray received() const
    {
        // Returns a copy taken under the lock, so the caller can search it while the thread keeps
        // appending.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_data;
    }
    /** Waits until the bytes hold the text (or time runs out); true when they do. */
    bool waitFor(const QByteArray &part, int ms = 30000) const
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            if (received().contains(part))
                return true;
            QThread::msleep(20);
        }
        // One last check after the deadline, so bytes that arrived during the final sleep still
        // count.
        return received().contains(part);
    }

private:
    void run()
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port; storing it into the atomic m_port is what
        // ends the constructor's wait.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        while (!m_stop) {
            // The 50 ms waits keep m_stop checked often. Connections are served one after another,
            // so a second client is not read until the first one closes.
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
                if (socket->waitForReadyRead(50)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_data += socket->readAll();
                }
            }
            // Takes whatever arrived between the last read and the disconnect or stop.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_data += socket->readAll();
        }
    }

    std::unique_ptr<QThread> m_thread;
    std::atomic<quint16> m_port {0};
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_mutex;
    QByteArray m_data;
};

/**
 * cupsd -f with its own configuration and folders; clients in this process reach it through
 * CUPS_SERVER. available() is false when cupsd is missing or does not start; callers skip then,
 * unless TILL_REQUIRE_CUPS is set, when they fail.
 */
class CupsTestServer
{
public:
    CupsTestServer()
    {
        // Tries the usual system path first, since /usr/sbin is often not on a user's PATH.
        const QString cupsd = QFile::exists(QStringLiteral("/usr/sbin/cupsd"))
            ? QStringLiteral("/usr/sbin/cupsd")
            : QStandardPaths::findExecutable(QStringLiteral("cupsd"));
        m_lpadmin = QStandardPaths::findExecutable(
            QStringLiteral("lpadmin"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (cupsd.isEmpty() || m_lpadmin.isEmpty()) {
            m_reason = QStringLiteral("cupsd or lpadmin is not installed");
            return;
        }
        const QString root = m_dir.path();
        // Sets the folder to 0755 so that cupsd, which may run as lp, can enter the root folder.
        QFile::setPermissions(root,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                  | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                  | QFileDevice::ExeOther);
        const bool root_user = ::geteuid() == 0;
        for (const char *sub : {"cache", "state", "spool", "tmp", "log", "ppd"}) {
            const QString path = root + QLatin1Char('/') + QLatin1String(sub);
            QDir().mkpath(path);
            if (root_user) {
                // cupsd refuses to run its jobs as root; its folders belong to lp.
                if (const passwd *lp = ::getpwnam("lp")) [[maybe_unused]]
                    int rc = ::chown(path.toLocal8Bit().constData(), lp->pw_uid, lp->pw_gid);
            }
        }
        // The port is found by listening briefly on port 0, then handed to cupsd's Listen line.
        m_port = freePort();
        // This configuration lets every request through with no authentication or encryption, so
        // lpadmin can add queues without a password.
        writeFile(QStringLiteral("cupsd.conf"),
                  QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\n"
                                 "Browsing Off\nDefaultAuthType None\nDefaultEncryption Never\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                 "    Allow all\n  </Limit>\n</Policy>\n")
                      .arg(m_port));
        // Every folder and log cupsd uses is placed in the temporary folder, so the system's own
        // CUPS state is left alone.
        QString files = QStringLiteral("ServerRoot %1\nCacheDir %1/cache\nStateDir %1/state\n"
                                       "RequestRoot %1/spool\nTempDir %1/tmp\n"
                                       "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                       "PageLog %1/log/page_log\n")
                            .arg(root);
        if (root_user)
            files += QStringLiteral("User lp\nGroup lp\n");
        writeFile(QStringLiteral("cups-files.conf"), files);

        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground, so this QProcess owns it and can end it. -c and -s
        // name the two files written above.
        m_process.start(cupsd,
                        {QStringLiteral("-f"), QStringLiteral("-c"),
                         root + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                         root + QStringLiteral("/cups-files.conf")});
        if (!m_process.waitForStarted(10000)) {
            m_reason = QStringLiteral("cupsd did not start: ") + m_process.errorString();
            return;
        }
        // Tries to connect every 100 ms for up to 20 s. The loop stops early if cupsd exits, for
        // example on a bad configuration, and its merged output then becomes the reason.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200)) {
                m_available = true;
                break;
            }
            if (m_process.state() != QProcess::Running)
                break;
            QThread::msleep(100);
        }
        if (!m_available) {
            m_reason = QStringLiteral("cupsd did not answer: ")
                + QString::fromLocal8Bit(m_process.readAll());
            return;
        }
        // CUPS_SERVER is set only after the server answers, so clients in this process never point
        // at a cupsd that did not start.
        qputenv("CUPS_SERVER", address().toLatin1());
    }

    ~CupsTestServer()
    {
        // Asks cupsd to stop first, and kills it only if it has not exited within ten seconds.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool available() const { return m_available; }
    QString reason() const { return m_reason; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    /** A raw queue that passes each job's bytes unchanged to a socket printer on the port. */
    bool addRawQueue(const QString &name, quint16 port, QString *error = nullptr)
    {
        QProcess lpadmin;
        lpadmin.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), address());
        lpadmin.setProcessEnvironment(env);
        // -E enables the queue and lets it accept jobs, and -m raw sends the bytes with no filter.
        // Success needs a normal exit with code 0 within 30 s; on failure the merged output is
        // written to error when a pointer is given.
        lpadmin.start(m_lpadmin,
                      {QStringLiteral("-p"), name, QStringLiteral("-v"),
                       QStringLiteral("socket://127.0.0.1:%1").arg(port), QStringLiteral("-E"),
                       QStringLiteral("-m"), QStringLiteral("raw")});
        const bool ok = lpadmin.waitForFinished(30000)
            && lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
        if (!ok && error)
            *error = QString::fromLocal8Bit(lpadmin.readAll());
        return ok;
    }

    /** A queue that holds its jobs (stopped), so they stay waiting. */
    bool addStoppedQueue(const QString &name, QString *error = nullptr)
    {
        // Port 9 is only the device address here. The queue is disabled right after this, so its
        // jobs are held rather than sent.
        if (!addRawQueue(name, 9, error))
            return false;
        QProcess disable;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), address());
        disable.setProcessEnvironment(env);
        const QString cupsdisable = QStandardPaths::findExecutable(
            QStringLiteral("cupsdisable"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        disable.start(cupsdisable, {name});
        // If cupsdisable is not found the process never starts, waitForFinished returns false, and
        // so does this method.
        return disable.waitForFinished(30000) && disable.exitCode() == 0;
    }

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    void writeFile(const QString &name, const QString &text)
    {
        // Writes into the temporary root, with 0644 permissions so cupsd can read the file when it
        // runs as lp.
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                         | QFileDevice::ReadOther);
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_lpadmin;
    quint16 m_port = 0;
    bool m_available = false;
    QString m_reason;
};

/**
 * The one server of a test program: libcups reads CUPS_SERVER once per process, so a second
 * server in the same program would never be reached.
 */
inline CupsTestServer &sharedCupsTestServer()
{
    // A function-local static, built on the first call and destroyed at program exit; its
    // destructor stops cupsd.
    static CupsTestServer server;
    return server;
}

/** Skips, or fails when TILL_REQUIRE_CUPS is set, a test without a CUPS server. */
#define REQUIRE_CUPS(server)                                                                       \
    do {                                                                                           \
        if (!(server).available()) {                                                               \
            if (qEnvironmentVariableIsSet("TILL_REQUIRE_CUPS"))                                    \
                FAIL() << "CUPS test server: " << (server).reason().toStdString();                 \
            GTEST_SKIP() << (server).reason().toStdString();                                       \
        }                                                                                          \
    } while (false)
