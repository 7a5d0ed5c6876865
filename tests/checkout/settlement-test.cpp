// The dine-in settlement: payments confirmed with change or a closing row, rounding booked,
// stock lowered, lines closed, desk freed or marked paid, slip queued, all or nothing.
#include "../support/queryplan.h"
#include "../support/sqltracecapture.h"
#include "../support/testdatabase.h"

#include <frontdesk/checkout/checkoutsettlement.h>
#include <frontdesk/checkout/paymententry.h>
#include <frontdesk/tables/salelines.h>

#include <common/GlobalVal.h>
#include <platform/db/storageerror.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using namespace MoneyLiterals;

const QString bill = QStringLiteral("00011");
const QString desk = QStringLiteral("0001");
const QString cash = QStringLiteral("现金");
const QString wechat = QStringLiteral("微信");
// Every settlement here is given this time; settledText is how it reads back from the tables.
const QDateTime settledAt(QDate(2024, 5, 2), QTime(12, 30, 0));
const QString settledText = QStringLiteral("2024-05-02 12:30:00");

struct Payment
{
    QString method;
    // settle passes it through QString::number, which prints six significant digits, so 10000000
    // reaches addPayment as 1e+07, and an amount with more digits would be rounded before it is
    // typed.
    double amount;
};

struct FkdRow
{
    // The tables write amounts as decimal literals; each is taken exactly.
    FkdRow(const QString &m, double a, const QString &f)
        : method(m)
        , amount(Money::fromDouble(a))
        , flag(f)
    { }
    FkdRow(const QString &m, Money a, const QString &f)
        : method(m)
        , amount(a)
        , flag(f)
    { }
    QString method;
    Money amount;
    QString flag;
    // Compares method, amount and flag only; other columns are checked with count queries.
    bool operator==(const FkdRow &o) const
    {
        return method == o.method && amount == o.amount && flag == o.flag;
    }
};

// Lets googletest print FkdRow values when an EXPECT_EQ on payments fails.
std::ostream &operator<<(std::ostream &os, const FkdRow &r)
{
    return os << r.method.toStdString() << " " << r.amount << " " << r.flag.toStdString();
}

class SettlementTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("checkout.sql"));
        GintXtcsAccurate = 2; // two decimals
        GintXtcsCalculationMethod = 0;
        m_settings.cashierNo = QStringLiteral("0009");
        m_settings.cashierName = QStringLiteral("张三");
        m_settings.machineNo = QStringLiteral("01");
        // One slip copy unless a test raises it.
        m_settings.slipCopies = 1;
    }

    // The payments go in as the screen adds them; the last one's method closes the gap unless
    // another is chosen.
    SettlementResult settle(const QVector<Payment> &payments, const QString &method = QString(),
                            const QString &oddNumbers = bill, const QString &serial = desk)
    {
        CheckoutBill b;
        b.oddNumbers = oddNumbers;
        b.deskNo = serial;
        PaymentEntry entry(b, {m_settings.cashierNo, m_settings.cashierName, m_settings.machineNo});
        // With no method given, chosen follows the last payment's method; with neither a method
        // nor payments, it stays empty.
        QString chosen = method;
        for (const Payment &p : payments) {
            const QString refusal = entry.addPayment(db(), p.method, QString::number(p.amount));
            // A refusal from addPayment ends the helper with only refusal set; payments accepted
            // before it stay as provisional rows, which snapshot leaves out.
            if (!refusal.isEmpty()) {
                SettlementResult r;
                r.refusal = refusal;
                return r;
            }
            if (method.isEmpty())
                chosen = p.method;
        }
        // Nothing is typed at settlement time and the third argument is empty, which
        // refusals_write_nothing relies on for its card row.
        return CheckoutSettlement(b, m_settings).settle(chosen, QString(), {}, settledAt);
    }

    QVector<FkdRow> payments(const QString &oddNumbers = bill)
    {
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select PaymentMethod, PaymentMoney, Flag from fkd "
                                "where OddNumbers=? order by zj"),
                 {oddNumbers});
        QVector<FkdRow> rows;
        while (q.next())
            rows.append(
                {q.value(0).toString(), Money::fromVariant(q.value(1)), q.value(2).toString()});
        return rows;
    }

    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        return db().scalar(sql, values);
    }

    // The provisional payments are the screen's to add and may stay after a refusal.
    QString snapshot() const
    {
        // zzgl and sp are in the snapshot, so desk and stock changes count as writes too.
        return DbTest::snapshot({QStringLiteral("xsmx"), QStringLiteral("fkd: where Checkout<>0"),
                                 QStringLiteral("zzgl"), QStringLiteral("sp")});
    }

    // Each test gets a fresh fixture, so a setting one test changes does not reach the next.
    SettlementSettings m_settings;
};

