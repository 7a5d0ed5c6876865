#include "checkoutmoney.h"

#include <frontdesk/foundation/wnCommon.h>

#include <common/money/money.h>
#include <platform/db/dbtransaction.h>

#include <cmath>

namespace LineAdjustText {
const QString rateRefused = QStringLiteral("请输入1%到100%的折扣率！");
const QString reductionTooLarge = QStringLiteral("优惠金额太大！");
} // namespace LineAdjustText

bool IsValidLineDiscountRate(double rate)
{
    return std::isfinite(rate) && rate >= 1.0 && rate <= 100.0;
}

bool IsValidLineReduction(const LineMoney &line, double amount)
{
    return std::isfinite(amount) && amount >= 0.0 && line.PaidIn > amount;
}

LineMoney LineWithReduction(const LineMoney &line, double amount)
{
    LineMoney m = line;
    m.DiscountYHMoney = amount;
    m.PaidIn = line.Money - amount - line.DiscountMoney;
    return m;
}

LineMoney LineAtListPrice(const LineMoney &line)
{
    LineMoney m = line;
    m.Price = line.bf3;
    m.Money = line.bf3 * line.Number;
    m.AfterDiscountPrice = line.bf3;
    m.DiscountMoney = 0.0;
    m.DiscountYHMoney = 0.0;
    m.PaidIn = line.bf3 * line.Number;
    return m;
}

LineMoney LineWithRoundingOff(const LineMoney &line, double diff)
{
    LineMoney m = line;
    m.PaidIn = line.PaidIn - diff;
    m.DiscountYHMoney = line.DiscountYHMoney + diff;
    return m;
}

double RoundCents(double amount)
{
    return RoundMoney(1, 0, amount);
}

CheckoutTotals ReadCheckoutTotals(Database db, const QString &oddNumbers,
                                  const QString &serialNumber)
{
    const BillTotals sums = ReadBillTotals(db, oddNumbers, serialNumber);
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
    const double diff = totals.rawPaidIn - totals.toCollect;
    // Sums of doubles carry noise far below a cent; that is no rounding to book.
    if (std::fabs(diff) > 1e-9) {
        DbRows q = serialNumber.isNull()
            ? db.rows(QStringLiteral("select zj, PaidIn, DiscountYHMoney from xsmx where "
                                     "Checkout=0 and OddNumbers=? order by PaidIn desc, zj"),
                      {oddNumbers})
            : db.rows(QStringLiteral("select zj, PaidIn, DiscountYHMoney from xsmx where "
                                     "Checkout=0 and OddNumbers=? and SerialNumber=? "
                                     "order by PaidIn desc, zj"),
                      {oddNumbers, serialNumber});
        if (q.next()) {
            LineMoney line;
            const qint64 zj = q.value(0).toLongLong();
            line.PaidIn = q.value(1).toDouble();
            line.DiscountYHMoney = q.value(2).toDouble();
            q.finish();
            const LineMoney booked = LineWithRoundingOff(line, diff);
            db.exec(QStringLiteral("update xsmx set PaidIn=?, DiscountYHMoney=? where zj=?"),
                    {booked.PaidIn, booked.DiscountYHMoney, zj});
            booking.diff = diff;
            booking.lineZj = zj;
        }
    }
    tx.commit();
    return booking;
}
