/*
 * Plays ordering terminals against the till over loopback TCP. Each double listens at its own
 * loopback address on the till's port to collect replies. It sends requests from sockets bound to
 * that same address, so the till sees them coming from that terminal. Replies arrive only through
 * Qt signals, so ask() pumps the event loop until one more has been collected.
 */
#include "terminaldouble.h"

#include <platform/text/gbk.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

QString terminalAddress(int n)
{
    EXPECT_TRUE(n >= 1 && n <= 31) << n;
    constexpr quint32 blocks = (1u << 19) - 1;
    // block runs from 1 to 2^19-1 and is never 0, so above n's five bits it never yields
    // 127.0.0.n; pid 1000 and n 3 give block 1001 and 127.0.125.35.
    static const quint32 block = 1 + quint32(QCoreApplication::applicationPid()) % blocks;
    return QHostAddress((127u << 24) | (block << 5) | quint32(n)).toString();
}

bool portFreeAtTerminal(int n, quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress(terminalAddress(n)), port);
}

bool portFreeAtEveryTerminal(quint16 port)
{
    for (int n = 1; n <= 31; ++n) {
        if (!portFreeAtTerminal(n, port))
            return false;
    }
    return true;
}

TerminalDouble::TerminalDouble(const QString &address, quint16 port)
    : m_address(address)
    , m_port(port)
{
    m_listening = m_server.listen(m_address, port);
    EXPECT_TRUE(m_listening) << qPrintable(address) << ':' << port << ' '
                             << qPrintable(m_server.errorString());
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead,
                             [socket, buffer] { *buffer += socket->readAll(); });
            QObject::connect(socket, &QTcpSocket::disconnected, [this, socket, buffer] {
                *buffer += socket->readAll();
                // A final CR LF leaves an empty last piece, which is dropped here, so
                // "OK\r\nA\r\n" gives the reply ["OK", "A"].
                QStringList lines = fromGbk(*buffer).split(QStringLiteral("\r\n"));
                if (!lines.isEmpty() && lines.last().isEmpty())
                    lines.removeLast();
                replies << lines;
                socket->deleteLater();
            });
        }
    });
}

TerminalDouble::~TerminalDouble() = default;

void TerminalDouble::send(const QStringList &lines, quint16 tillPort)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toGbk(line) + "\r\n";
    sendBytes(bytes, tillPort);
}

QTcpSocket *TerminalDouble::sendBytes(const QByteArray &bytes, quint16 tillPort, bool close)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(m_address);
    socket->connectToHost(QHostAddress::LocalHost, tillPort);
    EXPECT_TRUE(socket->waitForConnected(2000));
    socket->write(bytes);
    socket->flush();
    if (close)
        socket->disconnectFromHost();
    // The double owns every socket it sent from until the double itself goes, so the returned
    // pointer stays valid that long.
    m_sockets.push_back(std::move(socket));
    return m_sockets.back().get();
}

QStringList TerminalDouble::ask(const QStringList &lines, quint16 tillPort, int ms)
{
    const int before = replies.size();
    send(lines, tillPort);
    QElapsedTimer timer;
    timer.start();
    while (replies.size() == before) {
        if (timer.elapsed() > ms)
            return {};
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // The first reply added after the send, found at the index the count had before it.
    return replies.at(before);
}
