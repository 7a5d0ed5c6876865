/*
 * Moves one sent sale line from its bill to the open bill of another desk. padDesk normalises the
 * typed number, lookUp and checkTarget give the dialog its caption and refusals, and checkLine
 * gives the bill screen's refusals. move repeats those checks inside one transaction after
 * claiming both desk rows through their Conflict column. It then rewrites the line's bill and desk
 * columns from the target's zzgl row, appends a table log row, queues the move slip and releases
 * the claims before committing. The step observer is a process-wide hook that move calls once its
 * checks have passed again.
 */
#include "linemove.h"

#include "salelines.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/printing/billslips.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/deskstate.h>
#include <common/tablelog.h>
#include <common/tillidentity.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QDateTime>

namespace LineMoveText {
const QString unsentFirst = QStringLiteral("有菜品未下单,请先下单！");
const QString returnLine = QStringLiteral("退菜明细不能转台!");
const QString partlyReturned = QStringLiteral("此菜品已经被退菜,不能转台!");
const QString noDesk = QStringLiteral("请输入转到台号！");
const QString sameDesk = QStringLiteral("新台号与原台号重复!");
const QString noSuchDesk = QStringLiteral("无此桌号！");
const QString notOpen = QStringLiteral("转到桌帐不是开台状态,无法转台!");
const QString held = QStringLiteral("转到桌帐正在被其他前台操作,无法转台!");
const QString confirm = QStringLiteral("确定要单品转台吗?");
const QString done = QStringLiteral("单品转台完成!");
const QString operation = QStringLiteral("单品转台");
const QString pastRange = QStringLiteral("金额超出范围，无法转台！");
} // namespace LineMoveText

namespace {

// Width that padDesk both limits typed numbers to and pads them to.
constexpr int deskNumberWidth = 4;

// Loads one desk's zzgl row into desk; an unknown number leaves it empty, which lookUp and
// targetRefusal report as noSuchDesk.
void readDesk(Query &desk, const QString &number)
{
    desk.setSql(QStringLiteral("select SerialNumber, DeskName, Flag, Conflict, OddNumbers, "
                               "WaterNo, StartTime, ServicerNo, ServicerName, GuestNumber, "
                               "GuestInfo from zzgl where SerialNumber=?"),
                {number});
    desk.open();
}

// Joins number and name with '|', the form MoveTarget::caption carries.
QString captionOf(const Query &desk)
{
    return desk.asString(QStringLiteral("SerialNumber")) + QLatin1Char('|')
        + desk.asString(QStringLiteral("DeskName"));
}

// Open and held by no till, this one included: its screen may be open here too.
QString targetRefusal(const Query &desk, bool checkHeld = true)
{
    if (desk.isEmpty())
        return LineMoveText::noSuchDesk;
    if (desk.asInteger(QStringLiteral("Flag")) != DeskState::Occupied)
        return LineMoveText::notOpen;
    // checkHeld is off inside move, where the target's Conflict already carries this till's own
    // claim and would otherwise refuse every move.
    if (checkHeld && desk.asInteger(QStringLiteral("Conflict")) >= 1)
        return LineMoveText::held;
    return {};
}

// A function-local static, so the hook exists before any test sets it and stays empty, and so is
// never called, unless setStepObserver fills it.
std::function<void(const char *)> &stepObserver()
{
    static std::function<void(const char *)> observer;
    return observer;
}

// The target is taken only while no till holds it; its row stays locked with the change.
bool takeFreeDesk(Database db, const QString &desk, int machine)
{
    // exec gives the number of rows changed: 0 when the desk does not exist or any till, this one
    // included, already holds it, so the caller must read the row again to tell these apart.
    return db.exec(QStringLiteral("update zzgl set Conflict=? where SerialNumber=? and "
                                  "(Conflict=0 or Conflict is null)"),
                   {machine, desk})
        > 0;
}

} // namespace

void LineMove::setStepObserver(std::function<void(const char *)> observer)
{
    stepObserver() = std::move(observer);
}

