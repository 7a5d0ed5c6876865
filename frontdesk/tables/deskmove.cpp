/*
 * Moves an open bill from one desk to another in one of three ways: a change onto a free desk, a
 * merge into an occupied desk, or a copy of its lines onto a free desk. check() is a quick
 * pre-check on freshly read rows. run() does the move inside DeskClaims::operate, which claims
 * both desks, reopens the rows under a transaction and hands moveClaimed() the copies.
 * moveClaimed() writes the target desk, then frees the source and moves its lines, or for a copy
 * calls copyLines(). It logs the move, queues a slip and returns the new rows, which operate
 * copies back to the caller only after commit.
 */
#include "deskmove.h"

#include "billnumbers.h"
#include "deskclaims.h"
#include "salelines.h"

#include <frontdesk/main/deskroom.h>
#include <frontdesk/printing/billslips.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/deskstate.h>
#include <common/tablelog.h>
#include <common/tillidentity.h>
#include <common/tillschema.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>

#include <QHash>
#include <QSet>
#include <QSqlQuery>

namespace DeskMoveText {
const QString enterSource = QStringLiteral("请输入原台号！");
const QString noSource = QStringLiteral("原台号不存在!");
const QString sourceHeld = QStringLiteral("原桌帐正在被其他前台操作,现在不能操作!");
const QString enterTarget = QStringLiteral("请输入新台号！");
const QString noTarget = QStringLiteral("新台号不存在！");
const QString sameDesk = QStringLiteral("新台号不能与旧台号一致！");
const QString sourceNotOpen = QStringLiteral("原桌帐不是开台状态!");
const QString targetNotFree = QStringLiteral("新桌帐不是空闲状态!");
const QString targetHeld = QStringLiteral("新桌帐正在被其他前台操作,现在不能操作!");
const QString mergeTargetNotOpen = QStringLiteral("并到桌帐不是开台状态!");
const QString copyTargetNotFree = QStringLiteral("复制到桌帐不是空闲状态!");
} // namespace DeskMoveText

namespace {

using namespace DeskMoveText;

const QString setMarkPrefix = QStringLiteral("套");

// Turns a null string into an empty one, so the column gets '' rather than NULL; other strings
// pass through.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// The desk row as the record holds it; with the bill's member and discount state when the
// bill itself moves to or from the desk.
void writeDesk(Database db, const TLstvData &d, bool billState)
{
    // Writes every listed column from the record, so any field the caller left untouched is
    // written back as it was read.
    QString sql = QStringLiteral("update zzgl set Flag=?, Status=?, GuestNumber=?, WaterNo=?, "
                                 "OddNumbers=?, ServicerNo=?, ServicerName=?, GuestInfo=?, "
                                 "StartTime=?, ScheduledTime=?, RetentionTime=?");
    QVariantList values {d.intFlag,
                         text(d.strStatus),
                         d.intGuestNumber,
                         d.intWaterNo,
                         text(d.strOddNumbers),
                         text(d.strServicerNo),
                         text(d.strServicerName),
                         text(d.strGuestInfo),
                         text(d.strStartTime),
                         text(d.strScheduledTime),
                         text(d.strRetentionTime)};
    // The member and discount columns are written only when billState is set, for the target of a
    // change and for a freed source; a merge or copy target keeps its own.
    if (billState) {
        sql += QStringLiteral(", MemberNo=?, CurDiscounted=?, CurDiscountYHed=?");
        values << text(d.strMemberNo) << d.douCurDiscounted << d.douCurDiscountYHed.toDouble();
    }
    db.exec(sql + QStringLiteral(" where SerialNumber=?"), values << d.strSerialNumber);
}

} // namespace

DeskMove::DeskMove(Database db, int machine)
    : m_db(db)
    , m_machine(machine)
{ }

QString DeskMove::title(DeskMoveMode mode)
{
    // Copy and any value outside the three cases reach the final return, as they do in the three
    // functions below.
    switch (mode) {
    case DeskMoveMode::Change:
        return QStringLiteral("桌账换台");
    case DeskMoveMode::Merge:
        return QStringLiteral("桌账并台");
    case DeskMoveMode::Copy:
        break;
    }
    return QStringLiteral("整桌复制");
}

