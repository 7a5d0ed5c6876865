/*
 * Returns sold lines of a bill. An unsent line is simply deleted. A sent one keeps its row: its
 * bf1 grows by what goes back, and a return line is appended with the reason, Flag returned and
 * money from LineMoney::returnOf, so Number minus bf1 shows what may still come back. A set header
 * is returned through the lines of its set, each in proportion. checkReturnButton and
 * checkQuantity give the screen's steps and refusals, and returnLine, returnDish and deleteTicked
 * repeat the checks they need inside their own transaction before writing.
 */
#include "linereturns.h"

#include "billscreen.h"
#include "salelines.h"
#include "saleordering.h"

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/tillidentity.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace LineReturnText {
const QString noQuantity = QStringLiteral("请输入退菜数量！");
const QString tooMany = QStringLiteral("退菜数量不能大于点菜数量！");
const QString confirm = QStringLiteral("确定要退菜吗？");
const QString alreadyReturned = QStringLiteral("此菜品已经退菜，不能再次退菜！");
const QString setContent = QStringLiteral("套餐内菜品不能单独退菜！");
const QString noRight = QStringLiteral("当前收款员不允许退菜!");
const QString sentQuestion = QStringLiteral("此菜品已经下单，不能清除，确定要退菜吗？");
const QString nothingTicked = QStringLiteral("没有选择菜品 或者 没有可删除的菜品!");
} // namespace LineReturnText

namespace {

// Quantities are decimals: what is left of 0.3 after 0.1 must still take 0.2 back.
constexpr double quantitySlack = 1e-9;

// The line as it stands now, only while it is open in the bill.
void readOpenLine(Query &line, const QString &bill, qint64 zj)
{
    line.setSql(QStringLiteral("select * from xsmx where zj=? and ") + BillLines::openSql(),
                {zj, bill});
    line.open();
}

double leftToReturn(const Query &line)
{
    // For example Number 3 with bf1 1 leaves 2 to return; 0 or less means the line is fully
    // returned.
    return line.asFloat(QStringLiteral("Number")) - line.asFloat(QStringLiteral("bf1"));
}

// The header's set: its open lines of a positive quantity (not return lines sharing the mark).
void readSet(Query &set, const QString &bill, const Query &header)
{
    // setLines builds the selection of the set's lines from the header's bs1 mark; Number>0 is
    // added on top of it.
    const PanelSelection lines
        = BillOrdering::setLines(bill, header.asString(QStringLiteral("bs1")).trimmed());
    set.setSql(QStringLiteral("select * from xsmx where Number>0 and ") + lines.sql
                   + QStringLiteral(" order by zj"),
               lines.values);
    set.open();
}

// How a return line differs from the line it comes from.
struct ReturnLine
{
    // Taken back from the source, handed to returnOf with returnedBefore.
    double quantity = 0;
    double returnedBefore = 0; // the source's bf1 before this return
    // Becomes the return line's IsOrder.
    bool sent = false;
    // The return line's set mark; empty for a plain return.
    QString bs1;
    bool setLine = false; // list price 0
    QString orderName;
    // The source's bz9, handed to AppendSaleLineWithSerial.
    QString serial;
    QString reason;
};

// The source's bf1 counts what goes back, and it carries the reason.
void markReturned(Query &source, double bf1, const QString &reason)
{
    // source must be on the row to change; in the set loops that is the set query's current row.
    source.edit();
    source.setValue(QStringLiteral("bf1"), bf1);
    source.setValue(QStringLiteral("RetreatReason"), reason);
    source.post();
}

qint64 appendReturnLine(Database db, const Query &source, const ReturnLine &r)
{
    // Descriptive columns come from the source row; the till, guests and order times come from
    // this till and the current bill globals instead.
    const auto text
        = [&source](const char *column) { return source.asString(QLatin1String(column)); };
    SaleLine l;
    l.OddNumbers = text("OddNumbers");
    l.WaterNo = source.asInteger(QStringLiteral("WaterNo"));
    l.StartTime = text("StartTime");
    l.CheckoutTime = text("CheckoutTime");
    l.SerialNumber = text("SerialNumber");
    l.DeskName = text("DeskName");
    l.ProductNo = text("ProductNo");
    l.BarCode = text("BarCode");
    l.ProductName = text("ProductName");
    l.ename = text("ename");
    l.Unit = text("Unit");
    l.Flavor = text("Flavor");
    l.ServiceMark = text("ServiceMark");
    l.PriceMode = text("PriceMode");
    l.IsDiscount = text("IsDiscount");
    l.LargeClass = text("LargeClass");
    l.InClass = text("InClass");
    l.SmallClass = text("SmallClass");
    l.MemberNo = text("MemberNo");
    l.MemberCardCode = text("MemberCardCode");
    l.CashierNo = text("CashierNo");
    l.CashierName = text("CashierName");
    l.ServicerNo = text("ServicerNo");
    l.ServicerName = text("ServicerName");
    l.CostPrice = source.asMoney(QStringLiteral("CostPrice"));
    l.MachineNo = ThreadTillIdentity().machineNo;
    l.Flag = SaleLineText::returned;
    l.RetreatReason = r.reason;
    l.GuestNumber = GintBillGuestNumber;
    l.GuestInfo = GstrBillGuestInfo;
    l.IsCommission = text("IsCommission");
    l.CommissionMoney = source.asMoney(QStringLiteral("CommissionMoney"));
    l.IntegralMulti = source.asFloat(QStringLiteral("IntegralMulti"));
    l.KitchenPrinting = text("KitchenPrinting");
    l.OrderMachine = ThreadTillIdentity().machineNo + QStringLiteral("前台");
    l.OrderName = r.orderName;
    l.IsOrder = r.sent ? 1 : 0;
    l.OrderTimes = GintOrderTimes;
    l.OrderTime = GstrOrderTime;
    l.bs1 = r.bs1;
    // returnOf gets both the quantity and what was returned before, so it can account for earlier
    // partial returns of the same line.
    LineMoney money = LineMoney::fromQuery(source).returnOf(r.quantity, r.returnedBefore);
    // Set lines carry list price 0, so the return line's bf3 is cleared to match.
    if (r.setLine)
        money.bf3 = Money();
    l.setMoney(money);
    // Gives back the new line's key; the callers here ignore it.
    return AppendSaleLineWithSerial(db, l, r.serial);
}

QString lineGone()
{
    return LineAdjustText::lineGone;
}

} // namespace

