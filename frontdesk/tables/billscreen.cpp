/*
 * Orders dishes, set meals and codes onto a dine-in bill from the bill screen, and builds the SQL
 * selections its panels show. Every order first passes acceptDesk, which refuses when another
 * till's machine number holds the desk or when the desk is no longer occupied by the bill on
 * screen. A dish order reads desk, dish and bill in one query inside one transaction. A set meal
 * goes through checkDesk, which copies the accepted row into the bill globals that
 * contextOf(request) then reads. The rest are small reads and updates for guest count, header and
 * line counts, plus LIKE patterns escaped with '!'.
 */
#include "billscreen.h"

#include "billnumbers.h"
#include "deskclaims.h"
#include "salelines.h"
#include "saleordering.h"

#include <frontdesk/foundation/untDataBase.h>
#include <frontdesk/main/dispatchrules.h>

#include <common/GlobalVal.h>
#include <common/billlines.h>
#include <common/deskstate.h>
#include <common/tillidentity.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>
#include <platform/db/sqltext.h>

#include <QDateTime>

namespace BillScreenText {
const QString title = QStringLiteral("桌帐明细");
const QString noQuantity = QStringLiteral("请输入数量！");
const QString heldByOtherTill = QStringLiteral("此桌帐正在被其他前台操作,现在不能点菜!");
const QString deskNoLongerOpen = QStringLiteral("此桌帐已不是当前账单的占用状态,现在不能点菜!");
const QString noSuchSetMeal = QStringLiteral("无此套餐!");
const QString noSuchDish = QStringLiteral("无此菜品！");
const QString unsentLinesQuestion = QStringLiteral("此单有未下单菜品，要下单吗？");
const QString noCheckoutRight = QStringLiteral("没有结账权限！");
const QString normalMark = QStringLiteral("正常");
const QString holdMark = QStringLiteral("等叫");
const QString showSetMeals = QStringLiteral("显示套餐");
const QString hideSetMeals = QStringLiteral("隐藏套餐");
const QString allClasses = QStringLiteral("全部");
const QString refreshFailed = QStringLiteral("账单刷新失败，金额合计未能更新：");
} // namespace BillScreenText

namespace {

// The sp.Flag value every dish query here filters on.
const QString dishFlag = QStringLiteral("菜品");
// The zzgl.Flag value acceptDesk accepts as occupied; any other flag refuses new lines.
constexpr int occupiedFlag = 1;

// Puts '!' before '!', '%' and '_' to match the escape '!' clause of every LIKE built here; '!'
// itself is doubled so it is not read as an escape. Example: "a!b%" becomes "a!!b!%".
QString escapeLike(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return escaped;
}

// The bill of the desk row, as new lines of it carry it.
struct DeskBill
{
    int waterNo = 0;
    QString startTime;
    QString deskNo;
    QString deskName;
    // Trimmed by acceptDesk; this is the bill number the new lines carry.
    QString oddNumbers;
};

// The bill's lines as the desk row gives the bill, ordered by this cashier for the screen's
// waiter and guests.
OrderLineContext contextOf(const OrderRequest &request, const DeskBill &bill)
{
    // Every field not overridden below is whatever CurrentLineContext gives.
    OrderLineContext c = CurrentLineContext();
    c.oddNumbers = bill.oddNumbers;
    c.waterNo = bill.waterNo;
    c.startTime = bill.startTime;
    c.deskNo = bill.deskNo;
    c.deskName = bill.deskName;
    const QString mark = request.serviceMark.trimmed();
    // A blank or all-space mark becomes the normal mark, so a line never carries an empty service
    // mark.
    c.serviceMark = mark.isEmpty() ? BillScreenText::normalMark : mark;
    c.flag = SaleLineText::ordered;
    c.orderTimes = request.orderTimes;
    c.orderTime = request.orderTime;
    // The date comes from the request and the time from the clock; orderFound takes the daily
    // serial by this date.
    c.now = QDateTime(request.today, QTime::currentTime());
    return c;
}

// The same for a rule that took the bill into the bill globals (checkDesk).
OrderLineContext contextOf(const OrderRequest &request)
{
    // The brace order follows DeskBill: waterNo, startTime, deskNo, deskName, oddNumbers. It is
    // meaningful once checkDesk has filled the globals, as orderSetMeal does.
    return contextOf(
        request,
        {GintBillWaterNo, GstrBillStartTime, GstrBillDeskNo, GstrBillDeskName, GstrBillOddNumbers});
}

// Empty box first, then anything that is no number greater than zero.
QString quantityRefusal(const QString &typed, double *number)
{
    // Input is trimmed first, so a box of spaces gets noQuantity rather than quantityRefused.
    if (typed.trimmed().isEmpty())
        return BillScreenText::noQuantity;
    if (!ParseLineQuantity(typed, number))
        return SaleLineText::quantityRefused;
    return QString();
}

} // namespace

