/*
 * Builds the bound SQL of the online order lists and writes the status changes that take an order
 * out of them. claim moves an order to a handled status with one guarded update, so only one
 * caller can win it. reject pairs that claim with a queued state row in a transaction of its own.
 * Seating and delivery call claim and OrderStateQueue::append inside their own transactions. The
 * four handled statuses decide both what the lists show and what claim may overwrite.
 */
#include "onlineorders.h"

#include <common/timetext.h>
#include <platform/db/dbtransaction.h>

namespace OnlineOrderText {
const QString seated = QStringLiteral("店内就餐中");
const QString delivered = QStringLiteral("店内已送餐");
const QString rejected = QStringLiteral("店内拒单");
const QString finished = QStringLiteral("交易完成");
const QString alreadyHandled = QStringLiteral("此订单已被处理!");
const QString amountOutOfRange = QStringLiteral("此订单金额超出范围,不能处理!");
} // namespace OnlineOrderText

namespace OrderStateQueue {

QString listSafeName(const QString &name)
{
    QString safe = name;
    // Each ASCII separator is swapped for its full-width form, so the name stays readable but
    // holds no list separator; e.g. "Li,Wang" becomes "Li，Wang".
    safe.replace(QLatin1Char(','), QChar(0xFF0C));
    safe.replace(QLatin1Char('['), QChar(0xFF3B));
    safe.replace(QLatin1Char(']'), QChar(0xFF3D));
    return safe;
}

void append(Database db, const QString &orderNum, const QString &status, const QString &names,
            const QString &flag, const QString &updateType, const QDateTime &now)
{
    // The values go by position: the null first value comes before the order number, and the 0 is
    // the unsent mark.
    db.insertByPosition(QStringLiteral("t_wm_order_update"),
                        {QVariant(), orderNum, status, listSafeName(names), 0,
                         now.toString(TimeText::format), flag, updateType});
}

} // namespace OrderStateQueue

namespace OnlineOrderList {

namespace {

using namespace OnlineOrderText;

// Self-service turns are kept apart in t_zz_order_records. Reservations and takeaway orders share
// t_wm_order_records and are told apart by orderType.
QString table(OnlineOrderKind kind)
{
    return kind == OnlineOrderKind::SelfService ? QStringLiteral("t_zz_order_records")
                                                : QStringLiteral("t_wm_order_records");
}

} // namespace

Statement orders(OnlineOrderKind kind, int searchItem, const QString &text)
{
    Statement s;
    // Each list leaves out finished and rejected orders, and also the status its own conversion
    // sets: seated for reservations and turns, delivered for takeaway.
    switch (kind) {
    case OnlineOrderKind::Reservation:
        s.sql = QStringLiteral("select * from t_wm_order_records where status<>? and status<>? "
                               "and status<>? and orderType=?");
        s.values = {finished, seated, rejected, QStringLiteral("预订")};
        break;
    case OnlineOrderKind::Takeaway:
        s.sql = QStringLiteral("select * from t_wm_order_records where status<>? and status<>? "
                               "and status<>? and orderType=?");
        s.values = {finished, delivered, rejected, QStringLiteral("外卖")};
        break;
    case OnlineOrderKind::SelfService:
        s.sql = QStringLiteral("select * from t_zz_order_records where status<>? and status<>? "
                               "and status<>?");
        s.values = {finished, seated, rejected};
        break;
    }
    static const char *const online[]
        = {"orderNum", "customerName", "customerPhone", "orderSource"};
    static const char *const self[] = {"orderNum", "loginName", "tableNumber", "status"};
    // A searchItem of 0, or any value outside 1..4, adds no filter. E.g. takeaway with searchItem
    // 3 and text "138" appends "and customerPhone like ?" bound to "%138%". The column name comes
    // from the fixed arrays and never from the typed text.
    if (searchItem >= 1 && searchItem <= 4) {
        const char *column
            = kind == OnlineOrderKind::SelfService ? self[searchItem - 1] : online[searchItem - 1];
        s.sql += QStringLiteral(" and ") + QString::fromLatin1(column) + QStringLiteral(" like ?");
        s.values << QLatin1Char('%') + text + QLatin1Char('%');
    }
    s.sql += QStringLiteral(" order by orderTime DESC");
    return s;
}

Statement lines(OnlineOrderKind kind, const QString &orderNum, const QString &turn)
{
    // A self-service order number can hold several turns, so its lines are narrowed by orderType,
    // which carries the turn.
    if (kind == OnlineOrderKind::SelfService)
        return {QStringLiteral("select * from t_zz_order_info where orderNum=? and orderType=? "
                               "order by id"),
                {orderNum, turn}};
    return {QStringLiteral("select * from t_wm_order_info where orderNum=? order by id"),
            {orderNum}};
}

// The status test and the update are one statement. If two tills claim the same order, only the
// first changes a row; the second changes 0 rows and gets false. The new status is bound first,
// then the four handled statuses the order must not already have.
bool claim(Database db, OnlineOrderKind kind, const QString &orderNum, const QString &turn,
           const QString &status)
{
    QString sql = QStringLiteral("update ") + table(kind)
        + QStringLiteral(" set status=? where orderNum=? and status<>? and status<>? and "
                         "status<>? and status<>?");
    QVariantList values {status, orderNum, seated, delivered, rejected, finished};
    if (kind == OnlineOrderKind::SelfService) {
        sql += QStringLiteral(" and orderType=?");
        values << turn;
    }
    return db.exec(sql, values) > 0;
}

QString reject(Database db, OnlineOrderKind kind, const QString &orderNum, const QString &turn,
               const QString &cashierName, const QDateTime &now)
{
    // An early return skips commit, so the claim and the state row go in together or not at all.
    DbTransaction tx(db);
    if (!claim(db, kind, orderNum, turn, rejected))
        return alreadyHandled;
    const bool self = kind == OnlineOrderKind::SelfService;
    // Code "3" is the rejection. Reservations and takeaway orders go under "dd" with turn "0";
    // self-service turns go under "zz" with their own turn.
    OrderStateQueue::append(db, orderNum, QStringLiteral("3"), cashierName,
                            self ? QStringLiteral("zz") : QStringLiteral("dd"),
                            self ? turn : QStringLiteral("0"), now);
    tx.commit();
    return QString();
}

} // namespace OnlineOrderList
