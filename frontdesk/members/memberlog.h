#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

/**
 * One row of the member-card log `czjl`. Date, time and operator are stamped when the row is
 * appended. Rows without a machine number (cancellation, unfreeze, loss, card change) stop
 * after the salesman name, so their last three columns keep the defaults.
 */
struct MemberLogEntry
{
    QString cardNo;
    QString vipNo;
    QString vipName;
    QString operate;
    Money money;
    QString newCardNo;
    QString typeName;
    Money amountConsumpt; // checkout rows: the amount paid by card
    double integral = 0;
    Money beforeMoney;
    Money afterMoney;
    QString salesmanNo;
    QString salesmanName;
    std::optional<QString> machineNo; // empty optional: the row stops after the salesman
    QString oddNumbers;
    QString paymentMethod;
};

/** The member a recharge is for, as the recharge form shows it. */
struct RechargeMember
{
    QString cardNo;
    QString vipNo;
    QString vipName;
    QString typeName;
};

/**
 * The log rows of a recharge with an optional gift: a "充值" row when recharge > 0 (balance
 * before → before + recharge, paid "现金") and a "赠送" row when a gift was chosen and is above
 * 0 (on from there, paid "赠送"). The machine number is GstrMachineNo.
 */
QVector<MemberLogEntry> rechargeLogEntries(const RechargeMember &member, Money balanceBefore,
                                           Money recharge, bool giftChosen, Money gift);

/**
 * Appends the rows to `czjl` in one transaction, all or none, with date and time from at and
 * the operator GstrOperatePerson. Returns the new keys in row order (for the slip request).
 * Throws StorageError.
 */
QVector<qint64> appendMemberLog(Database db, const QVector<MemberLogEntry> &entries,
                                const QDateTime &at = QDateTime::currentDateTime());
