#pragma once

#include <QString>

/**
 * What a print request did. The print handlers report nothing to the cashier; callers that
 * care (tests, the bill screen's send) read this. A refusal means nothing was queued or
 * changed: a value that cannot go safely into a task's SQL.
 */
struct PrintOutcome
{
    int tasks = 0; // dyrw rows appended
    int lines = 0; // sale lines the request selected (sent, rushed, released, stamped)
    QString stamp; // the batch stamp written, when the request writes one
    QString refusal; // why nothing was done; empty when the request ran

    bool refused() const { return !refusal.isEmpty(); }
    static PrintOutcome refuse(const QString &why)
    {
        PrintOutcome o;
        o.refusal = why;
        return o;
    }
};
