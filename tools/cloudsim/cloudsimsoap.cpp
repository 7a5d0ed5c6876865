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
    // Written by hand: a configuration reply is a megabyte of JSON, which the stream writer
    // escapes a character at a time. The bytes are what it writes, but a carriage return
    // goes as a reference, so the reply arrives as it was sent.
    const QByteArray utf8 = text.toUtf8();
    const QByteArray element = "ns1:" + operation.toUtf8() + "Response";
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\""
        + kEnvelopeNs.toUtf8() + "\"><soap:Body xmlns:ns1=\"" + operationNamespace().toUtf8()
        + "\"><" + element + "><return>";
    out.reserve(out.size() + utf8.size() + utf8.size() / 4 + element.size() + 64);
    qsizetype from = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char *reference = nullptr;
        switch (utf8.at(i)) {
        case '&':
            reference = "&amp;";
            break;
        case '<':
            reference = "&lt;";
            break;
        case '>':
            reference = "&gt;";
            break;
        case '"':
            reference = "&quot;";
            break;
        case '\r':
            reference = "&#13;";
            break;
        default:
            continue;
        }
        out.append(utf8.constData() + from, i - from);
        out.append(reference);
        from = i + 1;
    }
    out.append(utf8.constData() + from, utf8.size() - from);
    out += "</return></" + element + "></soap:Body></soap:Envelope>\n";
    return out;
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
