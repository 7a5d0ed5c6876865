#pragma once

// What the tests of the database layer's pieces share: small tables to run statements on, and
// Qt's own drivers to hold the layer's reads against.

#include <tests/support/testdatabase.h>

#include <platform/db/schema.h>
#include <platform/db/sqlitestatement.h>

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <cmath>

/** The rows as Qt's own driver reads them, through a query of their own. */
inline void readThroughDriver(Database db, const QString &sql, const QVariantList &values,
                              QStringList *fields, QVector<QVector<QVariant>> *rows,
                              QSqlRecord *record = nullptr)
{
    QSqlQuery q(db.sql());
    q.setForwardOnly(true);
    db.run(q, sql, values);
    const QSqlRecord rec = q.record();
    if (record)
        *record = rec;
    for (int i = 0; i < rec.count(); ++i)
        *fields << rec.fieldName(i);
    while (q.next()) {
        QVector<QVariant> row;
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        *rows << row;
    }
}

/** The name of a value's type, also of none. */
inline std::string typeName(const QVariant &v)
{
    return v.metaType().isValid() ? v.metaType().name() : "no type";
}

/** The same type, nullness and value (NaN equal to NaN) as Qt's driver reads. */
inline void expectSameAsDriver(const QVariant &mine, const QVariant &theirs)
{
    EXPECT_EQ(mine.metaType(), theirs.metaType()) << typeName(mine) << " for " << typeName(theirs);
    EXPECT_EQ(mine.isNull(), theirs.isNull());
    if (theirs.metaType() == QMetaType::fromType<double>() && std::isnan(theirs.toDouble())) {
        EXPECT_TRUE(std::isnan(mine.toDouble()));
    } else {
        EXPECT_EQ(mine, theirs) << mine.toString().toStdString() << " for "
                                << theirs.toString().toStdString();
    }
    // As shown; a stamp only as the same instant, which Qt's versions give in other zones.
    if (theirs.metaType() != QMetaType::fromType<QDateTime>()) {
        EXPECT_EQ(mine.toString(), theirs.toString());
    }
}

/**
 * Each way the layer reads a SELECT (readAll, rows, select, readRows, scalar) gives the column
 * names, types, nulls, values and texts that Qt's driver gives; twice, the second time through
 * the statements the connection kept.
 */
inline void expectReadsAsDriver(Database db, const QString &sql, const QVariantList &values)
{
    QStringList driverFields;
    QVector<QVector<QVariant>> driverRows;
    QSqlRecord driverRecord;
    readThroughDriver(db, sql, values, &driverFields, &driverRows, &driverRecord);
    const auto cell = [](int r, int c) {
        return QStringLiteral("row %1 column %2").arg(r).arg(c).toStdString();
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "prepared" : "kept");
        QStringList fields;
        QVector<QVector<QVariant>> rows;
        db.readAll(sql, values, &fields, &rows);
        EXPECT_EQ(fields, driverFields);
        EXPECT_EQ(rows.size(), driverRows.size());
        for (int r = 0; r < std::min(rows.size(), driverRows.size()); ++r)
            for (int c = 0; c < driverFields.size(); ++c) {
                SCOPED_TRACE("readAll " + cell(r, c));
                expectSameAsDriver(rows.at(r).value(c), driverRows.at(r).at(c));
            }

        db.select(sql, values, [&](QSqlQuery &q) {
            const QSqlRecord rec = q.record();
            ASSERT_EQ(rec.count(), driverRecord.count());
            for (int c = 0; c < rec.count(); ++c) {
                EXPECT_EQ(rec.fieldName(c), driverRecord.fieldName(c));
                EXPECT_EQ(rec.field(c).metaType(), driverRecord.field(c).metaType())
                    << rec.fieldName(c).toStdString();
            }
            int r = 0;
            for (; q.next() && r < driverRows.size(); ++r)
                for (int c = 0; c < rec.count(); ++c) {
                    SCOPED_TRACE("select " + cell(r, c));
                    EXPECT_EQ(q.isNull(c), driverRows.at(r).at(c).isNull());
                    expectSameAsDriver(q.value(c), driverRows.at(r).at(c));
                }
            EXPECT_EQ(r, driverRows.size());
        });

        int r = 0;
        db.readRows(sql, values, [&](const DbRowView &row) {
            ASSERT_LT(r, driverRows.size());
            const QVector<QVariant> &theirs = driverRows.at(r);
            ASSERT_EQ(row.count(), theirs.size());
            for (int c = 0; c < row.count(); ++c) {
                SCOPED_TRACE("readRows " + cell(r, c));
                EXPECT_EQ(row.isNull(c), theirs.at(c).isNull());
                EXPECT_EQ(row.text(c).toByteArray(), row.value(c).toString().toUtf8());
                expectSameAsDriver(row.value(c), theirs.at(c));
            }
            ++r;
        });
        EXPECT_EQ(r, driverRows.size());

        SCOPED_TRACE("scalar");
        const QVariant first = db.scalar(sql, values);
        if (driverRows.isEmpty()) {
            EXPECT_FALSE(first.isValid());
        } else {
            expectSameAsDriver(first, driverRows.first().first());
        }
    }
}

/** A table of goods: zj (the key), Code, Price and Qty. */
inline void createGoodsTable(Database &d, const QString &name)
{
    applySchema(d,
                {{name,
                  {{QStringLiteral("zj"), ColumnType::AutoKey},
                   {QStringLiteral("Code"), ColumnType::Text},
                   {QStringLiteral("Price"), ColumnType::Money},
                   {QStringLiteral("Qty"), ColumnType::Integer}},
                  {}}});
}

/** The tests' database with a stock table of three rows: A, B and C of Qty 1, 2 and 3. */
class StockTableTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Database d = db();
        createGoodsTable(d, QStringLiteral("stock"));
        d.insertRows(
            QStringLiteral("stock"), {QStringLiteral("Code"), QStringLiteral("Qty")},
            {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}});
    }

    const QString byQty = QStringLiteral("select Code from stock where Qty>=? order by zj");

    /** The statements SQLite holds prepared on the connection; -1 on another engine. */
    static int preparedOnSqlite(Database d)
    {
        sqlite3 *connection = DbAccess::sqliteHandleOf(d.sql());
        if (!connection)
            return -1;
        int count = 0;
        for (sqlite3_stmt *s = sqlite3_next_stmt(connection, nullptr); s;
             s = sqlite3_next_stmt(connection, s))
            ++count;
        return count;
    }
};

/** The tests' database with an item table of two rows: A (Qty 1) and B (Qty 2). */
class ItemTableTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Database d = db();
        createGoodsTable(d, QStringLiteral("item"));
        d.exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
               {QStringLiteral("A"), 2.5, 1});
        d.exec(QStringLiteral("insert into item (Code, Price, Qty) values (?, ?, ?)"),
               {QStringLiteral("B"), 3.0, 2});
    }

    int count() { return db().scalar(QStringLiteral("select count(*) from item")).toInt(); }
};
