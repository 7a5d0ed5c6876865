#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

/**
 * A tiny HTTP server on 127.0.0.1 for tests, answering GET requests from a table of paths.
 * It runs on the test's thread, so it answers while the code under test waits in a local
 * event loop. Unknown paths get 404.
 *
 *     LocalHttpServer http;
 *     http.setFile("/a.txt", "hello");
 *     fetch(http.url("/a.txt"));
 */
class LocalHttpServer : public QObject
{
public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray location; // for a redirect
        QByteArray headers; // further header lines, each ending in "\r\n"
    };

    LocalHttpServer();

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    /** "http://127.0.0.1:<port>" + path. */
    QString url(const QString &path) const;

    void setResponse(const QString &path, const Response &response);
    void setFile(const QString &path, const QByteArray &body)
    {
        setResponse(path, {200, body, {}, {}});
    }
    void remove(const QString &path) { m_responses.remove(path); }

    /** Paths requested so far, in order. */
    QStringList requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void onNewConnection();

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
};