QStringList LineReturns::reasons(Database db)
{
    QStringList list;
    // Reason texts in SerialNumber order; an empty tcly gives an empty list.
    db.select(QStringLiteral("select RetreatReason from tcly order by SerialNumber"), {},
              [&list](QSqlQuery &q) {
                  while (q.next())
                      list << q.value(0).toString();
              });
    return list;
}

ReturnButtonCheck LineReturns::checkReturnButton(Database db, const QString &bill, qint64 zj,
                                                 bool mayReturn)
{
    using Step = ReturnButtonCheck::Step;
    ReturnButtonCheck check;
    Query line(db);
    readOpenLine(line, bill, zj);
    if (line.isEmpty())
        return {Step::Refused, lineGone()};
    // A return line itself gets the check as first constructed, with no text and no quantity set.
    if (line.asString(QStringLiteral("Flag")).trimmed() == SaleLineText::returned)
        return check;
    // Only the ReturnSent and DeleteUnsent results keep this quantity; each refusal is built fresh
    // without it.
    check.quantity = leftToReturn(line);
    if (check.quantity <= 0)
        return {Step::Refused, LineReturnText::alreadyReturned};
    // Lines inside a set go back only through their header.
    if (IsSetContentLine(line))
        return {Step::Refused, LineReturnText::setContent};
    // Sent lines need the return right and a confirmation; unsent ones are offered deletion.
    if (line.asInteger(QStringLiteral("IsOrder")) == 1) {
        if (!mayReturn)
            return {Step::Refused, LineReturnText::noRight};
        check.step = Step::ReturnSent;
        check.text = LineReturnText::sentQuestion;
        return check;
    }
    check.step = Step::DeleteUnsent;
    check.text = LineReturnText::confirm;
    return check;
}

