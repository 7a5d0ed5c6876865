#include "lineservices.h"

#include "billscreen.h"
#include "salelines.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>

#include <cmath>
#include <optional>

namespace LineServiceText {
const QString returnLineQuantity = QStringLiteral("退菜明细不能改变数量!");
const QString sentNoMore = QStringLiteral("此菜品已经下单，不能再增加数量！");
const QString setContentQuantity = QStringLiteral("套餐内菜品不能单独改变数量！");
const QString sentAskReturn = QStringLiteral("此菜品已经下单，不能再减少数量，要做退菜处理吗！");
const QString noReturnRight = QStringLiteral("当前收款员不允许退菜！");
const QString notBelowZero = QStringLiteral("数量不能减到小于零！");
const QString sentNoQuantity = QStringLiteral("此菜品已经下单，不能再改变数量！");
const QString sentNoServiceMark = QStringLiteral("此菜品已经下单，不能再改变上菜标志！");
const QString sentNoFlavourClear = QStringLiteral("此菜品已经下单，无法清除口味信息！");
const QString unsentFirst = QStringLiteral("此单有未下单菜品，请先下单！");
const QString lineNotSent = QStringLiteral("此单品还未下单！");
const QString lineNotHeld = QStringLiteral("此单品非等叫菜品！");
const QString lineSettled = QStringLiteral("此单已经结账！");
} // namespace LineServiceText

namespace {

struct OpenLine
{
    explicit OpenLine(Database db, qint64 zj)
        : q(db)
    {
        q.setSql(QStringLiteral("select * from xsmx where zj=?"), {zj});
        q.open();
    }
    bool exists() const { return !q.isEmpty(); }
    bool sent() const { return q.asInteger(QStringLiteral("IsOrder")) == 1; }
    bool isReturn() const
    {
        return q.asString(QStringLiteral("Flag")) == SaleLineText::returned
               || q.asFloat(QStringLiteral("Number")) < 0;
    }
    bool isSetHeader() const
    {
        return q.asString(QStringLiteral("SmallClass")) == SaleLineText::setMeal;
    }
    bool isSetContent() const
    {
        return !isSetHeader() && q.asString(QStringLiteral("PriceMode")) == SaleLineText::setMeal;
    }
    QString setMark() const { return q.asString(QStringLiteral("bs1")).trimmed(); }

    Query q;
};

// A set's contents follow their header's quantity: each keeps its share per set.
void scaleSetContents(Database db, const QString &bill, const QString &mark, double oldNumber,
                      double newNumber)
{
    if (mark.isEmpty() || oldNumber == 0)
        return;
    db.exec(QStringLiteral("update xsmx set Number=Number/?*? where Checkout=0 and "
                           "OddNumbers=? and SmallClass<>? and bs1 like ? escape '!'"),
            {oldNumber, newNumber, bill, SaleLineText::setMeal,
             BillOrdering::endsWithPattern(mark)});
}

LineServiceOutcome changeQuantity(Database db, const QString &bill, OpenLine &line,
                                  double newNumber)
{
    LineServiceOutcome outcome;
    DbTransaction tx(db);
    const LineMoney money = LineMoney::fromQuery(line.q);
    money.withQuantity(newNumber).writeTo(line.q);
    line.q.post();
    if (line.isSetHeader())
        scaleSetContents(db, bill, line.setMark(), money.Number, newNumber);
    tx.commit();
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome refuse(const QString &why)
{
    LineServiceOutcome outcome;
    outcome.refusal = why;
    return outcome;
}

} // namespace

LineServiceOutcome LineServices::plusOne(Database db, const QString &bill, qint64 zj)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.q.asString(QStringLiteral("Flag")) == SaleLineText::returned)
        return refuse(LineServiceText::returnLineQuantity);
    if (line.sent())
        return refuse(LineServiceText::sentNoMore);
    if (line.isSetContent())
        return refuse(LineServiceText::setContentQuantity);
    const double old = line.q.asFloat(QStringLiteral("Number"));
    return changeQuantity(db, bill, line, old < 0 ? old - 1 : old + 1);
}

LineServiceOutcome LineServices::minusOne(Database db, const QString &bill, qint64 zj,
                                          bool mayReturn)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent()) {
        if (!mayReturn)
            return refuse(LineServiceText::noReturnRight);
        LineServiceOutcome outcome;
        outcome.question = LineServiceText::sentAskReturn;
        return outcome;
    }
    if (line.isSetContent())
        return refuse(LineServiceText::setContentQuantity);
    const double old = line.q.asFloat(QStringLiteral("Number"));
    if (old <= 1)
        return refuse(LineServiceText::notBelowZero);
    return changeQuantity(db, bill, line, old - 1);
}

