/*
 * Keeps a per-bill journal in jztz of how checkout adjustments changed each open sale line in
 * xsmx, storing the line's adjusted columns before and after so the change can be undone. record
 * appends one numbered adjustment's rows, and given and has read the journal back. The takeBack
 * family narrows the rows by kind, number or payment and passes them to takeBackWhere, which
 * restores the lines and deletes those rows in one transaction. Every query starts from scope, the
 * bill's OddNumbers plus its desk for dine-in. readState and stateValues carry the same eight
 * columns in jztz that AdjustedLineColumns reads and writes on xsmx.
 */
#include "adjustmentjournal.h"

#include "paymententry.h"

#include <common/adjustmentcodes.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

#include <cmath>

namespace {

// Rates are kept to six decimals, so 90 given back through 0.9 is 100 again.
double roundRate(double rate)
{
    // Rounds to a millionth so products and quotients of rates stop drifting, e.g. 0.9 × 0.8 comes
    // back as exactly 0.72 at six decimals.
    return std::round(rate * 1e6) / 1e6;
}

bool sameRate(double a, double b)
{
    // Compares at the same six-decimal resolution as roundRate: 0.9 and 0.9000000001 both round to
    // 900000 and count as equal.
    return std::llround(a * 1e6) == std::llround(b * 1e6);
}

// Order matters to takeBackWhere and readState: LineZj is at 3, Number at 4, the Old columns from
// 5 to 12 and the New columns from 13 to 20.
const QString journalColumns = QStringLiteral(
    "zj, AdjustNo, Kind, LineZj, Number, OldPrice, OldMoney, OldDiscountRate, OldDiscountMoney, "
    "OldDiscountYHMoney, OldAfterDiscountPrice, OldPaidIn, OldPriceMode, NewPrice, NewMoney, "
    "NewDiscountRate, NewDiscountMoney, NewDiscountYHMoney, NewAfterDiscountPrice, NewPaidIn, "
    "NewPriceMode");

// Reads the eight adjusted columns starting at the query's column first.
AdjustedLine readState(const QSqlQuery &q, int first, double number)
{
    AdjustedLine l;
    const auto money = [&q, first](int i) { return Money::fromVariant(q.value(first + i)); };
    l.money.Price = money(0);
    l.money.Number = number;
    l.money.Money = money(1);
    // A null rate reads as 100.0, so a row without a stored rate compares equal to one that stores
    // 100.
    l.money.DiscountRate = q.value(first + 2).isNull() ? 100.0 : q.value(first + 2).toDouble();
    l.money.DiscountMoney = money(3);
    l.money.DiscountYHMoney = money(4);
    l.money.AfterDiscountPrice = money(5);
    l.money.PaidIn = money(6);
    l.PriceMode = q.value(first + 7).toString();
    return l;
}

// Produces the eight values in readState's order, matching both the Old and the New column runs;
// Number is stored once per row, and bf2 and bf3 are not journaled.
QVariantList stateValues(const AdjustedLine &l)
{
    const LineMoney &m = l.money;
    return {m.Price.toVariant(),
            m.Money.toVariant(),
            m.DiscountRate,
            m.DiscountMoney.toVariant(),
            m.DiscountYHMoney.toVariant(),
            m.AfterDiscountPrice.toVariant(),
            m.PaidIn.toVariant(),
            l.PriceMode + QStringLiteral("")};
}

} // namespace

AdjustedLine AdjustedLine::fromQuery(const Query &line)
{
    return {LineMoney::fromQuery(line), line.asString(QStringLiteral("PriceMode"))};
}

bool AdjustedLine::sameAs(const AdjustedLine &other) const
{
    const LineMoney &a = money;
    const LineMoney &b = other.money;
    // Money columns compare exactly; only the rate goes through sameRate's tolerance.
    return a.Price == b.Price && a.Number == b.Number && a.Money == b.Money
        && sameRate(a.DiscountRate, b.DiscountRate) && a.DiscountMoney == b.DiscountMoney
        && a.DiscountYHMoney == b.DiscountYHMoney && a.AfterDiscountPrice == b.AfterDiscountPrice
        && a.PaidIn == b.PaidIn && PriceMode == other.PriceMode;
}

