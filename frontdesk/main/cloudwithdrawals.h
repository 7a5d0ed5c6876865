#pragma once

#include <frontdesk/foundation/cloud/cloudcall.h>

#include <platform/db/database.h>

#include <QString>
#include <QStringList>
#include <QVector>

class TTransferInfoService;

/** A withdrawal of a reversed bill's rows that the cloud has not confirmed (withdrawalqueue). */
struct QueuedWithdrawal
{
    qint64 zj = 0;
    QString oddNumbers;
    QString operation; // storeDetailDataDelete (lines) or storePayDataDelete (payments)
    QStringList keys; // xsmx.zj or fkd.zj
    int tries = 0;
    QString message; // the cloud's last word, or why the call failed
};

/**
 * The withdrawal of a reversed bill's sale lines and payments from the cloud. The reversal
 * queues it in its own transaction, so it can never be forgotten; it is sent at once and,
 * should that fail, by every upload cycle before anything else, and a bill with a withdrawal
 * queued is not uploaded again until the withdrawal went (it would remove the new copy).
 */
class CloudWithdrawals
{
public:
    static const QString linesOperation; // "storeDetailDataDelete"
    static const QString paymentsOperation; // "storePayDataDelete"

    /** Queues the bill's keys (a list left empty queues nothing); joins the caller's
     *  transaction. Throws StorageError. */
    static void queue(Database db, const QString &oddNumbers, const QVector<qint64> &lineKeys,
                      const QVector<qint64> &paymentKeys);
    /** The queued withdrawals, oldest first: of one bill, or of every bill. */
    static QVector<QueuedWithdrawal> queued(Database db, const QString &oddNumbers = QString());

    /**
     * "{message:查询成功,result:0,data:[['12','S01','E01'],...]}": per key the key, the store
     * code and the enterprise number.
     */
    static QString dataText(const QStringList &keys, const CloudAccount &account);

    /**
     * Sends the queued withdrawals (of one bill, or all) on the caller's client; a confirmed
     * one leaves the queue, a failed one stays with the cloud's message. Returns the messages
     * of those that failed, one a line ("" when none did). Never throws for the cloud;
     * StorageError for the queue.
     */
    static QString send(Database db, TTransferInfoService &client, const CloudAccount &account,
                        const QString &oddNumbers = QString());
};
