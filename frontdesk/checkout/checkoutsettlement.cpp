#include "checkoutsettlement.h"

#include "adjustmentjournal.h"
#include "paymententry.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>
#include <frontdesk/main/systemparameters.h>
#include <frontdesk/members/memberbookings.h>
#include <frontdesk/printing/billslips.h>
#include <frontdesk/printing/kitchentickets.h>
#include <frontdesk/tables/billnumbers.h>
#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/salestock.h>

#include <common/GlobalVal.h>
#include <common/billpayments.h>
#include <common/deskstate.h>
#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>
#include <platform/printing/printers.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <optional>

namespace SettlementText {
const QString confirm = QStringLiteral("确定要结账吗?");
const QString enterAmount = QStringLiteral("请先输入付款金额！");
const QString shortfall = QStringLiteral("付款金额不足!");
const QString typedTooLarge = QStringLiteral("输入的金额过大!");
const QString invoiceMark = QStringLiteral("(发票已开)");
const QString memberNotYet = QStringLiteral("会员卡付款暂不能结账，请选择其他付款方式！");
const QString nothingOpen = QStringLiteral("此单没有未结账的菜品！");
const QString unknownWarehouse = QStringLiteral("出库仓库编号无效，无法扣减库存！");
const QString unknownDesk = QStringLiteral("找不到该桌台！");
const QString debtMethod = QStringLiteral("欠款");
const QString paidEnough = QStringLiteral("付款金额已经足够，不需再签单结账！");
const QString pastRange = QStringLiteral("此单金额超出范围，无法结账！");
} // namespace SettlementText

namespace {

// Paid and due this close are equal: neither change nor shortfall.
// Paid and due count as equal within this much.
constexpr Money moneyTolerance = Money::fromUnits(90);
constexpr Money fastFoodTypedLimit = Money::yuan(99999);

const QString empty = QStringLiteral("");
const QString fastFoodDesk = QStringLiteral("快餐");
const QString discountedMark = QStringLiteral("(折)");

SettlementResult refused(const QString &why)
{
    SettlementResult r;
    r.refusal = why;
    return r;
}

/** The row that closes the gap between paid and due, decided before anything is written. */
struct ClosingRow
{
    QString refusal;
    Money amount; // 0: none
    QString flag;
};

// The till's mark in zzgl.Conflict: its machine number, else the one the forms claim with.
int conflictMark(const QString &machineNo)
{
    bool ok = false;
    const int mark = machineNo.trimmed().toInt(&ok);
    return ok ? mark : MachineNoAsConflict();
}

// The day's next serial after v: "99999" wraps to "00001", as five digits always.
QString serialAfter(const QString &v)
{
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    if (!ok || n >= 99999)
        return QStringLiteral("00001");
    return QStringLiteral("%1").arg(n + 1, 5, 10, QLatin1Char('0'));
}

} // namespace

SettlementSettings SettlementSettings::fromGlobals(CheckoutKind kind)
{
    SettlementSettings s;
    if (kind == CheckoutKind::DineIn) {
        s.mustPayInFull = GrecSystemInfo.int_g_jzsrje == 1;
        s.clearDesk = GrecSystemInfo.int_g_sfzjqt == 1;
        s.warehouses = GrecSystemInfo.int_g_dkf == 1;
        s.warehouse = GrecSystemInfo.str_g_chkf;
    } else {
        s.mustPayInFull = GintXtcsCheckInputAmount == 1;
        s.warehouses = GintXtcsIsWarehouses == 1;
        if (s.warehouses && GstrGzzOutboundWarehouse.trimmed().isEmpty())
            GstrGzzOutboundWarehouse = QStringLiteral("01");
        s.warehouse = GstrGzzOutboundWarehouse;
        s.kitchenPrint = GintXtcsIsKitchenPrint == 1;
        s.kitchenMode = GintXtcsKitchenMode;
        s.accountPrinter = GstrGzzAccountPrinter;
        // Without a check every receipt would be dropped as "printer not installed".
        s.printerInstalled
            = [](const QString &printer) { return Printers(GstrProgramDir).isInstalled(printer); };
    }
    s.slipFormat = GintJzdgs;
    s.slipCopies = GintXtcsReceiptNumber;
    const PaymentCashier cashier = PaymentCashier::fromGlobals(kind);
    s.cashierNo = cashier.cashierNo;
    s.cashierName = cashier.cashierName;
    s.machineNo = cashier.machineNo;
    return s;
}

