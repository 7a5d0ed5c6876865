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
