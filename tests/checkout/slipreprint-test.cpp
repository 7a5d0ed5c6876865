// The slip reprint: its searches and "确定".
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/checkout/forms/bpdyfrm.h>
#include <frontdesk/checkout/slipreprint.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <common/GlobalVal.h>

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>

using namespace MoneyLiterals;

// Makes gtest print a failing QString as quoted text. It is placed outside the anonymous namespace
// so it is found for QString.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Settled lines of 10 cover four bills on different desks, dishes and days. A fifth bill is left
// open. Each search case below picks a different subset of them.
class SlipReprintTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        GstrMachineNo = QStringLiteral("01");
        // Printing is installed for real, but setPrinterCheck always answers true, so queuing a
        // slip never stops on a printer check.
        GstrGzzAccountPrinter = QStringLiteral("前台");
        InstallPrintService();
        cfdyfom->setPrinterCheck([](const QString &) { return true; });
        const QDate today = QDate::currentDate();
        // day(n) is noon, n days before today.
        auto day = [&today](int back) {
            return today.addDays(-back).toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral(" 12:00:00");
        };
        // Bill 11: today, desk 0005, dish A10, fast food.
        line(QStringLiteral("00000011"), QStringLiteral("0005"), QStringLiteral("A10"), day(0),
             true);
        // Bill 12: exactly 30 days back, desk 0005. Its dish contains a percent sign and it has no
        // fast-food remark.
        line(QStringLiteral("00000012"), QStringLiteral("0005"), QStringLiteral("B1%"), day(30),
             false);
        // Bill 13: 31 days back, so every search leaves it out.
        line(QStringLiteral("00000013"), QStringLiteral("0006"), QStringLiteral("A1"), day(31),
             true);
        // Bill 14: two days back, desk 0007, a dish whose name only contains A1.
        line(QStringLiteral("00000014"), QStringLiteral("0007"), QStringLiteral("XA10"), day(2),
             true);
        // Bill 15 is never settled. The searches miss it, but a reprint by number still finds it.
        SaleLineRow(QStringLiteral("00000015"))
            .desk(QStringLiteral("0005"))
            .dish(QStringLiteral("A10"))
            .priced(9_yuan, 1)
            .insert(db()); // open
    }
    void TearDown() override
    {
        // Clears the check on the global cfdyfom so its lambda does not outlive the test.
        if (cfdyfom)
            cfdyfom->setPrinterCheck({});
        DbTest::TearDown();
    }

    // One settled line of 10. Its Remarks is the fast-food mark or empty.
    void line(const QString &bill, const QString &desk, const QString &dish, const QString &time,
              bool fastFood)
    {
        SaleLineRow(bill)
            .desk(desk)
            .dish(dish)
            .priced(10_yuan, 1)
            .settled(time)
            .set(QStringLiteral("Remarks"),
                 fastFood ? QStringLiteral("快餐外卖") : QStringLiteral(""))
            .insert(db());
    }

    // Runs a search's SQL with its bound values and returns the bill numbers in result order.
    QStringList bills(const SlipReprint::Search &s) const
    {
        QStringList found;
        db().select(s.sql, s.values, [&found](QSqlQuery &q) {
            while (q.next())
                found << q.value(QStringLiteral("OddNumbers")).toString();
        });
        return found;
    }

    // Counts the fast-food checkout slips queued in dyrw.
    int slips() const
    {
        return db()
            .scalar(QStringLiteral("select count(*) from dyrw where PrintType=?"),
                    {QStringLiteral("快餐结账单")})
            .toInt();
    }

    ScriptedMessageBoxes boxes;
};

