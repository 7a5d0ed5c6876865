/*
 * Reads and writes the customer rows of table kh: a lookup by trimmed name, a contains-search over
 * name, phones and address, a contact update, and two ways to add a customer. Both add paths open
 * a transaction and take the customer-number serial guard before looking the name up. So when two
 * tills add at once, the second looks only after the first is done and then finds the name.
 * addIfNew numbers the new row from the highest SerialNumber, while add leaves the number empty. A
 * process-wide observer, set through setStepObserver, runs in addIfNew between the lookup and the
 * insert.
 */
#include "customers.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/soldout.h>

#include <platform/db/dbtransaction.h>

namespace CustomerText {
const QString nameEmpty = QStringLiteral("客户名称不能为空!");
const QString nameExists = QStringLiteral("客户名称已存在，请重新输入!");
const QString enterSearch = QStringLiteral("请输入查询内容！");
const QString confirmChoice = QStringLiteral("确定选择此客户吗?");
} // namespace CustomerText

namespace {

// customerOf reads these by position, so the order here and its indexes must change together.
const QString columns
    = QStringLiteral("zj, SerialNumber, khNames, Tel, MobileTel, Address, remarks");

// Expects a row laid out as columns is: zj as a 64-bit integer, every other field as text.
Customer customerOf(const DbRows &q)
{
    Customer c;
    c.zj = q.value(0).toLongLong();
    c.serialNumber = q.value(1).toString();
    c.name = q.value(2).toString();
    c.tel = q.value(3).toString();
    c.mobileTel = q.value(4).toString();
    c.address = q.value(5).toString();
    c.remarks = q.value(6).toString();
    return c;
}

std::function<void(const char *)> &stepObserver()
{
    // A function-local static, so there is one observer for every caller; it stays empty until
    // set, and an empty std::function tests false.
    static std::function<void(const char *)> observer;
    return observer;
}

} // namespace

std::optional<Customer> Customers::find(Database db, const QString &name)
{
    // Only the argument is trimmed; when names repeat, ordering by zj makes the lowest key the one
    // returned.
    DbRows q = db.rows(QStringLiteral("select ") + columns
                           + QStringLiteral(" from kh where khNames=? order by zj"),
                       {name.trimmed()});
    if (!q.next())
        return std::nullopt;
    return customerOf(q);
}

QString Customers::nextSerialNumber(Database db)
{
    QString highest = db.scalar(QStringLiteral("select max(SerialNumber) from kh")).toString();
    bool number = false;
    // When the highest value does not parse as an integer, counting starts from "0". This includes
    // the null that max gives on an empty table.
    highest.trimmed().toLongLong(&number);
    if (!number)
        highest = QStringLiteral("0");
    QString next;
    // 5 is the digit width of the number produced.
    NextNumberText(highest.trimmed(), 5, true, next);
    return next;
}

bool Customers::addIfNew(Database db, const Customer &customer)
{
    DbTransaction tx(db);
    // Both tills would find the name missing before either adds it; the guard lets the second
    // look only after the first is done.
    TakeSerialGuard(db, SerialGuard::CustomerNumber);
    // The lookup happens while the guard is held, so its answer still holds at the insert.
    // Returning here skips the commit.
    if (find(db, customer.name))
        return false;
    // Lets a test act between the check and the insert, for example to start a second add.
    if (stepObserver())
        stepObserver()("checked");
    // Values follow kh's column positions; the zj slot gets a null QVariant.
    db.insertByPosition(QStringLiteral("kh"),
                        {QVariant(), nextSerialNumber(db), customer.name.trimmed(),
                         customer.tel.trimmed(), customer.mobileTel.trimmed(),
                         customer.address.trimmed(), customer.remarks});
    tx.commit();
    return true;
}

QString Customers::add(Database db, const Customer &customer)
{
    const QString name = customer.name.trimmed();
    // A blank name is refused before any database work.
    if (name.isEmpty())
        return CustomerText::nameEmpty;
    DbTransaction tx(db);
    TakeSerialGuard(db, SerialGuard::CustomerNumber);
    if (find(db, name))
        return CustomerText::nameExists;
    // SerialNumber is written as an empty string; each text field is trimmed.
    db.insertByPosition(QStringLiteral("kh"),
                        {QVariant(), QStringLiteral(""), name, customer.tel.trimmed(),
                         customer.mobileTel.trimmed(), customer.address.trimmed(),
                         customer.remarks.trimmed()});
    tx.commit();
    return {};
}

int Customers::updateContacts(Database db, const Customer &customer)
{
    // Returns the number of rows changed: 0 when no customer has the name, and more than one when
    // names repeat.
    return db.exec(QStringLiteral("update kh set Tel=?, MobileTel=?, Address=? where khNames=?"),
                   {customer.tel.trimmed(), customer.mobileTel.trimmed(),
                    customer.address.trimmed(), customer.name.trimmed()});
}

QVector<Customer> Customers::search(Database db, const QString &text)
{
    QVector<Customer> found;
    // All four fields share one pattern with '!' as the escape character; only the name comparison
    // is made case-insensitive, through lower().
    const QString pattern = DishPicker::containsPattern(text.trimmed());
    DbRows q
        = db.rows(QStringLiteral("select ") + columns
                      + QStringLiteral(" from kh where lower(khNames) like lower(?) escape '!' "
                                       "or Tel like ? escape '!' or MobileTel like ? "
                                       "escape '!' or Address like ? escape '!' "
                                       "order by zj"),
                  {pattern, pattern, pattern, pattern});
    while (q.next())
        found.append(customerOf(q));
    return found;
}

void Customers::setStepObserver(std::function<void(const char *)> observer)
{
    stepObserver() = std::move(observer);
}
