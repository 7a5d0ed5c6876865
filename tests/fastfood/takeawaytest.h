#pragma once

#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/fastfood/fastfoodordering.h>
#include <frontdesk/tables/takeawayscreen.h>

#include <common/GlobalVal.h>

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QTime>

/**
 * Both engines with the fast-food menu of takeaway.sql, till "001" and cashier 0009|张三, money
 * to two decimals; bill 00000015 (water number 5) in hand, rung up today at noon.
 */
class TakeAwayTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("takeaway.sql"));
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("0009");
        GstrCashierName = QStringLiteral("张三");
        GintXtcsAccurate = 3;
        GintXtcsCalculationMethod = 0;
        m_bill.oddNumbers = QStringLiteral("00000015");
        m_bill.waterNo = 5;
    }

    static QDate today() { return QDate::currentDate(); }
    static QString todayAt(const char *time)
    {
        return today().toString(QStringLiteral("yyyy-MM-dd ")) + QString::fromLatin1(time);
    }
    static QDateTime noon() { return QDateTime(today(), QTime(12, 0)); }

    FastFoodAddRequest request(const QString &flag = QStringLiteral("销售")) const
    {
        FastFoodAddRequest r;
        r.bill = m_bill;
        r.flag = flag;
        r.now = noon();
        return r;
    }

    FastFoodAddOutcome addDish(const QString &productNo,
                               const QString &flag = QStringLiteral("销售"))
    {
        return FastFoodOrdering::addDish(db(), request(flag), productNo);
    }

    /** A line of a fast-food bill as the screen writes it, built by name. */
    SaleLineRow fastFoodLine(const QString &oddNumbers, int waterNo,
                             const QString &machine = QStringLiteral("001")) const
    {
        SaleLineRow row(oddNumbers);
        row.set(QStringLiteral("WaterNo"), waterNo)
            .set(QStringLiteral("MachineNo"), machine)
            .set(QStringLiteral("Remarks"), QStringLiteral("快餐外卖"))
            .set(QStringLiteral("StartTime"), todayAt("11:00:00"))
            .set(QStringLiteral("bs3"), QStringLiteral(""));
        return row;
    }

    /** The columns of the bill's open lines by key, "a|b|c" per line. */
    QStringList lines(const QStringList &columns, const QString &oddNumbers = QString())
    {
        QStringList rows;
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select %1 from xsmx where OddNumbers=? and Checkout=0 order by zj")
                     .arg(columns.join(QLatin1Char(','))),
                 {oddNumbers.isEmpty() ? m_bill.oddNumbers : oddNumbers});
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i)
                values << text(q.value(i));
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }

    int count(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values).toInt();
    }

    /** A value as the tests compare it: numbers without trailing zeros, NULL as "null". */
    static QString text(const QVariant &v)
    {
        if (v.isNull())
            return QStringLiteral("null");
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok && v.typeId() != QMetaType::QString)
            return Money::fromDouble(d).toString();
        return v.toString();
    }

    FastFoodBill m_bill;
};