TEST_P(SettlementTest, cash_with_change_confirms_the_payment_and_a_change_row)
{
    // Paid 100 against 87.5 due.
    const SettlementResult r = settle({{cash, 100}});
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    // The change row carries -12.5 in cash, the chosen method, since settle takes the last
    // payment's method when none is given.
    EXPECT_EQ(payments(),
              (QVector<FkdRow> {{cash, 100, QStringLiteral("付款")},
                                {cash, -12.5, QStringLiteral("找零")}}));
    // Both rows are settled, stamped with the settlement time and the desk's start time, and carry
    // the cashier.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from fkd where Checkout=1 and "
                                    "PaymentTime=? and StartTime=? and CashierNo='0009'"),
                     {settledText, QStringLiteral("2024-05-02 11:00:00")})
                  .toInt(),
              2);
    EXPECT_EQ(r.due, 87.5_yuan);
    EXPECT_EQ(r.paid, 100_yuan);
    EXPECT_EQ(r.change, 12.5_yuan);
    // One method per fkd row, each followed by a semicolon, the change row included.
    EXPECT_EQ(r.methodList, QStringLiteral("现金;现金;"));
    EXPECT_EQ(r.pnlBeforeBill, QStringLiteral("上笔[0001号桌] 付款:100 找零:12.5"));

    // The bill has four lines, D01 to D04, and all are closed.
    EXPECT_EQ(r.linesClosed, 4);
    // The slip stamps exactly the closed lines.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                    "Checkout=1 and CheckoutTime=? and MethodPayment=? "
                                    "and bz5=?"),
                     {bill, settledText, r.methodList, r.slip.stamp})
                  .toInt(),
              4);
    // Other desks' bills stay open.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from xsmx where Checkout=0")).toInt(), 3);
}

struct GapCase
{
    const char *name;
    QVector<Payment> payments;
    bool mustPayInFull;
    QString refusal; // empty: settles
    QVector<FkdRow> rows; // the bill's rows afterwards
};

TEST_P(SettlementTest, the_gap_to_the_amount_due_is_closed_or_refused)
{
    const QString pay = QStringLiteral("付款");
    // With wechat chosen: nothing typed pays the whole 87.5 in wechat unless full payment is
    // required; 80 cash leaves 7.5 paid by wechat or refused as shortfall; 50 and 7.5 cash merge
    // to 57.5; 50 + 40 = 90 gives -2.5 change in wechat, the chosen method, not the cash typed
    // first.
    const QVector<GapCase> cases {
        {"nothing typed pays due in the chosen method", {}, false, {}, {{wechat, 87.5, pay}}},
        {"nothing typed with must-pay-in-full", {}, true, SettlementText::enterAmount, {}},
        {"short with must-pay-in-full", {{cash, 80}}, true, SettlementText::shortfall, {}},
        {"short without it: chosen method pays the rest",
         {{cash, 80}},
         false,
         {},
         {{cash, 80, pay}, {wechat, 7.5, pay}}},
        {"several methods, merged per method",
         {{cash, 50}, {wechat, 30}, {cash, 7.5}},
         true,
         {},
         {{cash, 57.5, pay}, {wechat, 30, pay}}},
        {"several methods over due: change in the chosen method",
         {{cash, 50}, {wechat, 40}},
         true,
         {},
         {{cash, 50, pay}, {wechat, 40, pay}, {wechat, -2.5, QStringLiteral("找零")}}},
    };
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken per case, since stock and desk changes of a settled case carry over.
        const QString before = snapshot();
        m_settings.mustPayInFull = c.mustPayInFull;
        const SettlementResult r = settle(c.payments, wechat);
        EXPECT_EQ(r.refusal, c.refusal);
        if (r.settled()) {
            EXPECT_EQ(payments(), c.rows);
        }
        if (r.settled()) {
            // No provisional row survives a settlement.
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from fkd where Checkout=0")).toInt(),
                      0);
            // Typed or written by the settlement, every row carries its time and the desk's.
            EXPECT_EQ(scalar(QStringLiteral("select count(*) from fkd where PaymentTime=? and "
                                            "StartTime=?"),
                             {settledText, QStringLiteral("2024-05-02 11:00:00")})
                          .toInt(),
                      c.rows.size());
        } else {
            EXPECT_EQ(snapshot(), before);
        }
        // Only fkd and the bill's lines are reset between cases; sp and zzgl keep what the
        // previous case wrote.
        db().exec(QStringLiteral("delete from fkd"));
        db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
    }
}

