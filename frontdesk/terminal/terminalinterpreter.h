#pragma once

#include "terminalrequest.h"

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/** What one request did, for the reply and the main window. */
struct TerminalOutcome
{
    /** The reply lines after the echo of request line 1. */
    QStringList reply;
    /** Texts for the main window's status pane, in order. */
    QStringList statusTexts;
    /** Desks whose row changed: the dining room reloads their records. */
    QStringList changedDesks;
    /** The command ran to its end and its changes were saved. */
    bool saved = false;
    /** A database error (a lock not got in time, ...) stopped it; nothing was written. */
    bool failed = false;
    /** The request's row holds its mark. */
    bool marked = false;
};

/**
 * A request's row in t1 and its digest, which the row holds once the request was taken: written
 * with the command's change, so that a copy of the request is known for a repeat exactly when the
 * change was saved.
 */
struct TerminalRequestMark
{
    qint64 zj = 0;
    QString digest;
    /** t1.Processing written with the digest (the service's rows); empty leaves it. */
    QString processing {};

    /** Takes the row for the transaction from its first round trip on (see isStored). */
    void hold(Database db) const;
    void write(Database db) const;
    /** Whether the row holds the digest, once a transaction that holds the row has ended. */
    bool isStored(Database db) const;
};

/**
 * The command interpreter of the ordering terminals: logs servicers in (pda, fwy), opens,
 * changes, merges and clears desks (zzgl, zzczjl), orders and returns dishes (xsmx, with the
 * kitchen tickets and check-off lists as print tasks in dyrw), rushes, prints pre-bills, marks
 * dishes served and answers queries. Every command but the login needs a servicer logged in on
 * the terminal. A command that changes desks refuses a desk that a till's form holds
 * (zzgl.Conflict above 0), claims its desks by compare-and-set and writes everything in one
 * transaction: a refusal or an error leaves nothing written. Request values reach SQL only as
 * bound values. An interpreter stays on the thread that made it (each road has a thread of its
 * own) and writes lines as that thread's ThreadTillIdentity().
 */
class TerminalInterpreter
{
public:
    TerminalInterpreter(Database db, int machine);

    /**
     * Tests: called at "checked" (desk states read, before the desks are claimed) and, in an
     * order, at "held" (its desk held).
     */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

    /**
     * Interprets one request. A database error rolls back, is logged and answered with the
     * command's failure word; it is not raised. With a mark, the request's row is marked taken
     * with the change, or on its own when the command refused; a change whose COMMIT answer was
     * lost counts as saved when the mark is found stored.
     */
    TerminalOutcome interpret(const TerminalRequest &request,
                              const QDateTime &now = QDateTime::currentDateTime(),
                              const std::optional<TerminalRequestMark> &mark = std::nullopt);

    /** The code's failure word ("点菜失败", ...); empty for an unknown code. */
    static QString failureWord(const QString &command);
    /** The desks the request works on (two for a move), as the interpreter reads them. */
    static QStringList desksOf(const TerminalRequest &request);

private:
    struct Run;
    static TerminalOutcome failedRun(Run &run, const QString &code, const QString &reason);
    /** True when the mark was written. */
    bool markAlone(const std::optional<TerminalRequestMark> &mark);
    Database m_db;
    int m_machine;
    std::function<void(const char *)> m_observer;
};
