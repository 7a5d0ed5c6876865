#pragma once

#include <tests/support/meanwhile.h>
#include <tests/support/salelinerow.h>
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/lstvdata.h>
#include <frontdesk/main/deskroom.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <platform/db/storageerror.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

/**
 * The desks of tests/fixtures/deskoperations.sql for the desk operations, as this till "001":
 * 0001 occupied with bill 00015, 0002 and 0004 free, 0003 occupied with 00031, 0005 and 0006
 * held by till 3, 0007 paid with 00072, 0008 reserved; managers wang/123 and li/456.
 */
class DeskOperationsTest : public DbTest
{
protected:
    static constexpr int thisTill = 1;
    static constexpr int otherTill = 3;

    void SetUp() override
    {
        ResetGlobalVal();
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("deskoperations.sql"));
        GstrMachineNo = QStringLiteral("001");
        GintXtcsAccurate = 2;
    }

    void TearDown() override
    {
        ResetGlobalVal();
        DbTest::TearDown();
    }

    /** The desk's record as stored now. */
    TLstvData desk(const QString &serial)
    {
        TLstvData d;
        d.strSerialNumber = serial;
        DeskRoom(db()).reload(&d);
        return d;
    }

    /** An ordered, sent line of the bill of 28 × 2. */
    qint64 line(const QString &bill, const QString &serial, const QString &dish = "D01",
                double number = 2)
    {
        return SaleLineRow(bill)
            .desk(serial, QStringLiteral("桌") + serial)
            .dish(dish, QStringLiteral("菜") + dish)
            .priced(Money::yuan(28), number)
            .sent()
            .insert(db());
    }

    int count(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values).toInt();
    }

    QVariant value(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values);
    }

    /** Every column of the first row. */
    QVariantList row(const QString &sql, const QVariantList &values = {})
    {
        QVariantList r;
        db().select(sql, values, [&](QSqlQuery &q) {
            if (q.next()) {
                for (int i = 0; i < q.record().count(); ++i)
                    r << q.value(i);
            }
        });
        return r;
    }

    using Meanwhile = ::Meanwhile;

    /** Runs another till's work on a connection of its own, and waits for it. */
    void asOtherTill(const std::function<void(Database)> &work)
    {
        const DbConfig config = m_database->config();
        std::thread other([&] {
            work(Database::forConfig(config));
            Database::closeConnections(config);
        });
        other.join();
    }
};
