#pragma once

#include <QString>
#include <QVariantList>
#include <QVector>

#include <optional>

/**
 * The SQL texts of print tasks (dyrw.Search1..3): the front desk writes them with their values
 * in, and the printer monitor runs them later. Any till can write a dyrw row, so the monitor
 * runs a text only when, with its values taken out, it is one of the shapes below; it then runs
 * the shape's own text with the values bound. In a shape "?" stands for a text, "#" for a key
 * and "#*" for a list of one or more keys.
 */
namespace PrintTaskSql {

enum class Shape {
    SaleLine, // one sale line (xsmx) by key: kitchen, rush and hold tickets
    PrinterLines, // one kitchen printer's lines of a send: bill, keys
    CheckOffList, // "划菜单" of the lines stamped in bz3: stamp, bill
    CheckOffBatch, // "划菜单" of one order batch, stamped in bz2: stamp, bill
    PreBill, // "预结单" of the lines it was queued with: bill, keys
    PaymentLines, // settled lines stamped in bz5, line by line: stamp, bill
    PaymentLinesByDish, // the same grouped by dish: stamp, bill
    SplitPaymentLines, // the lines of a split checkout mark (bz6): mark, bill
    Payments, // payments (fkd) by key: keys
    SplitPayments, // payments of a split checkout mark: mark, keys
    NoMember, // the empty member data set
    PaymentMembers, // members (hy) of the payments: payment keys
    BillLines, // every line of a bill: bill
    BillPayments, // the settled payments of a bill: bill
    BillMembers, // the members of a bill's settled payments: bill
    DeskMoveLog, // a table-operation log row (zzczjl) by key
};

/** A key list for a "#*" value. */
QVariant keys(const QVector<qint64> &keys);

/** The task text of a shape with its values written in, in the order of the shape's marks. */
QString text(Shape shape, const QVariantList &values = {});

/** What the monitor runs for a task text. */
struct Statement
{
    Shape shape;
    QString sql; // the shape's text with "?" for each value
    QVariantList values;
};

/** The statement for a task text, or nullopt with the reason when the text has no known shape. */
std::optional<Statement> statement(const QString &taskText, QString *error = nullptr);

} // namespace PrintTaskSql