TEST_P(SettlementTest, a_difference_within_0_009_writes_no_closing_row)
{
    // A member-card row may carry a half cent; typed amounts never do.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout) values (?, ?, 87.495, '付款', 0)"),
              {bill, cash});
    m_settings.mustPayInFull = true;
    // 87.5 - 87.495 = 0.005, within 0.009: even with full payment required there is no shortfall
    // refusal and no 0.005 wechat row.
    const SettlementResult r = settle({}, wechat);
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(payments(), (QVector<FkdRow> {{cash, 87.495, QStringLiteral("付款")}}));
}

TEST_P(SettlementTest, the_desk_is_freed_or_marked_paid_by_the_clear_desk_setting)
{
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        m_settings.clearDesk = clear;
        // Reopens the lines each round; the first round's fkd rows stay and, being settled, do not
        // count toward the second.
        db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
        const SettlementResult r = settle({{cash, 87.5}});
        ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
        // Clearing frees the desk with flag 0; otherwise flag 4 marks it paid.
        EXPECT_EQ(r.deskFlag, clear ? 0 : 4);
        EXPECT_EQ(r.deskStatus, clear ? QStringLiteral("空闲") : QStringLiteral("结账"));
        QSqlQuery q(db().sql());
        db().run(q,
                 QStringLiteral("select Flag, Status, CheckoutTime, Conflict, CurDiscounted, "
                                "CurDiscountYHed from zzgl where SerialNumber=?"),
                 {desk});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), r.deskFlag);
        EXPECT_EQ(q.value(1).toString(), r.deskStatus);
        EXPECT_EQ(q.value(2).toString(), settledText);
        // Either way the desk's Conflict, CurDiscounted and CurDiscountYHed end at 0, 1 and 0.
        EXPECT_EQ(q.value(3).toInt(), 0);
        EXPECT_EQ(q.value(4).toDouble(), 1);
        EXPECT_EQ(q.value(5).toDouble(), 0);
    }
    // Desk 0002 keeps flag 1: only the settled desk changes.
    EXPECT_EQ(scalar(QStringLiteral("select Flag from zzgl where SerialNumber='0002'")).toInt(), 1);
}

struct StockCase
{
    const char *name;
    bool warehouses;
    QString warehouse;
    QString column; // the room column lowered; empty: none
};

