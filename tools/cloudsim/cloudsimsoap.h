#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/** The platform's side of the SOAP 1.1 wire format, written apart from the till's client. */
namespace CloudSimSoap {

/** The namespace the platform's operations live in. */
QString operationNamespace();

struct Request
{
    bool valid = false;
    QString error; // why the body is no SOAP request
    QString operation; // local name of the Body's first child
    QString namespaceUri; // its namespace
    QStringList parameterNames;
    QStringList parameters; // texts of the operation's child elements, in order
};

Request parseRequest(const QByteArray &body);
/** <operation>Response with one child "return" holding the text. */
QByteArray response(const QString &operation, const QString &text);
/** A SOAP fault; faultCode "soap:Client" or "soap:Server". */
QByteArray fault(const QString &faultCode, const QString &faultString);

} // namespace CloudSimSoap