namespace {

// The desk row's Conflict, Flag, OddNumbers, WaterNo, StartTime and DeskName as the screen's
// bill; its bill, when new lines may go on it, in *accepted.
QString acceptDesk(const QVector<QVariant> &row, const QString &desk, const QString &bill,
                   DeskBill *accepted)
{
    // NULL numeric columns read as 0, so a NULL Conflict counts as unheld and a NULL Flag as not
    // occupied.
    const auto number = [&row](int i) { return row.at(i).isNull() ? 0 : row.at(i).toInt(); };
    const auto text = [&row](int i) { return row.at(i).toString(); };
    const int conflict = number(0);
    // Passes when nobody holds the desk (0 or less) or when the holder's number equals this till's
    // machine number. Example: Conflict 3 passes on till "03" and refuses on till "04".
    if (conflict > 0 && conflict != ThreadTillIdentity().machineNo.trimmed().toInt())
        return BillScreenText::heldByOtherTill;
    // The bill on screen may have been settled or moved to another desk meanwhile; new lines
    // must never land on it then.
    if (number(1) != occupiedFlag || text(2).trimmed() != bill.trimmed())
        return BillScreenText::deskNoLongerOpen;
    *accepted = {number(3), text(4), desk, text(5), text(2).trimmed()};
    return QString();
}

} // namespace

// Callers run this inside their own transaction so the check and the lines they write go together,
// as orderSetMeal does.
QString BillOrdering::checkDesk(Database db, const QString &desk, const QString &bill)
{
    // Read on every touch of a dish: straight from the statement, not through a Query.
    QStringList fields;
    QVector<QVector<QVariant>> rows;
    db.readAll(QStringLiteral("select Conflict, Flag, OddNumbers, WaterNo, StartTime, DeskName "
                              "from zzgl where SerialNumber=?"),
               {desk}, &fields, &rows);
    // A desk key without a row is refused the same way as a desk that is no longer open.
    if (rows.isEmpty())
        return BillScreenText::deskNoLongerOpen;
    DeskBill accepted;
    const QString refusal = acceptDesk(rows.first(), desk, bill, &accepted);
    if (!refusal.isEmpty())
        return refusal;
    // The globals change only once the row is accepted; a refusal leaves the previous values in
    // place.
    GintBillWaterNo = accepted.waterNo;
    GstrBillStartTime = accepted.startTime;
    GstrBillDeskNo = accepted.deskNo;
    GstrBillDeskName = accepted.deskName;
    GstrBillOddNumbers = accepted.oddNumbers;
    return QString();
}