MemberBookingSteps MemberBookingStepsFor(TTransferInfoService &client,
                                         std::function<QDateTime()> clock)
{
    const auto bookings = [&client, clock] {
        MemberBookings b(client);
        if (clock)
            b.setClock(clock);
        return b;
    };
    MemberBookingSteps steps;
    steps.book = [bookings](Database db, const QString &oddNumbers) {
        return bookings().bookBill(db, oddNumbers);
    };
    steps.settle = &MemberBookings::settleBill;
    steps.afterSettled = [bookings](Database db) { bookings().settleTakenOff(db); };
    return steps;
}

CheckoutSettlement::CheckoutSettlement(CheckoutBill bill, SettlementSettings settings)
    : m_bill(std::move(bill))
    , m_settings(std::move(settings))
{ }

void CheckoutSettlement::step(const char *name) const
{
    if (m_observer)
        m_observer(name);
}

QString CheckoutSettlement::typedAmountRefusal(const QString &typedAmount) const
{
    const PaymentEntry::TypedAmount typed
        = PaymentEntry(m_bill, {m_settings.cashierNo, m_settings.cashierName, m_settings.machineNo})
              .readTyped(typedAmount);
    if (m_bill.isDineIn() || typed.refusal == PaymentText::notAnAmount)
        return typed.refusal;
    return !typed.refusal.isEmpty() || typed.amount >= fastFoodTypedLimit
        ? SettlementText::typedTooLarge
        : QString();
}

bool CheckoutSettlement::isMemberPayment(const QString &method, const QString &memberNo,
                                         const QString &cardNo)
{
    return MemberBookings::isCardPayment(method, memberNo, cardNo);
}

QString CheckoutSettlement::warehouseColumn(const QString &code)
{
    return SaleStock::warehouseColumn(code);
}

namespace {

ClosingRow decideClosingRow(const PaymentEntry::PaidSoFar &soFar, Money due, bool mustPayInFull,
                            const QString &method, bool dineIn)
{
    ClosingRow row;
    const Money paid = RoundCents(soFar.paid);
    const bool anyPayment = soFar.provisionalRows > 0;
    if (!anyPayment) {
        if (mustPayInFull && due.isPositive()) {
            row.refusal = dineIn ? SettlementText::enterAmount : SettlementText::shortfall;
            return row;
        }
        row.amount = due;
        row.flag = PaymentText::payFlag;
    } else if (paid - due > moneyTolerance) {
        row.amount = -RoundCents(paid - due);
        row.flag = PaymentText::changeFlag;
    } else if (due - paid > moneyTolerance) {
        if (mustPayInFull && due.isPositive()) {
            row.refusal = SettlementText::shortfall;
            return row;
        }
        row.amount = RoundCents(due - paid);
        row.flag = PaymentText::payFlag;
    }
    if (!row.amount.isZero() && method.isEmpty())
        row.refusal = PaymentText::chooseMethod;
    // The rest paid, or change given, in a card's method would be card money no card moved.
    else if (!row.amount.isZero() && PaymentEntry::isCardMethod(method))
        row.refusal = PaymentText::cardOnMemberPage;
    return row;
}

} // namespace

