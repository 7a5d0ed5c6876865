#pragma once

#include <platform/db/database.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

/** A sale line or payment the double holds for a store, as last uploaded. */
struct CloudSimHeldRow
{
    QString store;
    QString key; // the till's zj
    QString oddNumbers;
    QStringList values; // as decoded, 65 for a line, 23 for a payment
    int receipts = 0; // how often it was uploaded
};

/** One key a withdrawal removed (or found missing). */
struct CloudSimWithdrawal
{
    QString operation; // storeDetailDataDelete or storePayDataDelete
    QString store;
    QString key;
    bool held = false; // the double held it when the withdrawal came
    QString at;
};

/** How the double takes an upload while a bill fault is set. */
struct CloudSimBillFault
{
    bool someKeys = false; // only the first keys of each text are kept and answered:
    int keep = -1; //   this many, or half (rounded up) for -1
    QString refuseBill; // an upload with a line or payment of this bill is refused whole
};

/**
 * The bills side of the double: decodes the data texts of the upload (storeDetailData,
 * storePayData) and of the withdrawal (storeDetailDataDelete, storePayDataDelete), holds one
 * copy of each line and payment per store and key (a resent key replaces the copy and counts
 * one receipt more), answers the keys it took in storeData and payData, removes withdrawn keys
 * and records each withdrawal. A text that does not decode, or a row of the wrong width, is
 * refused whole.
 */
namespace CloudSimBills {

/** Values per uploaded row. */
constexpr int lineWidth = 65;
constexpr int paymentWidth = 23;
constexpr int withdrawalWidth = 3;

/** Creates the tables of held rows and withdrawals. */
void createTables(Database db);

/**
 * The rows of "{message:...,result:0,data:[['a','b'],...]}" (single-quoted values, a backslash
 * escaping the next character); nothing when the text is not of that form.
 */
std::optional<QList<QStringList>> decodeDataText(const QString &text);

/** Answers an upload or a withdrawal (values as the operation's parameters). */
QString answer(Database db, const QString &operation, const QStringList &values,
               const CloudSimBillFault &fault);

QVector<CloudSimHeldRow> heldLines(Database db);
QVector<CloudSimHeldRow> heldPayments(Database db);
QVector<CloudSimWithdrawal> withdrawals(Database db);

} // namespace CloudSimBills