QString LineMove::checkLine(Database db, const MoveSource &source, qint64 zj)
{
    // Any unsent line of the source bill blocks the move, whichever line is picked, so this runs
    // before the line itself is read.
    if (db.scalar(QStringLiteral("select count(*) from xsmx where SerialNumber=? and OddNumbers=? "
                                 "and IsOrder=0"),
                  {source.desk, source.bill})
            .toInt()
        > 0)
        return LineMoveText::unsentFirst;
    Query line(db);
    line.setSql(QStringLiteral("select Number, bf1 from xsmx where zj=? and ")
                    + BillLines::openSql(),
                {zj, source.bill});
    line.open();
    // The line is read only while open in the source bill; one moved or settled meanwhile reads as
    // empty.
    if (line.isEmpty())
        return LineAdjustText::lineGone;
    // A negative quantity marks a return line; a nonzero bf1 means part of the line was already
    // returned.
    if (line.asFloat(QStringLiteral("Number")) < 0)
        return LineMoveText::returnLine;
    if (line.asFloat(QStringLiteral("bf1")) != 0)
        return LineMoveText::partlyReturned;
    return {};
}

QString LineMove::padDesk(const QString &typed, QString *desk)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return LineMoveText::noDesk;
    // Only a number of at most 4 digits names a desk; "12345" is not desk 2345.
    bool digits = t.size() <= deskNumberWidth;
    // Every character must be an ASCII digit: QChar::isDigit also accepts digits of other scripts,
    // which the check below 128 shuts out. For example " 7 " trims to "7" and becomes "0007".
    for (const QChar c : t)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (!digits)
        return LineMoveText::noSuchDesk;
    *desk = PadZerosLeft(t, deskNumberWidth);
    return {};
}

MoveTarget LineMove::lookUp(Database db, const QString &typed)
{
    MoveTarget target;
    target.refusal = padDesk(typed, &target.desk);
    if (!target.refusal.isEmpty())
        return target;
    Query desk(db);
    // Only existence matters here: a closed or held desk still gets its caption, its state being
    // checked by checkTarget and move.
    readDesk(desk, target.desk);
    if (desk.isEmpty())
        target.refusal = LineMoveText::noSuchDesk;
    else
        target.caption = captionOf(desk);
    return target;
}

MoveTarget LineMove::checkTarget(Database db, const QString &sourceDesk, const QString &typed)
{
    MoveTarget target;
    target.refusal = padDesk(typed, &target.desk);
    if (!target.refusal.isEmpty())
        return target;
    // Compared after padding, so "12" and "0012" both count as the source desk "0012".
    if (target.desk == sourceDesk) {
        target.refusal = LineMoveText::sameDesk;
        return target;
    }
    Query desk(db);
    readDesk(desk, target.desk);
    // The caption is filled whenever the desk exists, so the dialog can show which desk was
    // refused.
    if (!desk.isEmpty())
        target.caption = captionOf(desk);
    target.refusal = targetRefusal(desk);
    return target;
}