namespace {

// The line a dish touch wrote, when its COMMIT's answer was lost: the bill's newest line past
// the key it had, of this till, of the dish, the round and the quantity.
bool findOwnLine(Database db, const SaleLine &line, qint64 lastKey, OrderOutcome *outcome)
{
    QStringList fields;
    QVector<QVector<QVariant>> rows;
    // Matches till, dish, round, time and quantity past the key the bill had before, newest first,
    // so an older identical line of the same round is never taken for this one.
    db.readAll(QStringLiteral("select zj, bz9 from xsmx where OddNumbers=? and zj>? and "
                              "MachineNo=? and ProductNo=? and OrderTimes=? and OrderTime=? "
                              "and Number=? order by zj desc limit 1"),
               {line.OddNumbers, lastKey, line.MachineNo, line.ProductNo, line.OrderTimes,
                line.OrderTime, line.Number},
               &fields, &rows);
    if (rows.isEmpty())
        return false;
    // The outcome gets the found line's key and its daily serial (bz9).
    outcome->lines = {rows.first().at(0).toLongLong()};
    outcome->serial = rows.first().at(1).toString();
    return true;
}

// Orders the first dish the query finds, after the desk's checks, in one transaction: the desk,
// the dish and the bill so far come in one statement, and a line past the range is never
// written. A COMMIT whose answer was lost is settled by the line before the cashier hears of it.
OrderOutcome orderFound(Database db, const OrderRequest &request, const QString &where,
                        const QVariantList &values, double number)
try {
    OrderOutcome outcome;
    DbTransaction tx(db);
    Query sp(db);
    // One statement gives the desk columns, the dish (DishFound) and the bill so far; an empty
    // result is refused as a desk no longer open.
    SaleOrdering::findDishAtDesk(sp, request.desk, request.bill, where, values, request.today);
    if (sp.isEmpty())
        return {BillScreenText::deskNoLongerOpen, {}, {}};
    QVector<QVariant> desk;
    // Rebuilt in acceptDesk's column order, so one check serves both this query and checkDesk.
    for (const char *column :
         {"DeskConflict", "DeskFlag", "DeskBill", "DeskWaterNo", "DeskStartTime", "DeskName"})
        desk << sp.value(QLatin1String(column));
    DeskBill bill;
    outcome.refusal = acceptDesk(desk, request.desk, request.bill, &bill);
    if (!outcome.ok())
        return outcome;
    // A desk row with a NULL DishFound means no dish matched the where clause.
    if (sp.value(QStringLiteral("DishFound")).isNull()) {
        outcome.refusal = BillScreenText::noSuchDish;
        return outcome;
    }
    Money price;
    // checkDish may refuse the dish (the header names sold-out dishes) and gives the price the
    // line uses.
    outcome.refusal = SaleOrdering::checkDish(sp, true, &price);
    if (!outcome.ok())
        return outcome;
    const OrderLineContext context = contextOf(request, bill);
    BillSoFar soFar = SaleOrdering::billSoFar(sp);
    // A MoneyRangeError thrown from here on reaches the catch below before commitWith runs, so no
    // line is committed.
    const LineMoney money = LineMoney::newLine(price, number);
    // Built only so findOwnLine can search for it when the COMMIT's answer is lost; appendDish
    // writes the line itself.
    const SaleLine line = SaleOrdering::dishLine(context, sp, money, DishLineDetail());
    // findOwnLine looks only at keys above this value.
    const qint64 lastKey = sp.value(QStringLiteral("BillLastKey")).toLongLong();
    // The bill's first line takes the day's serial first: the line's insert then ends the
    // transaction, its COMMIT in the same round trip.
    if (soFar.serial.isEmpty())
        soFar.serial = TakeNewDailySerial(db, context.oddNumbers, context.now.date());
    // The first lambda inserts the line. When the COMMIT's answer is lost, the second lambda looks
    // for the line, and a found line settles the outcome as written.
    tx.commitWith(
        [&] {
            outcome = SaleOrdering::appendDish(db, context, sp, money, DishLineDetail(), soFar);
        },
        [&] { return findOwnLine(db, line, lastKey, &outcome); });
    return outcome;
} catch (const MoneyRangeError &) {
    OrderOutcome outcome;
    outcome.refusal = SaleOrderingText::pastRange;
    return outcome;
}

} // namespace

