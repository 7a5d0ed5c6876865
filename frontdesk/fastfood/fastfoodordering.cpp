#include "fastfoodordering.h"

#include "fastfoodbills.h"

#include <frontdesk/tables/salelines.h>
#include <frontdesk/tables/soldout.h>

#include <common/GlobalVal.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/query.h>

#include <QSqlQuery>

#include <cmath>
#include <optional>

namespace FastFoodOrderingText {
const QString returnMode = QStringLiteral("退菜");
const QString badNumber = QStringLiteral("的价格或数量有误，不能销售！");
} // namespace FastFoodOrderingText

namespace {

const QString dishFlag = QStringLiteral("菜品");
const QString onlineOrder = QStringLiteral("网络订单");
const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A number of the downloaded configuration: NULL, text or infinite is none.
std::optional<double> numberOf(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (v.isNull() || !ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<Money> moneyOf(const QVariant &v)
{
    if (!numberOf(v))
        return std::nullopt;
    return Money::fromVariant(v);
}

QString badNumberRefusal(const QString &number, const QString &name)
{
    return QLatin1Char('[') + number + QStringLiteral("] ") + name
        + FastFoodOrderingText::badNumber;
}

// Edsl: empty is one; in return mode the line goes back.
QString quantityOf(const FastFoodAddRequest &request, double *quantity)
{
    const QString typed = request.quantityText.trimmed();
    double q = 1.0;
    if (!typed.isEmpty() && !ParseLineQuantity(typed, &q))
        return SaleLineText::quantityRefused;
    *quantity = request.returnMode() ? -q : q;
    return QString();
}

// Every line of a bill carries the bill's start.
QString startTimeOf(Database db, const FastFoodAddRequest &request)
{
    const QString started
        = db.scalar(QStringLiteral("select max(StartTime) from xsmx where OddNumbers=? and "
                                   "Checkout=0"),
                    {request.bill.oddNumbers})
              .toString();
    return started.isEmpty() ? request.now.toString(timeFormat) : started;
}

// The part of the buffer that is the same for every fast-food line. Servicer and guests are
// the screen's own (none), whatever another screen left in the bill globals.
void fillCommonFields(const FastFoodAddRequest &request, const QString &startTime)
{
    GstrLineOddNumbers = request.bill.oddNumbers;
    GintLineWaterNo = request.bill.waterNo;
    GstrLineStartTime = startTime;
    GstrLineCheckoutTime.clear();
    GstrLineSerialNumber = request.bill.deskNo;
    GstrLineDeskName = request.bill.deskName;
    GstrLineFlavor.clear();
    GstrLineServiceMark = BillScreenText::normalMark;
    GstrLineMemberNo.clear();
    GstrLineMemberCardCode.clear();
    GstrLineCashierNo = GstrCashierNo;
    GstrLineCashierName = GstrCashierName;
    GstrLineServicerNo.clear();
    GstrLineServicerName.clear();
    GstrLineMachineNo = GstrMachineNo;
    GstrLineFlag = request.flag;
    GstrLineRetreatReason.clear();
    GdouLineGuestNumber = 0;
    GstrLineGuestInfo.clear();
    GstrLineMethodPayment.clear();
    GintLineCheckout = 0;
    GintLineKitchenPrintingTimes = 0;
    GstrLineOrderMachine = GstrMachineNo + QStringLiteral("前台");
    GstrLineOrderName = GstrCashierNo + QLatin1Char('|') + GstrCashierName;
    GstrLineRemarks = FastFoodText::remark;
    GstrLineOrderRemarks.clear();
    GintLineOrderTimes = 1;
    GstrLineOrderTime = request.now.toString(timeFormat);
    GstrLineBs1.clear();
}

QString billSerial(Database db, const QString &oddNumbers)
{
    return db.scalar(QStringLiteral("select max(bz9) from xsmx where OddNumbers=?"), {oddNumbers})
        .toString();
}

// A plain sale line of the dish at this price, with nothing taken off and no flavour: a touch
// of the same dish adds to it. Gifts, returns, surcharges and set-meal lines never take one.
qint64 mergeInto(Database db, const FastFoodAddRequest &request, const Query &sp, Money price,
                 double quantity)
{
    Query line(db);
    line.setSql(QStringLiteral("select * from xsmx where OddNumbers=? and Checkout=0 and "
                               "ProductNo=? order by zj"),
                {request.bill.oddNumbers, sp.asString(QStringLiteral("ProductNo"))});
    line.open();
    const QString name = sp.asString(QStringLiteral("ProductName"));
    for (line.first(); !line.eof(); line.next()) {
        const QString flag = line.asString(QStringLiteral("Flag"));
        const LineMoney m = LineMoney::fromQuery(line);
        if (line.asString(QStringLiteral("ProductName")) != name || m.Price != price
            || !line.asString(QStringLiteral("Flavor")).isEmpty() || m.DiscountRate != 100.0
            || !m.DiscountYHMoney.isZero() || !m.bf2.isZero() || m.Number <= 0.0
            || line.asString(QStringLiteral("PriceMode")) != SaleLineText::listPrice
            || !line.asString(QStringLiteral("bs1")).isEmpty()
            || !line.asString(QStringLiteral("bs3")).isEmpty() || flag == SaleLineText::gift
            || flag == SaleLineText::returned || flag == SaleLineText::surcharge)
            continue;
        m.withQuantity(m.Number + quantity).writeTo(line);
        line.post();
        return line.asInteger(QStringLiteral("zj"));
    }
    return 0;
}

// "套" and the time to the millisecond; a key the bill has already takes the next millisecond.
QString newGroupKey(Database db, const QString &oddNumbers, QDateTime at)
{
    for (;;) {
        const QString key = QStringLiteral("套") + at.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        if (db.scalar(QStringLiteral("select count(*) from xsmx where OddNumbers=? and bs1=?"),
                      {oddNumbers, key})
                .toInt()
            == 0)
            return key;
        at = at.addMSecs(1);
    }
}

} // namespace

bool FastFoodAddRequest::returnMode() const
{
    return flag == FastFoodOrderingText::returnMode;
}

FastFoodAddOutcome FastFoodOrdering::addDish(Database db, const FastFoodAddRequest &request,
                                             const QString &productNo)
{
    FastFoodAddOutcome out;
    double quantity = 0;
    out.refusal = quantityOf(request, &quantity);
    if (!out.ok())
        return out;

    DbTransaction tx(db);
    Query sp(db);
    sp.setSql(QStringLiteral("select * from sp where ProductNo=? and Flag=?"),
              {productNo, dishFlag});
    sp.open();
    if (sp.isEmpty()) {
        out.refusal = BillScreenText::noSuchDish;
        return out;
    }
    const std::optional<Money> price = moneyOf(sp.value(QStringLiteral("Price")));
    if (!price) {
        out.refusal = badNumberRefusal(productNo, sp.asString(QStringLiteral("ProductName")));
        return out;
    }
    // A return takes back what was sold, sold out or not, and stands on a line of its own.
    if (!request.returnMode()) {
        out.refusal = SoldOut::refuseSoldOutDish(db, productNo, request.now.date());
        if (!out.ok())
            return out;
        out.merged = mergeInto(db, request, sp, *price, quantity);
        if (out.merged) {
            out.serial = billSerial(db, request.bill.oddNumbers);
            tx.commit();
            return out;
        }
    }
    fillCommonFields(request, startTimeOf(db, request));
    PutDishInBuffer(sp);
    PutNewLineMoneyInBuffer(*price, quantity);
    const OrderedLine line = OrderSaleLine(db, SaleLineTail(), request.now.date());
    out.lines << line.zj;
    out.serial = line.serial;
    tx.commit();
    return out;
}

FastFoodAddOutcome FastFoodOrdering::addSetMeal(Database db, const FastFoodAddRequest &request,
                                                const QString &packageNo)
{
    FastFoodAddOutcome out;
    double sets = 0;
    out.refusal = quantityOf(request, &sets);
    if (!out.ok())
        return out;

    DbTransaction tx(db);
    Query tc(db);
    tc.setSql(QStringLiteral("select * from tc where PackageNo=?"), {packageNo});
    tc.open();
    if (tc.isEmpty()) {
        out.refusal = BillScreenText::noSuchSetMeal;
        return out;
    }
    const QString packageName = tc.asString(QStringLiteral("PackageName"));
    const std::optional<Money> price = moneyOf(tc.value(QStringLiteral("PackagePrice")));
    if (!price) {
        out.refusal = badNumberRefusal(packageNo, packageName);
        return out;
    }
    const QString startTime = startTimeOf(db, request);
    const QString key = newGroupKey(db, request.bill.oddNumbers, request.now);
    const QString isDiscount = tc.asString(QStringLiteral("IsDiscount"));

    fillCommonFields(request, startTime);
    BillOrdering::putSetMealHeaderInBuffer(tc, key);
    PutNewLineMoneyInBuffer(*price, sets);
    const OrderedLine header = OrderSaleLine(db, SaleLineTail(), request.now.date());
    out.lines << header.zj;
    out.serial = header.serial;

    Query tcnr(db);
    tcnr.setSql(QStringLiteral("select * from tcnr where PackageNo=? and SelectedFlag=? "
                               "order by zj"),
                {packageNo, QStringLiteral("1")});
    tcnr.open();
    Query sp(db);
    for (tcnr.first(); !tcnr.eof(); tcnr.next()) {
        const QString productNo = tcnr.asString(QStringLiteral("ProductNo"));
        sp.setSql(QStringLiteral("select * from sp where ProductNo=?"), {productNo});
        sp.open();
        const std::optional<double> perSet = numberOf(tcnr.value(QStringLiteral("Number")));
        const std::optional<Money> listPrice
            = sp.isEmpty() ? std::optional<Money>(Money()) : moneyOf(sp.value(QStringLiteral("Price")));
        if (!perSet || *perSet <= 0.0 || !listPrice) {
            out = FastFoodAddOutcome();
            out.refusal = badNumberRefusal(productNo, tcnr.asString(QStringLiteral("ProductName")));
            return out;
        }
        fillCommonFields(request, startTime);
        BillOrdering::putSetContentInBuffer(tcnr, sp, isDiscount, key);
        LineMoney::setContent(*listPrice, *perSet, sets).putInBuffer();
        out.lines << OrderSaleLine(db, SaleLineTail(), request.now.date()).zj;
    }
    GstrLineBs1.clear();
    tx.commit();
    return out;
}

PanelSelection FastFoodOrdering::searchDishes(const QString &text, const QString &machineNo)
{
    const QString p = BillOrdering::containsPattern(text.trimmed());
    // Only the search keeps to the dishes of this till; the class lists show every dish.
    const QString till = BillOrdering::endsWithPattern(machineNo + QLatin1Char(';'))
        + QLatin1Char('%');
    return {QStringLiteral("select * from sp where Flag=? and (lower(ProductNo) like ? escape '!' "
                           "or lower(ProductName) like ? escape '!' "
                           "or lower(Mnemonic) like ? escape '!' "
                           "or lower(BarCode) like ? escape '!') "
                           "and (coalesce(bs1,'')='' or bs1 like ? escape '!') "
                           "order by ProductNo"),
            {dishFlag, p, p, p, p, till}};
}

PanelSelection FastFoodOrdering::searchSetMeals(const QString &text)
{
    const QString p = BillOrdering::containsPattern(text.trimmed());
    return {QStringLiteral("select * from tc where lower(PackageNo) like ? escape '!' "
                           "or lower(PackageName) like ? escape '!' "
                           "or lower(Mnemonic) like ? escape '!' "
                           "or lower(EnglishName) like ? escape '!' order by PackageNo"),
            {p, p, p, p}};
}

PanelSelection FastFoodOrdering::openLines(const QString &oddNumbers)
{
    return {QStringLiteral("select * from xsmx where OddNumbers=? and Checkout=0 and "
                           "coalesce(PriceMode,'')<>? order by zj"),
            {oddNumbers, onlineOrder}};
}
