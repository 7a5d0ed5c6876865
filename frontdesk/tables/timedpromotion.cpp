/*
 * Finds each dish's timed promotion with one statement placed beside a dish query, reads it back
 * from the joined columns and reprices a new line with it. besideSql fills the values the caller
 * binds, fromBeside reads the row the caller's query stands on, and appliedTo returns a changed
 * copy of the line.
 */
#include "timedpromotion.h"

#include <platform/db/query.h>

QString TimedPromotion::besideSql(const QStringList &productNos, const QDateTime &now,
                                  QVariantList *values)
{
    // values is left untouched when there is no dish.
    if (productNos.isEmpty())
        return QString();
    const QString day = now.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString clock = now.toString(QStringLiteral("hh:mm:ss"));
    *values = {day, day, clock, clock, QStringLiteral("正常")};
    for (const QString &productNo : productNos)
        *values << productNo;
    // row_number per dish keeps the earliest cxd by zj, then cxmx by zj, so a dish in two running
    // promotions yields one row.
    return QStringLiteral(
               "select * from (select cxmx.ProductNo as BesideProductNo, "
               "cxd.CXName as PromotionKind, cxmx.Price as PromotionPrice, "
               "cxmx.DiscountRate as PromotionRate, cxmx.DiscountYHMoney as PromotionOff, "
               "1 as PromotionFound, row_number() over (partition by cxmx.ProductNo "
               "order by cxd.zj, cxmx.zj) as PromotionRank "
               "from cxd, cxmx where cxd.CXdNo=cxmx.CXNo and cxd.StartDate<=? and "
               "cxd.OverDate>=? and cxd.StartTime<=? and cxd.OverTime>=? and cxd.Flag=? and "
               "cxmx.ProductNo in (")
        + QStringLiteral("?,").repeated(productNos.size()).chopped(1)
        + QStringLiteral(")) p where PromotionRank=1");
}

std::optional<TimedPromotion> TimedPromotion::fromBeside(const Query &dish)
{
    // PromotionFound is the constant 1 on every promotion row, so null means no promotion row was
    // joined to the dish.
    if (dish.value(QStringLiteral("PromotionFound")).isNull())
        return std::nullopt;
    TimedPromotion promotion;
    promotion.kind = dish.asString(QStringLiteral("PromotionKind"));
    promotion.price = ::Money::fromVariant(dish.value(QStringLiteral("PromotionPrice")));
    promotion.rate = dish.value(QStringLiteral("PromotionRate")).toDouble();
    promotion.off = ::Money::fromVariant(dish.value(QStringLiteral("PromotionOff")));
    return promotion;
}

LineMoney TimedPromotion::appliedTo(const LineMoney &line) const
{
    LineMoney money = line;
    const double quantity = money.Number;
    ::Money price = money.Price;
    // Example: price 30, promotion price 25, quantity 2 gives DiscountYHMoney 10 and a price of
    // 25.
    if (kind == QStringLiteral("限时特价")) {
        money.DiscountYHMoney = (price - this->price).times(quantity);
        price = this->price;
    } else if (kind == QStringLiteral("限时打折")) {
        // The rate is handed to Money::percent as stored in cxmx; the difference per unit times
        // quantity becomes DiscountMoney.
        const ::Money discounted = price.percent(rate);
        money.DiscountMoney = (price - discounted).times(quantity);
        money.DiscountRate = rate;
        price = discounted;
    } else if (kind == QStringLiteral("定值优惠")) {
        // The amount off is recorded in full times quantity even when it exceeds the price; only
        // the price is floored below.
        money.DiscountYHMoney = off.times(quantity);
        price = price - off;
    }
    if (price.isNegative())
        price = ::Money();
    money.Price = price;
    // Money and PaidIn are recomputed from the new price alone.
    money.Money = money.PaidIn = price.times(quantity);
    money.AfterDiscountPrice = price;
    money.bf3 = price;
    return money;
}
