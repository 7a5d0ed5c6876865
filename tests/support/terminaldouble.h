#pragma once

#include <frontdesk/terminal/terminalservice.h>

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

/**
 * The n-th (1 to 31) loopback address of this test process. Each process has a block of its own,
 * so the till's port at a terminal's address is never held by another process running beside
 * it; the till itself listens at 127.0.0.1, outside every block.
 */
QString terminalAddress(int n);

/** Whether port is free at terminal n's address: a socket of an earlier test may still hold it. */
bool portFreeAtTerminal(int n, quint16 port);
bool portFreeAtEveryTerminal(quint16 port);

/** An ordering terminal: sends from its address, takes replies on the till's port there. */
class TerminalDouble
{
public:
    TerminalDouble(const QString &address, quint16 port);
    ~TerminalDouble();

    bool listening() const { return m_listening; }
    void stopListening() { m_server.close(); }
    bool listenAgain() { return m_server.listen(m_address, m_port); }

    /** Sends the request's lines, each ended by CR LF, then closes. */
    void send(const QStringList &lines, quint16 tillPort);
    QTcpSocket *sendBytes(const QByteArray &bytes, quint16 tillPort, bool close = true);
    /** Sends the request and waits for one reply more; empty when none came within ms. */
    QStringList ask(const QStringList &lines, quint16 tillPort, int ms = 20000);

    QList<QStringList> replies;

private:
    QHostAddress m_address;
    quint16 m_port = 0;
    QTcpServer m_server;
    bool m_listening = false;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

/**
 * The till's terminal service, started. Its port comes from the system's free ports, which a
 * socket an earlier test sent from at a terminal's address may still hold there: the terminal
 * could then not take its replies, so such a port is passed over by starting another service.
 * beforeEachStart runs before each start, so what a test counts of a start is the kept one's.
 */
inline std::unique_ptr<TerminalService>
startTerminalService(const TerminalService::Settings &settings,
                     const std::function<void()> &beforeEachStart = {})
{
    for (int attempt = 0;; ++attempt) {
        if (beforeEachStart)
            beforeEachStart();
        auto service = std::make_unique<TerminalService>(settings);
        QString error;
        EXPECT_TRUE(service->start(&error)) << qPrintable(error);
        if (attempt == 20 || portFreeAtEveryTerminal(service->port()))
            return service;
    }
}
