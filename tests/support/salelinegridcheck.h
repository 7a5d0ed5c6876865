#pragma once

#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/salelinegrid.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/query.h>

#include <QString>

#include <gtest/gtest.h>

/**
 * After a touch: none of the statements read the whole bill again or summed its totals. The one
 * sum of Money allowed is the range guard's, once (alone or in the touch's statement): Money and
 * PaidIn of the whole bill, which tell whether it stays within the range of Money and are not the
 * totals a screen shows.
 */
inline void expectNoWholeReread(const QString &statements, const PanelSelection &whole)
{
    // The trace writes "SQL: <text>  [<values>]".
    const QString wholeRead = QStringLiteral("SQL: ") + whole.sql + QStringLiteral("  [");
    const QString rangeGuard = QStringLiteral("SQL: select sum(Money), sum(PaidIn) from xsmx "
                                              "where +Checkout=0 and OddNumbers=?  [");
    // A touch reads the guard's sums with the desk and the dish, in the same statement.
    const QString touchGuard = QStringLiteral("(select sum(Money) as BillMoney, sum(PaidIn) as "
                                              "BillPaidIn from xsmx where +Checkout=0 and "
                                              "OddNumbers=?) b ");
    int guards = 0;
    for (const QString &statement : statements.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(statement.startsWith(wholeRead)) << statement.toStdString();
        if (statement.startsWith(rangeGuard)
            || (statement.count(QStringLiteral("sum(Money)")) == 1
                && statement.contains(touchGuard)))
            ++guards;
        else
            EXPECT_FALSE(statement.contains("sum(Money)")) << statement.toStdString();
    }
    EXPECT_LE(guards, 1);
}

/** The grid shows the bill's lines as stored: their keys, quantities and paid amounts, in order. */
inline void expectGridShowsStoredLines(Database db, const SaleLineModel *grid,
                                       const PanelSelection &whole)
{
    Query lines(db);
    lines.setSql(whole.sql, whole.values);
    lines.open();
    ASSERT_EQ(grid->rowCount(), lines.recordCount());
    for (int r = 0; r < lines.recordCount(); ++r) {
        lines.moveTo(r);
        EXPECT_EQ(grid->key(r), lines.value(QStringLiteral("zj")).toLongLong());
        EXPECT_EQ(grid->index(r, grid->columnOf(SaleLineColumn::Quantity)).data().toString(),
                  QuantityText(lines.asFloat(QStringLiteral("Number"))));
        EXPECT_EQ(grid->index(r, grid->columnOf(SaleLineColumn::PaidIn)).data().toString(),
                  MoneyText(lines.asMoney(QStringLiteral("PaidIn"))));
    }
}
