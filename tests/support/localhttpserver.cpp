/*
 * Serves canned HTTP responses on the loopback from the test's own thread. Each connection gets a
 * buffer that collects bytes until the header ends; the second word of the request line becomes
 * the path, which is recorded and looked up, with unknown paths getting a 404. Each reply closes
 * the connection.
 */
#include "localhttpserver.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
    // Port 0 lets the system choose a free port, which port() then reports.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void LocalHttpServer::setResponse(const QString &path, const Response &response)
{
    m_responses.insert(path, response);
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto *buffer = new QByteArray;
        // The buffer is freed with its socket, which is deleted later once it disconnects.
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Waits for the blank line that ends the header; any body is ignored.
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            // "GET /a.txt HTTP/1.1" gives "/a.txt"; a request line with no second word gives an
            // empty path.
            const QString path = QString::fromUtf8(requestLine.value(1));
            m_requests << path;
            const Response r = m_responses.value(path, Response {404, "not found", {}, {}});
            // The reason phrase is always "X", whatever the status.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n"
                + "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n"
                + "Connection: close\r\n";
            if (!r.location.isEmpty())
                head += "Location: " + r.location + "\r\n";
            head += r.headers;
            socket->write(head + "\r\n" + r.body);
            socket->disconnectFromHost();
        });
    }
}
