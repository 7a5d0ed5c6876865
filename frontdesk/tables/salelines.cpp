#include "salelines.h"

#include "billnumbers.h"

#include <frontdesk/foundation/wnCommon.h>

#include <common/money/money.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <cmath>

namespace SaleLineText {
const QString ordered = QStringLiteral("点菜");
const QString returned = QStringLiteral("退菜");
const QString gift = QStringLiteral("赠送");
const QString surcharge = QStringLiteral("加收");
const QString setMeal = QStringLiteral("套餐");
const QString listPrice = QStringLiteral("售价");
const QString giftMark = QStringLiteral("(赠)");
const QString setContentMark = QStringLiteral("(套)");
const QString quantityRefused = QStringLiteral("数量必须是大于零的数字！");
} // namespace SaleLineText

// A null QString would be bound as NULL; the columns the buffer fills hold "" instead.
static QVariant text(const QString &s)
{
    return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
}

QVariantList SaleLineBufferValues(SaleLineWidth width, const SaleLineTail &tail)
{
    QVariantList v;
    v.reserve(static_cast<int>(width));
    v << QVariant() << text(GstrLineOddNumbers) << GintLineWaterNo << text(GstrLineStartTime)
      << text(GstrLineCheckoutTime) << text(GstrLineSerialNumber) << text(GstrLineDeskName)
      << text(GstrLineProductNo) << text(GstrLineBarCode) << text(GstrLineProductName)
      << text(GstrLineEname) << text(GstrLineUnit) << GdouLinePrice << GdouLineNumber
      << GdouLineMoney << text(GstrLineFlavor) << GdouLineDiscountRate << GdouLineDiscountMoney
      << GdouLineDiscountYHMoney << GdouLineAfterDiscountPrice << GdouLinePaidIn
      << text(GstrLineServiceMark) << text(GstrLinePriceMode) << text(GstrLineIsDiscount)
      << text(GstrLineLargeClass) << text(GstrLineInClass) << text(GstrLineSmallClass)
      << text(GstrLineMemberNo) << text(GstrLineMemberCardCode) << text(GstrLineCashierNo)
      << text(GstrLineCashierName) << text(GstrLineServicerNo) << text(GstrLineServicerName)
      << GdouLineCostPrice << text(GstrLineMachineNo) << text(GstrLineFlag)
      << text(GstrLineRetreatReason) << GdouLineGuestNumber << text(GstrLineGuestInfo)
      << text(GstrLineMethodPayment) << text(GstrLineIsCommission) << GdouLineCommissionMoney
      << GdouLineIntegralMulti << GintLineCheckout << text(GstrLineKitchenPrinting)
      << GintLineKitchenPrintingTimes << text(GstrLineOrderMachine) << text(GstrLineOrderName)
      << tail.IsOrder << text(GstrLineRemarks) << text(GstrLineOrderRemarks)
      << GintLineOrderTimes << text(GstrLineOrderTime);
    if (width == SaleLineWidth::Full) {
        v << text(GstrLineBs1) << text(tail.bs2) << text(tail.bs3) << tail.bf1 << tail.bf2
          << GdouLineListPrice;
    }
    return v;
}

bool IsValidLineQuantity(double number, const QString &flag)
{
    if (!std::isfinite(number))
        return false;
    return flag == SaleLineText::returned ? number < 0.0 : number > 0.0;
}

bool ParseLineQuantity(const QString &typed, double *number)
{
    bool ok = false;
    const double value = typed.trimmed().toDouble(&ok);
    if (!ok || !IsValidLineQuantity(value, SaleLineText::ordered))
        return false;
    if (number)
        *number = value;
    return true;
}

static void requireValidQuantity()
{
    if (!IsValidLineQuantity(GdouLineNumber, GstrLineFlag))
        throw StorageError(SaleLineText::quantityRefused);
    for (double amount : {GdouLinePrice, GdouLineMoney, GdouLinePaidIn, GdouLineListPrice}) {
        if (!std::isfinite(amount))
            throw StorageError(SaleLineText::quantityRefused);
    }
}

qint64 AppendSaleLine(Database db, SaleLineWidth width, const SaleLineTail &tail)
{
    requireValidQuantity();
    return db.insertByPosition(QStringLiteral("xsmx"), SaleLineBufferValues(width, tail));
}

qint64 AppendSaleLine(Query &lines, SaleLineWidth width, const SaleLineTail &tail)
{
    requireValidQuantity();
    return lines.append(SaleLineBufferValues(width, tail));
}

OrderedLine OrderSaleLine(Database db, const SaleLineTail &tail, const QDate &today)
{
    requireValidQuantity();
    DbTransaction tx(db);
    OrderedLine line;
    line.serial = TakeDailySerial(db, GstrLineOddNumbers, today);
    // The appended positions by name, with bz9 and IsSelected in the same statement.
    QVariantList values = SaleLineBufferValues(SaleLineWidth::Full, tail);
    values.removeFirst();
    QStringList columns = db.tableColumns(QStringLiteral("xsmx")).mid(1, values.size());
    columns << QStringLiteral("bz9") << QStringLiteral("IsSelected");
    values << line.serial << 0;
    line.zj = db.insertColumns(QStringLiteral("xsmx"), columns, values);
    tx.commit();
    return line;
}

LineMoney LineMoney::newLine(double price, double number)
{
    LineMoney m;
    m.Price = price;
    m.Number = number;
    m.Money = price * number;
    m.AfterDiscountPrice = price;
    m.PaidIn = price * number;
    m.bf3 = price;
    return m;
}

