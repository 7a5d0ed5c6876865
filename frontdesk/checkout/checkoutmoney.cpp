/*
 * Implements the checkout's money helpers: reading typed numbers, turning a bill's sums into
 * rounded totals, and booking the rounding difference on one line. ReadCheckoutTotals reads the
 * sums and hands them to CheckoutTotalsOf. BookRounding then takes those totals' rawPaidIn and
 * toCollect and moves their difference onto a single open line, so the lines' PaidIn sums equal
 * the rounded amount.
 */
#include "checkoutmoney.h"

#include <common/billlines.h>
#include <platform/db/dbtransaction.h>
#include <platform/money/money.h>

#include <QRegularExpression>
#include <QSqlQuery>

LineMoney LineWithRoundingOff(const LineMoney &line, Money diff)
{
    LineMoney m = line;
    // PaidIn plus DiscountYHMoney stays the same: with diff 0.03, PaidIn 100.03 becomes 100.00 and
    // the reduction grows by 0.03. A negative diff raises PaidIn instead.
    m.PaidIn = line.PaidIn - diff;
    m.DiscountYHMoney = line.DiscountYHMoney + diff;
    return m;
}

Money RoundCents(Money amount)
{
    return amount.rounded(2);
}

static std::optional<QString> plainNumberText(const QString &typed)
{
    // Digits with at most one point, both parts optional, so "12." and ".5" pass while "-1" and
    // "1.2.3" fail; a lone point is refused separately.
    static const QRegularExpression plain(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    const QString t = typed.trimmed();
    if (!plain.match(t).hasMatch() || t == QLatin1String("."))
        return std::nullopt;
    return t;
}

std::optional<double> ReadPlainNumber(const QString &typed, double ifEmpty)
{
    if (typed.trimmed().isEmpty())
        return ifEmpty;
    const std::optional<QString> t = plainNumberText(typed);
    if (!t)
        return std::nullopt;
    return t->toDouble();
}

std::optional<Money> ReadPlainAmount(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return Money();
    const std::optional<QString> t = plainNumberText(typed);
    if (!t)
        return std::nullopt;
    return Money::fromText(*t);
}

CheckoutTotals ReadCheckoutTotals(Database db, const QString &oddNumbers,
                                  const QString &serialNumber)
{
    return CheckoutTotalsOf(ReadBillTotals(db, oddNumbers, serialNumber));
}

CheckoutTotals CheckoutTotalsOf(const BillTotals &sums)
{
    CheckoutTotals t;
    t.due = RoundTillMoney(sums.Money);
    t.toCollect = RoundTillMoney(sums.PaidIn);
    t.reductions = RoundTillMoney(sums.Money - sums.PaidIn);
    t.rawPaidIn = sums.PaidIn;
    return t;
}

RoundingBooking BookRounding(Database db, const QString &oddNumbers, const QString &serialNumber,
                             const CheckoutTotals &totals)
{
    DbTransaction tx(db);
    RoundingBooking booking;
    // Positive when rounding went down: a raw 100.03 collected as 100.00 gives 0.03 to take off
    // the line.
    const Money diff = totals.rawPaidIn - totals.toCollect;
    if (!diff.isZero()) {
        // Sorted by PaidIn descending, then zj, so the first row is the chosen line.
        DbRows q = serialNumber.isNull()
            ? db.rows(QStringLiteral("select zj, PaidIn, DiscountYHMoney from xsmx where ")
                          + BillLines::openSql() + QStringLiteral(" order by PaidIn desc, zj"),
                      {oddNumbers})
            : db.rows(QStringLiteral("select zj, PaidIn, DiscountYHMoney from xsmx where ")
                          + BillLines::openSql()
                          + QStringLiteral(" and SerialNumber=? order by PaidIn desc, zj"),
                      {oddNumbers, serialNumber});
        if (q.next()) {
            LineMoney line;
            const qint64 zj = q.value(0).toLongLong();
            line.PaidIn = Money::fromVariant(q.value(1));
            line.DiscountYHMoney = Money::fromVariant(q.value(2));
            // The read is finished before the update runs on the same database.
            q.finish();
            const LineMoney booked = LineWithRoundingOff(line, diff);
            db.exec(QStringLiteral("update xsmx set PaidIn=?, DiscountYHMoney=? where zj=?"),
                    {booked.PaidIn.toVariant(), booked.DiscountYHMoney.toVariant(), zj});
            booking.diff = diff;
            booking.lineZj = zj;
        }
    }
    // Committed also when diff is zero or no open line exists; the booking then keeps its default
    // diff and lineZj 0.
    tx.commit();
    return booking;
}