QString LineReturns::removeUnsent(Database db, const QString &bill, qint64 zj)
{
    DbTransaction tx(db);
    Query line(db);
    readOpenLine(line, bill, zj);
    // A line sent since the button was checked is no longer deletable and is refused like a
    // vanished line.
    if (line.isEmpty() || line.asInteger(QStringLiteral("IsOrder")) == 1)
        return lineGone();
    if (IsSetHeaderLine(line)) {
        const PanelSelection set
            = BillOrdering::setLines(bill, line.asString(QStringLiteral("bs1")).trimmed());
        // A set header deletes every unsent line that its bs1 mark selects, not only its own row.
        db.exec(QStringLiteral("delete from xsmx where IsOrder=0 and ") + set.sql, set.values);
    } else {
        line.deleteRecord();
    }
    tx.commit();
    return {};
}

QString LineReturns::checkQuantity(Database db, const QString &bill, qint64 zj,
                                   const QString &typed, double *quantity)
{
    bool ok = false;
    const double q = typed.trimmed().toDouble(&ok);
    // Unreadable text, infinity, NaN, zero and negative amounts are all refused with noQuantity.
    if (!ok || !std::isfinite(q) || q <= 0)
        return LineReturnText::noQuantity;
    Query line(db);
    readOpenLine(line, bill, zj);
    if (line.isEmpty())
        return lineGone();
    // The slack lets a typed value equal to what is left pass even when the subtraction leaves a
    // tiny remainder.
    if (q > leftToReturn(line) + quantitySlack)
        return LineReturnText::tooMany;
    *quantity = q;
    return {};
}

QString LineReturns::returnLine(Database db, const QString &bill, qint64 zj, double quantity,
                                const QString &reason)
{
    DbTransaction tx(db);
    Query source(db);
    readOpenLine(source, bill, zj);
    // A return line, with its Number of 0 or less, cannot be returned again.
    if (source.isEmpty() || source.asFloat(QStringLiteral("Number")) <= 0)
        return lineGone();
    // Written as !(quantity > 0) so that NaN is refused too.
    if (!(quantity > 0))
        return LineReturnText::noQuantity;
    if (quantity > leftToReturn(source) + quantitySlack)
        return LineReturnText::tooMany;
    ReturnLine r;
    r.reason = reason;
    r.serial = source.asString(QStringLiteral("bz9"));
    if (!IsSetHeaderLine(source)) {
        // Read before markReturned raises bf1, since returnOf needs the value from before this
        // return.
        r.returnedBefore = source.asFloat(QStringLiteral("bf1"));
        markReturned(source, r.returnedBefore + quantity, reason);
        r.quantity = quantity;
        r.sent = true;
        r.orderName = source.asString(QStringLiteral("OrderName"));
        appendReturnLine(db, source, r);
        tx.commit();
        return {};
    }
    // Every line of the set in proportion to the sets returned.
    const double sets = source.asFloat(QStringLiteral("Number"));
    r.bs1 = source.asString(QStringLiteral("bs1"));
    r.setLine = true;
    r.orderName = source.asString(QStringLiteral("OrderName"));
    Query set(db);
    readSet(set, bill, source);
    for (set.first(); !set.eof(); set.next()) {
        // Each set line returns its Number times quantity over sets: with 2 sets on the header,
        // returning 1 takes 3 of a line holding 6.
        r.quantity = set.asFloat(QStringLiteral("Number")) * quantity / sets;
        // As above, the old bf1 is kept for returnOf before it is raised by this line's share.
        r.returnedBefore = set.asFloat(QStringLiteral("bf1"));
        markReturned(set, r.returnedBefore + r.quantity, reason);
        appendReturnLine(db, set, r);
    }
    tx.commit();
    return {};
}