namespace AdjustedLineColumns {

// read depends on this order: zj at 0, the eight state columns from 1 to 8 as readState expects,
// Number at 9, and bf2 and bf3 at 10 and 11.
const QString list = QStringLiteral("zj, Price, Money, DiscountRate, DiscountMoney, "
                                    "DiscountYHMoney, AfterDiscountPrice, PaidIn, PriceMode, "
                                    "Number, bf2, bf3");

AdjustedLine read(const QSqlQuery &row)
{
    AdjustedLine l = readState(row, 1, row.value(9).toDouble());
    l.money.bf2 = Money::fromVariant(row.value(10));
    l.money.bf3 = Money::fromVariant(row.value(11));
    return l;
}

qint64 key(const QSqlQuery &row)
{
    return row.value(0).toLongLong();
}

void write(Database db, qint64 zj, const AdjustedLine &line)
{
    // Only the eight adjusted columns are written; Number, bf2 and bf3 keep their values on the
    // row.
    db.exec(QStringLiteral("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                           "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, PriceMode=? "
                           "where zj=?"),
            stateValues(line) + QVariantList {zj});
}

} // namespace AdjustedLineColumns

AdjustmentJournal::AdjustmentJournal(CheckoutBill bill)
    : m_bill(std::move(bill))
{ }

SqlCondition AdjustmentJournal::scope() const
{
    // A fast-food bill has no desk of its own: its desk caption is no part of the bill.
    return {QStringLiteral("OddNumbers=? and DeskNo=?"),
            {m_bill.oddNumbers,
             m_bill.isDineIn() ? m_bill.deskNo + QStringLiteral("") : QStringLiteral("")}};
}

void AdjustmentJournal::record(Database db, const QString &kind, double factor,
                               const QVector<LineChange> &changes, qint64 paymentZj)
{
    if (changes.isEmpty())
        return;
    // The max(AdjustNo) read and the inserts stay one unit. With no rows yet the max is null,
    // toInt gives 0, and the first adjustment becomes number 1.
    DbTransaction tx(db);
    const SqlCondition where = scope();
    const int adjustNo
        = db.scalar(QStringLiteral("select max(AdjustNo) from jztz where ") + where.sql,
                    where.values)
              .toInt()
        + 1;
    const PaymentCashier cashier = PaymentCashier::fromGlobals(m_bill.kind);
    const QString now = QDateTime::currentDateTime().toString(TimeText::format);
    const QString insert
        = QStringLiteral(
              "insert into jztz (OddNumbers, DeskNo, AdjustNo, Kind, Factor, Amount, PaymentZj, "
              "LineZj, Number, OldPrice, OldMoney, OldDiscountRate, OldDiscountMoney, "
              "OldDiscountYHMoney, OldAfterDiscountPrice, OldPaidIn, OldPriceMode, NewPrice, "
              "NewMoney, "
              "NewDiscountRate, NewDiscountMoney, NewDiscountYHMoney, NewAfterDiscountPrice, "
              "NewPaidIn, "
              "NewPriceMode, CashierNo, MachineNo, CreateTime) values (%1)")
              .arg(sqlPlaceholders(28));
    for (const LineChange &c : changes) {
        // Amount is this line's share of the adjustment, the growth of DiscountYHMoney: 3.00
        // before and 5.50 after records 2.50, which given sums as a reduction.
        const Money share = c.after.money.DiscountYHMoney - c.before.money.DiscountYHMoney;
        // Values follow the insert's columns: the two scope values, seven journal fields, eight
        // before, eight after, then cashier, machine and time, 28 in all.
        db.exec(insert,
                where.values
                    + QVariantList {adjustNo, kind, factor, share.toVariant(), paymentZj, c.zj,
                                    c.before.money.Number}
                    + stateValues(c.before) + stateValues(c.after)
                    + QVariantList {cashier.cashierNo + QStringLiteral(""),
                                    cashier.machineNo + QStringLiteral(""), now});
    }
    tx.commit();
}

