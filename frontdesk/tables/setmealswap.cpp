/*
 * Parses a set content line's bs1 into set number, choice group and set mark, and uses them to
 * rewrite that line in place with another dish of the same tcnr group, scaling the group's
 * quantity by the sets ordered. setNumber reads the header quantity a caller can pass to swap as
 * sets. alternatives gives the dialog the tcnr rows that swap later accepts, because both filter
 * on PackageNo, FoodGroupNo and the same SelectedFlag. swap reads, checks and posts inside one
 * transaction and commits only once the line is posted.
 */
#include "setmealswap.h"

#include "salelines.h"

#include <common/billlines.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

namespace {

// Shared by alternatives() and swap(), so a row the dialog lists also passes swap's check.
const QString alternativeFlag = QStringLiteral("0");

} // namespace

std::optional<SetContentMark> SetContentMark::parse(const QString &bs1)
{
    const int first = bs1.indexOf(QLatin1Char('|'));
    if (first < 0)
        return std::nullopt;
    SetContentMark m;
    m.packageNo = bs1.left(first);
    const int second = bs1.indexOf(QLatin1Char('|'), first + 1);
    // With one bar, as in "P1|M", foodGroupNo stays empty and mark is "M"; "P1|G2|M" fills all
    // three, and any further bars stay inside mark.
    if (second < 0) {
        m.mark = bs1.mid(first + 1);
        return m;
    }
    m.foodGroupNo = bs1.mid(first + 1, second - first - 1);
    m.mark = bs1.mid(second + 1);
    return m;
}

double SetMealSwap::setNumber(Database db, const QString &bill, const QString &mark)
{
    return db
        .scalar(QStringLiteral("select Number from xsmx where ") + BillLines::openSql()
                    + QStringLiteral(" and bs1=? and SmallClass=? and Number>0 order by zj"),
                {bill, mark, SaleLineText::setMeal})
        .toDouble();
}

PanelSelection SetMealSwap::alternatives(const QString &packageNo, const QString &foodGroupNo)
{
    return {QStringLiteral("select * from tcnr where PackageNo=? and FoodGroupNo=? and "
                           "SelectedFlag=? order by zj"),
            {packageNo, foodGroupNo, alternativeFlag}};
}

QString SetMealSwap::swap(Database db, const QString &bill, qint64 zj, qint64 alternative,
                          double sets)
{
    DbTransaction tx(db);
    Query line(db);
    // zj is bound first and the bill goes to the open-lines condition, so a line moved to another
    // bill or no longer open is not found.
    line.setSql(QStringLiteral("select * from xsmx where zj=? and ") + BillLines::openSql(),
                {zj, bill});
    line.open();
    // Returns before commit, leaving tx uncommitted.
    if (line.isEmpty())
        return LineAdjustText::lineGone;
    const std::optional<SetContentMark> mark
        = SetContentMark::parse(line.asString(QStringLiteral("bs1")));
    Query choice(db);
    // Without a parsed mark the set and group are bound as empty texts so the query still runs;
    // the refusal follows below.
    choice.setSql(QStringLiteral("select * from tcnr where zj=? and PackageNo=? and "
                                 "FoodGroupNo=? and SelectedFlag=?"),
                  {alternative, mark ? mark->packageNo : QString(),
                   mark ? mark->foodGroupNo : QString(), alternativeFlag});
    choice.open();
    // !(sets > 0) refuses NaN as well as zero and negative counts.
    if (!mark || choice.isEmpty() || !(sets > 0))
        return LineAdjustText::lineGone;
    const QString productNo = choice.asString(QStringLiteral("ProductNo"));
    // A dish missing from sp leaves its columns empty.
    Query dish(db);
    dish.setSql(QStringLiteral("select BarCode, CostPrice, KitchenPrinting, Ename from sp "
                               "where ProductNo=?"),
                {productNo});
    dish.open();
    const auto fromDish = [&dish](const char *column) {
        return dish.isEmpty() ? QString() : dish.asString(QLatin1String(column));
    };
    // Only the columns set below change; money, bs1 and the send mark keep what the line held.
    line.edit();
    line.setValue(QStringLiteral("ProductNo"), productNo);
    line.setValue(QStringLiteral("ProductName"),
                  choice.asString(QStringLiteral("ProductName")) + SaleLineText::setContentMark);
    line.setValue(QStringLiteral("Unit"), choice.asString(QStringLiteral("Unit")));
    line.setValue(QStringLiteral("BarCode"), fromDish("BarCode"));
    line.setValue(
        QStringLiteral("CostPrice"),
        (dish.isEmpty() ? Money() : dish.asMoney(QStringLiteral("CostPrice"))).toVariant());
    line.setValue(QStringLiteral("KitchenPrinting"), fromDish("KitchenPrinting"));
    line.setValue(QStringLiteral("ename"), fromDish("Ename"));
    // Example: a tcnr Number of 2 with 3 sets gives the line a quantity of 6.
    line.setValue(QStringLiteral("Number"), choice.asFloat(QStringLiteral("Number")) * sets);
    line.post();
    tx.commit();
    return {};
}
