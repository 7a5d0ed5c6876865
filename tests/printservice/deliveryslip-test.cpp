/*
 * Tests DeliverySlip, the delivery slip of a bill, both through the Tcfdyfom button "bwmscd" and
 * through DeliverySlip::prepare. SetUp writes two 20-yuan xsmx lines of kBill on machine "01" and
 * a line with the same bill number on machine "02". It also writes an sc delivery row whose
 * customer name and address contain apostrophes. It then points DeliverySlip at the TextPrinters
 * member. The tests check what the slip contains, how the print mode and the installed printer
 * decide between preview, print and nothing, and how the account printer's dyj width picks the
 * template.
 */
#include "printservicetest.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/deliveryslip.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <platform/money/money.h>
#include <tests/support/salelinerow.h>

#include <QDialog>

using namespace MoneyLiterals;

namespace {

// One bill number is shared by both tills' rows, so only the machine number tells the two bills
// apart.
const QString kBill = QStringLiteral("0000010007");

class DeliverySlipTest : public PrintServiceTest
{
protected:
    void SetUp() override
    {
        PrintServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        copyShippedTemplates();
        ensureTestApplication();
        // Kitchen printing off: no line of the bill was ever sent.
        for (const char *dish : {"宫保鸡丁", "米饭"}) {
            // Two lines of 20 yuan each add up to the 40 recorded as Money in sc. bz9 "00007" is
            // expected on the printed slip.
            SaleLineRow(kBill)
                .desk(QStringLiteral("快餐"))
                .dish(QStringLiteral("D1"), QString::fromUtf8(dish))
                .priced(20_yuan)
                .set(QStringLiteral("MachineNo"), QStringLiteral("01"))
                .set(QStringLiteral("bz9"), QStringLiteral("00007"))
                .insert(db());
        }
        // The same number on another till is another bill.
        SaleLineRow(kBill)
            .dish(QStringLiteral("D9"), QStringLiteral("别家的菜"))
            .priced(9_yuan)
            .set(QStringLiteral("MachineNo"), QStringLiteral("02"))
            .insert(db());
        // The apostrophes in Customer and Address must reach the slip text unchanged.
        db().insertColumns(QStringLiteral("sc"),
                           {QStringLiteral("DateTime"), QStringLiteral("OddNumbers"),
                            QStringLiteral("MachineNo"), QStringLiteral("Money"),
                            QStringLiteral("PaidIn"), QStringLiteral("PaymentStatus"),
                            QStringLiteral("Customer"), QStringLiteral("Tel"),
                            QStringLiteral("Address"), QStringLiteral("ServiceName")},
                           {QStringLiteral("2026-12-14 11:30:00"), kBill, QStringLiteral("01"),
                            (40_yuan).toVariant(), (40_yuan).toVariant(), QStringLiteral("未收"),
                            QStringLiteral("O'Neil 王"), QStringLiteral("13800000000"),
                            QStringLiteral("幸福路'8号"), QStringLiteral("小李")});
        GstrGzzAccountPrinter = QStringLiteral("收银");
        // DeliverySlip keeps a pointer to m_printers, so TearDown resets it to nullptr before the
        // fixture is destroyed.
        DeliverySlip::usePrinters(&m_printers);
    }

    void TearDown() override
    {
        DeliverySlip::usePrinters(nullptr);
        PrintServiceTest::TearDown();
    }

    TextPrinters m_printers;
};

TEST_P(DeliverySlipTest, prints_every_line_of_the_bill_on_this_till_with_its_delivery)
{
    Tcfdyfom form;
    // The trailing space is still accepted: the bill is found and printed.
    form.eddh = kBill + QStringLiteral(" ");
    GstrPrintMode = QStringLiteral("dy");
    // Requested by its button name, as every request of the print service is.
    ASSERT_TRUE(form.click(QStringLiteral("bwmscd")));
    ASSERT_EQ(m_printers.printed.size(), 1);
    // lines is 2 because only the two machine "01" lines belong to this bill.
    EXPECT_EQ(form.lastOutcome().lines, 2);
    const QString text = m_printers.printed.at(0).second;
    EXPECT_EQ(m_printers.printed.at(0).first, QStringLiteral("收银"));
    for (const char *expected : {"外卖送餐单", "宫保鸡丁", "米饭", "O'Neil 王", "幸福路'8号",
                                 "小李", "13800000000", "00007", "40.00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    // The line of the same bill number on machine "02" must not appear on the slip.
    EXPECT_FALSE(text.contains(QStringLiteral("别家的菜")));
}

TEST_P(DeliverySlipTest, print_mode_and_printer_decide_what_happens)
{
    struct Case
    {
        const char *mode;
        bool installed;
        int previewAnswer; // -1: no preview expected
        int printed;
    };
    // Each case sets the print mode, whether the account printer is installed, the answer the
    // preview returns, and how many slips must be printed.
    const Case cases[] = {
        {"dy", false, -1, 0}, // not on this machine: nothing, no message
        {"yl", true, QDialog::Rejected, 0}, // previewed and closed
        {"yl", true, QDialog::Accepted, 1}, // "打印" in the preview
        {"", true, -1, 0}, // prepared only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.installed ? " installed" : " missing"));
        m_printers.printed.clear();
        // For an installed printer the installed list is left empty. Otherwise the list holds only
        // "别的", which is not the account printer "收银".
        m_printers.installed = c.installed ? QStringList() : QStringList {QStringLiteral("别的")};
        int previews = 0;
        // The hook counts every modal dialog and closes it with the case's answer.
        ScopedShowModalHook hook([&](QDialog *) {
            ++previews;
            return c.previewAnswer;
        });
        Tcfdyfom form;
        form.eddh = kBill;
        GstrPrintMode = QString::fromLatin1(c.mode);
        // The handler is called directly, bypassing click, on a fresh form for each case.
        form.bwmscdClick();
        // A preview must be shown exactly once when the case gives an answer, and never otherwise.
        EXPECT_EQ(previews, c.previewAnswer < 0 ? 0 : 1);
        EXPECT_EQ(m_printers.printed.size(), c.printed);
    }
}

TEST_P(DeliverySlipTest, width_of_the_account_printer_picks_the_template)
{
    // Setting "收银" to width 58 makes prepare choose the 58 variant of the template.
    db().exec(QStringLiteral("update dyj set width='58' where Printer='收银'"));
    const std::optional<PreparedReport> slip = DeliverySlip::prepare(
        db(), kBill, QStringLiteral("01"), QStringLiteral("收银"), m_folder->path());
    ASSERT_TRUE(slip.has_value());
    // Width 58 gives the template name "sc58" and 32 text columns.
    EXPECT_EQ(slip->name, QStringLiteral("sc58"));
    EXPECT_EQ(slip->columns, 32);
}

INSTANTIATE_TEST_SUITE_P(Engines, DeliverySlipTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