SettlementResult CheckoutSettlement::settle(const QString &method, const QString &typedAmount,
                                            const FastFoodSale &sale, const QDateTime &now)
{
    bool typedTakenBack = false;
    SettlementResult result;
    try {
        // Most bills have no card to book: settled in one transaction, whose own read finds a
        // card and then leaves the bill as it was for the way that books the cards first.
        bool cards = false;
        result = settleOnce(method, typedAmount, sale, now, typedTakenBack, &cards);
        if (cards) {
            typedTakenBack = false;
            result = settleOnce(method, typedAmount, sale, now, typedTakenBack, nullptr);
        }
    } catch (const MoneyRangeError &) {
        // A sum past the range reads as no amount at all: the transaction went back with it.
        result = refused(SettlementText::pastRange);
    }
    if (!result.settled() && typedTakenBack) {
        // The refusal took the typed amount back with the rest: it stays on the bill for the
        // next try, as a payment added on its own does.
        PaymentEntry(m_bill, {m_settings.cashierNo, m_settings.cashierName, m_settings.machineNo})
            .addPayment(Database::main(), method.trimmed(), typedAmount);
    }
    if (result.settled() && m_bookings.afterSettled) {
        try {
            m_bookings.afterSettled(Database::main());
        } catch (const StorageError &e) {
            // The sale is settled; what is left stays in the journal for the next look.
            qWarning().noquote() << "member give-backs:" << e.logText();
        }
    }
    return result;
}

// The open lines' count and sums, with the desk's start time, and what the payment slip and
// the journal need to know, in one read.
struct CheckoutSettlement::OpenBill
{
    int lines = 0;
    CheckoutTotals totals;
    QString startTime;
    int ordered = 0; // open lines with IsOrder 1: the payment slip lists them
    int orderedBefore = 0; // settled lines with IsOrder 1 of an earlier checkout
    bool journaled = false; // the bill has adjustments to forget
    bool owesGiveBacks = false; // read with the payments only
};

// The texts the lines keep, from the payment rows the settlement confirms, and the payment
// slip of the bill.
struct CheckoutSettlement::LineTexts
{
    QString invoice;
    QString memberNos;
    QString cardNos;
    QString customers;
    BillSlips::SettledBill slip;
};

CheckoutSettlement::OpenBill CheckoutSettlement::readOpenBill(Database db,
                                                              QVector<PaymentRow> *payments) const
{
    const SqlCondition open = OpenLines(m_bill);
    const SqlCondition settled = SettledLines(m_bill);
    const SqlCondition journalRows = AdjustmentJournal(m_bill).scope();
    QString sql = QStringLiteral("select count(*) as n, sum(Money) as m, sum(PaidIn) as p, "
                                 "sum(Number) as q, "
                                 "(select StartTime from zzgl where SerialNumber=?) as st, "
                                 "sum(case when IsOrder=1 then 1 else 0 end) as o, "
                                 "(select count(*) from xsmx where ")
        + settled.sql + QStringLiteral(" and IsOrder=1) as ob, (select count(*) from jztz where ")
        + journalRows.sql + QStringLiteral(") as j");
    QVariantList values = QVariantList {m_bill.deskNo} + settled.values + journalRows.values;
    if (payments) {
        sql += QStringLiteral(", ") + MemberBookings::owedCountSql() + QStringLiteral(" as g");
        values << m_bill.oddNumbers;
    }
    sql += QStringLiteral(" from xsmx where ") + open.sql;
    values += open.values;
    int at = 0;
    if (payments) {
        // The payment rows ride on the sums' one row: the bill as it stands in one read.
        sql = QStringLiteral("select ") + PaymentEntry::allRowsColumns(QStringLiteral("f."))
            + QStringLiteral(", b.* from (") + sql
            + QStringLiteral(") b left join fkd f on f.OddNumbers=? order by f.zj");
        values << m_bill.oddNumbers;
        at = PaymentEntry::allRowsColumnCount();
    }
    DbRows q = db.rows(sql, values);
    OpenBill bill;
    for (bool first = true; q.next(); first = false) {
        if (payments && !q.value(0).isNull())
            payments->append(PaymentEntry::allRowOf(q));
        if (!first)
            continue;
        bill.lines = q.value(at).toInt();
        BillTotals sums;
        sums.Money = Money::fromVariant(q.value(at + 1));
        sums.PaidIn = Money::fromVariant(q.value(at + 2));
        sums.Number = q.value(at + 3).toDouble();
        bill.totals = CheckoutTotalsOf(sums);
        bill.startTime = q.value(at + 4).toString();
        bill.ordered = q.value(at + 5).toInt();
        bill.orderedBefore = q.value(at + 6).toInt();
        bill.journaled = q.value(at + 7).toInt() > 0;
        bill.owesGiveBacks = payments && q.value(at + 8).toInt() > 0;
    }
    return bill;
}

