/*
 * Hashes a text's GBK bytes with MD5 and renders a digest as uppercase hexadecimal digits.
 */
#include "md5.h"

#include <platform/text/gbk.h>

#include <QCryptographicHash>

QByteArray Md5OfText(const QString &text)
{
    return QCryptographicHash::hash(toGbk(text), QCryptographicHash::Md5);
}

QString Md5ToHex(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex().toUpper());
}