TEST_P(SettlementTest, stock_is_lowered_and_a_return_puts_it_back)
{
    const QVector<StockCase> cases {{"no stock rooms", false, QStringLiteral("02"), {}},
                                    {"room 02", true, QStringLiteral("02"), "kc02"},
                                    {"no room means 01", true, QString(), "kc01"}};
    for (const StockCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts every product at 10 in Stock and in both rooms, and reopens the bill.
        db().exec(QStringLiteral("update sp set Stock=10, kc01=10, kc02=10"));
        db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
        m_settings.warehouses = c.warehouses;
        m_settings.warehouse = c.warehouse;
        ASSERT_TRUE(settle({{cash, 87.5}}).settled());
        // From 10: D01 sells 2 and D02 and D04 one each, while D03 is a return and goes up to 11.
        const QVector<QPair<QString, double>> expected {
            {"D01", 8}, {"D02", 9}, {"D03", 11}, {"D04", 9}};
        for (const auto &[product, left] : expected) {
            SCOPED_TRACE(product.toStdString());
            EXPECT_EQ(scalar(QStringLiteral("select Stock from sp where ProductNo=?"), {product})
                          .toDouble(),
                      left);
            // Stock always moves; a room column moves only when stock rooms are on, kc01 when no
            // room is named, and the other column stays at 10.
            for (const QString &room : {QStringLiteral("kc01"), QStringLiteral("kc02")})
                EXPECT_EQ(scalar(QStringLiteral("select %1 from sp where ProductNo=?").arg(room),
                                 {product})
                              .toDouble(),
                          room == c.column ? left : 10.0)
                    << room.toStdString();
        }
    }
}

TEST_P(SettlementTest, a_dish_netting_nothing_keeps_its_stock_and_no_figure_counts_as_zero)
{
    db().exec(QStringLiteral("update sp set Stock=10"));
    // D03 and D04 have no stock figure.
    db().exec(QStringLiteral("update sp set Stock=null where ProductNo in ('D03', 'D04')"));
    // A free portion of D03 beside its return: the bill nets no D03.
    db().exec(QStringLiteral(
        "insert into xsmx (OddNumbers, SerialNumber, ProductNo, ProductName, Price, Number, "
        "Money, DiscountRate, DiscountMoney, DiscountYHMoney, AfterDiscountPrice, PaidIn, Flag, "
        "Checkout, IsOrder, GuestInfo) values ('00011', '0001', 'D03', '米饭', 0, 1, 0, 100, 0, "
        "0, 0, 0, '赠送', 0, 1, '')"));
    ASSERT_TRUE(settle({{cash, 87.5}}).settled());
    // D03 nets 0, one free portion against one returned, and keeps its NULL; D04's NULL counts as
    // 0 and falls to -1.
    const QVector<QPair<QString, QVariant>> expected {
        {"D01", 8.0}, {"D02", 9.0}, {"D03", QVariant()}, {"D04", -1.0}};
    for (const auto &[product, left] : expected) {
        SCOPED_TRACE(product.toStdString());
        const QVariant stock
            = scalar(QStringLiteral("select Stock from sp where ProductNo=?"), {product});
        EXPECT_EQ(stock.isNull(), left.isNull());
        if (!left.isNull())
            EXPECT_EQ(stock.toDouble(), left.toDouble());
    }
}

TEST_P(SettlementTest, a_stock_room_without_a_column_is_refused)
{
    m_settings.warehouses = true;
    const QString before = snapshot();
    // 05 has no column, and values that are not a plain room number, such as one already naming a
    // column, are refused the same way; all three leave the snapshot as it was.
    for (const QString &room :
         {QStringLiteral("05"), QStringLiteral("01=0,Stock"), QStringLiteral("kc01")}) {
        m_settings.warehouse = room;
        EXPECT_EQ(settle({{cash, 87.5}}).refusal, SettlementText::unknownWarehouse);
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementTest, rounding_is_booked_on_the_line_with_the_largest_paid_in)
{
    GintXtcsAccurate = 1; // one decimal: 10.37 is collected as 10.4
    const SettlementResult r
        = settle({{cash, 10.4}}, QString(), QStringLiteral("00021"), QStringLiteral("0002"));
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    // Due is the 10.4 collected, not the 10.37 the lines sum to.
    EXPECT_EQ(r.due, 10.4_yuan);
    // The -0.03 is booked on D02, the line with the largest PaidIn: its PaidIn rises by 0.03 to
    // 6.40 and DiscountYHMoney takes -0.03, so the lines sum to the collected 10.4.
    EXPECT_EQ(r.rounding.diff, -0.03_yuan);
    QSqlQuery q(db().sql());
    db().run(q,
             QStringLiteral("select zj, PaidIn, DiscountYHMoney from xsmx where OddNumbers=? "
                            "and ProductNo='D02'"),
             {QStringLiteral("00021")});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), r.rounding.lineZj);
    EXPECT_EQ(Money::fromVariant(q.value(1)), 6.40_yuan);
    EXPECT_EQ(Money::fromVariant(q.value(2)), -0.03_yuan);
    EXPECT_EQ(payments(QStringLiteral("00021")),
              (QVector<FkdRow> {{cash, 10.4, QStringLiteral("付款")}}));
    EXPECT_EQ(Money::fromVariant(
                  scalar(QStringLiteral("select sum(PaidIn) from xsmx where OddNumbers='00021'"))),
              10.4_yuan);
}

