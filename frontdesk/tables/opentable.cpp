/*
 * Opens a free or reserved desk. It checks the typed guest count, then claims the desk through
 * DeskClaims::operate. Inside that claim it moves the desk row to occupied with a new water and
 * bill number, marks a matching waiting reservation as arrived, records the water number and
 * queues the "开台" log row. The in-memory desk record changes only after all these writes. The file
 * also releases, at start-up, desk locks left by this till.
 */
#include "opentable.h"

#include "billnumbers.h"
#include "deskclaims.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <common/tablelog.h>
#include <common/tillidentity.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QDateTime>
#include <QDebug>

const QString OpenTable::operationWord = QStringLiteral("开台");
const QString OpenTable::notFreeRefusal = QStringLiteral("请选择一个空闲或预定的桌帐！");

QString OpenTable::guestNumberRefusal(const QString &typed)
{
    // Empty text passes. A space or any other non-ASCII-digit fails; for example, " 3" gives "
    // 3不是数字".
    for (const QChar c : typed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return typed + QStringLiteral("不是数字");
    }
    return QString();
}

int OpenTable::guestNumber(const QString &typed)
{
    bool ok = false;
    // Example: " 12 " gives 12. An empty text, or one too large for int, fails toInt and gives 1.
    const int n = typed.trimmed().toInt(&ok);
    return ok ? n : 1;
}

QString OpenTable::servicerName(Database db, const QString &jobNo)
{
    // With several rows for one job number the lowest zj wins. No row gives a null value and so an
    // empty name.
    return db.scalar(QStringLiteral("select UserName from fwy where JobNo=? order by zj"), {jobNo})
        .toString();
}

QString OpenTable::open(Database db, TLstvData &desk, const OpenTableInput &input, int machine,
                        const OpenTableOptions &options)
{
    // This is checked before any claim, so a bad count touches nothing in the database.
    const QString refusal = guestNumberRefusal(input.guestNumberText);
    if (!refusal.isEmpty())
        return refusal;

    if (machine == 0)
        machine = MachineNoAsConflict();
    DeskOperation how;
    // With refuseOwnClaim, a desk held by this till's own forms is refused too. Otherwise only
    // another till's hold refuses.
    how.allowed
        = options.refuseOwnClaim ? DeskClaims::Holder::Nobody : DeskClaims::Holder::NobodyElse;
    return DeskClaims::operate(db, machine, {&desk}, how, [&](QVector<TLstvData> &rows) {
        return openClaimed(db, rows[0], input, options);
    });
}

QString OpenTable::openClaimed(Database db, TLstvData &desk, const OpenTableInput &input,
                               const OpenTableOptions &options)
{
    const QString deskNo = desk.strSerialNumber;
    QString servicerNo;
    QString servicerName;
    const QString typedServicer = input.servicerNoText.trimmed();
    if (!typedServicer.isEmpty()) {
        // Example: a typed "7" is stored as "0007", and its name is looked up under that number.
        servicerNo = PadZerosLeft(typedServicer, 4);
        servicerName = OpenTable::servicerName(db, servicerNo);
    }
    const int waterNo = NextWaterNo(db, deskNo);
    // The bill number is derived from the desk number and this new water number.
    const QString bill = BillNumber(deskNo, waterNo);
    const int guests = guestNumber(input.guestNumberText);
    const QString guestInfo = input.guestInfo.trimmed();
    const QString startTime = input.startTime.trimmed();

    // Another till may have opened the desk between the dining room's last look and the
    // claim.
    QVariantList values {DeskState::statusText(DeskState::Occupied),
                         guests,
                         waterNo,
                         bill,
                         servicerNo,
                         guestInfo,
                         startTime,
                         desk.strScheduledTime,
                         desk.strRetentionTime};
    // The name goes with the number: a name left from the desk's last bill would follow the
    // bill to its lines and to the desk it moves to.
    values << servicerName;
    // Values follow the placeholders in order: Status, GuestNumber, WaterNo, OddNumbers,
    // ServicerNo, GuestInfo, StartTime, ScheduledTime, RetentionTime, ServicerName, then deskNo
    // for SerialNumber. ScheduledTime and RetentionTime are copied from the record, so a reserved
    // desk keeps its captions. Flag 4 is accepted only with paidDeskOpens.
    const int opened = db.exec(
        QStringLiteral("update zzgl set Flag=1,Status=?,GuestNumber=?,WaterNo=?,OddNumbers=?,"
                       "ServicerNo=?,GuestInfo=?,StartTime=?,ScheduledTime=?,RetentionTime=?,")
            + QStringLiteral("ServicerName=?,")
            + QStringLiteral("CurDiscounted=1.00,CurDiscountYHed=0.00 where SerialNumber=? and ")
            + QLatin1String(options.paidDeskOpens ? "Flag in (0, 2, 4)" : "Flag in (0, 2)"),
        values << deskNo);
    // Zero rows means the desk is no longer in an accepted flag. Returning before any other write
    // leaves the reservation, the water number and the log untouched.
    if (opened == 0)
        return notFreeRefusal;

    if (input.reserved) {
        // Only a reservation still waiting, on this desk and with the same shown times, turns to
        // arrived. Other reservations of the desk stay as they are.
        db.exec(QStringLiteral("update ydjl set Status='客人已到' where Status='预订中' and "
                               "DeskNo=? and ScheduledTime=? and RetentionTime=?"),
                {deskNo, input.scheduledTime.trimmed(), input.retentionTime.trimmed()});
    }
    RecordWaterNo(db, deskNo, waterNo);
    const QString now = (options.now.isNull() ? QDateTime::currentDateTime() : options.now)
                            .toString(TimeText::format);
    TableLogRow log;
    log.operation = operationWord;
    log.time = now;
    log.oldDeskNo = deskNo;
    log.oldDeskName = desk.strDeskName;
    log.oldOddNumbers = bill;
    log.guestNumber = guests;
    // Example: "0007|" followed by the name. With no servicer typed, the column holds just "|".
    log.servicer = servicerNo + QLatin1Char('|') + servicerName;
    log.guestInfo = guestInfo;
    log.machineNo = options.machineNo.isNull() ? ThreadTillIdentity().machineNo : options.machineNo;
    appendTableLogLater(db, log);

    // The record is updated last, so an earlier refusal or thrown error leaves it as it was.
    desk.intFlag = 1;
    desk.strStatus = DeskState::statusText(DeskState::Occupied);
    desk.intWaterNo = waterNo;
    desk.strOddNumbers = bill;
    desk.intGuestNumber = guests;
    desk.strServicerNo = servicerNo;
    desk.strServicerName = servicerName;
    desk.strGuestInfo = guestInfo;
    desk.strStartTime = startTime;
    desk.douCurDiscounted = 1.0;
    desk.douCurDiscountYHed = Money();
    return QString();
}

int releaseDeskLocksOf(Database db, int machine)
{
    // Machine 0 would match every desk with Conflict=0, which is the released value, so
    // non-positive numbers release nothing.
    if (machine <= 0)
        return 0;
    return db.exec(QStringLiteral("update zzgl set Conflict=0 where Conflict=?"), {machine});
}

int ReleaseOwnDeskLocks()
{
    // Any StorageError is logged and reported as 0 desks released.
    try {
        return releaseDeskLocksOf(Database::main(), MachineNoAsConflict());
    } catch (const StorageError &e) {
        qWarning().noquote() << "releasing desk locks:" << e.logText();
        return 0;
    }
}
