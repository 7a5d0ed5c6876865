#pragma once

#include "printresult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

/**
 * The CUPS server of this machine (or the one CUPS_SERVER names) through libcups: its
 * queues, their waiting jobs, and jobs sent to them. Every call answers from the server at
 * once; a server that is down gives empty answers and failed jobs.
 */
namespace CupsClient {

/** Names of the server's queues. */
QStringList queues();
/** True when a queue of exactly this name (case included) exists. */
bool hasQueue(const QString &queue);
/**
 * Makes the queue this user's default (the user's lpoptions file, as lpoptions -d does).
 * False with the reason when the queue is unknown or the file cannot be written.
 */
bool setUserDefault(const QString &queue, QString *error = nullptr);

/** Jobs of the queue not yet completed, cancelled or aborted; 0 when it cannot be asked. */
int activeJobs(const QString &queue);

/** Format names for submit(). */
inline QString rawFormat()
{
    return QStringLiteral("application/vnd.cups-raw");
}
inline QString pdfFormat()
{
    return QStringLiteral("application/pdf");
}

/**
 * Sends one document as a job. Success means the server accepted the whole job (it has a job
 * id); what the printer does with it afterwards is the queue's business.
 */
PrintResult submit(const QString &queue, const QString &title, const QByteArray &document,
                   const QString &format, int *jobId = nullptr);

} // namespace CupsClient