TEST_P(SettlementTest, the_payment_slip_is_queued_with_the_settlement)
{
    m_settings.slipCopies = 2;
    const SettlementResult r = settle({{cash, 87.5}});
    ASSERT_TRUE(r.settled());
    // Two copies make two print tasks, each a row in dyrw.
    EXPECT_EQ(r.slip.tasks, 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dyrw where PrintType='付款单' and "
                                    "OddNumbers=? and Printer='收银'"),
                     {bill})
                  .toInt(),
              2);

    db().exec(QStringLiteral("delete from dyrw"));
    db().exec(QStringLiteral("update xsmx set Checkout=0 where OddNumbers=?"), {bill});
    // With slips off, the settlement queues nothing.
    m_settings.printSlip = false;
    ASSERT_TRUE(settle({{cash, 87.5}}).settled());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from dyrw")).toInt(), 0);
}

TEST_P(SettlementTest, a_failure_in_the_middle_leaves_the_bill_untouched)
{
    GintXtcsAccurate = 1; // a rounding booking is written before the failure too
    // PaidIn 56.03 gives the bill a total that one decimal must round.
    db().exec(QStringLiteral("update xsmx set PaidIn=56.03 where ProductNo='D01' and "
                             "OddNumbers=?"),
              {bill});
    // A provisional 20 cash row that the failing settlement would have confirmed.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout) values (?, ?, 20, '付款', 0)"),
              {bill, cash});
    // Without the print-task table the slip cannot be queued, so the settlement fails part-way;
    // the unchanged snapshot shows that its earlier writes, the rounding booking included, were
    // undone.
    db().exec(QStringLiteral("drop table dyrw"));
    const QString before = snapshot();
    // The storage failure comes out of settle as StorageError, not as a refusal.
    EXPECT_THROW(settle({{cash, 100}}), StorageError);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementTest, refusals_write_nothing)
{
    // A card payment needs its cloud booking, which this settlement is not given.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout, MemberNo, MemberCardNo) values (?, ?, 20, '付款', 0, "
                             "'V1', 'C9')"),
              {bill, QStringLiteral("会员卡(金卡)")});
    const QString before = snapshot();
    // The card row's 20 plus 67.5 cash make the 87.5 due, so only the card row stands in the way
    // of the first case.
    const struct
    {
        const char *name;
        QVector<Payment> payments;
        QString method;
        QString oddNumbers;
        QString serial;
        QString refusal;
    } cases[] = {
        {"a member-card row", {{cash, 67.5}}, cash, bill, desk, SettlementText::memberNotYet},
        {"no method", {{QString(), 87.5}}, QString(), bill, desk, PaymentText::chooseMethod},
        {"amount too large", {{cash, 10000000}}, cash, bill, desk, PaymentText::tooLargeDineIn},
        {"unknown desk",
         {{cash, 87.5}},
         cash,
         bill,
         QStringLiteral("9999"),
         SettlementText::unknownDesk},
        {"nothing open",
         {{cash, 87.5}},
         cash,
         QStringLiteral("00099"),
         desk,
         SettlementText::nothingOpen},
    };
    // One snapshot serves every case: each refusal must leave it unchanged, while the provisional
    // rows the helper types stay outside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settle(c.payments, c.method, c.oddNumbers, c.serial).refusal, c.refusal);
        EXPECT_EQ(snapshot(), before);
    }
}

