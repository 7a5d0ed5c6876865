#pragma once

#include <platform/db/database.h>

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

/** Texts of the customer picker and the add-customer dialog. */
namespace CustomerText {
extern const QString nameEmpty; // "客户名称不能为空!"
extern const QString nameExists; // "客户名称已存在，请重新输入!"
extern const QString enterSearch; // "请输入查询内容！"
extern const QString confirmChoice; // "确定选择此客户吗?"
} // namespace CustomerText

/** A customer (kh) as the delivery and credit forms see one. */
struct Customer
{
    qint64 zj = 0;
    QString serialNumber; // five digits for customers added at a delivery
    QString name; // khNames
    QString tel;
    QString mobileTel;
    QString address;
    QString remarks;
};

/**
 * The customers (kh) of deliveries and of credit, looked up by name. Names are compared trimmed,
 * with the database's text equality. Throws StorageError.
 */
class Customers
{
public:
    /** The customer of that name (trimmed), the first by key. */
    static std::optional<Customer> find(Database db, const QString &name);

    /**
     * Adds a customer whose trimmed name is not there yet, with the next five-digit number, in
     * one transaction that makes a second till adding a customer wait: the name is added once.
     * False when the name was there already (nothing changed).
     */
    static bool addIfNew(Database db, const Customer &customer);

    /**
     * Adds a credit customer (no number) with every field trimmed, checked and written in one
     * transaction as addIfNew; "" when added, else nameEmpty or nameExists (nothing written).
     */
    static QString add(Database db, const Customer &customer);

    /** Writes telephone, mobile and address of the customer of that name. */
    static int updateContacts(Database db, const Customer &customer);

    /** Customers whose name, telephone, mobile or address contains the text; all when empty. */
    static QVector<Customer> search(Database db, const QString &text);

    /** The number after the highest of kh ("00001" first, "00000" after "99999"). */
    static QString nextSerialNumber(Database db);

    /** Called in addIfNew after the name was looked up ("checked"); tests only. */
    static void setStepObserver(std::function<void(const char *)> observer);
};
