/*
 * Runs the whole printing path. KitchenTickets and BillSlips queue tasks in dyrw, then
 * PrintTaskLoop kitchen and bill loops print them to TextPrinters using the shipped templates.
 * printAll drives each loop tick by tick until it goes idle and collects the printed texts. The
 * test checks that every queued task was printed and marked, that the dish names, the pre-bill
 * total and the payments appear, and that a per-printer ticket lists only its own send's dishes.
 */
#include "printservicetest.h"

#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>
#include <printmonitor/printtaskloop.h>

#include <QDir>
#include <QFile>

namespace {

class PrintServiceEndToEndTest : public PrintServiceTest
{
protected:
    void SetUp() override
    {
        PrintServiceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        copyShippedTemplates();
    }

    /** Lets the monitor's loops print every waiting task; the texts in queue order. */
    QStringList printAll(TextPrinters &printers)
    {
        // Both loops share one TextPrinters, so printed holds the kitchen texts first and then the
        // bill texts.
        PrintTaskLoop kitchen(PrintLoopKind::Kitchen, printers, m_folder->path());
        PrintTaskLoop bill(PrintLoopKind::Bill, printers, m_folder->path());
        for (PrintTaskLoop *loop : {&kitchen, &bill}) {
            // Each loop gets at most 50 ticks. It stops at Idle, or at any other non-Printing
            // outcome, which also fails the test and shows the loop's message.
            for (int i = 0; i < 50; ++i) {
                const PrintTickResult r = loop->tick();
                // Waiting after each tick lets the tick's jobs finish before the next tick or the
                // final read of printed.
                loop->waitForJobs();
                if (r.outcome == PrintTickResult::Outcome::Idle)
                    break;
                EXPECT_EQ(r.outcome, PrintTickResult::Outcome::Printing) << r.message.toStdString();
                if (r.outcome != PrintTickResult::Outcome::Printing)
                    break;
            }
        }
        QStringList texts;
        for (const auto &p : printers.printed)
            texts << p.second;
        return texts;
    }
};

TEST_P(PrintServiceEndToEndTest, queued_tasks_print_their_dishes_from_the_shipped_templates)
{
    ensureTestApplication();
    KitchenTickets::send({QStringLiteral("00011"), 4, {}, true});
    BillSlips::checkOffList(QStringLiteral("00011"), QStringLiteral("0001"));
    BillSlips::preBill(QStringLiteral("00011"), QStringLiteral("0001"), std::nullopt, 2, 0);
    BillSlips::paymentSlip(QStringLiteral("00041"), QStringLiteral("0001"), 1, 1);
    BillSlips::deskMoveSlip(false,
                            db().scalar(QStringLiteral("select max(zj) from zzczjl")).toLongLong(),
                            QStringLiteral("0001"), QStringLiteral("00011"));
    const int queued = tasks().size();
    // The mode 4 send alone accounts for 4 + 3 tasks (one per line plus one per printer, as in the
    // kitchen tests); the BillSlips calls queue the rest, 13 tasks in all.
    ASSERT_EQ(queued, 4 + 3 + 1 + 2 + 2 + 1);

    TextPrinters printers;
    const QStringList texts = printAll(printers);
    ASSERT_EQ(texts.size(), queued);
    // No task may be left with PrintMark 0, so every task was marked as printed.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from dyrw where PrintMark=0")).toInt(),
              0);
    const QString all = texts.join(QStringLiteral("\n"));
    for (const char *dish : {"宫保鸡丁", "拍黄瓜", "啤酒", "回锅肉"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(dish))) << dish;
    // The per-printer ticket of 热菜 lists this send's dishes, not the one sent before.
    const auto hot = std::find_if(texts.begin(), texts.end(), [](const QString &t) {
        return t.contains(QStringLiteral("整桌")) && t.contains(QStringLiteral("回锅肉"));
    });
    ASSERT_NE(hot, texts.end());
    EXPECT_TRUE(hot->contains(QStringLiteral("宫保鸡丁")));
    EXPECT_FALSE(hot->contains(QStringLiteral("鱼香肉丝")));
    // The pre-bill prints its total; the payment slip its payments.
    EXPECT_TRUE(all.contains(QStringLiteral("176.00"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("会员卡")));
    EXPECT_TRUE(all.contains(QStringLiteral("B1")));
}

INSTANTIATE_TEST_SUITE_P(Engines, PrintServiceEndToEndTest, ::testing::ValuesIn(testEngines()),
                         engineName);

} // namespace