// The typed amount, the rest and the change all go in the chosen method: a member card's is
// never one of them, on either screen, or the bill would be settled on card money no card paid.
TEST_P(SettlementTest, a_member_cards_method_neither_pays_nor_gives_change_without_the_card)
{
    const QString card = QStringLiteral("会员卡");
    const QString before = snapshot();
    const struct
    {
        const char *name;
        QVector<Payment> entered;
        const char *typed;
    } cases[] = {
        {"typed in the card's method", {}, "50"},
        {"the whole bill in the card's method", {}, ""},
        {"the rest in the card's method", {{cash, 50}}, ""},
        {"the change in the card's method", {{cash, 100}}, ""},
    };
    // Both screens, each case from an empty fkd, with the desk naming member V1.
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == CheckoutKind::DineIn ? " dine-in" : ""));
            db().exec(QStringLiteral("delete from fkd"));
            CheckoutBill b;
            b.kind = kind;
            b.oddNumbers = bill;
            b.deskNo = desk;
            b.memberNo = QStringLiteral("V1"); // a desk's member is no card read
            PaymentEntry entry(
                b, {m_settings.cashierNo, m_settings.cashierName, m_settings.machineNo});
            for (const Payment &p : c.entered)
                ASSERT_EQ(entry.addPayment(db(), p.method, QString::number(p.amount)), QString());
            const QVector<FkdRow> entered = payments();
            // Whether the typed amount, the whole bill, the rest or the change would go in the
            // card's method, settle refuses with cardOnMemberPage.
            EXPECT_EQ(CheckoutSettlement(b, m_settings)
                          .settle(card, QLatin1String(c.typed), {}, settledAt)
                          .refusal,
                      PaymentText::cardOnMemberPage);
            EXPECT_EQ(snapshot(), before);
            // The rows typed before stay exactly as entered.
            EXPECT_EQ(payments(), entered);
        }
    }
    // Paid in full in cash, the card's method chosen writes nothing in it: the bill settles.
    db().exec(QStringLiteral("delete from fkd"));
    const SettlementResult r = settle({{cash, 87.5}}, card);
    ASSERT_TRUE(r.settled()) << r.refusal.toStdString();
    EXPECT_EQ(payments(), (QVector<FkdRow> {{cash, 87.5, QStringLiteral("付款")}}));
}

// Two dishes at 99,999,999.99 (the largest price a download takes), 6000 of each.
TEST_P(SettlementTest, a_bill_summing_past_the_range_is_refused_never_settled_for_nothing)
{
    // 6000 × 99,999,999.99 = 599,999,999,940 per dish, so the two together pass 1.1 × 10^12.
    db().exec(QStringLiteral("update xsmx set Number=6000, Money=599999999940, "
                             "PaidIn=599999999940 where OddNumbers=? and ProductNo in "
                             "('D01','D02')"),
              {bill});
    // Reading the totals itself throws MoneyRangeError; settle instead reports the pastRange
    // refusal on both screens and writes nothing.
    EXPECT_THROW(ReadBillTotals(db(), bill), MoneyRangeError);
    const QString before = snapshot();
    for (const CheckoutKind kind : {CheckoutKind::DineIn, CheckoutKind::FastFood}) {
        CheckoutBill b;
        b.kind = kind;
        b.oddNumbers = bill;
        b.deskNo = desk;
        const SettlementResult r
            = CheckoutSettlement(b, m_settings).settle(cash, QString(), {}, settledAt);
        EXPECT_EQ(r.refusal, SettlementText::pastRange) << int(kind);
        EXPECT_EQ(snapshot(), before) << int(kind);
        EXPECT_TRUE(payments().isEmpty()) << int(kind);
    }
}

