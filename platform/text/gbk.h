#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/*
 * The system ANSI code page of the till is GBK (CP936): files written "in ANSI" (device files,
 * logs, INI files), byte widths on slips, MD5 and the sn.ini scrambler all work on GBK bytes.
 * Every conversion goes through these functions; they are thread-safe.
 */

/** GBK bytes of the text; a character that GBK cannot hold becomes '?'. */
QByteArray toGbk(const QString &text);
/**
 * Appends the GBK bytes of UTF-8 text to gbk, as toGbk() gives them for the text Qt reads from
 * those bytes: ASCII as it is, and one '?' for a character that GBK cannot hold and for each
 * sequence that is not UTF-8. For text read straight from the database.
 */
void appendGbk(QByteArray &gbk, QByteArrayView utf8);
/** Text of GBK bytes; a byte or sequence that is not GBK becomes '?'. */
QString fromGbk(const QByteArray &bytes);
/** Bytes the text takes in GBK: 1 per ASCII character, 2 per Chinese one. */
int gbkByteLength(const QString &text);
/**
 * Appends GBK bytes cut or padded with blanks on the right to exactly n bytes: bytes that fit
 * are first trimmed of the blanks and control characters around them; a cut never splits a
 * two-byte character. Works on converted bytes, so a record of many fields converts each once.
 */
void appendGbkPadded(QByteArray &out, QByteArrayView gbk, int n);
