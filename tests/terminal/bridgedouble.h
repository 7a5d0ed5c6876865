#pragma once

#include <platform/text/gbk.h>
#include <tests/support/waituntil.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QThread>

#include <functional>

/** The bridge program: its own doorbell, and the till's it rings. */
class BridgeDouble
{
public:
    BridgeDouble(const QString &folder, const QString &tillDoorbell,
                 const QString &name = QStringLiteral("bridge.sock"))
        : m_folder(folder)
        , m_till(tillDoorbell)
        , m_name(name)
    {
        m_server.listen(folder + name);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] {
                    if (socket->readAll().startsWith("REPLY"))
                        ++rings;
                });
            }
        });
    }

    void ring(const QByteArray &line)
    {
        QLocalSocket socket;
        socket.connectToServer(m_till);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(line + "\n");
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
    }

    void announce() { ring("HELLO " + (m_folder + m_name).toUtf8()); }

    /**
     * Writes the request file and rings; returns the reply once the till rang back. A reply that
     * does not come within ms fails the test and gives one line saying so, which no expected
     * reply holds.
     */
    QStringList ask(const QStringList &lines, int ms = 5000)
    {
        if (!request(lines, ms))
            return {QStringLiteral("(no reply)")};
        return readReply();
    }

    /** Writes the request file and rings; true once the till rang back, before it is read. */
    bool request(const QStringList &lines, int ms = 5000)
    {
        QFile file(m_folder + "txt/t1.txt");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGbk(lines.join("\r\n") + "\r\n"));
        file.close();
        const int before = rings;
        ring("REQUEST");
        if (!waitUntil([&] { return rings > before; }, ms)) {
            ADD_FAILURE() << "no reply within " << ms << " ms";
            return false;
        }
        return true;
    }

    /** The reply as txt/r1.txt holds it now. */
    QStringList readReply()
    {
        QFile reply(m_folder + "txt/r1.txt");
        EXPECT_TRUE(reply.open(QIODevice::ReadOnly));
        QStringList result = fromGbk(reply.readAll()).split("\r\n");
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        if (result.isEmpty()) {
            ADD_FAILURE() << "an empty reply";
            return {QStringLiteral("(empty reply)")};
        }
        return result;
    }

    int rings = 0;

private:
    QString m_folder;
    QString m_till;
    QString m_name;
    QLocalServer m_server;
};
