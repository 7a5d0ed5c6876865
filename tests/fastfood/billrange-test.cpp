// The rules that add to a bill refuse, in their own words, what would take it past the range
// of Money, and store nothing of it.
#include "onlineorderstest.h"

#include "../support/salelinerow.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/lineadjustments.h>
#include <frontdesk/checkout/surcharges.h>
#include <frontdesk/fastfood/onlineorderdelivery.h>
#include <frontdesk/fastfood/onlineorders.h>
#include <frontdesk/fastfood/onlineorderseating.h>
#include <frontdesk/main/deskroom.h>
#include <frontdesk/tables/deskmove.h>
#include <frontdesk/tables/lineflavours.h>
#include <frontdesk/tables/linemove.h>
#include <frontdesk/tables/linepricing.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/query.h>

#include <functional>

namespace {

using namespace MoneyLiterals;

// A fixed clock handed to every rule, so that any time it would stamp is the same on every run.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0));

class BillRangeTest : public OnlineOrderStoreTest
{
protected:
    // The seeded totals give a worked example. Bill 00023 holds 99,999,999.99 × 10,000 =
    // 999,999,999,900 plus the small line's 99, which is 999,999,999,999. Every later case adds at
    // least 1 to that total.
    void SetUp() override
    {
        OnlineOrderStoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Bill 00023 of desk 0002 is 0.9999 short of the largest amount: 10,000 dishes at the
        // largest price a download takes, and one of 99 listed at 100.
        m_full = SaleLineRow("00023")
                     .desk("0002", "A2")
                     .dish("00101", "宫保鸡丁")
                     .priced(99999999.99_yuan, 10000)
                     .sent()
                     .insert(db());
        m_small = SaleLineRow("00023")
                      .desk("0002", "A2")
                      .dish("00101", "宫保鸡丁")
                      .priced(99_yuan, 1)
                      .set("bf3", (100_yuan).toVariant())
                      .insert(db());
        // Desk 0001 holds bill 00011 with one sent dish of 100.
        db().exec(QStringLiteral("update zzgl set Flag=1, Status='占用', WaterNo=1, "
                                 "OddNumbers='00011', StartTime='2026-12-14 11:30:00' where "
                                 "SerialNumber='0001'"));
        // Moving this line's 100 onto bill 00023 would bring that bill to 1,000,000,000,000.
        m_moved = SaleLineRow("00011")
                      .desk("0001", "A1")
                      .dish("00101", "宫保鸡丁")
                      .priced(100_yuan, 1)
                      .sent()
                      .insert(db());
        // Adds the item '01' that the two surcharge cases name as "01|服务费".
        db().exec(QStringLiteral("insert into jsxm (SerialNumber, ProjectName) values "
                                 "('01', '服务费')"));
        // A takeaway order of two lines, each within the range, together past it.
        db().exec(QStringLiteral("update t_wm_order_info set materialPrice=99999999.99, "
                                 "materialNum=6000 where orderNum='T1'"));
        db().exec(QStringLiteral("insert into t_wm_order_info (orderNum, materialCode, "
                                 "materialName, materialUnit, materialPrice, materialNum, "
                                 "materialCost, orderType, remark) values ('T1', '00101', "
                                 "'宫保鸡丁', '份', 99999999.99, 6000, 0, '0', '')"));
    }

    // Builds a fingerprint of every table a rule could touch, and prefixes it with the order
    // record statuses in id order so that the text is stable. Comparing this fingerprint before
    // and after each case proves that a refused rule stored nothing.
    QString everything() const
    {
        QString states;
        for (const char *sql : {"select status from t_wm_order_records order by id",
                                "select status from t_zz_order_records order by id"}) {
            DbRows r = db().rows(QString::fromLatin1(sql));
            while (r.next())
                states += r.value(0).toString() + QLatin1Char(',');
        }
        return states
            + snapshot({QStringLiteral("zzgl"), QStringLiteral("xsmx"), QStringLiteral("fkd"),
                        QStringLiteral("zzczjl"), QStringLiteral("dyrw"), QStringLiteral("sc"),
                        QStringLiteral("t_wm_order_update")});
    }

    // Loads the desk with this serial as DeskRoom reads it from the database, which is the form
    // DeskMove expects for its source and target.
    TLstvData desk(const QString &serial) const
    {
        TLstvData d;
        d.strSerialNumber = serial;
        DeskRoom(db()).reload(&d);
        return d;
    }