QString CheckoutSettlement::inputRefusal(const QString &typedAmount, Money typed,
                                         const QString &chosen, QString *stockColumn) const
{
    if (const QString refusal = typedAmountRefusal(typedAmount); !refusal.isEmpty())
        return refusal;
    bool unknownRoom = false;
    *stockColumn = SaleStock::roomColumn(m_settings.warehouses, m_settings.warehouse, &unknownRoom);
    if (unknownRoom)
        return SettlementText::unknownWarehouse;
    if (typed.isPositive() && chosen.isEmpty())
        return PaymentText::chooseMethod;
    if (typed.isPositive() && PaymentEntry::isCardMethod(chosen))
        return PaymentText::cardOnMemberPage;
    return QString();
}

bool CheckoutSettlement::anyCardPayment(const QVector<PaymentRow> &payments)
{
    return std::any_of(payments.begin(), payments.end(), [](const PaymentRow &r) {
        return r.checkout == 0 && isMemberPayment(r.method, r.memberNo, r.cardNo);
    });
}

bool CheckoutSettlement::hasMemberPayments(Database db) const
{
    // The open payments and the give-backs owed in one read: a row even without payments.
    int rows = 0;
    bool owed = false;
    DbRows q = db.rows(QStringLiteral("select zj, PaymentMethod, MemberNo, MemberCardNo, ")
                           + MemberBookings::owedCountSql()
                           + QStringLiteral(" from (select 1 as one) k left join fkd on ")
                           + BillPayments::openSql(),
                       {m_bill.oddNumbers, m_bill.oddNumbers});
    while (q.next()) {
        // A card give-back an earlier reversal of the bill still owes is retried with the
        // bookings.
        owed = owed || q.value(4).toInt() > 0;
        if (!q.value(0).isNull())
            rows += isMemberPayment(q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString())
                ? 1
                : 0;
    }
    return rows > 0 || owed;
}

QString CheckoutSettlement::memberRefusal(Database db, const PaymentEntry &entry,
                                          const QString &chosen) const
{
    using namespace SettlementText;
    if (m_bill.isDineIn()
        && db.scalar(QStringLiteral("select count(*) from zzgl where SerialNumber=?"),
                     {m_bill.deskNo})
                .toInt()
            == 0)
        return unknownDesk;
    const OpenBill before = readOpenBill(db);
    if (before.lines == 0)
        return nothingOpen;
    const Money due = before.totals.toCollect;
    const ClosingRow closing = decideClosingRow(entry.paidSoFar(db), due, m_settings.mustPayInFull,
                                                chosen, m_bill.isDineIn());
    if (!closing.refusal.isEmpty())
        return closing.refusal;
    if (!m_bookings.book || !m_bookings.settle)
        return memberNotYet;
    return QString();
}

