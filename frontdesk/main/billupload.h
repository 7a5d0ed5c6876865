#pragma once

#include <frontdesk/foundation/cloud/cloudcall.h>

#include <platform/db/database.h>

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TTransferInfoService;

/** Who uploads: the store's cloud account and the branch values every row carries. */
struct UploadAccount
{
    CloudAccount cloud;
    QString branchName; // GstrBranchName
    QString branchPwd; // GstrBranchPwd

    /** From the globals; read on the main thread and handed to the worker. */
    static UploadAccount fromGlobals();
};

/** What one upload cycle did. */
struct UploadCycleResult
{
    QStringList bills; // the bills sent, oldest first
    int calls = 0; // storeDetailData calls
    int linesMarked = 0;
    int paymentsMarked = 0;
    /** GstrServerStatus after the cycle: "后台访问正常" or "无法访问后台"; empty when nothing was
     *  sent. */
    QString serverStatus;
    QStringList refusals; // the cloud's answers that took nothing (for the debug log)
    QString withdrawalFailures; // queued withdrawals that did not go
};

/**
 * One cycle of the upload of settled bills to the cloud (storeDetailData): the queued
 * withdrawals first, then up to five settled bills not yet uploaded (xsmx and fkd rows with
 * Checkout 1 and ReturnPut not "1", settled in the last 31 days, or marked sendAgain whatever
 * their date), oldest checkout first, with
 * the 65 values of each sale line and the 23 of each payment; a bill without payments goes
 * too. The rows sent are claimed with a mark of this cycle first; the keys the cloud answers
 * are marked ReturnPut "1" only while a row still carries that mark, so a row reopened,
 * deleted or sent again meanwhile is never marked by a late answer; a key taken of a row that
 * is no longer settled is withdrawn again. When the cloud refuses bills sent together, each
 * is sent alone, so one bill it refuses never holds back the others.
 *
 * Runs on any thread with a connection and a client of that thread. Cloud failures never
 * throw; StorageError ends the cycle (the claimed rows are sent again next cycle).
 */
class BillUpload
{
public:
    static constexpr int billsPerCycle = 5;
    static constexpr int windowDays = 31;
    /** ReturnPut of a settled row changed after its bill went up: the bill goes again. */
    static const QString sendAgain; // "0"

    BillUpload(Database db, TTransferInfoService &client, UploadAccount account);

    /** Called at named steps: "claimed" (before the call), "answered" (before marking). */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

    /** The bills the next cycle sends: not withdrawn, oldest settlement first. */
    QStringList billsToSend(const QDateTime &now, int limit = billsPerCycle);
    /** One statement of the selection with its values; each row is a bill and a time. */
    struct Statement
    {
        QString sql;
        QVariantList values;
    };
    /**
     * The statements billsToSend runs: the recent lines and payments not yet uploaded, then the
     * lines and payments marked sendAgain, each giving up to limit bills with their oldest time.
     */
    static QList<Statement> selectionStatements(const QDateTime &now, int limit);

    UploadCycleResult run(const QDateTime &now = QDateTime::currentDateTime());

    /** The texts of the bills' rows claimed with the mark, for storeDetailData. */
    struct Texts
    {
        QString lines;
        QString payments;
        QSet<qint64> lineKeys;
        QSet<qint64> paymentKeys;
        QHash<qint64, QString> lineBills; // key -> bill
        QHash<qint64, QString> paymentBills;
    };
    Texts texts(const QString &mark);

    /**
     * The keys of a reply member ("storeData" or "payData"): an array of keys or a text such
     * as "12,13" or "[12,13]"; only whole numbers among the keys sent count.
     */
    static QSet<qint64> replyKeys(const QJsonValue &member, const QSet<qint64> &sent);

private:
    void step(const char *name) const;
    QString claim(const QStringList &bills);
    void send(const QStringList &bills, UploadCycleResult &result);

    Database m_db;
    TTransferInfoService &m_client;
    UploadAccount m_account;
    std::function<void(const char *)> m_observer;
};
