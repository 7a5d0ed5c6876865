#pragma once

#include <platform/db/database.h>

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>

/*
 * Today's sold-out dishes ("估清", table gqsp): every ordering path refuses a dish listed for
 * today, and the dish picker adds dishes to the list.
 */
namespace SoldOut {

extern const QString refusal; // "此菜品已经估清，不能再销售！"
extern const QString duplicate; // "此菜品已经在估清菜品库中存在！"
extern const QString kindInstant; // "即时估清"

/**
 * A column of a select from sp: 1 when the dish of the row is on the list for the day bound by
 * soldOutValues(), else 0. Read with the dish, so an order asks the list in the same statement.
 */
QString soldOutColumn();
QVariantList soldOutValues(const QDate &today);

/** Removes the rows of earlier days (the list form on opening). */
int dropEarlierDays(Database db, const QDate &today = QDate::currentDate());
/** The SQL and values of today's list, ordered by dish number. */
QString todaysListSql();
QVariantList todaysListValues(const QDate &today = QDate::currentDate());

/** Takes the row (gqsp.zj) off the list: its dish may be ordered again at once. */
void removeRow(Database db, qint64 zj);

extern const QString removeQuestion; // "确定要删除此估清菜品吗?"

/** A dish as the picker shows it. */
struct Dish
{
    QString ProductNo;
    QString ProductName;
    QString Mnemonic;
    QString Unit;
};

/**
 * Adds the dish to the list for today. Returns "" when added, or `duplicate` when the dish is
 * listed already (any day: earlier days are gone by then) and nothing is added.
 */
QString addDish(Database db, const Dish &dish, const QDate &today = QDate::currentDate());

} // namespace SoldOut

/*
 * The dish picker's lists: dishes by class or by search, and the tree of classes.
 */
namespace DishPicker {

struct Selection
{
    QString sql;
    QVariantList values;
};

/** Every dish. */
Selection allDishes();
/** Dishes not withdrawn ("下架") of the class at the tree depth (0 large, 1 middle, 2 small). */
Selection dishesOfClass(int depth, const QString &className);
/** Dishes whose number, name or mnemonic contains the text in any letter case; LIKE's
 *  wildcards in the text are taken literally. */
Selection searchDishes(const QString &text);
/** The text as a LIKE pattern "%text%" with '!' as escape character. */
QString containsPattern(const QString &text);

struct ClassNode
{
    QString text;
    QVector<ClassNode> children;
};

/** Large classes (without "套餐" and "全部"), with middle and small classes by the depth. */
QVector<ClassNode> classTree(Database db, int depth);

} // namespace DishPicker
