/*
 * Reads desks and their bills from zzgl and xsmx for the dining-room view. A listing runs one
 * statement that joins every matching desk with a per-desk sum of its bill's lines. It copies
 * whichever of the 24 known columns the statement returned into a TLstvData through setField, then
 * attaches a rounded amount. The other methods reload one record from its full row, sum or list
 * one bill's lines, and answer existence questions with single-row queries. They also build or
 * parse desk captions of the form number, bar, name.
 */
#include "deskroom.h"

#include <frontdesk/foundation/wnCommon.h>

#include <common/billlines.h>
#include <platform/money/money.h>

#include <common/GlobalVal.h>
#include <common/deskstate.h>
#include <platform/db/query.h>

#include <QSqlRecord>

namespace {

// The 24 zzgl columns in the order of the record's fields.
const char *const deskColumnNames[]
    = {"zj",           "SerialNumber", "DeskName",      "DeskExplain",
       "Class",        "Flag",         "Status",        "OddNumbers",
       "GuestNumber",  "StartTime",    "CheckoutTime",  "ServicerNo",
       "ServicerName", "GuestInfo",    "ScheduledTime", "RetentionTime",
       "MemberNo",     "Consumption",  "WaterNo",       "Conflict",
       "Remarks",      "Extension",    "CurDiscounted", "CurDiscountYHed"};

int toInt(const QVariant &v)
{
    return v.isNull() ? 0 : int(v.toDouble());
}

double toDouble(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

void DeskRoom::setField(TLstvData &record, int field, const QVariant &value)
{
    auto text = [&value] { return value.toString().trimmed(); };
    // Field numbers follow deskColumnNames; a number outside 0 to 23 changes nothing.
    switch (field) {
    case 0:
        record.intzj = toInt(value);
        break;
    case 1:
        record.strSerialNumber = text();
        break;
    case 2:
        record.strDeskName = text();
        break;
    case 3:
        record.strDeskExplain = text();
        break;
    case 4:
        record.strClass = text();
        break;
    case 5:
        record.intFlag = toInt(value);
        break;
    case 6:
        record.strStatus = text();
        break;
    case 7:
        record.strOddNumbers = text();
        break;
    case 8:
        record.intGuestNumber = toInt(value);
        break;
    case 9:
        record.strStartTime = text();
        break;
    case 10:
        record.strCheckoutTime = text();
        break;
    case 11:
        record.strServicerNo = text();
        break;
    case 12:
        record.strServicerName = text();
        break;
    case 13:
        record.strGuestInfo = text();
        break;
    case 14:
        record.strScheduledTime = text();
        break;
    case 15:
        record.strRetentionTime = text();
        break;
    case 16:
        record.strMemberNo = text();
        break;
    case 17:
        // Consumption and CurDiscountYHed are read as Money, while CurDiscounted stays a plain
        // double.
        record.douConsumption = Money::fromVariant(value);
        break;
    case 18:
        record.intWaterNo = toInt(value);
        break;
    case 19:
        record.intConflict = toInt(value);
        break;
    case 20: // remarks keep their spaces
        record.strRemarks = value.toString();
        break;
    case 21:
        record.strExtension = text();
        break;
    case 22:
        record.douCurDiscounted = toDouble(value);
        break;
    case 23:
        record.douCurDiscountYHed = Money::fromVariant(value);
        break;
    }
}

DeskRoom::DeskRoom(const Database &db)
    : m_db(db)
{ }

DeskListings DeskRoom::allDesks(DeskRows rows)
{
    return listDesks(allDesksSql(rows), {});
}

DeskListings DeskRoom::desksWithFlag(int flag, DeskRows rows)
{
    // The flag is bound twice because listingSql places the condition both in the sum and in the
    // outer filter.
    return listDesks(
        listingSql(QStringLiteral("z.Flag=?"), QStringLiteral(" order by z.SerialNumber"), rows),
        {flag, flag});
}

DeskListings DeskRoom::desksOfClass(const QString &deskClass)
{
    // Class listings always read only the caption columns, in zj order.
    return listDesks(listingSql(QStringLiteral("z.Class=?"), QStringLiteral(" order by z.zj"),
                                DeskRows::Captions),
                     {deskClass, deskClass});
}

QString DeskRoom::allDesksSql(DeskRows rows)
{
    return listingSql(QStringLiteral("z.zj>0"), QStringLiteral(" order by z.SerialNumber"), rows);
}

QString DeskRoom::listingSql(const QString &condition, const QString &order, DeskRows rows)
{
    // Captions reads the seven columns a caption needs, and Whole reads every zzgl column. The
    // left-joined sum totals PaidIn over lines sharing the desk's bill and desk numbers, with
    // OpenPaidIns counting only lines whose Checkout is 0. Free and paid desks are left out of the
    // sum, so their two sums come back null.
    const QString columns = rows == DeskRows::Whole
        ? QStringLiteral("z.*")
        : QStringLiteral("z.zj, z.SerialNumber, z.DeskName, z.Flag, z.Status, z.OddNumbers, "
                         "z.StartTime");
    // One aggregate over the lines of the listed desks' current bills, not one sum per desk;
    // only desks whose caption shows an amount need it (the condition is bound twice).
    return QStringLiteral("select ") + columns
        + QStringLiteral(", s.PaidIns, s.OpenPaidIns from zzgl z left join ("
                         "select z.zj as sumzj, sum(x.PaidIn) as PaidIns, "
                         "sum(case when x.Checkout=0 then x.PaidIn else 0 end) as OpenPaidIns "
                         "from zzgl z join xsmx x on x.OddNumbers=z.OddNumbers "
                         "and x.SerialNumber=z.SerialNumber where ")
        + condition
        + QStringLiteral(" and z.Flag<>%1 and z.Flag<>%2 group by z.zj) s on s.sumzj=z.zj where ")
              .arg(DeskState::Free)
              .arg(DeskState::Paid)
        + condition + order;
}

DeskListings DeskRoom::listDesks(const QString &sql, const QVariantList &values)
{
    // Read straight off the statement: a refresh lists every desk, and holding the rows in a
    // Query first would cost as much as the engine's own work.
    DbRows desks = m_db.rows(sql, values);
    // Field of the record and column of the result, for the columns the statement has: a
    // refresh reads a third of them, hundreds of times.
    const QSqlRecord fields = desks.record();
    // Pairs of record field and result column, built once per statement, so each row is filled
    // only from the columns it has.
    QVector<QPair<int, int>> present;
    for (int field = 0; field < int(std::size(deskColumnNames)); ++field) {
        const int column = fields.indexOf(QLatin1String(deskColumnNames[field]));
        if (column >= 0)
            present.append({field, column});
    }
    const int allColumn = fields.indexOf(QStringLiteral("PaidIns"));
    const int openColumn = fields.indexOf(QStringLiteral("OpenPaidIns"));

    const QString occupied = DeskState::statusText(DeskState::Occupied);
    DeskListings result;
    // Reserves the size of the previous listing, so a repeat refresh of the same desks does not
    // regrow the vector.
    result.reserve(m_lastCount);
    while (desks.next()) {
        DeskListing &listing = result.emplace_back();
        for (const auto &[field, column] : present)
            setField(listing.desk, field, desks.value(column));
        // An occupied desk shows only its lines not yet checked out, and any other desk its whole
        // bill: with 30 settled and 20 open, an occupied desk shows 20.
        const bool openOnly = listing.desk.strStatus == occupied;
        listing.amount
            = roundAmount(Money::fromVariant(desks.value(openOnly ? openColumn : allColumn)));
    }
    m_lastCount = result.size();
    return result;
}

bool DeskRoom::reload(TLstvData *record)
{
    if (!record)
        return false;
    Query row(m_db);
    // Rows come in zj order, and fillRecord reads the row the query stands on after open.
    row.setSql(QStringLiteral("select * from zzgl where SerialNumber=? order by zj"),
               {record->strSerialNumber.trimmed()});
    row.open();
    // No row leaves the record as it was and returns false.
    if (row.isEmpty())
        return false;
    fillRecord(*record, row);
    return true;
}

Money DeskRoom::billAmount(const TLstvData &desk)
{
    QString sql
        = QStringLiteral("select sum(PaidIn) as PaidIns from xsmx where SerialNumber=? and ");
    // An occupied desk sums its open lines through BillLines::openSql; any other desk sums the
    // lines of its recorded bill number.
    sql += desk.strStatus == DeskState::statusText(DeskState::Occupied)
        ? BillLines::openSql()
        : QStringLiteral("OddNumbers=?");
    Query sum(m_db);
    sum.setSql(sql, {desk.strSerialNumber, desk.strOddNumbers});
    sum.open();
    return roundAmount(sum.asMoney(QStringLiteral("PaidIns")));
}

QStringList DeskRoom::deskClasses()
{
    Query classes(m_db);
    // Class names are trimmed and kept in zzfl zj order.
    classes.setSql(QStringLiteral("select DeskClass from zzfl order by zj"));
    classes.open();
    QStringList result;
    for (classes.first(); !classes.eof(); classes.next())
        result << classes.asString(QStringLiteral("DeskClass")).trimmed();
    return result;
}

QVector<DeskPanelLine> DeskRoom::billLines(const QString &oddNumbers)
{
    Query lines(m_db);
    lines.setSql(QStringLiteral("select ProductName, Number, Price from xsmx where OddNumbers=? "
                                "order by zj"),
                 {oddNumbers});
    lines.open();
    QVector<DeskPanelLine> result;
    for (lines.first(); !lines.eof(); lines.next())
        result.append({lines.asString(QStringLiteral("ProductName")),
                       lines.asFloat(QStringLiteral("Number")),
                       lines.asMoney(QStringLiteral("Price"))});
    return result;
}

DeskPanelTotals DeskRoom::billTotals(const QString &oddNumbers)
{
    Query totals(m_db);
    totals.setSql(QStringLiteral("select sum(Number) as Numbers, sum(Money) as moneys, "
                                 "sum(PaidIn) as PaidIns from xsmx where OddNumbers=?"),
                  {oddNumbers});
    totals.open();
    // For a bill with no lines, the three sums come back null from the database.
    return {totals.asFloat(QStringLiteral("Numbers")), totals.asMoney(QStringLiteral("moneys")),
            totals.asMoney(QStringLiteral("PaidIns"))};
}

bool DeskRoom::deskHasSettledLines(const QString &serialNumber)
{
    // Only whether one exists, off the desk's index: its history grows with every day's bills.
    return m_db.scalar(QStringLiteral("select case when exists (select 1 from xsmx where "
                                      "SerialNumber=? and Checkout=1) then 1 else 0 end"),
                       {serialNumber})
               .toInt()
        == 1;
}

bool DeskRoom::deskHasNoOpenLines(const QString &serialNumber)
{
    // No open line yields no row and a null scalar, so the answer is true.
    return m_db
        .scalar(QStringLiteral("select 1 from xsmx where SerialNumber=? and Checkout=0 "
                               "limit 1"),
                {serialNumber})
        .isNull();
}

bool DeskRoom::billHasLines(const QString &oddNumbers)
{
    // limit 1 stops at the first matching line, since only whether one exists is asked.
    return !m_db.scalar(QStringLiteral("select 1 from xsmx where OddNumbers=? limit 1"),
                        {oddNumbers})
                .isNull();
}

bool DeskRoom::billHasUnsentLines(const QString &oddNumbers)
{
    // True when any line of the bill still has IsOrder 0.
    return !m_db.scalar(QStringLiteral("select 1 from xsmx where OddNumbers=? and IsOrder=0 "
                                       "limit 1"),
                        {oddNumbers})
                .isNull();
}

void DeskRoom::fillRecord(TLstvData &record, const Query &row)
{
    // Reads all 24 columns by name, so the row must carry the whole zzgl record, as reload's
    // select * does.
    for (int field = 0; field < int(std::size(deskColumnNames)); ++field)
        setField(record, field,
                 row.valueAt(row.recNo(), row.fieldIndex(QLatin1String(deskColumnNames[field]))));
}

QString DeskRoom::shortCaption(const TLstvData &desk)
{
    // Desk 0012 named Hall gives "0012|Hall", the form serialNumberFromCaption takes apart.
    return desk.strSerialNumber.trimmed() + QLatin1Char('|') + desk.strDeskName.trimmed();
}

QString DeskRoom::longCaption(const TLstvData &desk, Money amount)
{
    // Characters 11 to 18 of the start time are its HH:mm:ss when the text is laid out as a date,
    // a space and the time.
    return shortCaption(desk) + QLatin1Char('\n') + desk.strStartTime.trimmed().mid(11, 8)
        + QStringLiteral("    ￥") + amountText(amount);
}

bool DeskRoom::showsLongCaption(int flag)
{
    // Free and paid desks get the short caption, the same two states the listing sum leaves out.
    return flag != DeskState::Free && flag != DeskState::Paid;
}

QString DeskRoom::amountText(Money amount)
{
    return amount.toString();
}

QString DeskRoom::serialNumberFromCaption(const QString &caption)
{
    QString serial = caption.trimmed();
    const int bar = serial.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        serial.truncate(bar);
    // The part before the bar is padded to four digits: "12|Hall" gives "0012" and "7" gives
    // "0007", while "12345" and an empty caption stay as they are.
    if (!serial.isEmpty() && serial.size() < 4)
        serial = serial.rightJustified(4, QLatin1Char('0'));
    return serial;
}

Money DeskRoom::roundAmount(Money amount)
{
    // Listing amounts and billAmount both go through this rounding, so a desk's caption and its
    // bill sum agree.
    return RoundMoney(GintXtcsAccurate - 1, GintXtcsCalculationMethod, amount);
}
