/*
 * Talks to the CUPS server over libcups's default connection to list queues, check one by exact
 * name, make one the user's default, count its active jobs and submit a document as a job. Each
 * function asks the server anew and frees the arrays libcups hands back before returning, so calls
 * share no state. submit must run create job, start document, write data and finish document in
 * that order, and on each failure returns a message naming the step and the queue.
 */
#include "cupsclient.h"

#include <cups/cups.h>

namespace CupsClient {

QStringList queues()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    // Entries with an instance name are lpoptions variants of a queue, so only the base entry is
    // listed and each queue appears once.
    for (int i = 0; i < count; ++i) {
        if (!dests[i].instance)
            names << QString::fromUtf8(dests[i].name);
    }
    // The names are already copied into QStrings, so the libcups array can be freed.
    cupsFreeDests(count, dests);
    return names;
}

bool hasQueue(const QString &queue)
{
    // An empty name answers false without asking the server.
    if (queue.isEmpty())
        return false;
    const QByteArray name = queue.toUtf8();
    // A null instance asks for the base destination, not an lpoptions instance.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest)
        return false;
    // The server matches names without regard to case; the configuration's name must match
    // exactly.
    const bool same = QString::fromUtf8(dest->name) == queue;
    // Freed only after dest->name has been read for the comparison.
    cupsFreeDests(1, dest);
    return same;
}

bool setUserDefault(const QString &queue, QString *error)
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    bool found = false;
    // Every entry's flag is rewritten, so at most the matching base entry stays default; with B
    // the default, choosing A sets A to 1 and B to 0.
    for (int i = 0; i < count; ++i) {
        const bool match = QString::fromUtf8(dests[i].name) == queue && !dests[i].instance;
        dests[i].is_default = match ? 1 : 0;
        found = found || match;
    }
    // The && stops an unknown queue from rewriting the lpoptions file; cupsSetDests2 returns 0 on
    // success.
    const bool saved = found && cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
    if (!saved && error) {
        *error = found ? QString::fromUtf8(cupsLastErrorString())
                       : QStringLiteral("CUPS 中没有打印机 %1").arg(queue);
    }
    cupsFreeDests(count, dests);
    return saved;
}

int activeJobs(const QString &queue)
{
    const QByteArray name = queue.toUtf8();
    cups_job_t *jobs = nullptr;
    const int count
        = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    // Nothing is allocated when the count is 0 or -1.
    if (count > 0)
        cupsFreeJobs(count, jobs);
    // The -1 that libcups returns on failure becomes 0.
    return qMax(0, count);
}

PrintResult submit(const QString &queue, const QString &title, const QByteArray &document,
                   const QString &format, int *jobId)
{
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const QByteArray mime = format.toUtf8();
    auto failed = [&](const QString &step) {
        return PrintResult::failure(
            QStringLiteral("CUPS %1 %2: %3")
                .arg(step, queue, QString::fromUtf8(cupsLastErrorString())));
    };
    const int job
        = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), 0, nullptr);
    if (job <= 0)
        return failed(QStringLiteral("create job on"));
    // The final 1 marks this as the job's last document; HTTP_STATUS_CONTINUE means the server
    // waits for the data.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(),
                          mime.constData(), 1)
        != HTTP_STATUS_CONTINUE) {
        // Removes the job just created, which would otherwise be left without a document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return failed(QStringLiteral("start document on"));
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.constData(), size_t(document.size()))
        != HTTP_STATUS_CONTINUE) {
        // The open request is finished before the cancel request goes out on the same connection.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return failed(QStringLiteral("send document to"));
    }
    // Only IPP_STATUS_OK counts; any other status fails the job, and the job id is not reported.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) != IPP_STATUS_OK)
        return failed(QStringLiteral("finish document on"));
    if (jobId)
        *jobId = job;
    return PrintResult::success();
}

} // namespace CupsClient