AdjustmentJournal::Given AdjustmentJournal::given(Database db) const
{
    const SqlCondition where = scope();
    Given g;
    // A discount's rows share its number and factor: one group each. A reduction's rows hold
    // the lines' shares.
    db.select(QStringLiteral("select Kind, Factor, sum(Amount) from jztz where ") + where.sql
                  + QStringLiteral(" and Kind in (?,?) group by Kind, AdjustNo, Factor"),
              where.values + QVariantList {AdjustmentCodes::kDiscount, AdjustmentCodes::kReduction},
              [&g](QSqlQuery &q) {
                  while (q.next()) {
                      if (q.value(0).toString() == AdjustmentCodes::kDiscount)
                          g.discountFactor *= q.value(1).toDouble();
                      else
                          g.reductions += Money::fromVariant(q.value(2));
                  }
              });
    // The product is rounded once, after all factors are multiplied, e.g. 0.9 × 0.9 gives 0.81 at
    // six decimals.
    g.discountFactor = roundRate(g.discountFactor);
    return g;
}

bool AdjustmentJournal::has(Database db, const QString &kind) const
{
    const SqlCondition where = scope();
    return db.scalar(QStringLiteral("select count(*) from jztz where ") + where.sql
                         + QStringLiteral(" and Kind=?"),
                     where.values + QVariantList {kind})
               .toInt()
        > 0;
}

AdjustedLine AdjustmentJournal::takenBack(const AdjustedLine &present, const LineChange &change)
{
    const LineMoney &before = change.before.money;
    const LineMoney &after = change.after.money;
    // Fast path: the line is still exactly as the adjustment left it, so the before state returns
    // whole and only the present bf2 and bf3 are kept.
    if (present.sameAs(change.after)) {
        AdjustedLine exact = change.before;
        exact.money.bf2 = present.money.bf2;
        exact.money.bf3 = present.money.bf3;
        return exact;
    }
    // Changed since: what the adjustment did comes off what the line is now.
    AdjustedLine out = present;
    LineMoney &m = out.money;
    // Removes only this adjustment's share. A line now at 7.00 whose adjustment raised
    // DiscountYHMoney from 2.00 to 5.00 goes to 4.00.
    m.DiscountYHMoney
        = present.money.DiscountYHMoney - (after.DiscountYHMoney - before.DiscountYHMoney);
    // A price set since (a line dialog) is the cashier's and stays.
    const bool priceBack = after.Price != before.Price && present.money.Price == after.Price;
    if (priceBack) {
        m.Price = before.Price;
        m = m.withQuantity(m.Number);
    }
    double rate = present.money.DiscountRate;
    // Reverses a rate change by the ratio of before to after. For a present 63 from an adjustment
    // that moved 90 to 81, the result is 63 × 90 / 81 = 70. An after rate of 0 is skipped, so
    // nothing is divided by it.
    if (!sameRate(after.DiscountRate, before.DiscountRate) && after.DiscountRate != 0.0)
        rate = roundRate(rate * before.DiscountRate / after.DiscountRate);
    // When neither price nor rate moved, only PaidIn is recomputed from Money, DiscountMoney and
    // the reduced DiscountYHMoney; otherwise withDiscountRate rebuilds the line's money from the
    // rate.
    if (priceBack || !sameRate(rate, present.money.DiscountRate))
        m = m.withDiscountRate(rate);
    else
        m.PaidIn = m.Money - m.DiscountMoney - m.DiscountYHMoney;
    // The price mode goes back only when nothing has set a different one since.
    if (present.PriceMode == change.after.PriceMode)
        out.PriceMode = change.before.PriceMode;
    return out;
}