QString DeskMove::actionCaption(DeskMoveMode mode)
{
    switch (mode) {
    case DeskMoveMode::Change:
        return QStringLiteral("换    台");
    case DeskMoveMode::Merge:
        return QStringLiteral("并    台");
    case DeskMoveMode::Copy:
        break;
    }
    return QStringLiteral("复    制");
}

QString DeskMove::question(DeskMoveMode mode)
{
    switch (mode) {
    case DeskMoveMode::Change:
        return QStringLiteral("确定要换台吗?");
    case DeskMoveMode::Merge:
        return QStringLiteral("确定要并台吗?");
    case DeskMoveMode::Copy:
        break;
    }
    return QStringLiteral("确定整桌复制吗?");
}

QString DeskMove::logWord(DeskMoveMode mode)
{
    switch (mode) {
    case DeskMoveMode::Change:
        return QStringLiteral("换台");
    case DeskMoveMode::Merge:
        return QStringLiteral("并台");
    case DeskMoveMode::Copy:
        break;
    }
    return QStringLiteral("复制");
}

QString DeskMove::pastRange(DeskMoveMode mode)
{
    // Builds the refusal from the mode's log word, e.g. the change word for a change.
    return QStringLiteral("金额超出范围，不能") + logWord(mode) + QStringLiteral("！");
}

void DeskMove::step(const char *name) const
{
    // With no observer set, the named step is ignored.
    if (m_observer)
        m_observer(name);
}

QString DeskMove::stateRefusal(DeskMoveMode mode, const TLstvData &source,
                               const TLstvData &target) const
{
    // The source must have an open bill in every mode. A change or copy also needs a free target,
    // and a merge needs an occupied one.
    if (source.intFlag != DeskState::Occupied)
        return sourceNotOpen;
    switch (mode) {
    case DeskMoveMode::Change:
        return target.intFlag != DeskState::Free ? targetNotFree : QString();
    case DeskMoveMode::Merge:
        return target.intFlag != DeskState::Occupied ? mergeTargetNotOpen : QString();
    case DeskMoveMode::Copy:
        break;
    }
    return target.intFlag != DeskState::Free ? copyTargetNotFree : QString();
}

// Both records are overwritten by the reload, and the refusals come in this order: source missing,
// source held by another till, target missing, same desk, wrong state, target held by another
// till.
QString DeskMove::check(DeskMoveMode mode, TLstvData &source, TLstvData &target)
{
    DeskRoom room(m_db);
    if (!room.reload(&source))
        return noSource;
    // Only a positive mark from another machine counts; 0 or this till's own number does not.
    const auto heldByOther = [this](int conflict) { return conflict > 0 && conflict != m_machine; };
    if (heldByOther(source.intConflict))
        return sourceHeld;
    if (!room.reload(&target))
        return noTarget;
    if (source.strSerialNumber == target.strSerialNumber)
        return sameDesk;
    const QString refusal = stateRefusal(mode, source, target);
    if (!refusal.isEmpty())
        return refusal;
    // Merge and copy write the target as much as a change does: a desk another till has open
    // is refused for all three.
    if (heldByOther(target.intConflict))
        return targetHeld;
    return QString();
}

// The function-try block turns a MoneyRangeError raised anywhere below into pastRange(). The
// exception leaves operate before its commit, and the DeskClaims destructor releases the claims.
QString DeskMove::run(DeskMoveMode mode, TLstvData &source, TLstvData &target, const QDateTime &now,
                      const DeskMoveOptions &options)
