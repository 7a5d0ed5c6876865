#pragma once

#include "cloudsimbills.h"

#include <platform/db/database.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

/** An operation the cloud double answers, and the service it belongs to. */
struct CloudSimOperation
{
    QString name;
    QString service;
    int parameterCount = 0;
};

/** A bill text the till uploaded or withdrew, as it came (CloudSimBills holds the rows). */
struct CloudSimBillRecord
{
    QString operation; // storeDetailData, storePayData, storeDetailDataDelete, storePayDataDelete
    QString appName;
    QString detailText; // astoreDetailData, as sent
    QString payText; // aDataFkd (uploads of storeDetailData only)
    QString receivedAt; // "yyyy-MM-dd hh:mm:ss"
};

/**
 * The sample store behind the cloud double: configuration replies from fixture files, and a
 * SQLite file of its own (cloudsim.db in the data folder) with the member cards, the bills the
 * till uploaded or withdrew, the registered machines and the cashier passwords.
 *
 * Fixtures: <fixtures>/<operation>.json per configuration operation. A file holding a JSON array
 * is the "data" rows (each row an array of values by position) of a reply with result "0"; a
 * file holding an object is the whole reply. store.json holds the account (appName, appPwd,
 * storeCode, storeName, storeAlias, enterpriseNo) and members.json the sample member records
 * (arrays of 35 values) put into a new member file.
 *
 * answer() runs on the server's thread; the readers take a Database of the caller's thread.
 */
class CloudSimStore
{
public:
    CloudSimStore(const QString &dataDir, const QString &fixturesDir);

    /** Every operation the double answers, with its service. */
    static const QVector<CloudSimOperation> &operations();
    static const CloudSimOperation *findOperation(const QString &name);
    /** The 34 member fields of OneVipMemberCardAdd plus the record's last value. */
    static const QStringList &memberColumns();

    QString databasePath() const;
    DbConfig databaseConfig() const { return DbConfig::sqlite(databasePath(), true); }
    /** Creates the tables and seeds the members once; throws StorageError. */
    void open();

    /**
     * The JSON text the platform answers; throws StorageError on a database failure. An
     * upload is taken as the bill fault says (CloudSimBills).
     */
    QString answer(const QString &operation, const QStringList &values,
                   const CloudSimBillFault &billFault = CloudSimBillFault());

    // Readers for tests and the demo, on any thread.
    static QVector<CloudSimBillRecord> bills(Database db);
    /** The member's 35 values as stored (texts), or empty. */
    static QStringList member(Database db, const QString &vipNo);

private:
    QString configReply(const QString &operation) const;
    /** Stores the store's default business mode ("0" or "1"); any other value is refused. */
    QString alterSystemParameter(const QString &mode);
    /** The systemInfo rows with the business mode as last stored, so it survives a login. */
    QString systemInfoReply() const;
    QString storeLogin(const QStringList &v);
    QString memberQuery(const QString &cardNo, const QString &vipNo, const QString &personId);
    QString memberOperation(const QString &operation, const QStringList &v);
    QString recordBill(const QString &operation, const QStringList &v,
                       const CloudSimBillFault &fault);
    QString resetPassword(const QStringList &v);
    Database db() const { return Database::forConfig(databaseConfig()); }

    QString m_dataDir;
    QString m_fixturesDir;
};