int AdjustmentJournal::takeBack(Database db, const QStringList &kinds)
{
    SqlCondition where = scope();
    if (!kinds.isEmpty()) {
        where.sql += QStringLiteral(" and Kind in (%1)").arg(sqlPlaceholders(int(kinds.size())));
        for (const QString &k : kinds)
            where.values << k;
    }
    return takeBackWhere(db, where);
}

bool AdjustmentJournal::takeBackLast(Database db, const QString &kind)
{
    SqlCondition where = scope();
    where.sql += QStringLiteral(" and Kind=?");
    where.values << kind;
    DbTransaction tx(db);
    // Read inside the same transaction as the take-back. A null max means the journal holds no row
    // of the kind.
    const QVariant newest = db.scalar(
        QStringLiteral("select max(AdjustNo) from jztz where ") + where.sql, where.values);
    if (newest.isNull())
        return false;
    where.sql += QStringLiteral(" and AdjustNo=?");
    where.values << newest.toInt();
    takeBackWhere(db, where);
    tx.commit();
    return true;
}

bool AdjustmentJournal::takeBackPayment(Database db, qint64 paymentZj, const QString &kind)
{
    SqlCondition where = scope();
    where.sql += QStringLiteral(" and PaymentZj=? and Kind=?");
    where.values << paymentZj << kind;
    DbTransaction tx(db);
    // Counted before takeBackWhere deletes the rows, because the result reports whether any
    // existed.
    const bool any
        = db.scalar(QStringLiteral("select count(*) from jztz where ") + where.sql, where.values)
              .toInt()
        > 0;
    takeBackWhere(db, where);
    tx.commit();
    return any;
}

int AdjustmentJournal::takeBackWhere(Database db, const SqlCondition &where)
{
    DbTransaction tx(db);
    QVector<LineChange> changes;
    // Newest adjustment first, and within one the newest row first, so a line touched by several
    // adjustments is unwound in the reverse of the order they were applied.
    db.select(QStringLiteral("select ") + journalColumns + QStringLiteral(" from jztz where ")
                  + where.sql + QStringLiteral(" order by AdjustNo desc, zj desc"),
              where.values, [&changes](QSqlQuery &q) {
                  while (q.next()) {
                      LineChange c;
                      c.zj = q.value(3).toLongLong();
                      const double number = q.value(4).toDouble();
                      c.before = readState(q, 5, number);
                      c.after = readState(q, 13, number);
                      changes.append(c);
                  }
              });
    if (changes.isEmpty()) {
        tx.commit();
        return 0;
    }
    QHash<qint64, AdjustedLine> lines;
    // Only the bill's open lines are loaded; journal rows whose line is not among them are skipped
    // below.
    const SqlCondition open = OpenLines(m_bill);
    db.select(QStringLiteral("select ") + AdjustedLineColumns::list
                  + QStringLiteral(" from xsmx where ") + open.sql,
              open.values, [&lines](QSqlQuery &q) {
                  while (q.next())
                      lines.insert(AdjustedLineColumns::key(q), AdjustedLineColumns::read(q));
              });
    // Each touched line appears once, in first-touched order, so a line changed by several
    // adjustments is written a single time with all of them taken back.
    QVector<qint64> order;
    for (const LineChange &c : changes) {
        const auto line = lines.find(c.zj);
        if (line == lines.end())
            continue; // settled or removed meanwhile: it is no longer the checkout's to change
        *line = takenBack(*line, c);
        if (!order.contains(c.zj))
            order.append(c.zj);
    }
    for (const qint64 zj : order)
        AdjustedLineColumns::write(db, zj, lines.value(zj));
    // The selected journal rows are deleted even for skipped lines, so none can be taken back
    // twice.
    db.exec(QStringLiteral("delete from jztz where ") + where.sql, where.values);
    tx.commit();
    // Counts distinct lines written, not journal rows read.
    return order.size();
}

void AdjustmentJournal::clear(Database db)
{
    const SqlCondition where = scope();
    // Opens no transaction of its own; the delete belongs to whatever transaction the caller
    // holds.
    db.exec(QStringLiteral("delete from jztz where ") + where.sql, where.values);
}