LineMoney LineMoney::setContent(double dishListPrice, double perSet, double sets)
{
    LineMoney m;
    m.Number = perSet * sets;
    m.bf3 = dishListPrice;
    return m;
}

LineMoney LineMoney::fromQuery(const Query &line)
{
    LineMoney m;
    m.Price = line.asFloat(QStringLiteral("Price"));
    m.Number = line.asFloat(QStringLiteral("Number"));
    m.Money = line.asFloat(QStringLiteral("Money"));
    m.DiscountRate = line.isNull(QStringLiteral("DiscountRate"))
                         ? 100.0
                         : line.asFloat(QStringLiteral("DiscountRate"));
    m.DiscountMoney = line.asFloat(QStringLiteral("DiscountMoney"));
    m.DiscountYHMoney = line.asFloat(QStringLiteral("DiscountYHMoney"));
    m.AfterDiscountPrice = line.asFloat(QStringLiteral("AfterDiscountPrice"));
    m.PaidIn = line.asFloat(QStringLiteral("PaidIn"));
    m.bf2 = line.asFloat(QStringLiteral("bf2"));
    m.bf3 = line.asFloat(QStringLiteral("bf3"));
    return m;
}

LineMoney LineMoney::withQuantity(double number) const
{
    LineMoney m = *this;
    m.Number = number;
    m.Money = number * Price + number * bf2;
    // The rate's discount is a share of the money, so it follows the quantity.
    m.DiscountMoney = m.Money * (1.0 - DiscountRate / 100.0);
    m.PaidIn = m.Money - m.DiscountMoney - m.DiscountYHMoney;
    return m;
}

LineMoney LineMoney::withSurcharge(double perUnit) const
{
    LineMoney m = *this;
    m.bf2 = perUnit;
    return m.withQuantity(Number);
}

LineMoney LineMoney::withDiscountRate(double rate) const
{
    LineMoney m = *this;
    m.DiscountRate = rate;
    m.DiscountMoney = Money * (1.0 - rate / 100.0);
    m.AfterDiscountPrice = Price * rate / 100.0;
    m.PaidIn = Money * rate / 100.0 - DiscountYHMoney;
    return m;
}

LineMoney LineMoney::asGift() const
{
    LineMoney m = *this;
    m.PaidIn = 0.0;
    m.DiscountYHMoney = Money;
    m.DiscountMoney = 0.0;
    return m;
}

LineMoney LineMoney::giftCancelled() const
{
    LineMoney m = *this;
    m.DiscountYHMoney = 0.0;
    m.PaidIn = Money - DiscountMoney;
    return m;
}

void LineMoney::writeTo(Query &line) const
{
    if (!line.isEditing())
        line.edit();
    line.setValue(QStringLiteral("Price"), Price);
    line.setValue(QStringLiteral("Number"), Number);
    line.setValue(QStringLiteral("Money"), Money);
    line.setValue(QStringLiteral("DiscountRate"), DiscountRate);
    line.setValue(QStringLiteral("DiscountMoney"), DiscountMoney);
    line.setValue(QStringLiteral("DiscountYHMoney"), DiscountYHMoney);
    line.setValue(QStringLiteral("AfterDiscountPrice"), AfterDiscountPrice);
    line.setValue(QStringLiteral("PaidIn"), PaidIn);
    line.setValue(QStringLiteral("bf2"), bf2);
    line.setValue(QStringLiteral("bf3"), bf3);
}

void LineMoney::putInBuffer() const
{
    GdouLinePrice = Price;
    GdouLineNumber = Number;
    GdouLineMoney = Money;
    GdouLineDiscountRate = DiscountRate;
    GdouLineDiscountMoney = DiscountMoney;
    GdouLineDiscountYHMoney = DiscountYHMoney;
    GdouLineAfterDiscountPrice = AfterDiscountPrice;
    GdouLinePaidIn = PaidIn;
    GdouLineListPrice = bf3;
}

void PutNewLineMoneyInBuffer(double price, double number)
{
    LineMoney::newLine(price, number).putInBuffer();
}

BillTotals ReadBillTotals(Database db, const QString &oddNumbers, const QString &serialNumber)
{
    QString sql = QStringLiteral("select sum(Money), sum(PaidIn), sum(Number) from xsmx "
                                 "where Checkout=0 and OddNumbers=?");
    QVariantList values{oddNumbers};
    if (!serialNumber.isNull()) {
        sql += QStringLiteral(" and SerialNumber=?");
        values << serialNumber;
    }
    DbRows q = db.rows(sql, values);
    BillTotals t;
    if (q.next()) {
        // An empty bill sums to NULL, which toDouble() reads as 0.
        t.Money = q.value(0).toDouble();
        t.PaidIn = q.value(1).toDouble();
        t.Number = q.value(2).toDouble();
    }
    return t;
}

double RoundTillMoney(double amount)
{
    return RoundMoney(GintXtcsAccurate - 1, GintXtcsCalculationMethod, amount);
}

QString MoneyText(double amount)
{
    return QString::number(amount + 0.0, 'g', 15); // + 0.0 turns -0 into 0
}

BillTotalsText FormatBillTotals(const BillTotals &totals)
{
    BillTotalsText t;
    t.lblMoney = MoneyText(RoundTillMoney(totals.Money));
    t.lblPaidIn = MoneyText(RoundTillMoney(totals.PaidIn));
    t.lblDishesNum = QString::number(std::round(totals.Number) + 0.0, 'f', 0);
    t.lblYHMoney = MoneyText(RoundTillMoney(totals.Money - totals.PaidIn));
    return t;
}
