// The shift handover and the sales report form as a cashier uses them.
#include "../support/salelinerow.h"
#include "../support/scriptedmessageboxes.h"
#include "../support/testdatabase.h"
#include "../support/tillscreens.h"

#include <frontdesk/checkout/forms/kcbbfrm.h>
#include <frontdesk/checkout/forms/skyjbfrm.h>
#include <frontdesk/checkout/shifthandover.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <common/GlobalVal.h>
#include <platform/printing/printerbackend.h>
#include <platform/report/reportrenderers.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace MoneyLiterals;

// Declared in the same namespace as QString so googletest finds it and prints QString values in
// failure messages as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Records each report as text instead of sending it to a printer; installed lets a test make the
// printer vanish.
class TextPrinters : public PrinterBackend
{
public:
    bool installed = true;
    bool isInstalled(const QString &) override { return installed; }
    int waitingJobs(const QString &) override { return 0; }
    // Every print succeeds and keeps the rendered text for the test to search.
    PrintResult print(const QString &, const PreparedReport &report, const QString &) override
    {
        printed << ReportRender::toText(report);
        return PrintResult::success();
    }
    QStringList printed;
};

// Same yyyy-MM-dd form as the shift and sale times, which are built as today() plus a time.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

class ShiftHandoverTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The forms need a running application before they can be created.
        ensureTestApplication();
        // The report forms render from the shipped templates, so setup stops if they cannot be
        // copied.
        ASSERT_TRUE(m_folder->copyShippedTemplates());
        // Cashier 001 on machine 01 is who the forms act as; shift and sale default to the same
        // numbers.
        GstrCashierNo = QStringLiteral("001");
        GstrCashierName = QStringLiteral("张三");
        GstrMachineNo = QStringLiteral("01");
        GstrGzzAccountPrinter = QStringLiteral("前台");
        // Gives the cashier the report right that the report-form test later withdraws by setting
        // it to 0.
        GintSkyReport = 1;
        InstallPrintService();
        cfdyfom->setReportPrinters(&printers);
        // Previews are kept as text; the hook returns false and nothing is printed for a preview.
        cfdyfom->setReportPreview([this](const PreparedReport &report) {
            previewed << ReportRender::toText(report);
            return false;
        });
    }
    void TearDown() override
    {
        // cfdyfom is left without the fixture's printers and preview hook, both of which end with
        // the fixture; the null check covers a setup that stopped early.
        if (cfdyfom) {
            cfdyfom->setReportPrinters(nullptr);
            cfdyfom->setReportPreview({});
        }
        DbTest::TearDown();
    }

    // A row with an empty ShiftTime is an open shift; passing end closes it from the start.
    void shift(const QString &cashier, const QString &start,
               const QString &machine = QStringLiteral("01"), const QString &end = QString())
    {
        db().insertColumns(QStringLiteral("skyjb"),
                           {QStringLiteral("CashierNo"), QStringLiteral("CashierName"),
                            QStringLiteral("OverTime"), QStringLiteral("ShiftTime"),
                            QStringLiteral("MachineNo"), QStringLiteral("Remarks")},
                           {cashier, QStringLiteral("x"), start, end, machine, QString("")});
    }
    // One settled 20 line, so a report that covers it contains 20.00.
    void sale(const QString &bill, const QString &time,
              const QString &cashier = QStringLiteral("001"))
    {
        SaleLineRow(bill)
            .desk(QStringLiteral("0001"))
            .dish(QStringLiteral("D1"))
            .priced(20_yuan, 1)
            .settled(time)
            .set(QStringLiteral("CashierNo"), cashier)
            .set(QStringLiteral("CashierName"), QStringLiteral("张三"))
            .insert(db());
    }
    // Rows as "cashier/machine=end" in insertion order; an open row ends with "=".
    QStringList shiftEnds() const
    {
        QStringList ends;
        db().select(QStringLiteral("select CashierNo,MachineNo,ShiftTime from skyjb order by zj"),
                    {}, [&ends](QSqlQuery &q) {
                        while (q.next())
                            ends << q.value(0).toString() + QLatin1Char('/') + q.value(1).toString()
                                    + QLatin1Char('=') + q.value(2).toString();
                    });
        return ends;
    }

    TextPrinters printers;
    QStringList previewed;
    // Records the texts of the message boxes shown and answers them from a queue.
    ScriptedMessageBoxes boxes;
};