LaterCount CheckoutSettlement::claimDesk(Database db, const QString &time,
                                         SettlementResult &result) const
{
    // Claimed for this till with the table rules' compare-and-set, whoever opened the form: a
    // desk another till is changing is left alone. The same update leaves the desk settled, as
    // the commit will show it (a refusal rolls it back), and holds the desk row, so a second
    // till settling the same desk waits here. The bill's read goes in the same round trip.
    const int me = conflictMark(m_settings.machineNo);
    result.deskFlag = m_settings.clearDesk ? DeskState::Free : DeskState::Paid;
    result.deskStatus = DeskState::statusText(result.deskFlag);
    return db.execLaterCounted(
        QStringLiteral("update zzgl set Flag=?, Status=?, CheckoutTime=?, Conflict=0, "
                       "CurDiscounted=1, CurDiscountYHed=0 where SerialNumber=? and "
                       "(Conflict=0 or Conflict is null or Conflict=?)"),
        {result.deskFlag, result.deskStatus, time, m_bill.deskNo, me});
}

QString CheckoutSettlement::claimRefusal(Database db, const LaterCount &claimed) const
{
    if (claimed.changed() > 0)
        return QString();
    const bool exists = db.scalar(QStringLiteral("select count(*) from zzgl where SerialNumber=?"),
                                  {m_bill.deskNo})
                            .toInt()
        > 0;
    return exists ? DispatchRules::lockedByOtherTill : SettlementText::unknownDesk;
}

QString CheckoutSettlement::takeDailySerial(Database db, const FastFoodSale &sale,
                                            const QDateTime &now, SettlementResult &result) const
{
    // The day's serials are shared by every till: one taken meanwhile moves this sale on.
    TakeSerialGuard(db, SerialGuard::DailySerial);
    const QString highest = DaysHighestSerial(db, now.date(), m_bill.oddNumbers);
    result.serial = sale.serial;
    if (!highest.isEmpty() && !(highest < sale.serial)) {
        result.serial = serialAfter(highest);
        const SqlCondition open = OpenLines(m_bill);
        db.exec(QStringLiteral("update xsmx set bz9=? where ") + open.sql,
                QVariantList {result.serial} + open.values);
    }
    const QString dayHighest = std::max(highest, result.serial);
    RecordDailySerial(db, now.date(), dayHighest);
    return dayHighest;
}

QString CheckoutSettlement::writeClosingRows(Database db, PaymentEntry &entry,
                                             const QString &chosen, const QString &time,
                                             const QString &startTime, SettlementResult &result,
                                             QVector<PaymentRow> &payments) const
{
    using namespace SettlementText;
    const bool dineIn = m_bill.isDineIn();
    const auto written = [&payments](qint64 key, const QString &rowMethod, Money amount,
                                     const QString &flag, const QString &customer) {
        PaymentRow r;
        r.zj = key;
        r.method = rowMethod;
        r.amount = amount;
        r.flag = flag;
        r.customer = customer;
        payments.append(r);
    };
    // The rows this settlement writes go in as confirmPayments() leaves the others.
    const QString invoice = !dineIn && m_settings.invoice ? invoiceMark : empty;
    const auto confirmed = [&](NewPaymentRow &row) {
        row.checkout = 1;
        row.paymentTime = time;
        row.startTime = dineIn ? startTime + empty : time;
        row.flag += invoice;
    };
    if (!m_signing.isEmpty()) {
        // The debt goes in with the settlement: a refusal leaves no debt behind.
        const Money paid = RoundCents(entry.paidSoFar(payments).paid);
        if (!(result.due > paid))
            return paidEnough;
        if (result.due - paid > moneyTolerance) {
            const Money debt = result.due - paid;
            NewPaymentRow row;
            row.deskNo = m_bill.deskNo;
            row.oddNumbers = m_bill.oddNumbers;
            row.method = debtMethod;
            row.amount = debt;
            row.flag = PaymentText::payFlag;
            row.customer = m_signing;
            row.cashierNo = m_settings.cashierNo;
            row.cashierName = m_settings.cashierName;
            row.machineNo = m_settings.machineNo;
            row.remarks = dineIn ? empty : QStringLiteral("快餐外卖");
            confirmed(row);
            const qint64 zj = row.append(db);
            written(zj, debtMethod, debt, PaymentText::payFlag, m_signing);
        }
    }
    const ClosingRow closing = decideClosingRow(entry.paidSoFar(payments), result.due,
                                                m_settings.mustPayInFull, chosen, dineIn);
    if (!closing.refusal.isEmpty())
        return closing.refusal;
    if (!closing.amount.isZero()) {
        NewPaymentRow row = entry.newRow(chosen, closing.amount, closing.flag);
        confirmed(row);
        const qint64 zj = row.append(db);
        written(zj, chosen, closing.amount, closing.flag, empty);
    }
    return QString();
}

