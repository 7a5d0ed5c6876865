/*
 * Tests CardSlips, the printing of card slips, both on its own and through the print service form
 * Tcfdyfom. SetUp copies three shipped .fr3 templates into the temp program folder's report
 * directory. logRow inserts card-operation rows into czjl. SlipPrinter renders each printed report
 * to text and keeps it with its printer name, so tests check the slip's words rather than any
 * device output. The tests cover which key texts are accepted, a recharge and its gift sharing one
 * slip, printing in print mode "none", an uninstalled printer being refused, and a slip still
 * printing after its preview is closed.
 */
#include "printservicetest.h"

#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/printing/cardslips.h>
#include <frontdesk/printing/forms/cfdyfrm.h>

#include <common/untPublicConst.h>
#include <platform/printing/printerbackend.h>
#include <platform/report/reportpreview.h>
#include <platform/report/reportrenderers.h>

#include <QDir>
#include <QFile>

namespace {

// One installed printer that prints into memory as text.
class SlipPrinter : public PrinterBackend
{
public:
    // Only the name "收银" counts as installed, so naming any other printer, such as "厨房" below,
    // makes the service refuse the slip.
    bool isInstalled(const QString &printer) override { return printer == QStringLiteral("收银"); }
    int waitingJobs(const QString &) override { return 0; }
    // Each call renders the prepared report with ReportRender::toText and records it with the
    // printer name. It always reports success, so a missing slip can only mean CardSlips never
    // called print.
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &) override
    {
        printed.append({printer, ReportRender::toText(report)});
        return PrintResult::success();
    }
    // The (printer, slip text) pairs, in the order they were printed.
    QVector<std::pair<QString, QString>> printed;
};

class CardSlipsTest : public PrintServiceTest
{
protected:
    void SetUp() override
    {
        PrintServiceTest::SetUp();
        // If the base fixture skipped this engine or failed fatally, no folder is ready to copy
        // templates into.
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        // The templates live two directories above TILL_FIXTURES_DIR. cleanPath folds the ".."
        // parts into a plain path.
        const QString shipped = QDir::cleanPath(QStringLiteral(TILL_FIXTURES_DIR "/../../report"));
        // The report directory must exist first, because QFile::copy does not create missing
        // directories.
        QDir().mkpath(m_folder->file(QStringLiteral("report")));
        // A failed copy aborts SetUp through ASSERT_TRUE, so later tests never run against a
        // missing template.
        for (const char *name : {"bk.fr3", "tk.fr3", "cz.fr3"})
            ASSERT_TRUE(
                QFile::copy(shipped + QLatin1Char('/') + QLatin1String(name),
                            m_folder->file(QStringLiteral("report/") + QLatin1String(name))));
    }

    // Inserts one czjl row with a fixed card, serial, member, operator and time, and returns
    // insertColumns' result, which the tests use as the row key. Each amount is parsed with
    // Money::fromText and dereferenced, so it must be valid money text.
    qint64 logRow(const QString &operate, const QString &money, const QString &before,
                  const QString &after)
    {
        return db().insertColumns(
            QStringLiteral("czjl"),
            {"CardNo", "SerialNumber", "VipName", "Operate", "Money", "BeforeMoney", "AfterMoney",
             "Operator", "TypeName", "DateTime", "OperateTime"},
            {"C0001", "V0001", "王小明", operate, Money::fromText(money)->toVariant(),
             Money::fromText(before)->toVariant(), Money::fromText(after)->toVariant(), "admin",
             "金卡", "2024-03-05", "09:08:07"});
    }
};

// Issue and Refund accept exactly one key, while Recharge accepts one or two. Spaces around a key
// are trimmed (" 7 " gives 7). Three keys, an empty text, a negative number or any non-numeric
// text yields nullopt.
TEST(CardSlipKeysTest, only_whole_keys_reach_the_slip)
{
    using Kind = CardSlips::Kind;
    const struct
    {
        Kind kind;
        QString edzj;
        std::optional<QVector<qint64>> keys;
    } cases[] = {
        {Kind::Issue, "12", QVector<qint64> {12}},
        {Kind::Refund, " 7 ", QVector<qint64> {7}},
        {Kind::Recharge, "12,13", QVector<qint64> {12, 13}},
        {Kind::Recharge, "12", QVector<qint64> {12}},
        {Kind::Issue, "12,13", std::nullopt},
        {Kind::Recharge, "1,2,3", std::nullopt},
        {Kind::Refund, "1 or 1=1", std::nullopt},
        {Kind::Recharge, "", std::nullopt},
        {Kind::Issue, "-1", std::nullopt},
    };
    // Streaming edzj labels a failure with the input text that caused it.
    for (const auto &c : cases)
        EXPECT_EQ(CardSlips::keys(c.kind, c.edzj), c.keys) << c.edzj.toStdString();
}

