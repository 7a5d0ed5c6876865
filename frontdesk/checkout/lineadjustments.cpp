#include "lineadjustments.h"

#include "checkoutmoney.h"

#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>


#include <cmath>

namespace LineAdjustmentText {
const QString noDiscountRight = QStringLiteral("当前收款员没有折扣权限！");
const QString noReductionRight = QStringLiteral("当前收款员没有优惠权限！");
const QString noGiftRight = QStringLiteral("当前收款员没有赠送权限！");
const QString noDiscount = QStringLiteral("菜品不允许打折！");
const QString noReduction = QStringLiteral("菜品不允许优惠！");
const QString confirmDiscount = QStringLiteral("确定单品折扣吗?");
const QString confirmReduction = QStringLiteral("确定单品优惠吗?");
const QString confirmGift = QStringLiteral("确定赠送该单品吗?");
const QString confirmListPrice = QStringLiteral("确定要对本单执行原价吗?");
const QString lineGone = QStringLiteral("此菜品已经结账或被其他前台修改，请重新打开账单！");
} // namespace LineAdjustmentText

namespace {

// Only an open line is adjusted; a line settled meanwhile stays as it was paid.
const QString openLine = QStringLiteral(" where zj=? and Checkout=0");

double typedNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : std::nan("");
}

} // namespace

LineAdjustments::Rights LineAdjustments::Rights::fromGlobals()
{
    return {GintSkyDiscount != 0, GintSkyDiscountYH != 0, GintSkyGive != 0};
}

LineAdjustments::LineAdjustments(Database db, qint64 zj, Rights rights)
    : m_db(std::move(db))
    , m_zj(zj)
    , m_rights(rights)
{ }

bool LineAdjustments::discountable() const
{
    return m_db.scalar(QStringLiteral("select IsDiscount from xsmx where zj=?"), {m_zj}).toString()
        != QStringLiteral("否");
}

QString LineAdjustments::checkDiscount(const QString &caption, const QString &rateText,
                                       double *rate) const
{
    using namespace LineAdjustmentText;
    if (!m_rights.discount)
        return noDiscountRight;
    if (!discountable())
        return caption + noDiscount;
    *rate = typedNumber(rateText);
    if (!IsValidLineDiscountRate(*rate))
        return LineAdjustText::rateRefused;
    return {};
}

QString LineAdjustments::change(const std::function<LineMoney(const LineMoney &)> &rule,
                                const QString &extraSql, const QVariantList &extraValues)
{
    DbTransaction tx(m_db);
    DbRows q = m_db.rows(QStringLiteral("select Price, Number, Money, DiscountRate, DiscountMoney, "
                                        "DiscountYHMoney, AfterDiscountPrice, PaidIn, bf2, bf3 "
                                        "from xsmx")
                             + openLine,
                         {m_zj});
    if (!q.next())
        return LineAdjustmentText::lineGone;
    LineMoney line;
    line.Price = q.value(0).toDouble();
    line.Number = q.value(1).toDouble();
    line.Money = q.value(2).toDouble();
    line.DiscountRate = q.value(3).isNull() ? 100.0 : q.value(3).toDouble();
    line.DiscountMoney = q.value(4).toDouble();
    line.DiscountYHMoney = q.value(5).toDouble();
    line.AfterDiscountPrice = q.value(6).toDouble();
    line.PaidIn = q.value(7).toDouble();
    line.bf2 = q.value(8).toDouble();
    line.bf3 = q.value(9).toDouble();
    q.finish();
    const LineMoney m = rule(line);
    m_db.exec(QStringLiteral("update xsmx set Price=?, Money=?, DiscountRate=?, DiscountMoney=?, "
                             "DiscountYHMoney=?, AfterDiscountPrice=?, PaidIn=?, bf2=?")
                  + extraSql + QStringLiteral(" where zj=?"),
              QVariantList {m.Price, m.Money, m.DiscountRate, m.DiscountMoney, m.DiscountYHMoney,
                            m.AfterDiscountPrice, m.PaidIn, m.bf2}
                  + extraValues + QVariantList {m_zj});
    tx.commit();
    return {};
}

QString LineAdjustments::discount(double rate)
{
    return change([rate](const LineMoney &l) { return l.withDiscountRate(rate); });
}

QString LineAdjustments::checkReduction(const QString &caption, const QString &amountText,
                                        double *amount) const
{
    using namespace LineAdjustmentText;
    if (!m_rights.reduction)
        return noReductionRight;
    if (!discountable())
        return caption + noReduction;
    *amount = typedNumber(amountText);
    LineMoney line;
    line.PaidIn
        = m_db.scalar(QStringLiteral("select PaidIn from xsmx where zj=?"), {m_zj}).toDouble();
    if (!IsValidLineReduction(line, *amount))
        return LineAdjustText::reductionTooLarge;
    return {};
}

QString LineAdjustments::reduce(double amount)
{
    return change([amount](const LineMoney &l) { return LineWithReduction(l, amount); });
}

QString LineAdjustments::checkGift() const
{
    return m_rights.gift ? QString() : LineAdjustmentText::noGiftRight;
}

QString LineAdjustments::give()
{
    return change(
        [](const LineMoney &l) {
            LineMoney m = l.asGift();
            m.bf2 = 0.0;
            return m;
        },
        QStringLiteral(", Flag=?, ProductName=coalesce(ProductName,'')||?"),
        {SaleLineText::gift, SaleLineText::giftMark});
}

QString LineAdjustments::listPrice()
{
    return change([](const LineMoney &l) { return LineAtListPrice(l); });
}