try {
    if (source.strSerialNumber == target.strSerialNumber)
        return sameDesk;
    DeskOperation how;
    how.allowed
        = options.refuseOwnClaim ? DeskClaims::Holder::Nobody : DeskClaims::Holder::NobodyElse;
    how.reload = true;
    // The index is the desk's place in {&source, &target}: 0 is the source and 1 the target.
    how.held = [](int desk) { return desk == 0 ? sourceHeld : targetHeld; };
    how.gone = [](int desk) { return desk == 0 ? noSource : noTarget; };
    how.claimed = [this] { step("claimed"); };
    return DeskClaims::operate(
        m_db, m_machine, {&source, &target}, how, [&](QVector<TLstvData> &rows) {
            // source and target are still the caller's records as read before the claim, while
            // rows holds the copies reloaded under the claims; moveClaimed compares the two.
            return moveClaimed(mode, source, target, rows[0], rows[1], now, options);
        });
} catch (const MoneyRangeError &) {
    return pastRange(mode);
}

QString DeskMove::moveClaimed(DeskMoveMode mode, const TLstvData &source, const TLstvData &target,
                              TLstvData &src, TLstvData &dst, const QDateTime &now,
                              const DeskMoveOptions &options)
{
    // With billsAsRead, a desk whose state, bill or water number changed since the caller read it
    // is refused as if another till held it.
    if (options.billsAsRead) {
        const auto changed = [](const TLstvData &now, const TLstvData &read) {
            return now.intFlag != read.intFlag || now.strOddNumbers != read.strOddNumbers
                || now.intWaterNo != read.intWaterNo;
        };
        if (changed(src, source))
            return sourceHeld;
        if (changed(dst, target))
            return targetHeld;
    }
    // Checked again on the reloaded rows, since the desks may have changed since check().
    const QString refusal = stateRefusal(mode, src, dst);
    if (!refusal.isEmpty())
        return refusal;
    const QString sourceBill = src.strOddNumbers;

    double quantity = 0;
    Money amount;
    // The quantity and amount of the source's open lines are used only for the log. The desk's
    // serial is bound first, then the bill that openSql() takes.
    m_db.select(
        QStringLiteral("select sum(Number), sum(PaidIn) from xsmx where SerialNumber=? and ")
            + BillLines::openSql(),
        {src.strSerialNumber, sourceBill}, [&](QSqlQuery &q) {
            if (q.next()) {
                quantity = q.value(0).toDouble();
                amount = Money::fromVariant(q.value(1));
            }
        });

    const bool underTarget = mode == DeskMoveMode::Merge && options.mergeUnderTargetHeader;
    TLstvData newDst = dst;
    if (mode == DeskMoveMode::Merge) {
        // A merge keeps the target's bill and adds the guests, e.g. 4 guests onto a desk with 2
        // gives 6.
        newDst.intGuestNumber += src.intGuestNumber;
    } else {
        // A new bill number that no bill of the desk ever had.
        const int water = NextWaterNo(m_db, dst.strSerialNumber);
        // The new water number is recorded before the bill number is built from it.
        RecordWaterNo(m_db, dst.strSerialNumber, water);
        newDst.intFlag = DeskState::Occupied;
        newDst.strStatus = DeskState::statusText(DeskState::Occupied);
        newDst.intWaterNo = water;
        newDst.strOddNumbers = BillNumber(dst.strSerialNumber, water);
        newDst.intGuestNumber = src.intGuestNumber;
        newDst.strStartTime = src.strStartTime;
    }
    if (underTarget) {
        // Merging under the target's header keeps the target's servicer and puts the source's
        // guest info before the target's. Otherwise the source's servicer and guest info replace
        // the target's.
        newDst.strGuestInfo = text(src.strGuestInfo) + text(dst.strGuestInfo);
    } else {
        newDst.strServicerNo = src.strServicerNo;
        newDst.strServicerName = src.strServicerName;
        newDst.strGuestInfo = src.strGuestInfo;
    }
    if (mode == DeskMoveMode::Change) {
        newDst.strMemberNo = src.strMemberNo;
        newDst.douCurDiscounted = src.douCurDiscounted;
        newDst.douCurDiscountYHed = src.douCurDiscountYHed;
    }
    // Written before the source, so step("desk") marks the point where only the target has
    // changed.
    writeDesk(m_db, newDst, mode == DeskMoveMode::Change);
    step("desk");

    TLstvData newSrc = src;
    if (mode != DeskMoveMode::Copy) {
        newSrc.intFlag = DeskState::Free;
        newSrc.strStatus = DeskState::statusText(DeskState::Free);
        // The freed source's water number goes down by one and never below 0, e.g. 5 becomes 4 and
        // 0 stays 0. Its bill number is rebuilt from that number.
        newSrc.intWaterNo = std::max(0, src.intWaterNo - 1);
        newSrc.strOddNumbers = BillNumber(src.strSerialNumber, newSrc.intWaterNo);
        newSrc.intGuestNumber = 0;
        newSrc.strServicerNo.clear();
        newSrc.strServicerName.clear();
        newSrc.strGuestInfo.clear();
        newSrc.strStartTime.clear();
        // The bill took its member and discount along (a change) or left them behind (a
        // merge joins the target's): the freed desk starts its next bill without them.
        newSrc.strMemberNo.clear();
        // The freed desk's discount is reset to 1.0 and its discount amount to an empty Money.
        newSrc.douCurDiscounted = 1.0;
        newSrc.douCurDiscountYHed = Money();
        writeDesk(m_db, newSrc, true);
        QString set = QStringLiteral("update xsmx set WaterNo=?, OddNumbers=?, SerialNumber=?, "
                                     "DeskName=?");
        QVariantList values {newDst.intWaterNo, newDst.strOddNumbers, newDst.strSerialNumber,
                             text(newDst.strDeskName)};
        if (underTarget) {
            set += QStringLiteral(", StartTime=?, ServicerNo=?, ServicerName=?, GuestNumber=?");
            values << text(newDst.strStartTime) << text(newDst.strServicerNo)
                   << text(newDst.strServicerName) << newDst.intGuestNumber;
        }
        // Moves the source bill's open lines onto the target desk and bill. Here openSql()'s bill
        // comes first and the serial last, matching the order of the SQL.
        m_db.exec(set + QStringLiteral(" where ") + BillLines::openSql()
                      + QStringLiteral(" and SerialNumber=?"),
                  values << sourceBill << src.strSerialNumber);
    } else {
        copyLines(src, newDst, now);
    }
    // Runs after every line is written, so the check sees the target bill with the moved or copied
    // lines.
    RequireBillWithinRange(m_db, newDst.strOddNumbers);

    // Under the target's header the log keeps the source's guests and servicer, which the target's
    // values would otherwise hide.
    const TLstvData &header = underTarget ? src : newDst;
    TableLogRow log;
    log.operation = logWord(mode);
    log.time = now.toString(TimeText::format);
    log.oldDeskNo = src.strSerialNumber;
    log.oldDeskName = src.strDeskName;
    log.oldOddNumbers = sourceBill;
    log.guestNumber = header.intGuestNumber;
    log.servicer = text(header.strServicerNo) + QLatin1Char('|') + text(header.strServicerName);
    log.guestInfo = header.strGuestInfo;
    log.newDeskNo = newDst.strSerialNumber;
    log.newDeskName = newDst.strDeskName;
    log.newOddNumbers = newDst.strOddNumbers;
    log.number = quantity;
    log.money = amount;
    // A null machineNo option falls back to the thread's till identity; an empty but non-null one
    // is logged as given.
    log.machineNo = options.machineNo.isNull() ? ThreadTillIdentity().machineNo : options.machineNo;
    const qint64 logKey = appendTableLog(m_db, log);
    BillSlips::deskMoveSlip(false, logKey, src.strSerialNumber, QString());
    // These rows become the caller's records once operate commits; operate keeps each record's
    // intConflict.
    src = newSrc;
    dst = newDst;
    return QString();
}

