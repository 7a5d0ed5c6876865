/*
 * Keeps one running copy per name with a lock file and a local socket that sits beside it. The
 * constructor takes the lock without waiting. The copy that gets the lock becomes the first and
 * listens on "<name>.socket" in the same folder. It scans the bytes of each connection for a show
 * or wake message and turns them into the activated or wakeRequested signal. A later copy calls
 * activateFirst to send show and wait for it. Any program can call the static sendWake, which
 * queues a wake message that nothing waits for. Both paths depend on socketPathOf giving the same
 * path for the same name and folder as the constructor.
 */
#include "singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace {

// Messages are found with contains, so a show and a wake that arrive in one read are both acted
// on.
const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kWake = QByteArrayLiteral("wake\n");

QString socketPathOf(const QString &name, const QString &folder)
{
    // An empty folder means the system temporary folder, the same rule the constructor applies to
    // the lock file.
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    return QDir(dir).filePath(name + QStringLiteral(".socket"));
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0);
    // A timeout of 0 makes tryLock return at once, so a later copy never blocks here.
    m_first = m_lock->tryLock(0);
    m_socketPath = socketPathOf(name, folder);
    if (!m_first)
        return;
    // Holding the lock, a socket left behind by a crashed copy is ours to replace.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    // Restricts connections to the user the server runs as.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // When listening fails this copy still holds the lock and stays first; only the show and wake
    // messages are lost.
    if (!m_server->listen(m_socketPath)) {
        qWarning("%s: no way for a later copy to show the window: %s", qPrintable(name),
                 qPrintable(m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One newConnection signal may stand for several connections, so every pending one is
        // drained.
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // The match is made on whatever this single read returned.
                const QByteArray message = socket->readAll();
                if (message.contains(kShow))
                    emit activated();
                if (message.contains(kWake))
                    emit wakeRequested();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::nameFor(const QString &program, const QString &programFolder)
{
    const QDir folder(programFolder);
    // The canonical path resolves links, so two paths to one folder give one name. For a folder
    // that does not exist the canonical path is empty, so the absolute path is used instead.
    const QString path
        = folder.canonicalPath().isEmpty() ? folder.absolutePath() : folder.canonicalPath();
    // A digest keeps the name a short file name, whatever the folder's path.
    return program + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16));
}

bool SingleInstance::activateFirst() const
{
    if (m_first)
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    // Waits up to one second to connect and one second to write. True means the bytes went out,
    // not that a window was shown.
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kShow);
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::sendWake(const QString &name, const QString &folder)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    const QString path = socketPathOf(name, folder);
    // Captures the path by value, because it may run later on the application's thread.
    auto send = [path] {
        // Owned by its own end: deleted once it is done or could not connect.
        auto *socket = new QLocalSocket;
        // The write waits for the connection; disconnectFromServer first flushes what is still
        // pending.
        QObject::connect(socket, &QLocalSocket::connected, socket, [socket] {
            socket->write(kWake);
            socket->disconnectFromServer();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::errorOccurred, socket, &QObject::deleteLater);
        // A copy that hangs does not keep it.
        QTimer::singleShot(5000, socket, &QObject::deleteLater);
        socket->connectToServer(path);
    };
    // A socket lives on a thread with an event loop: the application's.
    if (QThread::currentThread() == app->thread())
        send();
    else
        QMetaObject::invokeMethod(app, send, Qt::QueuedConnection);
}
