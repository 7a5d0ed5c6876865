/*
 * Reserves a free desk for one till. The typed guest count and held-until time are checked first.
 * The desk is then claimed through DeskClaims::operate, and inside that claim the desk row moves
 * from free to reserved and a waiting ydjl row is inserted. The record is updated only after both
 * writes. Helpers also fill and read the "number|name" desk chooser and build the held-until text.
 */
#include "reservation.h"

#include "deskclaims.h"
#include "opentable.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>

#include <common/deskstate.h>
#include <platform/db/dbtransaction.h>

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTime>

const QString Reservation::question = QStringLiteral("确定要预定吗？");
const QString Reservation::notFree = QStringLiteral("此桌帐不是空闲状态,不能预订!");
const QString Reservation::badHeldTime = QStringLiteral("保留时间格式不正确！");
const QString Reservation::waiting = QStringLiteral("预订中");

Reservation::Reservation(Database db, int machine)
    : m_db(db)
    , m_machine(machine)
{ }

QString Reservation::deskNumberOf(const QString &chooserText)
{
    // Example: " 12|Hall " gives "12" and then "0012". "01234" keeps all five digits, and empty
    // text stays empty.
    QString number = chooserText.trimmed();
    const int bar = number.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        number.truncate(bar);
    number = number.trimmed();
    return number.size() < 4 && !number.isEmpty() ? PadZerosLeft(number, 4) : number;
}

QStringList Reservation::freeDesks(Database db)
{
    QStringList items;
    // Only Flag 0 desks are listed. If the list goes stale, the Flag guard in reserveClaimed
    // refuses the desk.
    db.select(QStringLiteral("select SerialNumber, DeskName from zzgl where Flag=0 "
                             "order by SerialNumber"),
              {}, [&](QSqlQuery &q) {
                  while (q.next())
                      items << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
              });
    return items;
}

QString Reservation::heldUntil(const QDate &day, const QString &timeText)
{
    // The hour has one or two digits; minutes and seconds have two. QTime then rejects values out
    // of range, such as "24:00:00" or "9:60:00". The time is kept as typed after trimming, so
    // "9:30:00" is not padded.
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})$"));
    const QString time = timeText.trimmed();
    const QRegularExpressionMatch m = shape.match(time);
    if (!day.isValid() || !m.hasMatch()
        || !QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        return QString();
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time;
}

QString Reservation::reserve(TLstvData &desk, const ReservationInput &input)
{
    const QString guestRefusal = OpenTable::guestNumberRefusal(input.guestNumberText);
    if (!guestRefusal.isEmpty())
        return guestRefusal;
    // Both checks run before the claim, so a refusal here writes nothing.
    const QString held = heldUntil(input.heldDate, input.heldTimeText);
    if (held.isEmpty())
        return badHeldTime;
    DeskOperation how;
    how.claimed = [this] { step("claimed"); };
    return DeskClaims::operate(m_db, m_machine, {&desk}, how, [&](QVector<TLstvData> &rows) {
        return reserveClaimed(rows[0], input, held);
    });
}

QString Reservation::reserveClaimed(TLstvData &desk, const ReservationInput &input,
                                    const QString &held)
{
    const QString deskNo = desk.strSerialNumber;
    const int guests = OpenTable::guestNumber(input.guestNumberText);
    const QString guestInfo = input.guestInfo.trimmed();
    const QString booked = input.scheduledTime.trimmed();
    QString servicerNo = QStringLiteral("");
    QString servicerName = QStringLiteral("");
    if (!input.servicerNoText.trimmed().isEmpty()) {
        // Padding uses the servicer text as typed; only the emptiness check uses the trimmed text.
        servicerNo = PadZerosLeft(input.servicerNoText, 4);
        servicerName = m_db.scalar(QStringLiteral("select UserName from fwy where JobNo=? "
                                                  "order by zj"),
                                   {servicerNo})
                           .toString()
            + QStringLiteral("");
    }
    step("checked");
    // Only a desk that is still free: another till may have opened or reserved it since the
    // chooser was filled.
    const int reserved
        = m_db.exec(QStringLiteral("update zzgl set Flag=?, Status=?, GuestNumber=?, ServicerNo=?, "
                                   "ServicerName=?, GuestInfo=?, ScheduledTime=?, RetentionTime=? "
                                   "where SerialNumber=? and Flag=?"),
                    {DeskState::Reserved, DeskState::statusText(DeskState::Reserved), guests,
                     servicerNo, servicerName, guestInfo, booked, held, deskNo, DeskState::Free});
    // Returning here skips the ydjl insert and the record update.
    if (reserved == 0)
        return notFree;
    // Values go by position, so their order must follow ydjl's columns. The leading value is null.
    m_db.insertByPosition(QStringLiteral("ydjl"),
                          {QVariant(), booked, deskNo, desk.strDeskName + QStringLiteral(""),
                           guests, guestInfo, held, servicerNo, servicerName, waiting,
                           QStringLiteral("")});

    // The record is written only after both database writes succeeded.
    desk.intFlag = DeskState::Reserved;
    desk.strStatus = DeskState::statusText(DeskState::Reserved);
    desk.intGuestNumber = guests;
    desk.strServicerNo = servicerNo;
    desk.strServicerName = servicerName;
    desk.strGuestInfo = guestInfo;
    desk.strScheduledTime = booked;
    desk.strRetentionTime = held;
    return QString();
}