void DeskMove::copyLines(const TLstvData &source, const TLstvData &target, const QDateTime &now)
{
    const QString sourceBill = source.strOddNumbers;
    const QString bill = target.strOddNumbers;
    // The six columns that name the bill take the target's values; the others are copied.
    static const QStringList own {QStringLiteral("OddNumbers"),   QStringLiteral("WaterNo"),
                                  QStringLiteral("StartTime"),    QStringLiteral("CheckoutTime"),
                                  QStringLiteral("SerialNumber"), QStringLiteral("DeskName")};
    QStringList copied;
    // zj and IsSelected are left out of the insert; every other column is either one of the six
    // target columns or copied.
    for (const QString &column : TillTable(QStringLiteral("xsmx"))->columnNames()) {
        if (column != QLatin1String("zj") && column != QLatin1String("IsSelected")
            && !own.contains(column))
            copied << column;
    }
    // Two bills never share a daily serial.
    const bool hasSerial
        = !m_db.scalar(QStringLiteral("select max(bz9) from xsmx where OddNumbers=?"), {sourceBill})
               .toString()
               .isEmpty();
    // A new daily serial is taken only when some source line has a non-empty bz9.
    const QString serial = hasSerial ? TakeDailySerial(m_db, bill, now.date()) : QString();

    // The casts give each bound value its column type. CheckoutTime is set to '', and the rows are
    // inserted in zj order.
    m_db.exec(QStringLiteral("insert into xsmx (") + (own + copied).join(QLatin1Char(','))
                  + QStringLiteral(") select cast(? as text), cast(? as integer), "
                                   "cast(? as text), cast(? as text), cast(? as text), "
                                   "cast(? as text), ")
                  + copied.join(QLatin1Char(',')) + QStringLiteral(" from xsmx where ")
                  + BillLines::openSql() + QStringLiteral(" and SerialNumber=? order by zj"),
              {bill, target.intWaterNo, text(target.strStartTime), QStringLiteral(""),
               target.strSerialNumber, text(target.strDeskName), sourceBill,
               source.strSerialNumber});
    // Only copied lines that carried a bz9 get the new serial; empty ones stay empty.
    if (hasSerial)
        m_db.exec(QStringLiteral("update xsmx set bz9=? where OddNumbers=? and bz9 is not null "
                                 "and bz9<>''"),
                  {serial, bill});

    // A set meal of the copy gets a mark of its own, so a return on one bill never reaches the
    // other: the header carries the mark, its contents end with it.
    QVector<QPair<qint64, QString>> marked;
    // The LIKE matches the prefix anywhere in bs1. The check below keeps only lines whose text
    // after the last '|' starts with it.
    m_db.select(QStringLiteral("select zj, bs1 from xsmx where OddNumbers=? and bs1 like ? "
                               "order by zj"),
                {bill, QStringLiteral("%") + setMarkPrefix + QStringLiteral("%")},
                [&](QSqlQuery &q) {
                    while (q.next())
                        marked.append({q.value(0).toLongLong(), q.value(1).toString()});
                });
    const auto markOf
        = [](const QString &bs1) { return bs1.mid(bs1.lastIndexOf(QLatin1Char('|')) + 1); };
    QSet<QString> taken;
    // taken starts with the copied marks, which still equal the source's, so a new mark never
    // repeats one of them.
    for (const auto &entry : marked)
        taken.insert(markOf(entry.second));
    QHash<QString, QString> fresh;
    QDateTime stamp = now;
    for (const auto &[zj, bs1] : marked) {
        const int bar = bs1.lastIndexOf(QLatin1Char('|'));
        const QString mark = markOf(bs1);
        if (!mark.startsWith(setMarkPrefix))
            continue;
        // Each old mark is renamed once and every line carrying it gets the same new mark, so a
        // set's header and contents stay together. The stamp moves 1 ms per try, e.g. now+1 ms,
        // then now+2 ms if that one is taken.
        if (!fresh.contains(mark)) {
            QString next;
            do {
                stamp = stamp.addMSecs(1);
                next = setMarkPrefix + stamp.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
            } while (taken.contains(next));
            taken.insert(next);
            fresh.insert(mark, next);
        }
        // Everything up to and including the last '|' is kept; only the mark after it is replaced.
        m_db.exec(QStringLiteral("update xsmx set bs1=? where zj=?"),
                  {bs1.left(bar + 1) + fresh.value(mark), zj});
    }
}
