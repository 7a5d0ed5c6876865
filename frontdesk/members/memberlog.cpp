/*
 * Builds and stores rows of the member-card log czjl. rechargeLogEntries turns a recharge with an
 * optional gift into up to two entries whose balances chain one after the other. appendMemberLog
 * inserts any list of entries by position in one transaction, stamping date, time and operator,
 * and returns the new keys in order.
 */
#include "memberlog.h"

#include <common/GlobalVal.h>
#include <common/membercodes.h>
#include <platform/db/dbtransaction.h>

QVector<MemberLogEntry> rechargeLogEntries(const RechargeMember &member, Money balanceBefore,
                                           Money recharge, bool giftChosen, Money gift)
{
    QVector<MemberLogEntry> entries;
    // Each entry's after-balance is before + money. The machine number is always set, so recharge
    // rows fill the last three columns.
    auto entry = [&](const QString &operate, Money money, Money before, const QString &paidBy) {
        MemberLogEntry e;
        e.cardNo = member.cardNo;
        e.vipNo = member.vipNo;
        e.vipName = member.vipName;
        e.operate = operate;
        e.money = money;
        e.typeName = member.typeName;
        e.beforeMoney = before;
        e.afterMoney = before + money;
        e.machineNo = GstrMachineNo;
        e.paymentMethod = paidBy;
        return e;
    };
    // Example: before 50, recharge 100, gift 20 gives a recharge row 50→150 and a gift row
    // 150→170. With recharge 0 and gift 20, only the gift row is written, 50→70.
    if (recharge.isPositive())
        entries << entry(MemberCodes::kOperateRecharge, recharge, balanceBefore,
                         MemberCodes::kPaidCash);
    // The gift row starts from the balance after the recharge, paid or not.
    if (giftChosen && gift.isPositive())
        entries << entry(MemberCodes::kOperateGift, gift, balanceBefore + recharge,
                         MemberCodes::kPaidGift);
    return entries;
}

// Unfilled text positions hold empty texts, not NULL, as every reader of the log expects.
static QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QVector<qint64> appendMemberLog(Database db, const QVector<MemberLogEntry> &entries,
                                const QDateTime &at)
{
    // Date and time go into separate columns.
    const QString date = at.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = at.toString(QStringLiteral("hh:mm:ss"));
    QVector<qint64> keys;
    DbTransaction tx(db);
    for (const MemberLogEntry &e : entries) {
        // Values are matched to czjl columns by position, so this order must follow the table. The
        // first position is a null QVariant, and two empty texts fill the positions after
        // newCardNo.
        QVariantList row = {QVariant(),
                            text(e.cardNo),
                            text(e.vipNo),
                            text(e.vipName),
                            text(e.operate),
                            e.money.toVariant(),
                            date,
                            time,
                            text(e.newCardNo),
                            text(QString()),
                            text(QString()),
                            text(GstrOperatePerson),
                            text(e.typeName),
                            e.amountConsumpt.toVariant(),
                            e.integral,
                            e.beforeMoney.toVariant(),
                            e.afterMoney.toVariant(),
                            text(e.salesmanNo),
                            text(e.salesmanName)};
        // Only rows with a machine number get the last three positions; the others stop after the
        // salesman name.
        if (e.machineNo)
            row << text(*e.machineNo) << text(e.oddNumbers) << text(e.paymentMethod);
        keys << db.insertByPosition(QStringLiteral("czjl"), row);
    }
    // The commit comes only after every insert has gone through.
    tx.commit();
    return keys;
}