LineServiceOutcome LineServices::halfPortion(Database db, const QString &bill, qint64 zj)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent())
        return refuse(LineServiceText::sentNoQuantity);
    // Half of a return would turn its negative quantity positive.
    if (line.isReturn())
        return refuse(LineServiceText::returnLineQuantity);
    LineServiceOutcome outcome;
    DbTransaction tx(db);
    const double old = line.q.asFloat(QStringLiteral("Number"));
    if (old != 0.5) {
        // The price is taken as a whole number, halves to the even neighbour (25.8 gives 13).
        const Money half = line.q.asMoney(QStringLiteral("Price")).roundedHalfEven(0).times(0.5);
        line.q.edit();
        line.q.setValue(QStringLiteral("Number"), 0.5);
        line.q.setValue(QStringLiteral("Money"), half.toVariant());
        line.q.setValue(QStringLiteral("PaidIn"), half.toVariant());
        line.q.post();
        outcome.changed = true;
    }
    if (line.isSetHeader())
        scaleSetContents(db, bill, line.setMark(), old, 0.5);
    tx.commit();
    return outcome;
}

LineServiceOutcome LineServices::setServiceMark(Database db, qint64 zj, const QString &mark)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent())
        return refuse(LineServiceText::sentNoServiceMark);
    LineServiceOutcome outcome;
    if (line.q.asString(QStringLiteral("ServiceMark")).trimmed() != mark.trimmed()) {
        line.q.edit();
        line.q.setValue(QStringLiteral("ServiceMark"), mark.trimmed());
        line.q.post();
        outcome.changed = true;
    }
    return outcome;
}

LineServiceOutcome LineServices::clearFlavours(Database db, qint64 zj)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (line.sent())
        return refuse(LineServiceText::sentNoFlavourClear);
    LineServiceOutcome outcome;
    if (!line.q.asString(QStringLiteral("Flavor")).trimmed().isEmpty()) {
        const Money surcharge
            = line.q.asMoney(QStringLiteral("bf2")).times(line.q.asFloat(QStringLiteral("Number")));
        line.q.edit();
        line.q.setValue(QStringLiteral("Flavor"), QString());
        line.q.setValue(QStringLiteral("PaidIn"),
                        (line.q.asMoney(QStringLiteral("PaidIn")) - surcharge).toVariant());
        line.q.setValue(QStringLiteral("Money"),
                        (line.q.asMoney(QStringLiteral("Money")) - surcharge).toVariant());
        line.q.setValue(QStringLiteral("bf2"), Money().toVariant());
        line.q.post();
        outcome.changed = true;
    }
    return outcome;
}

LineServiceOutcome LineServices::rushBill(Database db, const QString &bill)
{
    if (BillOrdering::openLineCount(db, bill) == 0)
        return {};
    if (BillOrdering::unsentLineCount(db, bill) > 0)
        return refuse(LineServiceText::unsentFirst);
    KitchenTickets::rush(bill);
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome LineServices::releaseBill(Database db, const QString &bill)
{
    if (BillOrdering::openLineCount(db, bill) == 0)
        return {};
    if (BillOrdering::unsentLineCount(db, bill) > 0)
        return refuse(LineServiceText::unsentFirst);
    KitchenTickets::holdRelease(bill);
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome LineServices::releaseLine(Database db, const QString &bill, qint64 zj)
{
    OpenLine line(db, zj);
    if (!line.exists())
        return {};
    if (!line.sent())
        return refuse(LineServiceText::lineNotSent);
    if (line.q.asString(QStringLiteral("ServiceMark")).trimmed()
        != BillScreenText::holdMark)
        return refuse(LineServiceText::lineNotHeld);
    if (line.q.asInteger(QStringLiteral("Checkout")) == 1)
        return refuse(LineServiceText::lineSettled);
    KitchenTickets::holdReleaseDish(bill, line.q.asString(QStringLiteral("ProductNo")));
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

LineServiceOutcome LineServices::servingList(Database db, const QString &bill,
                                             const QString &desk)
{
    if (BillOrdering::unsentLineCount(db, bill) > 0)
        return refuse(LineServiceText::unsentFirst);
    BillSlips::checkOffList(bill, desk);
    LineServiceOutcome outcome;
    outcome.changed = true;
    return outcome;
}

void LineServices::preBill(const QString &bill, const QString &desk, qint64 lineKey)
{
    BillSlips::preBill(bill, desk, lineKey > 0 ? std::optional<qint64>(lineKey) : std::nullopt,
                       GintXtcsAccurate, GintXtcsCalculationMethod);
}

QString LineServices::amountsByOrdering(Database db, const QString &bill)
{
    Query q(db);
    q.setSql(QStringLiteral("select max(OrderTimes) as a, sum(PaidIn) as b from xsmx where "
                            "OddNumbers=? group by OrderTimes order by OrderTimes"),
             {bill});
    q.open();
    if (q.isEmpty())
        return QString();
    QString text = QStringLiteral("点菜金额分次汇总:\r");
    for (q.first(); !q.eof(); q.next())
        text += QStringLiteral("第") + q.asString(QStringLiteral("a")) + QStringLiteral("点菜金额:")
            + MoneyText(q.asMoney(QStringLiteral("b"))) + QLatin1Char('\r');
    return text;
}