OrderOutcome BillOrdering::orderDish(Database db, const OrderRequest &request,
                                     const QString &productNo)
{
    OrderOutcome outcome;
    double number = 0;
    // The quantity is checked before any database work, so a bad box costs no transaction.
    outcome.refusal = quantityRefusal(request.quantityText, &number);
    if (!outcome.ok())
        return outcome;
    // The where clause and its values narrow findDishAtDesk's dish lookup; the quantity is the
    // typed number.
    return orderFound(db, request, QStringLiteral("where ProductNo=? and Flag=?"),
                      {productNo, dishFlag}, number);
}

OrderOutcome BillOrdering::addByCode(Database db, const OrderRequest &request, const QString &code)
{
    const QString t = code.trimmed();
    // An empty code returns an outcome with no refusal and no lines.
    if (t.isEmpty())
        return {};
    // A code may match either a ProductNo or a BarCode. Ordering by zj makes the oldest matching
    // dish the one ordered, always at quantity 1.
    return orderFound(db, request,
                      QStringLiteral("where Flag=? and (ProductNo=? or BarCode=?) order by zj"),
                      {dishFlag, t, t}, 1.0);
}

OrderOutcome BillOrdering::orderSetMeal(Database db, const OrderRequest &request,
                                        const QString &packageNo)
try {
    OrderOutcome outcome;
    Query tc(db);
    // The set is looked up before the quantity is checked, so an unknown set gets noSuchSetMeal
    // even when the box is empty.
    SaleOrdering::findSetMeal(tc, packageNo);
    if (tc.isEmpty()) {
        outcome.refusal = BillScreenText::noSuchSetMeal;
        return outcome;
    }
    double sets = 0;
    outcome.refusal = quantityRefusal(request.quantityText, &sets);
    if (!outcome.ok())
        return outcome;

    // Unlike a dish order, the desk check and the lines run as separate statements inside this one
    // transaction. contextOf(request) reads the globals checkDesk has just set.
    DbTransaction tx(db);
    outcome.refusal = checkDesk(db, request.desk, request.bill);
    if (!outcome.ok())
        return outcome;
    outcome = SaleOrdering::appendSetMeal(db, contextOf(request), tc, sets);
    // When appendSetMeal refuses, nothing is committed, so no partial set stays on the bill.
    if (outcome.ok())
        tx.commit();
    return outcome;
} catch (const MoneyRangeError &) {
    OrderOutcome outcome;
    outcome.refusal = SaleOrderingText::pastRange;
    return outcome;
}

void BillOrdering::setSetMealHeader(SaleLine &line, const Query &tc, const QString &groupKey)
{
    // The header stands for the whole set: it has no bar code, kitchen printing, cost or
    // commission of its own, and bs1 carries the group key.
    line.ProductNo = tc.asString(QStringLiteral("PackageNo"));
    line.BarCode.clear();
    line.ProductName = tc.asString(QStringLiteral("PackageName"));
    line.ename = tc.asString(QStringLiteral("EnglishName"));
    line.Unit = QStringLiteral("套");
    line.PriceMode = SaleLineText::setMeal;
    line.IsDiscount = tc.asString(QStringLiteral("IsDiscount"));
    line.IntegralMulti = tc.asFloat(QStringLiteral("IntegralMulti"));
    line.LargeClass = line.InClass = line.SmallClass = SaleLineText::setMeal;
    line.CostPrice = Money();
    line.IsCommission = QStringLiteral("否");
    line.CommissionMoney = Money();
    line.KitchenPrinting.clear();
    line.bs1 = groupKey;
}

