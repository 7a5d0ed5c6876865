/*
 * Reads a SOAP 1.1 request body into its operation, namespace and parameter texts, and writes the
 * double's two replies: an operation's response holding one "return" text, and a fault. Parsing
 * steps from start element to start element with nextChild, skipping whatever precedes Body. The
 * response is assembled as bytes by hand, while the fault goes through QXmlStreamWriter inside the
 * shared envelope helper.
 */
#include "cloudsimsoap.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstring>
#include <functional>

namespace CloudSimSoap {

namespace {

const QString kEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Moves to the next child start element of the current element; false at the current element's end
// tag, at end of input or after a read error. Text and comments in between are passed over.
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
        // Elements before Body, such as a Header, are skipped whole.
        xml.skipCurrentElement();
    }
    // A Body with no child element is treated as empty.
    if (!inBody || !nextChild(xml))
        return invalid(QStringLiteral("empty SOAP body"));

    Request r;
    r.operation = xml.name().toString();
    r.namespaceUri = xml.namespaceUri().toString();
    while (nextChild(xml)) {
        r.parameterNames << xml.name().toString();
        // Nested elements contribute their text: <a>x<b>y</b></a> gives "xy".
        r.parameters << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // A document that breaks after the operation still fails here, though names were already read.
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
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\""
        + kEnvelopeNs.toUtf8() + "\"><soap:Body xmlns:ns1=\"" + operationNamespace().toUtf8()
        + "\"><" + element + "><return>";
    const QByteArray tail = "</return></" + element + "></soap:Body></soap:Envelope>\n";
    const auto reference = [](char c) -> const char * {
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        // A literal carriage return would be turned into a line feed by the reading parser; the
        // reference keeps it.
        case '\r':
            return "&#13;";
        default:
            return nullptr;
        }
    };
    // Sized exactly first: a reply has a reference for every quote, and growing the buffer
    // on the way copies the megabyte again and again.
    qsizetype size = head.size() + utf8.size() + tail.size();
    // Each reference adds its length less the one byte it replaces: a quote adds 5.
    for (const char c : utf8) {
        if (const char *r = reference(c))
            size += qsizetype(std::strlen(r)) - 1;
    }
    // Left uninitialised because every byte is written below, head, escaped text and tail filling
    // size exactly.
    QByteArray out(size, Qt::Uninitialized);
    char *to = std::copy(head.cbegin(), head.cend(), out.data());
    for (const char c : utf8) {
        if (const char *r = reference(c)) {
            while (*r)
                *to++ = *r++;
        } else {
            *to++ = c;
        }
    }
    std::copy(tail.cbegin(), tail.cend(), to);
    return out;
}

QByteArray fault(const QString &faultCode, const QString &faultString)
{
    return envelope([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(kEnvelopeNs, QStringLiteral("Fault"));
        // faultcode and faultstring are unqualified, as SOAP 1.1 writes them.
        xml.writeTextElement(QStringLiteral("faultcode"), faultCode);
        xml.writeTextElement(QStringLiteral("faultstring"), faultString);
        xml.writeEndElement();
    });
}

} // namespace CloudSimSoap
