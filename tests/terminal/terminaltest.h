/*
 * Gives terminal tests a fixture that seeds a test database with the terminal data set, sets the
 * till's global values as till 001 with cashier 0001, and resets those globals around each test. A
 * test sends request lines through a TerminalInterpreter built on that database, then checks the
 * result by reading values and rows back with SQL or by comparing a snapshot of the named tables.
 * returnLine builds the second line of a return request by placing each field at a fixed starting
 * column.
 */
#pragma once

#include <tests/support/salelinerow.h>
#include <tests/support/terminallines.h>
#include <tests/support/testdatabase.h>

#include <frontdesk/terminal/terminalinterpreter.h>

#include <common/GlobalVal.h>

#include <QSqlQuery>
#include <QSqlRecord>

#include <initializer_list>
#include <ostream>
#include <utility>

/** Shows texts as text in failures. */
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

/** Line 2 of a return: desk, dish (ten characters), quantity, reason. */
inline QString returnLine(const QString &desk, const QString &dishNo, const QString &quantity,
                          const QString &reason = QStringLiteral("01"))
{
    /* Each field starts at its own column: desk at 1, dish at 8, quantity at 18 and reason at 26.
       The dish therefore has columns 8 to 17, the ten characters its width allows. */
    return at({{1, desk}, {8, dishNo}, {18, quantity}, {26, reason}});
}

/**
 * The desks, dishes, servicers and terminals of tests/fixtures/terminal.sql, as till "001"
 * (machine 1), with terminal 001's servicer 0005 logged in.
 */
class TerminalTest : public DbTest
{
protected:
    static constexpr int thisTill = 1;

    void SetUp() override
    {
        /* Globals are reset before the base setup, so values left by an earlier test cannot reach
           this one. TearDown resets them again. */
        ResetGlobalVal();
        DbTest::SetUp();
        /* If the base setup skipped the test or failed fatally, the database cannot be used, so
           seeding and the till globals are left out. */
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("terminal.sql"));
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("0001");
        GstrCashierName = QStringLiteral("张三");
        GintXtcsAccurate = 2;
    }

    void TearDown() override
    {
        ResetGlobalVal();
        DbTest::TearDown();
    }

    TerminalOutcome ask(const QStringList &lines, TerminalInterpreter *interpreter = nullptr)
    {
        /* A fresh interpreter is built for each call unless the test passes one in. Passing one in
           lets a test keep interpreter state across several requests. own is built even when it is
           not used. */
        TerminalInterpreter own(db(), thisTill);
        return (interpreter ? *interpreter : own).interpret(TerminalRequest(lines));
    }

    QStringList reply(const QStringList &lines) { return ask(lines).reply; }

    QVariant value(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values);
    }

    /** The named columns of the rows, "|"-joined per row, in key order. */
    QStringList rows(const QString &sql, const QVariantList &values = {})
    {
        QStringList list;
        /* Every column the query selects goes into the row as text, in select order. The rows come
           in whatever order the SQL gives. */
        db().select(sql, values, [&list](QSqlQuery &q) {
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                list << row.join(QLatin1Char('|'));
            }
        });
        return list;
    }

    QString state() const
    {
        /* Covers the tables a terminal request can change, so a test can compare them before and
           after a request. */
        return snapshot({"zzgl", "xsmx", "zzczjl", "dyrw", "pda", "deskwatermark"});
    }
};