TEST_P(CardSlipsTest, recharge_slip_prints_both_rows_on_one_slip)
{
    // A recharge of 100 followed by a gift of 20, both on the same card.
    const qint64 recharge = logRow("充值", "100", "50", "150");
    const qint64 gift = logRow("赠送", "20", "150", "170");
    SlipPrinter printer;
    // The key text is the two row keys joined by a comma, for example "5,6".
    const PrintOutcome out = CardSlips::print(CardSlips::Kind::Recharge,
                                              QStringLiteral("%1,%2").arg(recharge).arg(gift),
                                              QStringLiteral("收银"), printer, m_folder->path());
    ASSERT_FALSE(out.refused()) << out.refusal.toStdString();
    // lines counts the czjl rows that went onto the slip, here both of them.
    EXPECT_EQ(out.lines, 2);
    // The two rows produce one printed slip, not one slip each.
    ASSERT_EQ(printer.printed.size(), 1);
    const QString text = printer.printed[0].second;
    // "120.00" is the sum of 100 and 20, and "V0001" is the serial number written by logRow.
    for (const char *part : {"充值", "100.00", "赠送", "20.00", "120.00", "V0001"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

TEST_P(CardSlipsTest, the_print_service_prints_card_slips_whatever_the_print_mode)
{
    const qint64 refund = logRow("退款", "-100", "500", "400");
    const qint64 issue = logRow("办卡", "50", "0", "50");
    SlipPrinter printer;
    // The service form prints card slips through the backend given to setCardSlipPrinters.
    Tcfdyfom service;
    service.setCardSlipPrinters(&printer);
    // The service takes these three globals as its settings: the account printer, the program
    // folder that holds the copied templates, and the print mode.
    GstrGzzAccountPrinter = QStringLiteral("收银");
    GstrProgramDir = m_folder->path();
    GstrPrintMode = QStringLiteral("none");
    service.edzj = QString::number(refund);
    // The requests are made by button name. Both slips print even though the print mode is "none".
    ASSERT_TRUE(service.click(QStringLiteral("btk")));
    service.edzj = QString::number(issue);
    ASSERT_TRUE(service.click(QStringLiteral("bbk")));
    ASSERT_EQ(printer.printed.size(), 2);
    EXPECT_TRUE(printer.printed[0].second.contains(QStringLiteral("退款")));
    // "400.00" is the refund row's AfterMoney.
    EXPECT_TRUE(printer.printed[0].second.contains(QStringLiteral("400.00")));
    EXPECT_TRUE(printer.printed[1].second.contains(QStringLiteral("办卡")));

    // No account printer on this till: nothing printed, nothing said.
    GstrGzzAccountPrinter = QStringLiteral("厨房");
    // "厨房" is not installed in SlipPrinter, so the request is refused and nothing is added to
    // printed.
    service.click(QStringLiteral("btk"));
    EXPECT_TRUE(service.lastOutcome().refused());
    EXPECT_EQ(printer.printed.size(), 2);
}

TEST_P(CardSlipsTest, a_previewed_card_slip_is_still_printed)
{
    const qint64 key = logRow("充值", "100", "0", "100");
    SlipPrinter printer;
    Tcfdyfom service;
    service.setCardSlipPrinters(&printer);
    GstrGzzAccountPrinter = QStringLiteral("收银");
    GstrProgramDir = m_folder->path();
    // Mode "yl" puts the slip through a preview dialog before printing.
    GstrPrintMode = QStringLiteral("yl");
    int previews = 0;
    // Only ReportPreviewDialog instances are counted. Every modal returns 0, which is the same as
    // closing the preview without pressing "打印".
    ScopedShowModalHook hook([&](QDialog *dialog) {
        previews += qobject_cast<ReportPreviewDialog *>(dialog) != nullptr;
        return 0; // closed without "打印"
    });
    service.edzj = QString::number(key);
    service.click(QStringLiteral("bcz"));
    EXPECT_EQ(previews, 1);
    // The card slip is printed once even though its preview was closed.
    EXPECT_EQ(printer.printed.size(), 1);
}

// Each test of the suite runs once for every engine in testEngines(), named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, CardSlipsTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