    // Row ids returned by insert, which the rules use to address single lines.
    qint64 m_full = 0;
    qint64 m_small = 0;
    qint64 m_moved = 0;
};

// Each case runs one rule against the nearly full bill and expects that rule's own refusal text.
// It must also leave no trace and no open transaction.
TEST_P(BillRangeTest, a_rule_that_would_take_a_bill_past_the_range_refuses_in_its_words)
{
    const QString bill = QStringLiteral("00023");
    // The cashier and machine that the two online-order rules act as.
    const OrderConverter by {GstrCashierNo, GstrCashierName, GstrMachineNo};
    const struct
    {
        const char *name;
        std::function<QString()> rule;
        QString refusal;
    } cases[] = {
        {"a new price",
         [&] {
             // checkEntry runs first, and apply runs only if the entry is accepted. So a refusal
             // from either step is what the case compares.
             LinePricing pricing(db(), bill, m_small, {true, true, true, true});
             const QString refusal = pricing.checkEntry(LinePriceMode::Price, "100");
             return refusal.isEmpty() ? pricing.apply(LinePriceMode::Price, "100") : refusal;
         },
         LinePricingText::pastRange},
        {"a price taking the line itself past",
         [&] {
             // A price of 100,000,000 times the line's 10,000 portions is 1,000,000,000,000 on its
             // own, so the entry is refused before the rest of the bill counts.
             return LinePricing(db(), bill, m_full, {true, true, true, true})
                 .checkEntry(LinePriceMode::Price, "100000000");
         },
         LinePricingText::pastRange},
        {"the bill back at its list prices",
         [&] { return LinePricing::billAtListPrice(db(), bill); },
         LinePricingText::listPricePastRange},
        {"a line back at its list price on the checkout screen",
         [&] {
             return LineAdjustments(db(), m_small, {true, true, true}).listPrice();
         },
         LinePricingText::listPricePastRange},
        {"a flavour surcharge",
         [&] {
             return LineFlavours::apply(db(), bill, m_small, QStringLiteral("加辣 "), 1_yuan, false,
                                        false);
         },
         LineFlavourText::pastRange},
        {"a line moved onto the bill",
         [&] {
             return LineMove::move(
                 db(), {QStringLiteral("0001"), QStringLiteral("A1"), QStringLiteral("00011")},
                 m_moved, QStringLiteral("0002"));
         },
         LineMoveText::pastRange},
        {"a desk merged into the bill",
         [&] {
             TLstvData source = desk(QStringLiteral("0001"));
             TLstvData target = desk(QStringLiteral("0002"));
             return DeskMove(db(), 1).run(DeskMoveMode::Merge, source, target, kNow);
         },
         DeskMove::pastRange(DeskMoveMode::Merge)},
        {"a self-service turn joining the bill",
         [&] {
             SeatingRequest r;
             r.kind = OnlineOrderKind::SelfService;
             r.orderNum = QStringLiteral("Z1");
             r.turn = QStringLiteral("1");
             r.table = QStringLiteral("0002");
             r.joinOpenBill = true;
             r.by = by;
             return OnlineOrderSeating::seat(db(), r, kNow).refusal;
         },
         OnlineOrderText::amountOutOfRange},
        {"a takeaway order sent out",
         [&] {
             return OnlineOrderDelivery::deliver(db(), QStringLiteral("T1"), Deliverer(), by, kNow)
                 .refusal;
         },
         OnlineOrderText::amountOutOfRange},
        {"a surcharge",
         [&] {
             const SurchargeBill on {bill, 3, QStringLiteral("0002"), QStringLiteral("A2")};
             const SurchargeCheck c = Surcharges::check(db(), on, QStringLiteral("01|服务费"),
                                                        SurchargeBasis::Amount, "1");
             if (!c.ok())
                 return c.refusal;
             // The check can pass while add still declines. add returning 0 counts as the refusal,
             // and any other result as no refusal.
             return Surcharges::add(db(), on, c, kNow) == 0 ? SurchargeText::pastRange : QString();
         },
         SurchargeText::pastRange},
        {"a surcharge by a percentage past any amount",
         [&] {
             // A percentage this large is past any amount, so check alone must refuse it, before
             // anything is added.
             return Surcharges::check(db(), {bill, 3, QStringLiteral("0002"), QString()},
                                      QStringLiteral("01|服务费"), SurchargeBasis::Percentage,
                                      "999999999999")
                 .refusal;
         },
         SurchargeText::pastRange},
    };
    const QString before = everything();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString refusal;
        // A MoneyRangeError that escapes a rule becomes a text that matches no expected refusal.
        // The case then fails instead of aborting the whole loop.
        try {
            refusal = c.rule();
        } catch (const MoneyRangeError &) {
            refusal = QStringLiteral("(left to the catch-all)");
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(everything(), before);
        // A refusal must not leave a transaction open, or the next case would run inside it.
        EXPECT_EQ(db().transactionDepth(), 0);
    }
    // Up to the largest amount, not a cent further.
    EXPECT_EQ(LinePricing(db(), bill, m_small, {true, true, true, true})
                  .apply(LinePriceMode::Price, "99.99"),
              QString());
    EXPECT_EQ(ReadBillTotals(db(), bill).Money, Money::fromText("999999999999.99").value());
}

// Runs the suite once for each database engine that testEngines lists.
INSTANTIATE_TEST_SUITE_P(Engines, BillRangeTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
