// The bill grid shared by the bill screen and the fast-food screen: what it shows of a line, and
// that a refresh tells the view only what changed.
#include "../support/modelsignals.h"
#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/tables/forms/salelinegrid.h>
#include <frontdesk/tables/salelines.h>

#include <platform/db/query.h>

#include <functional>

namespace {

using namespace MoneyLiterals;

// Every line of these tests is on this bill.
const QString bill = QStringLiteral("00011");

class SaleLineGridTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Only open lines of the bill, in key order, which is the order the grid's rows are
        // checked against.
        m_lines = std::make_unique<Query>(db());
        m_lines->setSql(QStringLiteral("select * from xsmx where OddNumbers=? and Checkout=0 "
                                       "order by zj"),
                        {bill});
    }

    void refresh()
    {
        // Reopening reads the table as it is now before the model compares it with what it shows.
        m_lines->close();
        m_lines->open();
        m_model.refresh(*m_lines);
    }

    qint64 line(const QString &no, Money price = 10_yuan, double number = 1)
    {
        // An open line named "菜" plus its dish number, at 10 and quantity 1 unless given.
        return SaleLineRow(bill)
            .dish(no, QStringLiteral("菜") + no)
            .priced(price, number)
            .insert(db());
    }

    QString cell(int row, SaleLineColumn kind)
    {
        // Columns are looked up by kind, since their positions follow the model's column list.
        return m_model.index(row, m_model.columnOf(kind)).data().toString();
    }
    int tick(int row)
    {
        return m_model.index(row, m_model.columnOf(SaleLineColumn::Selected))
            .data(Qt::CheckStateRole)
            .toInt();
    }

    std::unique_ptr<Query> m_lines;
    // ServiceMark is not listed, so columnOf gives -1 for it.
    SaleLineModel m_model {{SaleLineColumn::Selected, SaleLineColumn::RunningNumber,
                            SaleLineColumn::Name, SaleLineColumn::OrderState,
                            SaleLineColumn::Quantity, SaleLineColumn::PaidIn,
                            SaleLineColumn::Flavour}};
};

TEST_P(SaleLineGridTest, a_refresh_tells_the_view_only_what_changed)
{
    struct Case
    {
        const char *name;
        std::function<void(Database, qint64 first, qint64 second)> change;
        // Inserted rows start at row 2, after the two fixture lines: one added line is {2, 2}.
        int inserted; // rows inserted at the end
        int changedRow; // the one row repainted, -1 none
        bool reset;
    };
    const Case cases[] = {
        {"a line added", [this](Database, qint64, qint64) { line("D03"); }, 1, -1, false},
        {"a set meal added",
         [this](Database, qint64, qint64) {
             line("T01");
             // A set-meal part with no price and quantity 2 after its set meal T01.
             line("D04", Money(), 2);
         },
         2, -1, false},
        {"a quantity merged into the second line",
         [](Database db, qint64, qint64 second) {
             db.exec(QStringLiteral("update xsmx set Number=2, Money=20, PaidIn=20 where zj=?"),
                     {second});
         },
         0, 1, false},
        {"a tick on the first line",
         [](Database db, qint64 first, qint64) {
             db.exec(QStringLiteral("update xsmx set IsSelected=1 where zj=?"), {first});
         },
         0, 0, false},
        {"nothing", [](Database, qint64, qint64) {}, 0, -1, false},
        {"a line deleted",
         [](Database db, qint64 first, qint64) {
             // A deleted line makes the model reset instead of telling rows.
             db.exec(QStringLiteral("delete from xsmx where zj=?"), {first});
         },
         0, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two fresh lines per case, shown before the signals are counted, so only the second
        // refresh is measured.
        db().exec(QStringLiteral("delete from xsmx"));
        const qint64 first = line("D01");
        const qint64 second = line("D02");
        refresh();
        // Created after the first refresh, so it counts only the signals of the refresh after the
        // change.
        ModelSignals told(&m_model);
        c.change(db(), first, second);
        refresh();
        EXPECT_EQ(told.resets, c.reset ? 1 : 0);
        if (c.inserted > 0)
            EXPECT_EQ(told.inserted, (QVector<QPair<int, int>> {{2, 1 + c.inserted}}));
        else
            EXPECT_TRUE(told.inserted.isEmpty());
        if (c.changedRow >= 0)
            EXPECT_EQ(told.changed, (QVector<QPair<int, int>> {{c.changedRow, c.changedRow}}));
        else
            EXPECT_TRUE(told.changed.isEmpty());
        // Whatever was told, the grid shows the bill as it is.
        ASSERT_EQ(m_model.rowCount(), m_lines->recordCount());
        for (int r = 0; r < m_model.rowCount(); ++r) {
            m_lines->moveTo(r);
            EXPECT_EQ(m_model.key(r), m_lines->value(QStringLiteral("zj")).toLongLong());
            EXPECT_EQ(cell(r, SaleLineColumn::Quantity),
                      QuantityText(m_lines->asFloat(QStringLiteral("Number"))));
        }
    }
}

TEST_P(SaleLineGridTest, a_line_shows_its_state_tick_number_and_flavour_hint)
{
    // Sent, ticked and with a flavour, at 28 × 2 so PaidIn shows 56.
    const qint64 sent = SaleLineRow(bill)
                            .dish("D01", "宫保鸡丁")
                            .priced(28_yuan, 2)
                            .sent()
                            .set("IsSelected", 1)
                            .set("Flavor", "微辣")
                            .insert(db());
    // Not sent and without a flavour, so it shows the unsent state and the flavour hint.
    const qint64 returned
        = SaleLineRow(bill).dish("D02", "拍黄瓜").returned(12_yuan, 1).insert(db());
    refresh();
    ASSERT_EQ(m_model.rowCount(), 2);
    EXPECT_EQ(m_model.key(0), sent);
    EXPECT_EQ(m_model.rowOf(returned), 1);
    // Column 0 carries the line's key under Qt::UserRole.
    EXPECT_EQ(m_model.index(1, 0).data(Qt::UserRole).toLongLong(), returned);
    EXPECT_EQ(tick(0), Qt::Checked);
    EXPECT_EQ(tick(1), Qt::Unchecked);
    EXPECT_EQ(cell(1, SaleLineColumn::RunningNumber), QStringLiteral("2"));
    EXPECT_EQ(cell(0, SaleLineColumn::OrderState), QStringLiteral("下单"));
    EXPECT_EQ(cell(1, SaleLineColumn::OrderState), QStringLiteral("未下单"));
    EXPECT_EQ(cell(0, SaleLineColumn::PaidIn), MoneyText(56_yuan));
    EXPECT_EQ(cell(0, SaleLineColumn::Flavour), QStringLiteral("微辣"));
    EXPECT_EQ(cell(1, SaleLineColumn::Flavour), SaleLineGridText::flavourHint);
    // The tick column's header is the tick-all text.
    EXPECT_EQ(m_model.headerData(0, Qt::Horizontal).toString(), SaleLineGridText::tickAll);
    EXPECT_EQ(m_model.columnOf(SaleLineColumn::ServiceMark), -1);

    m_lines->close();
    // A closed query empties the grid.
    m_model.refresh(*m_lines);
    EXPECT_EQ(m_model.rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SaleLineGridTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