QString LineReturns::reasonOf(Database db, const QString &code)
{
    const QVariant reason
        = db.scalar(QStringLiteral("select RetreatReason from tcly where SerialNumber=?"), {code});
    // An unknown code or an empty reason falls back to the code itself, so free text given as a
    // code is kept.
    return reason.isNull() || reason.toString().isEmpty() ? code : reason.toString();
}

DishReturnOutcome LineReturns::returnDish(Database db, const DishReturn &request)
{
    using Refusal = DishReturnOutcome::Refusal;
    DishReturnOutcome outcome;
    DbTransaction tx(db);
    // Only plain order lines can be returned here, each up to what is left of it.
    struct Covered
    {
        qint64 zj;
        double take;
        double returned;
        LineMoney money;
    };
    QVector<Covered> covered;
    double available = 0;
    double rest = request.quantity;
    Query lines(db);
    // Candidates are ordered lines of the product in this bill with a positive Number and bf2 null
    // or 0, earliest zj first.
    lines.setSql(QStringLiteral("select * from xsmx where ") + BillLines::openSql()
                     + QStringLiteral(" and ProductNo=? and Flag=? and Number>0 and "
                                      "(bf2 is null or bf2=0) order by zj"),
                 {request.context.oddNumbers, request.productNo, SaleLineText::ordered});
    lines.open();
    for (lines.first(); !lines.eof(); lines.next()) {
        const double left = leftToReturn(lines);
        if (left <= 0)
            continue;
        // available sums everything left, even past what is needed, so the refusal below compares
        // the whole amount at hand.
        available += left;
        // Takes from the earliest lines first: returning 3 from lines with 2 and 5 left takes 2
        // and then 1, with available 7.
        const double take = std::min(left, rest);
        if (take > 0) {
            covered.append({lines.value(QStringLiteral("zj")).toLongLong(), take,
                            lines.asFloat(QStringLiteral("bf1")), LineMoney::fromQuery(lines)});
            rest -= take;
        }
    }
    // Refused before anything is written; the transaction is dropped uncommitted.
    if (available + quantitySlack < request.quantity) {
        outcome.refusal = Refusal::TooMany;
        return outcome;
    }
    Query sp(db);
    SaleOrdering::findDish(sp, QStringLiteral("where ProductNo=?"), {request.productNo});
    if (sp.isEmpty()) {
        outcome.refusal = Refusal::NoDish;
        return outcome;
    }

    LineMoney back;
    // The return line's price and rate come from the first line taken; its amounts are the sum of
    // each part returned.
    back.Price = covered.first().money.Price;
    back.DiscountRate = covered.first().money.DiscountRate;
    for (const Covered &c : covered) {
        const LineMoney part = c.money.returnOf(c.take, c.returned);
        back.Money += part.Money;
        back.DiscountMoney += part.DiscountMoney;
        back.DiscountYHMoney += part.DiscountYHMoney;
        back.PaidIn += part.PaidIn;
        // Each covered line's bf1 rises by what is taken from it.
        db.exec(QStringLiteral("update xsmx set bf1=? where zj=?"), {c.returned + c.take, c.zj});
    }
    // The quantity is the request negated; price after discount and bf3 both take the first line's
    // price.
    back.Number = -request.quantity;
    back.AfterDiscountPrice = back.Price;
    back.bf3 = back.Price;

    SaleLine l = SaleLine::ordered(request.context);
    l.setDish(sp);
    l.RetreatReason = request.reason;
    l.PriceMode = SaleLineText::listPrice;
    // Cost and commission come from the product row, negated by subtracting from a zero Money.
    l.CostPrice = Money() - sp.asMoney(QStringLiteral("CostPrice"));
    l.CommissionMoney = Money() - sp.asMoney(QStringLiteral("CommissionMoney"));
    l.setMoney(back);
    // The serial is taken from the bill's first line by zj; a bill with none gives an empty
    // serial.
    const QVariant serial
        = db.scalar(QStringLiteral("select bz9 from xsmx where OddNumbers=? order by zj"),
                    {request.context.oddNumbers});
    outcome.zj = AppendSaleLineWithSerial(db, l, serial.isNull() ? QString() : serial.toString());
    outcome.productName = sp.asString(QStringLiteral("ProductName"));
    tx.commit();
    return outcome;
}