CheckoutSettlement::LineTexts CheckoutSettlement::sumPayments(const QVector<PaymentRow> &payments,
                                                              SettlementResult &result) const
{
    // The texts the lines keep, from the rows this settlement confirms, in row order.
    LineTexts texts;
    texts.invoice = !m_bill.isDineIn() && m_settings.invoice ? SettlementText::invoiceMark : empty;
    texts.memberNos = empty;
    texts.cardNos = empty;
    texts.customers = empty;
    result.methodList = empty;
    // The payment slip lists every settled payment of the bill: these and earlier ones.
    BillSlips::SettledBill &slip = texts.slip;
    for (const PaymentRow &r : payments) {
        if (r.checkout == 1 || r.checkout == 0) {
            slip.paymentKeys.append(r.zj);
            slip.anyMember = slip.anyMember || !r.memberNo.isEmpty();
        }
        if (r.checkout != 0)
            continue;
        result.methodList += r.method + QStringLiteral(";");
        texts.memberNos += r.memberNo;
        texts.cardNos += r.cardNo;
        texts.customers += r.customer;
        if (r.flag == PaymentText::singleLineFlag)
            continue;
        if (r.flag == PaymentText::changeFlag)
            result.change -= r.amount;
        else
            result.paid += r.amount;
    }
    return texts;
}

void CheckoutSettlement::confirmPayments(Database db, const QString &time, const QString &startTime,
                                         const QString &invoice, bool anyOpen) const
{
    if (m_bill.isDineIn()) {
        if (!anyOpen)
            return;
        db.exec(QStringLiteral("update fkd set Checkout=1, PaymentTime=?, StartTime=? where ")
                    + BillPayments::openSql(),
                {time, startTime + empty, m_bill.oddNumbers});
        return;
    }
    if (anyOpen)
        db.exec(QStringLiteral("update fkd set Checkout=1, PaymentTime=?, StartTime=?, "
                               "Flag=case when Flag=? then ? else coalesce(Flag,'')||? end where ")
                    + BillPayments::openSql(),
                {time, time, PaymentText::partPayFlag, PaymentText::payFlag + invoice, invoice,
                 m_bill.oddNumbers});
    if (m_settings.kitchenPrint) {
        KitchenSend send;
        send.bill = m_bill.oddNumbers;
        send.mode = m_settings.kitchenMode;
        send.marksLines = false;
        KitchenTickets::send(send);
    }
    BillSlips::checkOffList(m_bill.oddNumbers, fastFoodDesk);
}

LaterCount CheckoutSettlement::closeDineIn(Database db, const OpenBill &bill, const QString &time,
                                           LineTexts &texts, SettlementResult &result) const
{
    const SqlCondition open = OpenLines(m_bill);
    BillSlips::SettledBill &slip = texts.slip;
    // The lines close with the payment slip's stamp on those it lists. Nothing below depends on
    // how many: the count goes with the slip's printers' read, or with the commit.
    slip.stamp = m_settings.printSlip ? BillSlips::newStamp() : empty;
    const LaterCount closed = db.execLaterCounted(
        QStringLiteral("update xsmx set Checkout=1, CheckoutTime=?, MethodPayment=?, "
                       "MemberNo=?, MemberCardCode=?, "
                       "GuestInfo=coalesce(GuestInfo,'')||?, "
                       "bz5=case when IsOrder=1 then ? else ? end where ")
            + open.sql,
        QVariantList {time, result.methodList, texts.memberNos, texts.cardNos, texts.customers,
                      slip.stamp, empty}
            + open.values);
    step("desk");
    if (!m_settings.printSlip)
        return closed;
    slip.lines = bill.ordered;
    if (bill.orderedBefore > 0) {
        // A desk reopened after a checkout: its earlier lines are on this slip too.
        const SqlCondition settled = SettledLines(m_bill);
        slip.lines
            += db.exec(QStringLiteral("update xsmx set bz5=? where ") + settled.sql
                           + QStringLiteral(" and IsOrder=1 and coalesce(bz5,'')<>?"),
                       QVariantList {slip.stamp} + settled.values + QVariantList {slip.stamp});
    }
    result.slip = BillSlips::paymentSlip(m_bill.oddNumbers, m_bill.deskNo, m_settings.slipFormat,
                                         m_settings.slipCopies, slip);
    return closed;
}