TEST_P(ShiftHandoverTest, shift_start_is_the_first_open_row_of_the_cashier_on_the_till)
{
    // With no shift rows there is no start, and the result is an empty string.
    EXPECT_EQ(ShiftHandover::shiftStart(db(), QStringLiteral("001"), QStringLiteral("01")),
              QString());
    // Of these rows only the two open ones for 001 on 01 qualify; the closed one, cashier 002 and
    // machine 02 are skipped, and the earlier 08:00 row wins over 09:00.
    shift(QStringLiteral("001"), QStringLiteral("2026-05-01 06:00:00"), QStringLiteral("01"),
          QStringLiteral("2026-05-01 07:00:00"));
    shift(QStringLiteral("002"), QStringLiteral("2026-05-01 07:30:00"));
    shift(QStringLiteral("001"), QStringLiteral("2026-05-01 07:45:00"), QStringLiteral("02"));
    shift(QStringLiteral("001"), QStringLiteral("2026-05-01 08:00:00"));
    shift(QStringLiteral("001"), QStringLiteral("2026-05-01 09:00:00"));
    EXPECT_EQ(ShiftHandover::shiftStart(db(), QStringLiteral("001"), QStringLiteral("01")),
              QStringLiteral("2026-05-01 08:00:00"));
}

TEST_P(ShiftHandoverTest, handover_needs_a_report_then_closes_every_open_row_with_one_end)
{
    shift(QStringLiteral("001"), today() + QStringLiteral(" 00:00:01"));
    shift(QStringLiteral("001"), today() + QStringLiteral(" 00:00:02"));
    shift(QStringLiteral("002"), today() + QStringLiteral(" 00:00:03"));
    shift(QStringLiteral("001"), today() + QStringLiteral(" 00:00:04"), QStringLiteral("02"));
    // Sold by another cashier, yet the report below still shows its 20.00, as every cashier's
    // sales in the shift count.
    sale(QStringLiteral("B1"), today() + QStringLiteral(" 00:00:05"), QStringLiteral("002"));
    Tskyjbfom form;
    form.FormShow();
    EXPECT_EQ(form.labkssj->text(), today() + QStringLiteral(" 00:00:01"));
    EXPECT_EQ(form.labskybh->text(), QStringLiteral("001"));
    EXPECT_EQ(form.labskyxm->text(), QStringLiteral("张三"));
    // The end time the form proposes; confirming writes it as ShiftTime into the closed rows.
    const QString end = form.labjssj->text();

    // Handing over before any report is refused and the flag stays unset.
    form.suiButton1->click();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("请先打印交班报表!")});
    EXPECT_FALSE(GboolShiftHandedOver);

    form.bqd->click();
    ASSERT_EQ(printers.printed.size(), 1);
    // Every cashier's sales of the shift, under the shift's title.
    EXPECT_TRUE(printers.printed.first().contains(QStringLiteral("(收款员交班报表)")));
    EXPECT_TRUE(printers.printed.first().contains(QStringLiteral("20.00")));
    // The report counter goes from 00 to 01 once a report has been printed.
    EXPECT_EQ(form.labbb->text(), QStringLiteral("01"));

    boxes.clear();
    // Answering 0 to the confirmation closes no row.
    boxes.queueAnswer(0);
    form.suiButton1->click();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("确认交班吗?")});
    EXPECT_EQ(shiftEnds().filter(QStringLiteral("=") + end).size(), 0);

    // Answering 1 closes both open rows of 001 on 01 with one end; 002's row and the machine 02
    // row stay open.
    boxes.queueAnswer(1);
    form.suiButton1->click();
    EXPECT_TRUE(GboolShiftHandedOver);
    EXPECT_EQ(shiftEnds(),
              (QStringList {QStringLiteral("001/01=") + end, QStringLiteral("001/01=") + end,
                            QStringLiteral("002/01="), QStringLiteral("001/02=")}));
}

TEST_P(ShiftHandoverTest, the_handover_is_finger_sized_on_each_screen)
{
    Tskyjbfom form;
    for (QScreen *screen : tillScreens()) {
        // Each till screen's size is checked in turn, on the same form.
        placeOnScreen(&form, screen);
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

TEST_P(ShiftHandoverTest, the_report_form_is_finger_sized_on_each_screen)
{
    Tkcbbfom form;
    form.FormShow();
    for (QScreen *screen : tillScreens()) {
        placeOnScreen(&form, screen);
        EXPECT_EQ(tooSmallForFinger(&form).join(QStringLiteral(", ")).toStdString(), "")
            << screen->name().toStdString();
    }
}

TEST_P(ShiftHandoverTest, a_report_counts_when_printed_previewed_or_empty_never_without_the_printer)
{
    shift(QStringLiteral("001"), today() + QStringLiteral(" 00:00:00"));
    Tskyjbfom form;
    form.FormShow();

    // With no printer, the report is not counted and the counter stays at 00.
    printers.installed = false;
    sale(QStringLiteral("B1"), today() + QStringLiteral(" 00:00:01"));
    form.bqd->click();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("收款打印机不存在，交班报表没有打印！")});
    EXPECT_EQ(form.labbb->text(), QStringLiteral("00"));

    printers.installed = true;
    // A preview counts as a report even though nothing is printed.
    form.ckyl->setChecked(true);
    form.bqd->click();
    EXPECT_EQ(previewed.size(), 1);
    EXPECT_TRUE(printers.printed.isEmpty());
    EXPECT_EQ(form.labbb->text(), QStringLiteral("01"));

    // A shift without sales: said, and the handover may go on.
    db().exec(QStringLiteral("delete from xsmx"));
    boxes.clear();
    form.bqd->click();
    EXPECT_EQ(boxes.texts(), QStringList {QStringLiteral("没有营业数据！")});
    EXPECT_EQ(form.labbb->text(), QStringLiteral("02"));

    // From 99 the counter comes back as 00, keeping two digits.
    form.labbb->setText(QStringLiteral("99"));
    form.bqd->click();
    EXPECT_EQ(form.labbb->text(), QStringLiteral("00"));
}