TickedLines LineReturns::ticked(Database db, const QString &bill, const QString &desk)
{
    // Lines added by code have no bf1: all of them is left to return.
    const QString ticked
        = QStringLiteral("select count(*) from xsmx where SerialNumber=? and Number>0 and "
                         "Number-coalesce(bf1,0)<>0 and IsSelected=1 and ")
        + BillLines::openSql();
    // Counts open ticked lines at this desk with a positive quantity and something left to return;
    // a second count with IsOrder=1 tells whether any of them are sent.
    if (db.scalar(ticked, {desk, bill}).toInt() == 0)
        return TickedLines::None;
    return db.scalar(ticked + QStringLiteral(" and IsOrder=1"), {desk, bill}).toInt() > 0
        ? TickedLines::SomeSent
        : TickedLines::UnsentOnly;
}

QString LineReturns::deleteTicked(Database db, const QString &bill, const QString &reason)
{
    DbTransaction tx(db);
    // Unsent ticked lines are deleted first, so the ticked lines that remain open are sent ones.
    db.exec(QStringLiteral("delete from xsmx where ") + BillLines::openSql()
                + QStringLiteral(" and IsOrder=0 "
                                 "and IsSelected=1 and Number>0"),
            {bill});
    QVector<qint64> sent;
    // Keys are collected before any return, since each return appends rows to the same table.
    db.select(QStringLiteral("select zj from xsmx where ") + BillLines::openSql()
                  + QStringLiteral(" and IsOrder=1 "
                                   "and IsSelected=1 and not(PriceMode=? and SmallClass='') and "
                                   "Number>0 order by zj"),
              {bill, SaleLineText::setMeal}, [&sent](QSqlQuery &q) {
                  while (q.next())
                      sent << q.value(0).toLongLong();
              });
    // Each set returned gets a mark of its own, even two in the same millisecond.
    QDateTime markTime = QDateTime::currentDateTime();
    for (const qint64 zj : sent) {
        // Read again: the return of a set before may have taken this line with it.
        Query line(db);
        readOpenLine(line, bill, zj);
        if (line.isEmpty() || leftToReturn(line) <= 0)
            continue;
        ReturnLine r;
        r.reason = reason;
        r.serial = line.asString(QStringLiteral("bz9"));
        if (!IsSetHeaderLine(line)) {
            // Everything left goes back, and bf1 is set to the full Number.
            r.quantity = leftToReturn(line);
            r.returnedBefore = line.asFloat(QStringLiteral("bf1"));
            r.orderName = line.asString(QStringLiteral("OrderName"));
            markReturned(line, line.asFloat(QStringLiteral("Number")), reason);
            appendReturnLine(db, line, r);
            continue;
        }
        // Built from markTime to the millisecond; the 1 ms step after it gives the next set in
        // this pass the following millisecond.
        r.bs1 = QStringLiteral("||套") + markTime.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        markTime = markTime.addMSecs(1);
        r.setLine = true;
        Query set(db);
        readSet(set, bill, line);
        for (set.first(); !set.eof(); set.next()) {
            // Set lines already fully returned are skipped.
            r.quantity = leftToReturn(set);
            if (r.quantity <= 0)
                continue;
            r.returnedBefore = set.asFloat(QStringLiteral("bf1"));
            r.orderName = set.asString(QStringLiteral("OrderName"));
            markReturned(set, set.asFloat(QStringLiteral("Number")), reason);
            appendReturnLine(db, set, r);
        }
    }
    // Clears every tick of the bill, including lines that were skipped or had nothing left to
    // return.
    db.exec(QStringLiteral("update xsmx set IsSelected=0 where OddNumbers=? and IsSelected=1"),
            {bill});
    // The deletions and returns commit together.
    tx.commit();
    return {};
}
