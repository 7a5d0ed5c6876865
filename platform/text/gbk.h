#pragma once

#include <QByteArray>
#include <QString>

/*
 * The system ANSI code page of the till is GBK (CP936): files written "in ANSI" (device files,
 * logs, INI files), byte widths on slips, MD5 and the sn.ini scrambler all work on GBK bytes.
 * Every conversion goes through these functions; they are thread-safe.
 */

/** GBK bytes of the text; a character that GBK cannot hold becomes '?'. */
QByteArray toGbk(const QString &text);
/** Text of GBK bytes; a byte or sequence that is not GBK becomes '?'. */
QString fromGbk(const QByteArray &bytes);
/** Bytes the text takes in GBK: 1 per ASCII character, 2 per Chinese one. */
int gbkByteLength(const QString &text);
/**
 * GBK bytes cut or padded with blanks on the right to exactly n bytes: bytes that fit are
 * first trimmed of the blanks and control characters around them; a cut never splits a
 * two-byte character. Works on converted bytes, so a record of many fields converts each once.
 */
QByteArray padGbkToWidth(const QByteArray &gbk, int n);