TEST_P(ShiftHandoverTest, a_shift_over_midnight_covers_the_evening_the_days_between_and_the_morning)
{
    // From 20:00 on the 1st to 08:00 on the 3rd: B1, one second before the start, and B5, one
    // second after the end, fall out, while B2 and B4, exactly on the bounds, are kept.
    shift(QStringLiteral("001"), QStringLiteral("2026-05-01 20:00:00"));
    for (const auto &[bill, time] : {std::pair {"B1", "2026-05-01 19:59:59"},
                                     {"B2", "2026-05-01 20:00:00"},
                                     {"B3", "2026-05-02 12:00:00"},
                                     {"B4", "2026-05-03 08:00:00"},
                                     {"B5", "2026-05-03 08:00:01"}})
        sale(QLatin1String(bill), QLatin1String(time), QStringLiteral("009"));
    const SalesReport r
        = SalesReports::finance(db(),
                                ShiftHandover::shiftReport(QStringLiteral("2026-05-01 20:00:00"),
                                                           QStringLiteral("2026-05-03 08:00:00")));
    QStringList bills;
    // The detail rows are in the frxDBmx data set, in report order.
    for (int i = 0; i < r.data.dataSet(QStringLiteral("frxDBmx"))->rowCount(); ++i)
        bills << r.data.dataSet(QStringLiteral("frxDBmx"))
                     ->value(i, QStringLiteral("OddNumbers"))
                     .toString();
    EXPECT_EQ(bills,
              (QStringList {QStringLiteral("B2"), QStringLiteral("B3"), QStringLiteral("B4")}));
    // A start after the end (the clock was put back) covers nothing, whatever came before.
    EXPECT_TRUE(
        SalesReports::finance(db(),
                              ShiftHandover::shiftReport(QStringLiteral("2026-05-03 09:00:00"),
                                                         QStringLiteral("2026-05-03 08:00:00")))
            .noData);
}

TEST_P(ShiftHandoverTest, report_form_checks_the_right_the_times_and_the_period_per_button)
{
    sale(QStringLiteral("B1"), today() + QStringLiteral(" 10:00:00"));
    Tkcbbfom form;
    form.FormShow();
    // Opening the form sets today's full day, 00:00:00 to 23:59:59, for the current cashier.
    EXPECT_EQ(form.request().start, today() + QStringLiteral(" 00:00:00"));
    EXPECT_EQ(form.request().end, today() + QStringLiteral(" 23:59:59"));
    EXPECT_EQ(form.request().scope, ReportScope::Current);

    QPushButton *const buttons[] = {form.bcwbb, form.bdpbb, form.bflbb, form.bzzflbb};
    // Without the right, each of the four buttons refuses with the same message and nothing
    // prints.
    GintSkyReport = 0;
    for (QPushButton *b : buttons)
        b->click();
    EXPECT_EQ(boxes.texts(), QStringList(4, QStringLiteral("当前收款员没有读取报表权限!")));
    EXPECT_TRUE(printers.printed.isEmpty());

    GintSkyReport = 1;
    boxes.clear();
    // An end time of 25:70 cannot be read, and all four buttons refuse.
    form.edjssj->setText(QStringLiteral("25:70"));
    for (QPushButton *b : buttons)
        b->click();
    EXPECT_EQ(boxes.texts(), QStringList(4, QStringLiteral("时间范围有误！")));
    EXPECT_TRUE(printers.printed.isEmpty());

    // An end before the start: refused by the finance and desk-class reports only.
    boxes.clear();
    form.edjssj->setText(QStringLiteral("08:00"));
    // Start tomorrow and end at 08:00: only two buttons refuse, the other two print.
    form.dtpks->setDate(QDate::currentDate().addDays(1));
    for (QPushButton *b : buttons)
        b->click();
    EXPECT_EQ(boxes.texts(), QStringList(2, QStringLiteral("时间范围有误！")));
    EXPECT_EQ(printers.printed.size(), 2);

    boxes.clear();
    printers.printed.clear();
    // Opening the form again brings back today's defaults, so the finance report prints for the
    // current cashier with no message.
    form.FormShow();
    form.bcwbb->click();
    ASSERT_EQ(printers.printed.size(), 1);
    EXPECT_TRUE(printers.printed.first().contains(QStringLiteral("(当前收款员报表)")));
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// Every test runs once for each engine from testEngines.
INSTANTIATE_TEST_SUITE_P(Engines, ShiftHandoverTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
