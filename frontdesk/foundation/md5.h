#pragma once

#include <QByteArray>
#include <QString>

/** MD5 digest (16 bytes) of the text's GBK bytes; cashier passwords are stored this way. */
QByteArray Md5OfText(const QString &text);
/** The digest's bytes in order as hex digits "0123456789ABCDEF": 32 characters for a digest. */
QString Md5ToHex(const QByteArray &digest);
