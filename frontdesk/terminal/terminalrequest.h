#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/*
 * The line format of the ordering terminals: a request is a list of text lines, line 1 holding
 * the command code in characters 1-4 and the terminal number in characters 6-8; fields are cut
 * by 1-based character position. On the wire lines are GBK and end with CR LF.
 */

/** Limits of one request on the wire; beyond them the connection is closed, nothing stored. */
namespace TerminalLimits {
constexpr int maxLineBytes = 4096;
constexpr int maxLines = 500;
constexpr int requestMilliseconds = 10000;
constexpr int maxConnections = 64;
/** Connections one address may hold at once; a terminal sends one request per connection. */
constexpr int maxConnectionsPerHost = 4;
} // namespace TerminalLimits

/** One request as received, with the accessors every command uses. */
class TerminalRequest
{
public:
    TerminalRequest() = default;
    explicit TerminalRequest(QStringList lines)
        : m_lines(std::move(lines))
    { }

    const QStringList &lines() const { return m_lines; }
    int lineCount() const { return m_lines.size(); }
    /** Line n (1-based), "" when the request has no such line. */
    QString line(int n) const;
    /** Characters 1-4 of line 1 without blanks at both ends. */
    QString command() const;
    /** Characters 6-8 of line 1. */
    QString terminalNo() const;
    /** The characters of line n from pos (1-based) for length, as many as the line holds. */
    QString field(int n, int pos, int length) const;
    /** From pos to the end of line n. */
    QString fieldToEnd(int n, int pos) const;

    /** The text kept in t1.Receive: "|" and each line trimmed; a login's password masked. */
    QString storedText() const;
    /**
     * Digest of the request for the repeat checks: the same request gives the same digest; a
     * login's password is in it only through a secret of this run of the till.
     */
    QString digest() const;

    /** The request a stored text stands for (t1.Receive split at every "|"). */
    static TerminalRequest fromStoredText(const QString &text);
    /**
     * The lines of a TCP request as they are interpreted: each trimmed, as t1.Receive holds
     * them, and a blank last line dropped; a "|" inside a line stays in it.
     */
    static TerminalRequest fromReceivedLines(const QStringList &lines);

private:
    QStringList m_lines;
};

/** The request's lines with a login's password (line 2, characters 17-24) masked. */
QStringList MaskedRequestLines(const QStringList &lines);

/**
 * A decimal number as a terminal sends it (quantity, guest count): digits with at most one
 * point, optionally a leading minus, blanks around trimmed. False for anything else.
 */
bool ParseTerminalNumber(const QString &text, double *number);
/** A whole number of digits only (guest count); false for anything else or over 9999. */
bool ParseTerminalCount(const QString &text, int *count);

/**
 * Collects the lines of one request from the bytes of a connection: each line ends with CR LF
 * (a lone LF is taken too); an empty line ends the request, as does the end of the connection.
 * Lines are decoded from GBK (a byte that is not GBK becomes "?").
 */
class TerminalLineReader
{
public:
    enum class State { Reading, Complete, TooLarge };

    /** Takes the next bytes; returns Complete once an empty line arrived. */
    State feed(const QByteArray &bytes);
    /** The connection ended: a partial last line counts as a line. */
    State finish();
    State state() const { return m_state; }
    const QStringList &lines() const { return m_lines; }

private:
    void takeLine(QByteArray bytes);

    QByteArray m_pending;
    QStringList m_lines;
    State m_state = State::Reading;
};

/** The reply as it goes on the wire: each line in GBK followed by CR LF. */
QByteArray TerminalReplyBytes(const QStringList &lines);
