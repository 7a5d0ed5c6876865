#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

/**
 * A control request to the cloud double on 127.0.0.1 as curl would send it (a text body to
 * /control/<command>): the HTTP status and the reply text, trimmed.
 */
std::pair<int, QString> controlRequest(quint16 port, const QByteArray &method,
                                       const QString &command, const QString &body = QString());
