#include "saleordering.h"

#include "billscreen.h"
#include "salelines.h"
#include "soldout.h"

#include <common/GlobalVal.h>
#include <common/tillidentity.h>
#include <platform/db/query.h>

#include <cmath>
#include <optional>

namespace SaleOrderingText {
const QString badNumber = QStringLiteral("的价格或数量有误，不能销售！");
} // namespace SaleOrderingText

namespace {

// The columns of a dish that its sale line takes.
#define TILL_DISH_COLUMNS                                                                          \
    "select ProductNo, BarCode, ProductName, Ename, Unit, Price, IsDiscount, LargeClass, "         \
    "InClass, SmallClass, CostPrice, IsCommission, CommissionMoney, IntegralMulti, "               \
    "KitchenPrinting, Stock, SaleMode from sp "

// A number of the downloaded configuration: NULL, text or infinite is none.
std::optional<double> numberOf(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString badNumberRefusal(const QString &number, const QString &name)
{
    return QLatin1Char('[') + number + QStringLiteral("] ") + name + SaleOrderingText::badNumber;
}

void fillCommonFields(const OrderedLineContext &c)
{
    const TillIdentity till = ThreadTillIdentity();
    PutOrderContextInBuffer({c.flag, c.serviceMark, till.machineNo + QStringLiteral("前台"),
                             till.cashierNo + QLatin1Char('|') + till.cashierName, c.orderTimes,
                             c.orderTime},
                            {c.oddNumbers, c.waterNo, c.startTime, c.deskNo, c.deskName,
                             c.servicerNo, c.servicerName, c.guestNumber, c.guestInfo, c.remarks});
}

// "套" and the time to the millisecond; a key the bill has already takes the next millisecond,
// so two sets ordered at once never share their lines.
QString newGroupKey(Database db, const QString &oddNumbers, QDateTime at)
{
    for (;;) {
        const QString key = QStringLiteral("套") + at.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        if (db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and bs1=?"),
                      {oddNumbers, key})
                .toInt()
            == 0)
            return key;
        at = at.addMSecs(1);
    }
}

} // namespace

void SaleOrdering::findDish(Query &sp, const QString &where, const QVariantList &values)
{
    sp.setSql(QStringLiteral(TILL_DISH_COLUMNS) + where, values);
    sp.open();
}

QString SaleOrdering::checkDish(Database db, const Query &sp, const QDate &today, bool soldOutCheck,
                                Money *price)
{
    const QString productNo = sp.asString(QStringLiteral("ProductNo"));
    const QVariant listed = sp.value(QStringLiteral("Price"));
    if (!numberOf(listed))
        return badNumberRefusal(productNo, sp.asString(QStringLiteral("ProductName")));
    *price = Money::fromVariant(listed);
    return soldOutCheck ? SoldOut::refuseSoldOutDish(db, productNo, today) : QString();
}

OrderOutcome SaleOrdering::appendDish(Database db, const OrderedLineContext &context,
                                      const Query &sp, Money price, double quantity)
{
    fillCommonFields(context);
    PutDishInBuffer(sp);
    PutNewLineMoneyInBuffer(price, quantity);
    const OrderedLine line = OrderSaleLine(db, SaleLineTail(), context.now.date());
    OrderOutcome outcome;
    outcome.lines << line.zj;
    outcome.serial = line.serial;
    return outcome;
}

OrderOutcome SaleOrdering::appendSetMeal(Database db, const OrderedLineContext &context,
                                         const Query &tc, double sets)
{
    OrderOutcome outcome;
    const QString packageNo = tc.asString(QStringLiteral("PackageNo"));
    const QVariant packagePrice = tc.value(QStringLiteral("PackagePrice"));
    if (!numberOf(packagePrice)) {
        outcome.refusal = badNumberRefusal(packageNo, tc.asString(QStringLiteral("PackageName")));
        return outcome;
    }
    const QString key = newGroupKey(db, context.oddNumbers, context.now);
    const QString isDiscount = tc.asString(QStringLiteral("IsDiscount"));
    const QDate today = context.now.date();

    fillCommonFields(context);
    BillOrdering::putSetMealHeaderInBuffer(tc, key);
    PutNewLineMoneyInBuffer(Money::fromVariant(packagePrice), sets);
    const OrderedLine header = OrderSaleLine(db, SaleLineTail(), today);
    outcome.lines << header.zj;
    outcome.serial = header.serial;

    Query tcnr(db);
    tcnr.setSql(QStringLiteral("select * from tcnr where PackageNo=? and SelectedFlag=? "
                               "order by zj"),
                {packageNo, QStringLiteral("1")});
    tcnr.open();
    Query sp(db);
    for (tcnr.first(); !tcnr.eof(); tcnr.next()) {
        const QString productNo = tcnr.asString(QStringLiteral("ProductNo"));
        findDish(sp, QStringLiteral("where ProductNo=?"), {productNo});
        const std::optional<double> perSet = numberOf(tcnr.value(QStringLiteral("Number")));
        // A content whose dish was deleted since still comes with the set, at no list price.
        const QVariant listPrice = sp.isEmpty() ? QVariant(0) : sp.value(QStringLiteral("Price"));
        if (!perSet || *perSet <= 0.0 || !numberOf(listPrice)) {
            GstrLineBs1.clear();
            return {
                badNumberRefusal(productNo, tcnr.asString(QStringLiteral("ProductName"))), {}, {}};
        }
        fillCommonFields(context);
        BillOrdering::putSetContentInBuffer(tcnr, sp, isDiscount, key);
        LineMoney::setContent(Money::fromVariant(listPrice), *perSet, sets).putInBuffer();
        outcome.lines << OrderSaleLine(db, SaleLineTail(), today).zj;
    }
    GstrLineBs1.clear();
    return outcome;
}