void BillOrdering::setSetContent(SaleLine &line, const Query &tcnr, const Query &sp,
                                 const QString &isDiscount, const QString &groupKey)
{
    const QString productNo = tcnr.asString(QStringLiteral("ProductNo"));
    if (!sp.isEmpty()) {
        // A dish still in sp supplies its columns; ProductNo and the set fields below override
        // them in either case.
        line.setDish(sp);
    } else {
        // A content whose dish was deleted still belongs to the set the guest paid for.
        line.BarCode.clear();
        line.ProductName = tcnr.asString(QStringLiteral("ProductName"));
        line.ename.clear();
        line.Unit = tcnr.asString(QStringLiteral("Unit"));
        line.KitchenPrinting.clear();
        line.LargeClass = line.InClass = line.SmallClass = QString();
        line.CostPrice = Money();
    }
    line.ProductNo = productNo;
    // Appended to the name from either source, so every content line reads as part of a set.
    line.ProductName += SaleLineText::setContentMark;
    line.PriceMode = SaleLineText::setMeal;
    line.IsDiscount = isDiscount;
    line.IsCommission = QStringLiteral("否");
    line.CommissionMoney = Money();
    // Content lines carry 0, so points come only from the header's IntegralMulti.
    line.IntegralMulti = 0;
    // setLines later finds content lines by a bs1 that ends in '|' followed by the mark.
    line.bs1 = SaleOrdering::contentMark(tcnr.asString(QStringLiteral("PackageNo")),
                                         tcnr.asString(QStringLiteral("FoodGroupNo")), groupKey);
}

QString BillOrdering::changeGuestCount(Database db, TLstvData &desk, int delta, int machine)
{
    const int shown = desk.intGuestNumber;
    // No change, or a lowering while one guest or fewer is shown, returns early without touching
    // the desk.
    if (delta == 0 || (delta < 0 && shown <= 1))
        return QString();
    // Clamped to 1: a shown count of 3 with delta -5 gives 1.
    const int n = std::max(1, shown + delta);
    if (machine == 0)
        machine = MachineNoAsConflict();
    const QString refusal
        = DeskClaims::operate(db, machine, {&desk}, DeskOperation(), [&](QVector<TLstvData> &rows) {
              // Settled or moved meanwhile, the desk's next guests and the old bill's lines stay
              // as they are.
              if (db.exec(
                      QStringLiteral("update zzgl set GuestNumber=? where SerialNumber=? and "
                                     "Flag=? and trim(OddNumbers)=?"),
                      {n, desk.strSerialNumber, DeskState::Occupied, desk.strOddNumbers.trimmed()})
                  != 1)
                  return DispatchRules::billChanged;
              // Runs only after the desk row matched, so the lines of a bill no longer on the desk
              // stay as they are. The lines are matched by bill alone.
              db.exec(QStringLiteral("update xsmx set GuestNumber=? where OddNumbers=?"),
                      {n, desk.strOddNumbers});
              rows[0].intGuestNumber = n;
              return QString();
          });
    // The bill global follows only a change that went through.
    if (refusal.isEmpty())
        GintBillGuestNumber = n;
    return refusal;
}

void BillOrdering::changeHeader(Database db, const QString &desk, const QString &bill, int guests,
                                const QString &servicerNo, const QString &servicerName)
{
    // The desk row is matched by its key alone, without the Flag and OddNumbers check that
    // changeGuestCount makes.
    db.exec(QStringLiteral("update zzgl set GuestNumber=?, ServicerNo=?, ServicerName=? "
                           "where SerialNumber=?"),
            {guests, servicerNo, servicerName, desk});
    db.exec(QStringLiteral("update xsmx set GuestNumber=?, ServicerNo=?, ServicerName=? "
                           "where SerialNumber=? and OddNumbers=?"),
            {guests, servicerNo, servicerName, desk, bill});
}

