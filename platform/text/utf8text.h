#pragma once

#include <QByteArrayView>

/**
 * The ends of UTF-8 bytes that QString::trimmed() drops from the text Qt reads of them: ASCII
 * and Unicode blanks (U+3000 included), for text taken from the database as bytes.
 */
QByteArrayView trimmedUtf8(QByteArrayView utf8);
