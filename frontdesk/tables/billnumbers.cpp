#include "billnumbers.h"

#include <frontdesk/foundation/untDataBase.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <algorithm>

static int intValue(const QVariant &v)
{
    return v.isNull() ? 0 : v.toInt();
}

int NextWaterNo(Database db, const QString &serialNumber)
{
    // One read; the settled lines' highest is the last entry of the desk's index.
    const int highest = intValue(db.scalar(
        QStringLiteral("select max(w) from (select max(WaterNo) as w from xsmx where "
                       "SerialNumber=? and Checkout=1 union all select max(WaterNo) from zzgl "
                       "where SerialNumber=? union all select max(WaterNo) from deskwatermark "
                       "where SerialNumber=?) t"),
        {serialNumber, serialNumber, serialNumber}));
    return std::max(highest, 0) + 1;
}

void RecordWaterNo(Database db, const QString &serialNumber, int waterNo)
{
    // Nothing waits for the answers: both go to the server with the transaction's next
    // statement. The row is added only when the desk has none.
    DbTransaction tx(db);
    db.execLater(QStringLiteral("update deskwatermark set WaterNo=? where SerialNumber=? and "
                                "WaterNo<?"),
                 {waterNo, serialNumber, waterNo});
    db.execLater(QStringLiteral("insert into deskwatermark (SerialNumber, WaterNo) select ?, ? "
                                "where not exists (select 1 from deskwatermark where "
                                "SerialNumber=?)"),
                 {serialNumber, waterNo, serialNumber});
    tx.commit();
}

QString BillNumber(const QString &serialNumber, int waterNo)
{
    return serialNumber + QString::number(waterNo);
}

int NextFastFoodWaterNo(Database db, const QString &machineNo)
{
    // From the highest down along the index: the first finished line ends the search.
    const int lines = intValue(db.scalar(
        QStringLiteral("select WaterNo from xsmx where "
                       "MachineNo=? and Remarks=? and WaterNo "
                       "is not null and (Checkout=1 or bs3=? "
                       "or bs3=?) order by WaterNo desc limit 1"),
        {machineNo, QStringLiteral("快餐外卖"), QStringLiteral("挂账"), QStringLiteral("送餐")}));
    const int mark = intValue(
        db.scalar(QStringLiteral("select max(WaterNo) from fastfoodwatermark where MachineNo=?"),
                  {machineNo}));
    return std::max(lines, mark) + 1;
}

QString FastFoodBillNumber(const QString &machineNo, int waterNo)
{
    return QStringLiteral("0000") + machineNo + QString::number(waterNo);
}

void TakeSerialGuard(Database db, SerialGuard guard)
{
    const int id = static_cast<int>(guard);
    if (db.exec(QStringLiteral("update serialguard set Taken=Taken+1 where zj=?"), {id}) > 0)
        return;
    // The key is unique, so a till that inserts the guard at the same moment waits for the
    // first and then finds it.
    db.exec(QStringLiteral("insert into serialguard (zj, GuardName, Taken) values (?, ?, 0) "
                           "on conflict do nothing"),
            {id, QStringLiteral("guard%1").arg(id)});
    db.exec(QStringLiteral("update serialguard set Taken=Taken+1 where zj=?"), {id});
}

static QString billSerial(Database db, const QString &oddNumbers)
{
    return db.scalar(QStringLiteral("select max(bz9) from xsmx where OddNumbers=?"), {oddNumbers})
        .toString();
}

static QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The lines since the guard row's note: open, or started on the day.
static const QString sinceNoted
    = QStringLiteral("(Checkout=0 or (coalesce(StartTime,'')>=? and coalesce(StartTime,'')<=?))");

QString DaysHighestSerial(Database db, const QDate &today, const QString &exceptBill)
{
    const QString day = dayText(today);
    QString except;
    QVariantList bill;
    if (!exceptBill.isEmpty()) {
        except = QStringLiteral(" and OddNumbers<>?");
        bill << exceptBill;
    }
    const QVariantList dayRange {day + QStringLiteral(" 00:00:00"),
                                 day + QStringLiteral(" 23:59:59")};
    QString given;
    QString opened;
    QString open;
    bool noted = false;
    {
        // The note and the lines since in one read: the note covers the lines up to its own, so
        // only those since, along the key. The key taken from the row rather than bound keeps
        // one plan on the server, which a bound key has planned again on every run.
        DbRows q = db.rows(QStringLiteral("select g.LastValue, g.LastLine, (select max(bz9) from "
                                          "xsmx where zj>g.LastLine and ")
                               + sinceNoted + except
                               + QStringLiteral(") from (select 1 as one) k left join serialguard "
                                                "g on g.zj=? and g.GuardDay=?"),
                           dayRange + bill
                               + QVariantList {static_cast<int>(SerialGuard::DailySerial), day});
        if (q.next()) {
            given = q.value(0).toString();
            noted = !q.value(1).isNull();
            opened = q.value(2).toString();
        }
    }
    if (!noted) {
        // Nothing noted yet today: the day's lines off their index, and the open ones.
        opened = db.scalar(QStringLiteral("select max(bz9) from xsmx where StartTime>=? and "
                                          "StartTime<=?")
                               + except,
                           dayRange + bill)
                     .toString();
        open
            = db.scalar(QStringLiteral("select max(bz9) from xsmx where Checkout=0") + except, bill)
                  .toString();
    }
    // The serial given out last may be the left-out bill's own; the guard gives each once.
    if (!exceptBill.isEmpty() && !given.isEmpty() && given == billSerial(db, exceptBill))
        given.clear();
    // Five digits each: the texts order as the numbers do.
    return std::max({opened, open, given});
}

