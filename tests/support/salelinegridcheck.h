#pragma once

#include <frontdesk/tables/billscreen.h>
#include <frontdesk/tables/forms/salelinegrid.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/query.h>

#include <QString>

#include <gtest/gtest.h>

/** After a touch: none of the statements read the whole bill again or summed it. */
inline void expectNoWholeReread(const QString &statements, const PanelSelection &whole)
{
    for (const QString &statement : statements.split(QLatin1Char('\n'))) {
        EXPECT_FALSE(statement.startsWith(whole.sql) || statement.contains("sum(Money)"))
            << statement.toStdString();
    }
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