int BillOrdering::unsentLineCount(Database db, const QString &bill, const QString &desk)
{
    // Without a desk, every unsent line of the bill counts, whatever desk it sits on.
    if (desk.isEmpty())
        return db
            .scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and "
                                   "IsOrder=0"),
                    {bill})
            .toInt();
    return db
        .scalar(QStringLiteral("select count(*) from xsmx where SerialNumber=? and "
                               "OddNumbers=? and IsOrder=0"),
                {desk, bill})
        .toInt();
}

int BillOrdering::openLineCount(Database db, const QString &bill)
{
    return db
        .scalar(QStringLiteral("select count(*) from xsmx where ") + BillLines::openSql(), {bill})
        .toInt();
}

bool BillOrdering::mayCheckOut(Database db, const QString &bill, QString *refusal)
{
    refusal->clear();
    // With no open lines it returns false and leaves the refusal empty, so the screen says
    // nothing.
    if (openLineCount(db, bill) == 0)
        return false;
    if (GintSkyIsAllowed == 0) {
        *refusal = GstrCashierNo + QStringLiteral(" - ") + GstrCashierName
            + BillScreenText::noCheckoutRight;
        return false;
    }
    return true;
}

int BillOrdering::nextOrderTimes(Database db, const QString &bill)
{
    // max() is NULL for a bill without lines, which orderTimesAfter turns into round 1.
    return orderTimesAfter(
        db.scalar(QStringLiteral("select max(OrderTimes) from xsmx where OddNumbers=?"), {bill}));
}

int BillOrdering::orderTimesAfter(const QVariant &highest)
{
    // Example: a highest of 3 gives 4; NULL gives 1.
    return highest.isNull() ? 1 : highest.toInt() + 1;
}

BillOrdering::Opening BillOrdering::openBill(Database db, const TLstvData &desk)
{
    GstrBillServicerNo = desk.strServicerNo;
    GstrBillServicerName = desk.strServicerName;
    GintBillGuestNumber = desk.intGuestNumber;
    GstrBillGuestInfo = desk.strGuestInfo;
    Opening o;
    // The round and its time go both into the returned opening and into the globals an
    // OrderRequest is filled from.
    GintOrderTimes = o.orderTimes = nextOrderTimes(db, desk.strOddNumbers);
    GstrOrderTime = o.orderTime = QDateTime::currentDateTime().toString(TimeText::format);
    // Only a preview: no serial is given out when a screen opens.
    o.serial = PreviewDailySerial(db, desk.strOddNumbers);
    return o;
}

PanelSelection BillOrdering::classes()
{
    // Leaves out the set-meal class and classes with an empty SerialNumber, and orders by
    // SerialNumber.
    return {QStringLiteral("select * from dl where LargeClass<>? and SerialNumber<>'' "
                           "order by SerialNumber"),
            {SaleLineText::setMeal}};
}

PanelSelection BillOrdering::dishesOfClass(const QString &largeClass)
{
    // The panel's all-classes text is treated the same as no class.
    if (largeClass.isEmpty() || largeClass == BillScreenText::allClasses)
        return {QStringLiteral("select * from sp where Flag=? order by ProductNo"), {dishFlag}};
    return {QStringLiteral("select * from sp where LargeClass=? and Flag=? order by ProductNo"),
            {largeClass, dishFlag}};
}

PanelSelection BillOrdering::setMeals()
{
    return {QStringLiteral("select * from tc order by PackageNo"), {}};
}

PanelSelection BillOrdering::searchDishes(const QString &text, const QString &machineNo)
{
    // The text is lower-cased and escaped and then matched against lower() columns, so the search
    // ignores case.
    const QString p = containsPattern(text.trimmed());
    QString sql = QStringLiteral("select * from sp where Flag=? and (lower(ProductNo) like ? "
                                 "escape '!' or lower(ProductName) like ? escape '!' "
                                 "or lower(Mnemonic) like ? escape '!' "
                                 "or lower(BarCode) like ? escape '!') ");
    QVariantList values {dishFlag, p, p, p, p};
    if (!machineNo.isEmpty()) {
        sql += QStringLiteral("and (coalesce(bs1,'')='' or bs1 like ? escape '!') ");
        // bs1 lists tills, each followed by ';'. Example: machine "03" gives the pattern "%03;%".
        values << endsWithPattern(machineNo + QLatin1Char(';')) + QLatin1Char('%');
    }
    return {sql + QStringLiteral("order by ProductNo"), values};
}