void RecordDailySerial(Database db, const QDate &today, const QString &serial)
{
    const QString day = dayText(today);
    db.exec(QStringLiteral("update serialguard set LastValue=case when GuardDay=? and "
                           "LastValue>? then LastValue else ? end, GuardDay=?, "
                           "LastLine=(select max(zj) from xsmx) where zj=?"),
            {day, serial, serial, day, static_cast<int>(SerialGuard::DailySerial)});
}

QString DailySerialAfter(const QString &highest)
{
    if (highest.isEmpty() || highest == QLatin1String("99999"))
        return QStringLiteral("00001");
    QString next;
    NextNumberText(highest, 5, true, next);
    return next;
}

// Gives the serial after the day's highest in one statement on the guard row. The day's lines
// were read before; a serial given out since is in the row, which the update reads as it is
// once it has it.
static QString giveDailySerial(Database db, const QDate &today, const QString &readHighest)
{
    const QString next = DailySerialAfter(readHighest);
    const QString later = QStringLiteral("(GuardDay=? and LastValue>?)");
    const QString afterNoted
        = QStringLiteral("case when LastValue='99999' then '00001' else %1 end")
              .arg(db.driver().zeroPadded(QStringLiteral("cast(LastValue as integer)+1"), 5));
    const QString sql = QStringLiteral("update serialguard set Taken=Taken+1, GuardDay=?, "
                                       "LastGiven=case when %1 then %2 else ? end, "
                                       "LastValue=case when %1 then (case when LastValue='99999' "
                                       "then LastValue else %2 end) else ? end, "
                                       "LastLine=(select max(zj) from xsmx) where zj=? "
                                       "returning LastGiven")
                            .arg(later, afterNoted);
    const QString day = dayText(today);
    // Bound as text even when nothing was read: a null would compare as unknown.
    const QString read = readHighest.isNull() ? QStringLiteral("") : readHighest;
    const QVariantList values {day,
                               day,
                               read,
                               next,
                               day,
                               read,
                               std::max(read, next),
                               static_cast<int>(SerialGuard::DailySerial)};
    QVariant given = db.scalar(sql, values);
    if (given.isNull()) {
        // No guard row yet: the first till makes it (TakeSerialGuard), and it waits no longer.
        DbTransaction tx(db);
        TakeSerialGuard(db, SerialGuard::DailySerial);
        given = db.scalar(sql, values);
        tx.commit();
    }
    if (given.toString().isEmpty())
        throw StorageError(QStringLiteral("no daily serial given"), sql, values);
    return given.toString();
}

// The bill's own serial and the day's highest in one read when the guard row has noted the day
// (as it has once a serial was given today), else through DaysHighestSerial.
static void readBillAndDay(Database db, const QString &oddNumbers, const QDate &today, QString *own,
                           QString *highest)
{
    const QString day = dayText(today);
    DbRows q
        = db.rows(QStringLiteral("select (select max(bz9) from xsmx where OddNumbers=?), "
                                 "g.LastValue, g.LastLine, (select max(bz9) from xsmx "
                                 "where zj>g.LastLine and ")
                      + sinceNoted
                      + QStringLiteral(") from (select 1 as one) k left join serialguard g "
                                       "on g.zj=? and g.GuardDay=?"),
                  {oddNumbers, day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59"),
                   static_cast<int>(SerialGuard::DailySerial), day});
    if (!q.next())
        return;
    *own = q.value(0).toString();
    if (!own->isEmpty())
        return;
    if (q.value(2).isNull()) {
        q.finish();
        *highest = DaysHighestSerial(db, today);
        return;
    }
    *highest = std::max(q.value(3).toString(), q.value(1).toString());
}

// The class of the locks that make two tills giving one bill its first line take turns.
constexpr int kFirstLineLock = 1;

QString TakeDailySerial(Database db, const QString &oddNumbers, const QDate &today)
{
    // Most lines join a bill that has its serial: a read, and no till waits on another.
    const QString serial = billSerial(db, oddNumbers);
    if (!serial.isEmpty())
        return serial;
    return TakeNewDailySerial(db, oddNumbers, today);
}

QString TakeNewDailySerial(Database db, const QString &oddNumbers, const QDate &today)
{
    QString serial;
    DbTransaction tx(db);
    if (db.driver().writesBesideOpenTransactions()) {
        // A second till giving this bill its first line waits here until the first commits,
        // then reads the first's serial. The serial itself is given on a connection of its own
        // that commits at once: the guard row is held for that one statement, never for this
        // till's line and commit. The lock goes with the read below, which the server runs
        // only once it has it.
        db.execLater(db.driver().keyLockStatement(), {kFirstLineLock, oddNumbers});
        QString highest;
        readBillAndDay(db, oddNumbers, today, &serial, &highest);
        if (serial.isEmpty())
            serial = giveDailySerial(db.sideConnection(), today, highest);
    } else {
        // One writer at a time: the guard goes with this transaction. The bill's first line
        // may have come in while this till waited; the serial just given is then not used (a
        // gap in the day's serials, never a bill with two).
        const QString given = giveDailySerial(db, today, DaysHighestSerial(db, today));
        serial = billSerial(db, oddNumbers);
        if (serial.isEmpty())
            serial = given;
    }
    tx.commit();
    return serial;
}

QString PreviewDailySerial(Database db, const QString &oddNumbers, const QDate &today)
{
    const QString own = billSerial(db, oddNumbers);
    if (!own.isEmpty())
        return own;
    const QString highest = DaysHighestSerial(db, today);
    if (highest == QLatin1String("99999"))
        return QStringLiteral("00000");
    return DailySerialAfter(highest);
}