void CheckoutSettlement::closeFastFood(Database db, const QString &time, const LineTexts &texts,
                                       const FastFoodSale &sale, const QString &dayHighest,
                                       SettlementResult &result) const
{
    const SqlCondition open = OpenLines(m_bill);
    result.linesClosed = db.exec(
        QStringLiteral("update xsmx set Flag=coalesce(Flag,'')||?, Checkout=1, IsOrder=1, "
                       "StartTime=?, CheckoutTime=?, MethodPayment=?, MemberNo=?, "
                       "MemberCardCode=?, GuestNumber=1, "
                       "GuestInfo=coalesce(GuestInfo,'')||?, "
                       "PriceMode=case when Money>PaidIn then coalesce(PriceMode,'')||? "
                       "else PriceMode end where ")
            + open.sql,
        QVariantList {texts.invoice, time, time, result.methodList, texts.memberNos, texts.cardNos,
                      texts.customers, discountedMark}
            + open.values);
    if (m_settings.printSlip) {
        for (int i = 0; i < m_settings.slipCopies; ++i) {
            const PrintOutcome o = BillSlips::fastFoodSlip(
                m_bill.oddNumbers, m_settings.accountPrinter, m_settings.printerInstalled);
            result.slip.tasks += o.tasks;
            result.slip.lines = o.lines;
        }
    }
    // This till's held, delivered and settled sales count; the sale just closed is one.
    result.nextWaterNo = std::max(NextFastFoodWaterNo(db, m_settings.machineNo), sale.waterNo + 1);
    result.nextOddNumbers = FastFoodBillNumber(m_settings.machineNo, result.nextWaterNo);
    QString nextOwn;
    {
        DbRows q = db.rows(QStringLiteral("select max(bz9), count(*) from xsmx where "
                                          "OddNumbers=?"),
                           {result.nextOddNumbers});
        if (q.next()) {
            nextOwn = q.value(0).toString();
            result.nextBillEmpty = q.value(1).toInt() == 0;
        }
    }
    // The day's highest serial is this sale's or the one it moved past, held under the serial
    // guard since: nothing to read again.
    result.nextSerial = !nextOwn.isEmpty() ? nextOwn : serialAfter(dayHighest);
}

void CheckoutSettlement::summarize(SettlementResult &result) const
{
    const QString paidText = MoneyText(RoundCents(result.paid));
    const QString changeText = MoneyText(RoundCents(result.change));
    if (m_bill.isDineIn())
        result.pnlBeforeBill = QStringLiteral("上笔[") + m_bill.deskNo
            + QStringLiteral("号桌] 付款:") + paidText + QStringLiteral(" 找零:") + changeText;
    else
        result.labfk
            = QStringLiteral("上笔 付款:") + paidText + QStringLiteral(" 找零:") + changeText;
}

