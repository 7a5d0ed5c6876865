#pragma once

// What the tests of the bill screen's line work share: desk 0001 with its open bill 00011 (the
// bill-screen fixture), the globals of an open bill screen, lines built by SaleLineRow and a
// failure forced inside an operation.
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <common/GlobalVal.h>
#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QString>
#include <QVariant>

using namespace MoneyLiterals;

class BillLinesTest : public DbTest
{
protected:
    static inline const QString bill = QStringLiteral("00011");
    static inline const QString desk = QStringLiteral("0001");
    /** A set meal's mark as the bill screen writes it. */
    static inline const QString mark = QStringLiteral("套20240502110000123");

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("billscreen.sql"));
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("01");
        GstrCashierName = QStringLiteral("王");
        GintBillGuestNumber = 4;
        GstrBillGuestInfo = QStringLiteral("靠窗");
        GintOrderTimes = 3;
        GstrOrderTime = QStringLiteral("2024-05-02 12:30:00");
        GintSkyRetreat = 1;
    }

    void TearDown() override
    {
        ResetGlobalVal();
        DbTest::TearDown();
    }

    /** A dish line of the bill (sent or not), with its daily serial. */
    SaleLineRow line(const QString &productNo, Money price, double number, bool sent) const
    {
        SaleLineRow row(bill);
        row.desk(desk, QStringLiteral("A1")).dish(productNo).priced(price, number);
        row.set(QStringLiteral("bz9"), QStringLiteral("00007"));
        row.set(QStringLiteral("StartTime"), QStringLiteral("2024-05-02 11:00:00"));
        row.set(QStringLiteral("WaterNo"), 1);
        row.set(QStringLiteral("OrderName"), QStringLiteral("01|王"));
        if (sent)
            row.sent(QStringLiteral("00011batch"));
        return row;
    }

    /** The header of a set of the bill with its mark; contents follow with setContent(). */
    qint64 setHeader(const QString &oddNumbers, Money price, double sets, bool sent,
                     const QString &setMark = mark) const
    {
        SaleLineRow row = line(QStringLiteral("T01"), price, sets, sent);
        row.set(QStringLiteral("OddNumbers"), oddNumbers);
        row.set(QStringLiteral("PriceMode"), QStringLiteral("套餐"));
        for (const char *c : {"SmallClass", "LargeClass", "InClass"})
            row.set(QLatin1String(c), QStringLiteral("套餐"));
        row.set(QStringLiteral("bs1"), setMark);
        row.set(QStringLiteral("ProductName"), QStringLiteral("双人餐"));
        return row.insert(db());
    }

    qint64 setContent(const QString &oddNumbers, const QString &productNo, const QString &group,
                      double number, bool sent, const QString &setMark = mark) const
    {
        SaleLineRow row = line(productNo, Money(), number, sent);
        row.set(QStringLiteral("OddNumbers"), oddNumbers);
        row.set(QStringLiteral("PriceMode"), QStringLiteral("套餐"));
        row.set(QStringLiteral("SmallClass"), QStringLiteral("素菜"));
        row.set(QStringLiteral("ProductName"), productNo + QStringLiteral("(套)"));
        row.set(QStringLiteral("bs1"), QStringLiteral("T01|") + group + QLatin1Char('|') + setMark);
        return row.insert(db());
    }

    QVariant value(qint64 zj, const QString &column) const
    {
        return db().scalar(QStringLiteral("select %1 from xsmx where zj=?").arg(column), {zj});
    }
    Money money(qint64 zj, const QString &column) const
    {
        return Money::fromVariant(value(zj, column));
    }
    double number(qint64 zj) const { return value(zj, QStringLiteral("Number")).toDouble(); }
    int count(const QString &where, const QVariantList &values = {}) const
    {
        return db()
            .scalar(QStringLiteral("select count(*) from xsmx where ") + where, values)
            .toInt();
    }

    /** The tables an operation on the bill may touch, as text. */
    QString bills() const
    {
        return snapshot({QStringLiteral("xsmx"), QStringLiteral("zzgl"), QStringLiteral("zzczjl"),
                         QStringLiteral("dyrw")});
    }

    /**
     * Makes every <event> ("insert", "update", "delete") on the table fail from now on, where
     * the condition on NEW or OLD holds (all rows without one).
     */
    void failOn(const QString &event, const QString &table, const QString &when = QString()) const
    {
        if (engine() == TestEngine::Sqlite) {
            db().exec(QStringLiteral("create trigger forced_failure before %1 on %2 %3 begin "
                                     "select raise(abort, 'forced failure'); end")
                          .arg(event, table,
                               when.isEmpty() ? QString() : QStringLiteral("when ") + when));
            return;
        }
        db().exec(QStringLiteral("create or replace function forced_failure() returns trigger "
                                 "language plpgsql as $$ begin raise exception 'forced failure'; "
                                 "end $$"));
        db().exec(QStringLiteral("create trigger forced_failure before %1 on %2 for each row %3 "
                                 "execute function forced_failure()")
                      .arg(event, table,
                           when.isEmpty() ? QString() : QStringLiteral("when (") + when + ')'));
    }
};
