#pragma once

#include <QString>
#include <QStringList>

/*
 * txt/r1.txt of a program folder (GBK, CR LF): the last reply to an ordering terminal on either
 * road, and the bridge's answer channel. A bridge answer stays there until the bridge program
 * has read it, which it has once it rings again: a reply of the TCP service that comes meanwhile
 * is written only then (unless a newer bridge answer came first), so it never takes the place
 * of an answer the bridge is about to read.
 */

/** Saves a reply of the TCP service, replacing the file now or once the bridge read its answer. */
void SaveTerminalReply(const QString &programDir, const QStringList &reply);
/** Saves the bridge's answer, which stays until BridgeAnswerRead(). */
void SaveBridgeAnswer(const QString &programDir, const QStringList &reply);
/** The bridge rang again or cannot be reached: its answer may go; a reply kept back is written. */
void BridgeAnswerRead(const QString &programDir);