TEST_P(SettlementTest, a_typed_amount_that_is_no_amount_is_refused_not_taken_as_nothing)
{
    const QString before = snapshot();
    // Each case is checked by typedAmountRefusal alone and by a full settle, which must refuse
    // with the same text. A too-large typed amount is SettlementText::typedTooLarge on fast food
    // but PaymentText::tooLargeDineIn on dine-in.
    const struct
    {
        CheckoutKind kind;
        const char *typed;
        QString refusal;
    } cases[] = {
        {CheckoutKind::DineIn, "1000000000000", PaymentText::tooLargeDineIn},
        {CheckoutKind::DineIn, "NaN", PaymentText::notAnAmount},
        {CheckoutKind::DineIn, "0x10", PaymentText::notAnAmount},
        {CheckoutKind::FastFood, "1e12", SettlementText::typedTooLarge},
        {CheckoutKind::FastFood, "1..2", PaymentText::notAnAmount},
        // Too long for the fast-food box: read as 0, which must not settle unseen.
        {CheckoutKind::FastFood, "99998.99", SettlementText::typedTooLarge},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        CheckoutBill b;
        b.kind = c.kind;
        b.oddNumbers = bill;
        b.deskNo = desk;
        const CheckoutSettlement settlement(b, m_settings);
        EXPECT_EQ(settlement.typedAmountRefusal(QLatin1String(c.typed)), c.refusal);
        EXPECT_EQ(CheckoutSettlement(b, m_settings)
                      .settle(cash, QLatin1String(c.typed), {}, settledAt)
                      .refusal,
                  c.refusal);
        EXPECT_EQ(snapshot(), before);
        // No row is written, not even a provisional one.
        EXPECT_TRUE(payments().isEmpty());
    }
}

TEST_P(SettlementTest, a_row_that_only_names_the_desk_member_is_no_card_payment)
{
    // The dine-in payment row carries the desk's member number whatever the method.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout, MemberNo) values (?, ?, 87.5, '付款', 0, 'V1')"),
              {bill, cash});
    // The row names the desk's member but carries no card number and a cash method, so it is paid
    // as cash; the card row in refusals_write_nothing has a card number and the card's method.
    const SettlementResult r = settle({}, cash);
    EXPECT_TRUE(r.settled()) << r.refusal.toStdString();
}