SettlementResult CheckoutSettlement::settleOnce(const QString &method, const QString &typedAmount,
                                                const FastFoodSale &sale, const QDateTime &now,
                                                bool &typedTakenBack, bool *cardsFound)
{
    using namespace SettlementText;
    const bool dineIn = m_bill.isDineIn();
    const QString chosen = method.trimmed();
    Database db = Database::main();
    PaymentEntry entry(m_bill,
                       {m_settings.cashierNo, m_settings.cashierName, m_settings.machineNo});

    const Money typed = entry.typedAmount(typedAmount);
    QString stockColumn;
    if (const QString refusal = inputRefusal(typedAmount, typed, chosen, &stockColumn);
        !refusal.isEmpty())
        return refused(refusal);

    // Every refusal is decided before a card is booked: here when the bill has a card
    // payment, else in the transaction below, which decides them all again anyway. A typed
    // amount is never a card's: inputRefusal() refused that.
    const bool members = !cardsFound && hasMemberPayments(db);
    // Without a card to book (a call to the cloud, never made inside a transaction) the typed
    // amount goes in with the settlement: one commit for the whole sale.
    std::optional<DbTransaction> withTyped;
    if (typed.isPositive() && !members)
        withTyped.emplace(db);
    if (typed.isPositive()) {
        const QString refusal = entry.addPayment(db, chosen, typedAmount);
        if (!refusal.isEmpty())
            return refused(refusal);
        typedTakenBack = withTyped.has_value();
    }
    if (members) {
        if (const QString refusal = memberRefusal(db, entry, chosen); !refusal.isEmpty())
            return refused(refusal);
    }
    step("checked");
    if (members) {
        const QString message = m_bookings.book(db, m_bill.oddNumbers);
        if (!message.isEmpty())
            return refused(message);
    }
    step("booked");

    DbTransaction tx(db);
    const QString time = SystemParameters::storedTime(now);
    SettlementResult result;
    std::optional<LaterCount> claimed;
    if (dineIn)
        claimed = claimDesk(db, time, result);
    // Read once, with every payment row of the bill: the day's serial below leaves the sums as
    // they are, booking the rounding leaves the rounded amount to collect as it was, and the
    // rows written below join the payments here.
    QVector<PaymentRow> payments;
    const OpenBill bill = readOpenBill(db, &payments);
    if (claimed) {
        if (const QString refusal = claimRefusal(db, *claimed); !refusal.isEmpty())
            return refused(refusal);
    }
    if (cardsFound && (bill.owesGiveBacks || anyCardPayment(payments))) {
        *cardsFound = true;
        return refused(memberNotYet);
    }
    if (bill.lines == 0)
        return refused(nothingOpen);
    const int provisional = entry.paidSoFar(payments).provisionalRows;
    const QString startTime = dineIn ? bill.startTime : QString();
    const QString dayHighest = dineIn ? QString() : takeDailySerial(db, sale, now, result);

    result.rounding
        = BookRounding(db, m_bill.oddNumbers, dineIn ? m_bill.deskNo : QString(), bill.totals);
    result.due = bill.totals.toCollect;
    if (const QString refusal
        = writeClosingRows(db, entry, chosen, time, startTime, result, payments);
        !refusal.isEmpty())
        return refused(refusal);
    LineTexts texts = sumPayments(payments, result);
    if (members)
        m_bookings.settle(db, m_bill.oddNumbers, now);
    // Member bookings may leave rows of their own to confirm.
    confirmPayments(db, time, startTime, texts.invoice, provisional > 0 || members);

    const SqlCondition open = OpenLines(m_bill);
    SaleStock::lower(db, open.sql, open.values, stockColumn);
    step("lines");

    std::optional<LaterCount> closed;
    if (dineIn)
        closed = closeDineIn(db, bill, time, texts, result);
    else
        closeFastFood(db, time, texts, sale, dayHighest, result);
    // What the checkout gave is the bill's now: nothing is left to take back.
    if (bill.journaled)
        AdjustmentJournal(m_bill).clear(db);
    step("commit");
    tx.commit();
    if (withTyped)
        withTyped->commit();
    typedTakenBack = false;
    if (closed)
        result.linesClosed = closed->changed();

    summarize(result);
    return result;
}
