#include "cloudsimsoap.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace CloudSimSoap {

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

bool nextChild(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            return true;
        if (xml.isEndElement())
            return false;
    }
    return false;
}

Request invalid(const QString &error)
{
    Request r;
    r.error = error;
    return r;
}

QByteArray envelope(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(kEnvelopeNs, QStringLiteral("soap"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeStartElement(kEnvelopeNs, QStringLiteral("Body"));
    body(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

QString operationNamespace()
{
    return QStringLiteral("urn:till-cloud:TransferInfoService");
}

Request parseRequest(const QByteArray &body)
{
    QXmlStreamReader xml(body);
    if (!nextChild(xml) || xml.name() != QLatin1String("Envelope")
        || xml.namespaceUri() != kEnvelopeNs)
        return invalid(QStringLiteral("no SOAP 1.1 envelope"));
    bool inBody = false;
    while (nextChild(xml)) {
        if (xml.name() == QLatin1String("Body") && xml.namespaceUri() == kEnvelopeNs) {
            inBody = true;
            break;
        }
        xml.skipCurrentElement();
    }
    if (!inBody || !nextChild(xml))
        return invalid(QStringLiteral("empty SOAP body"));

    Request r;
    r.operation = xml.name().toString();
    r.namespaceUri = xml.namespaceUri().toString();
    while (nextChild(xml)) {
        r.parameterNames << xml.name().toString();
        r.parameters << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    if (xml.hasError())
        return invalid(xml.errorString());
    r.valid = true;
    return r;
}

QByteArray response(const QString &operation, const QString &text)
{
    return envelope([&](QXmlStreamWriter &xml) {
        xml.writeNamespace(operationNamespace(), QStringLiteral("ns1"));
        xml.writeStartElement(operationNamespace(), operation + QStringLiteral("Response"));
        xml.writeTextElement(QStringLiteral("return"), text);
        xml.writeEndElement();
    });
}

QByteArray fault(const QString &faultCode, const QString &faultString)
{
    return envelope([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kEnvelopeNs, QStringLiteral("Fault"));
        xml.writeTextElement(QStringLiteral("faultcode"), faultCode);
        xml.writeTextElement(QStringLiteral("faultstring"), faultString);
        xml.writeEndElement();
    });
}

} // namespace CloudSimSoap