TEST_P(SettlementTest, a_reopened_bill_settles_only_what_is_still_unpaid)
{
    // An earlier checkout of the bill; then one more dish was added to it.
    db().exec(QStringLiteral("insert into fkd (OddNumbers, PaymentMethod, PaymentMoney, Flag, "
                             "Checkout) values (?, ?, 100, '付款', 1)"),
              {bill, cash});
    // Had the earlier 100 counted, 187.5 paid would give 100 change; change 0 and a single method
    // entry show that only the new row is settled.
    const SettlementResult r = settle({{cash, 87.5}});
    ASSERT_TRUE(r.settled());
    EXPECT_EQ(r.change, 0_yuan);
    EXPECT_EQ(r.methodList, QStringLiteral("现金;"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from fkd where OddNumbers=?"), {bill}).toInt(),
              2);
}

TEST_P(SettlementTest, a_second_settlement_of_the_same_bill_is_refused)
{
    ASSERT_TRUE(settle({{cash, 87.5}}).settled());
    const QString before = snapshot();
    // The first settlement closed every line, so nothing is open; the helper's new typed row is
    // provisional and outside the snapshot.
    EXPECT_EQ(settle({{cash, 87.5}}).refusal, SettlementText::nothingOpen);
    EXPECT_EQ(snapshot(), before);
}

TEST_P(SettlementTest, the_bill_is_read_and_closed_through_its_own_lines_only)
{
    // The statistics as the night's analyze leaves them, every line of a long history settled;
    // then the evening's open bills on other desks.
    db().exec(QStringLiteral("update xsmx set Checkout=2 where Checkout=0"));
    QVector<QVariantList> lines;
    // 2000 settled lines, one bill each, numbered 9 followed by five digits, all on desk 0001.
    for (int i = 0; i < 2000; ++i)
        lines.append({QStringLiteral("9%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("0001"),
                      1, QStringLiteral("D01"), 1});
    const QStringList columns {QStringLiteral("OddNumbers"), QStringLiteral("SerialNumber"),
                               QStringLiteral("Checkout"), QStringLiteral("ProductNo"),
                               QStringLiteral("Number")};
    db().insertRows(QStringLiteral("xsmx"), columns, lines);
    db().exec(QStringLiteral("analyze"));
    // Reopened after the statistics were taken, so the statistics count no open line.
    db().exec(QStringLiteral("update xsmx set Checkout=0 where Checkout=2"));
    lines.clear();
    // 300 open lines: 30 bills of ten lines each, numbered 8 followed by four digits, on desks
    // 1000 to 1029.
    for (int i = 0; i < 300; ++i)
        lines.append({QStringLiteral("8%1").arg(i / 10, 4, 10, QLatin1Char('0')),
                      QStringLiteral("1%1").arg(i / 10, 3, 10, QLatin1Char('0')), 0,
                      QStringLiteral("D01"), 1});
    db().insertRows(QStringLiteral("xsmx"), columns, lines);

    QString trace;
    {
        // Captures each statement the settlement runs while it is in scope; the text is taken
        // before it is destroyed.
        SqlTraceCapture capture;
        ASSERT_TRUE(settle({{cash, 87.5}}).settled());
        trace = capture.text();
    }
    // Through an index led by Checkout the engine would walk every open line of the
    // restaurant for each statement of the settlement.
    int checked = 0;
    for (const QString &line : trace.split(QLatin1Char('\n'))) {
        // Only statements on xsmx that select by bill number are checked.
        if (!line.startsWith(QLatin1String("SQL: ")) || !line.contains(QLatin1String("xsmx"))
            || !line.contains(QLatin1String("OddNumbers=?")))
            continue;
        // Cuts the "SQL: " prefix and the bound values that follow two spaces and a bracket.
        const QString sql = line.mid(5, line.lastIndexOf(QLatin1String("  [")) - 5);
        const QString plan = planOf(db(), sql);
        EXPECT_TRUE(plan.contains(QLatin1String("ix_xsmx_oddnumbers"))) << sql.toStdString() << "\n"
                                                                        << plan.toStdString();
        EXPECT_FALSE(plan.contains(QLatin1String("ix_xsmx_checkout"))) << sql.toStdString() << "\n"
                                                                       << plan.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 3); // the sums, the stock and the closing of the lines
}

TEST(SettlementSettingsTest, fast_food_settings_reach_the_receipt_printer_and_room_01)
{
    // The printer list is written to a temporary program folder, with a POS80 device file in that
    // folder.
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("printers.ini"),
                     "[POS80]\nDevice=" + folder.file(QStringLiteral("pos80.bin")).toUtf8() + "\n");
    GintXtcsIsWarehouses = 1;
    GstrGzzOutboundWarehouse = QStringLiteral(" ");
    // fromGlobals writes back too: a blank outbound room becomes 01 both in the settings and in
    // GstrGzzOutboundWarehouse.
    const SettlementSettings s = SettlementSettings::fromGlobals(CheckoutKind::FastFood);
    // Without a check the receipts would never be queued.
    ASSERT_TRUE(s.printerInstalled);
    EXPECT_TRUE(s.printerInstalled(QStringLiteral("POS80")));
    EXPECT_EQ(s.warehouse, QStringLiteral("01"));
    EXPECT_EQ(GstrGzzOutboundWarehouse, QStringLiteral("01"));

    // A till without stock rooms keeps its setting as it is.
    GintXtcsIsWarehouses = 0;
    GstrGzzOutboundWarehouse.clear();
    SettlementSettings::fromGlobals(CheckoutKind::FastFood);
    EXPECT_TRUE(GstrGzzOutboundWarehouse.isEmpty());
}

// Each test runs once per engine in testEngines, named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, SettlementTest, ::testing::ValuesIn(testEngines()), engineName);

} // namespace