// fastFoodSales finds 11 and 14: 12 lacks the remark and 13 is 31 days old. deskNumber trims and
// pads "5" to "0005". byDesk finds both desk-0005 bills, including the one exactly 30 days old.
// byDish matches A1 inside A10 and XA10.
TEST_P(SlipReprintTest, searches_cover_thirty_days_by_kind_desk_and_dish)
{
    using namespace SlipReprint;
    EXPECT_EQ(bills(fastFoodSales()),
              (QStringList {QStringLiteral("00000011"), QStringLiteral("00000014")}));
    EXPECT_EQ(deskNumber(QStringLiteral(" 5 ")), QStringLiteral("0005"));
    EXPECT_EQ(bills(byDesk(QStringLiteral("5"))),
              (QStringList {QStringLiteral("00000011"), QStringLiteral("00000012")}));
    EXPECT_EQ(bills(byDish(QStringLiteral("A1"))),
              (QStringList {QStringLiteral("00000011"), QStringLiteral("00000014")}));
    // Wildcards and quotes are text.
    EXPECT_EQ(bills(byDish(QStringLiteral("1%"))), QStringList {QStringLiteral("00000012")});
    // An underscore and a quote find nothing and break no query.
    EXPECT_TRUE(bills(byDish(QStringLiteral("_'"))).isEmpty());
}

TEST_P(SlipReprintTest, ok_queues_the_slip_of_any_bill_with_lines_and_refuses_an_unknown_one)
{
    Tbpdyfom form;
    // FormShow loads the fast-food sales, that is bills 11 and 14.
    form.FormShow();
    EXPECT_EQ(form.lines->rowCount(), 2);

    // The desk search rewrites the field to the padded desk number and lists bills 11 and 12.
    form.Edzh->setText(QStringLiteral("5"));
    form.bzhcz->click();
    EXPECT_EQ(form.Edzh->text(), QStringLiteral("0005"));
    EXPECT_EQ(form.lines->rowCount(), 2);

    // An empty bill number does nothing and shows no message.
    form.bdy->click(); // empty: nothing
    EXPECT_EQ(slips(), 0);
    EXPECT_TRUE(boxes.texts().isEmpty());

    // An unknown number shows a message and queues nothing.
    form.eddh->setText(QStringLiteral("99999999"));
    form.bdy->click();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("无此销售单号！")});
    EXPECT_EQ(slips(), 0);

    // Settled 31 days ago, or not settled at all: still reprinted by its number.
    for (const char *bill : {"00000013", "00000015"}) {
        // Bills outside every search are still reprinted by number: two slips, with 13 queued
        // first.
        form.eddh->setText(QLatin1String(bill));
        form.bdy->click();
    }
    EXPECT_EQ(slips(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("select OddNumbers from dyrw order by zj")).toString(),
              QStringLiteral("00000013"));
}

TEST_P(SlipReprintTest, the_form_is_finger_sized_on_each_screen)
{
    // On each till screen, tooSmallForFinger must report no control. The screen's name is added to
    // a failure.
    for (QScreen *screen : tillScreens()) {
        Tbpdyfom form;
        placeOnScreen(&form, screen);
        ASSERT_EQ(form.lines->rowCount(), 2);
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

TEST_P(SlipReprintTest, every_column_shows_its_texts_whole_on_each_screen)
{
    for (QScreen *screen : tillScreens()) {
        SCOPED_TRACE(screen->name().toStdString());
        Tbpdyfom form;
        placeOnScreen(&form, screen);
        ASSERT_EQ(form.lines->rowCount(), 2);
        // Every header and cell text, measured in the grid's font, must fit its column with 4
        // pixels to spare.
        const QFontMetrics metrics(form.grid->font());
        for (int c = 0; c < form.lines->columnCount(); ++c) {
            QStringList texts {form.lines->headerData(c, Qt::Horizontal).toString()};
            for (int r = 0; r < form.lines->rowCount(); ++r)
                texts << form.lines->item(r, c)->text();
            for (const QString &text : texts)
                EXPECT_LE(metrics.horizontalAdvance(text) + 4, form.grid->columnWidth(c))
                    << text.toStdString();
        }
    }
}

// Runs every SlipReprintTest once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, SlipReprintTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
