/*
 * Keeps the day's sold-out list in gqsp, whose StartTime holds the day as "yyyy-MM-dd" text, and
 * builds the dish picker's sp selections and class tree. Ordering code embeds soldOutColumn in its
 * own select from sp and binds soldOutValues at that column's place among its values. The list
 * form drops earlier days before reading todaysListSql, which addDish's any-day duplicate check
 * relies on.
 */
#include "soldout.h"

namespace SoldOut {

const QString refusal = QStringLiteral("此菜品已经估清，不能再销售！");
const QString duplicate = QStringLiteral("此菜品已经在估清菜品库中存在！");
const QString kindInstant = QStringLiteral("即时估清");
const QString removeQuestion = QStringLiteral("确定要删除此估清菜品吗?");

static QString day(const QDate &date)
{
    // ISO day text compares as text in date order, which the >= and < conditions depend on.
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// A row dated the day or later lists the dish, named by an SQL expression of ours; the day is
// bound after it.
static QString listedCondition(const QString &dishExpression)
{
    return QStringLiteral("gqsp.ProductNo=") + dishExpression
        + QStringLiteral(" and gqsp.StartTime>=?");
}

QString soldOutColumn()
{
    // Correlated on the outer row's sp.ProductNo, so it needs a select whose sp table is not
    // aliased; its one placeholder takes the day.
    return QStringLiteral("case when exists (select 1 from gqsp where ")
        + listedCondition(QStringLiteral("sp.ProductNo")) + QStringLiteral(") then 1 else 0 end");
}

QVariantList soldOutValues(const QDate &today)
{
    return {day(today)};
}

int dropEarlierDays(Database db, const QDate &today)
{
    // Rows of today and later stay.
    return db.exec(QStringLiteral("delete from gqsp where StartTime<?"), {day(today)});
}

QString todaysListSql()
{
    return QStringLiteral("select * from gqsp where StartTime=? order by ProductNo");
}

QVariantList todaysListValues(const QDate &today)
{
    return {day(today)};
}

void removeRow(Database db, qint64 zj)
{
    db.exec(QStringLiteral("delete from gqsp where zj=?"), {zj});
}

QString addDish(Database db, const Dish &dish, const QDate &today)
{
    // The check ignores the day: a row of any day blocks the dish, so dropEarlierDays must have
    // run for a dish listed on an earlier day to be added again.
    if (!db.scalar(QStringLiteral("select zj from gqsp where ProductNo=?"), {dish.ProductNo})
             .isNull())
        return duplicate;
    // Values go by gqsp's column position: a null first value, the dish fields, 0, the instant
    // kind, the day and two empty texts; a change to gqsp's column order must be mirrored here.
    db.insertByPosition(QStringLiteral("gqsp"),
                        {QVariant(), dish.ProductNo, dish.ProductName, dish.Mnemonic, dish.Unit, 0,
                         kindInstant, day(today), QStringLiteral(""), QStringLiteral("")});
    return QString();
}

} // namespace SoldOut

namespace DishPicker {

Selection allDishes()
{
    return {QStringLiteral("select * from sp order by zj"), {}};
}

Selection dishesOfClass(int depth, const QString &className)
{
    // Depth is clamped to 0..2, so a deeper node lists by SmallClass and a negative one by
    // LargeClass; only these fixed names reach arg().
    static const char *const fields[] = {"LargeClass", "InClass", "SmallClass"};
    const QString field = QString::fromLatin1(fields[qBound(0, depth, 2)]);
    return {QStringLiteral("select * from sp where Flag<>? and %1=? order by zj").arg(field),
            {QStringLiteral("下架"), className}};
}

QString containsPattern(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        // The escape character itself is doubled too; example: "5%_off" becomes "%5!%!_off%",
        // matching those characters literally.
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

Selection searchDishes(const QString &text)
{
    // lower() on both sides: SQLite's LIKE ignores the case of letters, PostgreSQL's does not.
    const QString pattern = containsPattern(text.trimmed());
    // Blank text gives "%%", which matches any non-null number, name or mnemonic.
    return {QStringLiteral("select * from sp where lower(ProductNo) like lower(?) escape '!' or "
                           "lower(ProductName) like lower(?) escape '!' or "
                           "lower(Mnemonic) like lower(?) escape '!' order by zj"),
            {pattern, pattern, pattern}};
}

static QStringList column(Database db, const QString &sql, const QVariantList &values)
{
    // Only the first column of each row is kept, as text.
    DbRows q = db.rows(sql, values);
    QStringList texts;
    while (q.next())
        texts << q.value(0).toString();
    return texts;
}

QVector<ClassNode> classTree(Database db, int depth)
{
    QVector<ClassNode> tree;
    // Large classes with an empty SerialNumber are left out as well as the two excluded names.
    const QStringList large
        = column(db,
                 QStringLiteral("select LargeClass from dl where LargeClass not in (?, ?) and "
                                "SerialNumber<>'' order by zj"),
                 {QStringLiteral("套餐"), QStringLiteral("全部")});
    for (const QString &top : large) {
        ClassNode node {top, {}};
        // Depth 1 gives large classes only, 2 adds middle classes from zl, 3 or more adds small
        // classes from xl; one query per parent, each in zj order.
        if (depth >= 2) {
            const QStringList middle = column(
                db, QStringLiteral("select InClass from zl where LargeClass=? order by zj"), {top});
            for (const QString &mid : middle) {
                ClassNode midNode {mid, {}};
                if (depth >= 3) {
                    // Filtering on both names keeps a middle class of the same name under another
                    // large class from adding its small classes here.
                    const QStringList small
                        = column(db,
                                 QStringLiteral("select SmallClass from xl where InClass=? and "
                                                "LargeClass=? and InClass<>'' order by zj"),
                                 {mid, top});
                    for (const QString &s : small)
                        midNode.children.append({s, {}});
                }
                node.children.append(midNode);
            }
        }
        tree.append(node);
    }
    return tree;
}

} // namespace DishPicker
