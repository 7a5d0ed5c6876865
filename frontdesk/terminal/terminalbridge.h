#pragma once

#include "terminalinterpreter.h"
#include "terminalthread.h"

#include <common/tillidentity.h>

#include <QLocalServer>
#include <QObject>
#include <QString>

/**
 * The bridge road of the ordering terminals: the bridge program hands each request to the till
 * as txt/t1.txt and rings the till's doorbell, a local socket (owner only) whose name it is
 * started with. The till answers in txt/r1.txt, where no reply of the TCP service takes the
 * answer's place before the bridge rings again, and rings the bridge's doorbell back. On the
 * doorbell a connection sends one line: "HELLO <name of the bridge's own doorbell>" once, when
 * the bridge starts, then "REQUEST" for every request; the till rings back with "REPLY". An
 * order repeated within 20 minutes is answered as a repeat and changes nothing; the request is
 * logged in t1 with a login's password masked. Storing and interpreting run on a thread of the
 * bridge's own, as the TCP service's do: the till's window never waits on a lock, and a request
 * that cannot get one within the lock wait is answered with its command's failure word.
 */
class TerminalBridge : public QObject
{
    Q_OBJECT
public:
    TerminalBridge(QString programDir, int machine, QObject *parent = nullptr,
                   int lockWaitMilliseconds = 3000);
    ~TerminalBridge() override;

    /** Opens the doorbell (txt/terminal.sock of the program folder). False with the reason. */
    bool start(QString *error = nullptr);
    /** The doorbell's name as the bridge is given it. */
    QString doorbell() const;
    /** The bridge's doorbell once it announced itself, else empty. */
    QString bridgeDoorbell() const { return m_bridge; }

    /** Takes one request from txt/t1.txt as a ring of the bridge does; the answer follows. */
    void handleRequest();

signals:
    /** A text for the main window's status pane. */
    void status(const QString &text);
    /** The request file's text for the main window's log memo (password masked). */
    void memo(const QString &text);
    void interpreted(const TerminalOutcome &outcome);

private:
    void onConnection();
    /** On the bridge's thread: stores, interprets and saves the reply. */
    void answer(const QStringList &lines, const TillIdentity &till);
    void ringBridge();

    /** Once the bridge's thread has ended: no answer of this road waits to be read. */
    struct AnswerRelease
    {
        QString programDir;
        ~AnswerRelease();
    };

    const QString m_programDir;
    AnswerRelease m_answerRelease {m_programDir};
    QLocalServer m_server;
    QString m_bridge;
    TerminalThread m_thread; // goes first: its jobs use the members above
};