QString LineMove::move(Database db, const MoveSource &source, qint64 zj, const QString &targetDesk)
try {
    // Guards callers that skip checkTarget; it also keeps the claim loop below from taking the
    // same desk twice.
    if (targetDesk == source.desk)
        return LineMoveText::sameDesk;
    const int me = MachineNoAsConflict();
    DbTransaction tx(db);
    // Read before any claim: if this till already holds the source desk, that claim must outlive
    // the move, so it is released at the end only when taken here.
    const bool sourceHeldHere
        = db.scalar(QStringLiteral("select Conflict from zzgl where SerialNumber=?"), {source.desk})
              .toInt()
        == me;
    // Both desk rows are held until the move commits, the lower number first so that two
    // moves between the same desks never wait on each other: a till changing either desk
    // meanwhile waits for this one, or changed it before and is seen below.
    Query target(db);
    for (const QString &desk : source.desk < targetDesk ? QStringList {source.desk, targetDesk}
                                                        : QStringList {targetDesk, source.desk}) {
        if (desk == source.desk) {
            // Failure is reported as the source desk being held by another till.
            if (!lockDeskAs(db, desk, me))
                return DispatchRules::lockedByOtherTill;
        } else if (!takeFreeDesk(db, desk, me)) {
            // The claim failed; the fresh row tells whether the desk is gone, no longer open or
            // held. If it looks free again by now, held is still returned, as this pass could not
            // claim it.
            readDesk(target, targetDesk);
            const QString refusal = targetRefusal(target);
            return refusal.isEmpty() ? LineMoveText::held : refusal;
        }
    }
    // Checked again under both claims, so a till that changed the line before the claims is seen
    // here.
    QString refusal = checkLine(db, source, zj);
    if (!refusal.isEmpty())
        return refusal;
    readDesk(target, targetDesk);
    // Read again after the claim, so the bill number, water number and guests copied below are the
    // target's current ones.
    refusal = targetRefusal(target, false);
    if (!refusal.isEmpty())
        return refusal;
    // Reached only with both desks claimed and every check passed again.
    if (stepObserver())
        stepObserver()("checked");
    const auto t = [&target](const char *column) { return target.asString(QLatin1String(column)); };
    const int guests = target.asInteger(QStringLiteral("GuestNumber"));
    // The update touches the line only while it is still open in the source bill; anything but
    // exactly one changed row means it left that bill, and the move is refused.
    if (db.exec(QStringLiteral("update xsmx set OddNumbers=?, WaterNo=?, StartTime=?, "
                               "SerialNumber=?, DeskName=?, GuestNumber=?, GuestInfo=? "
                               "where zj=? and ")
                    + BillLines::openSql(),
                {t("OddNumbers").trimmed(), target.asInteger(QStringLiteral("WaterNo")),
                 t("StartTime"), targetDesk, t("DeskName"), guests, t("GuestInfo"), zj,
                 source.bill})
        != 1)
        return LineAdjustText::lineGone;
    // Checks the target bill with the moved line in it; a MoneyRangeError from here or any step
    // above is caught below as pastRange, with tx left uncommitted.
    RequireBillWithinRange(db, t("OddNumbers").trimmed());

    Query line(db);
    // Read after the update, so the log shows the product, quantity and PaidIn of the line as
    // moved.
    line.setSql(
        QStringLiteral("select ProductNo, ProductName, Number, PaidIn from xsmx where zj=?"), {zj});
    line.open();
    TableLogRow log;
    log.operation = LineMoveText::operation;
    log.time = QDateTime::currentDateTime().toString(TimeText::format);
    log.oldDeskNo = source.desk;
    log.oldDeskName = source.deskName;
    log.oldOddNumbers = source.bill;
    log.guestNumber = guests;
    log.servicer = t("ServicerNo") + QLatin1Char('|') + t("ServicerName");
    log.guestInfo = t("GuestInfo");
    log.newDeskNo = targetDesk;
    log.newDeskName = t("DeskName");
    log.newOddNumbers = t("OddNumbers").trimmed();
    log.productNo = line.asString(QStringLiteral("ProductNo"));
    log.productName = line.asString(QStringLiteral("ProductName"));
    log.number = line.asFloat(QStringLiteral("Number"));
    log.money = line.asMoney(QStringLiteral("PaidIn"));
    log.machineNo = ThreadTillIdentity().machineNo;
    // The key of the new log row goes with the queued move slip.
    const qint64 logKey = appendTableLog(db, log);
    BillSlips::deskMoveSlip(true, logKey, source.desk, source.bill);
    // Clears the target's Conflict only where it still holds this till's number.
    db.exec(QStringLiteral("update zzgl set Conflict=0 where SerialNumber=? and Conflict=?"),
            {targetDesk, me});
    if (!sourceHeldHere)
        unlockDeskAs(db, source.desk, me);
    tx.commit();
    return {};
} catch (const MoneyRangeError &) {
    return LineMoveText::pastRange;
}