PanelSelection BillOrdering::searchSetMeals(const QString &text, bool byMnemonic)
{
    const QString p = containsPattern(text.trimmed());
    QString sql = QStringLiteral("select * from tc where lower(PackageNo) like ? escape '!' "
                                 "or lower(PackageName) like ? escape '!' ");
    if (byMnemonic)
        sql += QStringLiteral("or lower(Mnemonic) like ? escape '!' ");
    // EnglishName is always searched and the mnemonic only with byMnemonic; the value list grows
    // to match the placeholders.
    sql += QStringLiteral("or lower(EnglishName) like ? escape '!' order by PackageNo");
    return {sql, byMnemonic ? QVariantList {p, p, p, p} : QVariantList {p, p, p}};
}

PanelSelection PanelSelection::ofKeys(const QVector<qint64> &keys) const
{
    // With no keys the selection is returned unchanged rather than made to match nothing.
    if (keys.isEmpty())
        return *this;
    // The key filter is inserted before the last " order by ". Example: "... where Flag=? order by
    // ProductNo" with keys 5 and 9 gets "and zj in (" with two placeholders and ")" before the
    // order clause, and its values gain 5 and 9.
    const int order = sql.lastIndexOf(QLatin1String(" order by "));
    PanelSelection narrowed {sql.left(order) + QStringLiteral(" and zj in (")
                                 + sqlPlaceholders(keys.size()) + QLatin1Char(')') + sql.mid(order),
                             values};
    for (qint64 key : keys)
        narrowed.values << key;
    return narrowed;
}

PanelSelection BillOrdering::billLines(const QString &desk, const QString &bill)
{
    // Values follow the placeholders: desk for SerialNumber, then the bill for the open-line
    // condition.
    return {QStringLiteral("select * from xsmx where SerialNumber=? and ") + BillLines::openSql()
                + QStringLiteral(" order by zj"),
            {desk, bill}};
}

ShownBill BillOrdering::shownBill(Database db, const QString &desk, const QString &bill)
{
    // Here the open-line condition comes first, so the bill is bound before the desk.
    DbRows q = db.rows(QStringLiteral("select count(*), sum(PaidIn) from xsmx where ")
                           + BillLines::openSql() + QStringLiteral(" and SerialNumber=?"),
                       {bill, desk});
    ShownBill shown;
    // Count and sum come back in one row; with no lines the count is 0 and the sum is NULL.
    if (q.next()) {
        shown.lines = q.value(0).toInt();
        shown.paidIn = Money::fromVariant(q.value(1));
    }
    return shown;
}

PanelSelection BillOrdering::setLines(const QString &bill, const QString &mark)
{
    // Matches the header, whose bs1 equals the mark, and its contents, whose bs1 ends in '|' and
    // the mark. The bill is bound first, for the open-line condition. Example: mark "K1" gives
    // "K1" and "%|K1".
    return {BillLines::openSql() + QStringLiteral(" and (bs1=? or bs1 like ? escape '!')"),
            {bill, mark, endsWithPattern(QLatin1Char('|') + mark)}};
}

QString BillOrdering::containsPattern(const QString &text)
{
    // Example: "Ab_c" becomes "%ab!_c%".
    return QLatin1Char('%') + escapeLike(text.toLower()) + QLatin1Char('%');
}

QString BillOrdering::endsWithPattern(const QString &text)
{
    // Unlike containsPattern it does not lower-case, so bs1 marks are compared as stored.
    return QLatin1Char('%') + escapeLike(text);
}
