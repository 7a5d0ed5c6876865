/*
 * Classifies fast-food bill lines and carries out line commands on a bill's open xsmx rows. The
 * commands toggle or bulk-set IsSelected, check and delete marked lines, and pick the line a
 * discount or set-meal swap acts on. LineKindOf reads SmallClass and PriceMode to tell a set-meal
 * header from its contents and from a plain dish, and the other methods branch on that. A set
 * meal's lines are tied together through bs1: the header holds the group key, and each content
 * holds package, food group and key joined by "|". Refusals come back as text, and an empty string
 * means go ahead.
 */
#include "fastfoodlines.h"

#include "fastfoodbills.h"

#include <frontdesk/checkout/lineadjustments.h>
#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/salelines.h>

#include <common/billlines.h>

#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QSqlQuery>

namespace FastFoodLineText {
const QString contentNotAlone = QStringLiteral("套餐内容不能单独选择！");
const QString chooseDishes = QStringLiteral("请选择菜品！");
const QString heldNotCleared = QStringLiteral("挂账单不能全清！");
const QString deleteQuestion = QStringLiteral("确定清除全部已选菜品吗?");
const QString noReturnRight = QStringLiteral("当前收款员不允许退菜!");
const QString chooseOne = QStringLiteral("请选择单个菜品!");
} // namespace FastFoodLineText

FastFoodLineKind LineKindOf(const QString &priceMode, const QString &smallClass)
{
    // SmallClass is tested first, so a line with both columns set to the set-meal text is a
    // header, not a content.
    if (smallClass == SaleLineText::setMeal)
        return FastFoodLineKind::SetHeader;
    if (priceMode == SaleLineText::setMeal)
        return FastFoodLineKind::SetContent;
    return FastFoodLineKind::Dish;
}

QString FastFoodLines::toggleSelection(Database db, const QString &oddNumbers, qint64 zj)
{
    // The read and the update share one transaction; the early returns never reach commit.
    DbTransaction tx(db);
    Query line(db);
    line.setSql(QStringLiteral("select * from xsmx where zj=? and ") + BillLines::openSql(),
                {zj, oddNumbers});
    line.open();
    // A key that is not an open line of this bill changes nothing and refuses nothing.
    if (line.isEmpty())
        return QString();
    // The touched line's own mark is flipped, and a whole set takes that same value: touching a
    // marked header unmarks all its contents as well.
    const int selected = line.asInteger(QStringLiteral("IsSelected")) == 0 ? 1 : 0;
    switch (LineKindOf(line.asString(QStringLiteral("PriceMode")),
                       line.asString(QStringLiteral("SmallClass")))) {
    case FastFoodLineKind::SetContent:
        return FastFoodLineText::contentNotAlone;
    case FastFoodLineKind::SetHeader: {
        // The header's key, and the contents' keys ending in "|" + key: the set as a whole.
        const QString key = line.asString(QStringLiteral("bs1"));
        // With key "K7", the header and contents whose bs1 is "K7" or ends in "|K7", such as
        // "P1|G2|K7", all take the mark. The LIKE uses '!' as its escape character.
        db.exec(
            QStringLiteral("update xsmx set IsSelected=? where ") + BillLines::openSql()
                + QStringLiteral(" and (zj=? or bs1=? or bs1 like ? escape '!')"),
            {selected, oddNumbers, zj, key, BillOrdering::endsWithPattern(QLatin1Char('|') + key)});
        break;
    }
    case FastFoodLineKind::Dish:
        // A dish is updated by its key alone, because the select above already found it among this
        // bill's open lines.
        db.exec(QStringLiteral("update xsmx set IsSelected=? where zj=?"), {selected, zj});
        break;
    }
    tx.commit();
    return QString();
}

int FastFoodLines::selectAll(Database db, const QString &oddNumbers, bool selected)
{
    // Only lines whose mark differs are written, with NULL counted as 0. The count returned is
    // therefore the lines that actually changed.
    return db.exec(QStringLiteral("update xsmx set IsSelected=? where ") + BillLines::openSql()
                       + QStringLiteral(" and coalesce(IsSelected,0)<>?"),
                   {selected ? 1 : 0, oddNumbers, selected ? 1 : 0});
}

