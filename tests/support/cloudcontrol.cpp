/*
 * Sends one HTTP request with a text body to the control path on localhost, then blocks in a local
 * event loop until the reply finishes. It returns the status and the trimmed body.
 */
#include "cloudcontrol.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

std::pair<int, QString> controlRequest(quint16 port, const QByteArray &method,
                                       const QString &command, const QString &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(port).arg(command)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body.toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // There is no timeout: it waits until the reply finishes or fails.
    loop.exec();
    // This is 0 when no HTTP status came back, for example when the connection was refused.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString text = QString::fromUtf8(reply->readAll()).trimmed();
    reply->deleteLater();
    return {status, text};
}