QString FastFoodLines::deleteRefusal(Database db, const QString &oddNumbers)
{
    int marked = 0;
    bool held = false;
    db.select(QStringLiteral("select bs3 from xsmx where ") + BillLines::openSql()
                  + QStringLiteral(" and IsSelected=1"),
              {oddNumbers}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      ++marked;
                      // One held line among the marked ones is enough to refuse.
                      held = held || q.value(0).toString() == FastFoodText::heldMark;
                  }
              });
    if (marked == 0)
        return FastFoodLineText::chooseDishes;
    if (held)
        return FastFoodLineText::heldNotCleared;
    return QString();
}

int FastFoodLines::deleteSelected(Database db, const QString &oddNumbers)
{
    // Held lines stay even when marked, apart from deleteRefusal's check; a NULL bs3 counts as not
    // held.
    return db.exec(QStringLiteral("delete from xsmx where IsSelected=1 and ") + BillLines::openSql()
                       + QStringLiteral(" and coalesce(bs3,'')<>?"),
                   {oddNumbers, FastFoodText::heldMark});
}

AdjustableLine FastFoodLines::adjustableLine(Database db, const QString &oddNumbers)
{
    AdjustableLine found;
    // Every qualifying line is counted but only the first by zj is kept, so two marked dishes give
    // a count of 2 and the refusal.
    int count = 0;
    db.select(QStringLiteral("select zj, ProductNo, ProductName, Flag, PriceMode, SmallClass "
                             "from xsmx where ")
                  + BillLines::openSql()
                  + QStringLiteral(" and IsSelected=1 and Number>0 order by zj"),
              {oddNumbers}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      // A content costs nothing of its own: its set is what is discounted.
                      if (LineKindOf(q.value(4).toString(), q.value(5).toString())
                          == FastFoodLineKind::SetContent)
                          continue;
                      // Later lines are still counted so a second one is caught. A marked set
                      // header with its marked contents counts as one line: the header.
                      if (++count > 1)
                          continue;
                      found.zj = q.value(0).toLongLong();
                      found.productNo = q.value(1).toString();
                      found.productName = q.value(2).toString();
                      found.gift = q.value(3).toString() == SaleLineText::gift;
                  }
              });
    // A fresh struct is returned, so no field of the first line is carried into the refusal.
    if (count != 1) {
        AdjustableLine refused;
        refused.refusal = FastFoodLineText::chooseOne;
        return refused;
    }
    return found;
}

SetMealSwapLine FastFoodLines::setMealSwap(Database db, const QString &oddNumbers, qint64 zj)
{
    SetMealSwapLine swap;
    QString bs1;
    QString priceMode;
    QString smallClass;
    db.select(QStringLiteral("select bs1, PriceMode, SmallClass from xsmx where zj=? and ")
                  + BillLines::openSql(),
              {zj, oddNumbers}, [&](QSqlQuery &q) {
                  if (!q.next())
                      return;
                  bs1 = q.value(0).toString();
                  priceMode = q.value(1).toString();
                  smallClass = q.value(2).toString();
              });
    // bs1 "P|G|A|B" gives package P, food group G and key "A|B"; everything after the second bar
    // is joined back together.
    const QStringList parts = bs1.split(QLatin1Char('|'));
    // A dish, a header, or a content whose bs1 has fewer than three parts gets the default result,
    // with valid false.
    if (parts.size() < 3 || LineKindOf(priceMode, smallClass) != FastFoodLineKind::SetContent)
        return swap;
    swap.zj = zj;
    swap.packageNo = parts.at(0);
    swap.foodGroupNo = parts.at(1);
    swap.groupKey = parts.mid(2).join(QLatin1Char('|'));
    // The header of this bill: a key repeated on another bill is another set meal.
    swap.sets = db.scalar(QStringLiteral("select Number from xsmx where OddNumbers=? and bs1=? "
                                         "and SmallClass=?"),
                          {oddNumbers, swap.groupKey, SaleLineText::setMeal})
                    .toDouble();
    swap.valid = true;
    return swap;
}
