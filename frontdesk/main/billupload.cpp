#include "billupload.h"

#include "cloudwithdrawals.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/untPublicConst.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/sqltext.h>
#include <platform/money/money.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <map>

namespace {

// How a column goes into the text (the upload's value forms).
enum class Form {
    Text, // as stored, NULL as ""
    Integer, // decimal integer
    Number, // shortest decimal, "3" rather than "3.0"
    Money, // a money column, shortest decimal
    StoreCode,
    BranchName,
    BranchPwd,
    EnterpriseNo,
    NotUploaded, // ReturnPut: the claim mark stands in for the stored "not uploaded"
};

struct Value
{
    const char *column;
    Form form;
};

// The 65 values of a sale line, in the cloud's order.
const Value kLineValues[] = {
    {"zj", Form::Integer},
    {"OddNumbers", Form::Text},
    {"WaterNo", Form::Integer},
    {"StartTime", Form::Text},
    {"CheckoutTime", Form::Text},
    {"SerialNumber", Form::Text},
    {"BarCode", Form::Text},
    {"ProductName", Form::Text},
    {"ename", Form::Text},
    {"Unit", Form::Text},
    {"Price", Form::Money},
    {"Number", Form::Number},
    {"Money", Form::Money},
    {"Flavor", Form::Text},
    {"DiscountRate", Form::Number},
    {"DiscountMoney", Form::Money},
    {"DiscountYHMoney", Form::Money},
    {"AfterDiscountPrice", Form::Money},
    {"PaidIn", Form::Money},
    {"ServiceMark", Form::Text},
    {"PriceMode", Form::Text},
    {"IsDiscount", Form::Text},
    {"LargeClass", Form::Text},
    {"InClass", Form::Text},
    {"SmallClass", Form::Text},
    {"MemberNo", Form::Text},
    {"MemberCardCode", Form::Text},
    {"CashierNo", Form::Text},
    {"CashierName", Form::Text},
    {"ServicerNo", Form::Text},
    {"ServicerName", Form::Text},
    {"CostPrice", Form::Money},
    {"MachineNo", Form::Text},
    {"Flag", Form::Text},
    {"RetreatReason", Form::Text},
    {"GuestNumber", Form::Number},
    {"GuestInfo", Form::Text},
    {"MethodPayment", Form::Text},
    {"IsCommission", Form::Text},
    {"CommissionMoney", Form::Money},
    {"IntegralMulti", Form::Integer},
    {"Checkout", Form::Integer},
    {"KitchenPrinting", Form::Text},
    {"KitchenPrintingTimes", Form::Integer},
    {"OrderMachine", Form::Text},
    {"OrderName", Form::Text},
    {"IsOrder", Form::Integer},
    {"Remarks", Form::Text},
    {"OrderRemarks", Form::Text},
    {"OrderTimes", Form::Integer},
    {"OrderTime", Form::Text},
    {"bs1", Form::Text},
    {"bs2", Form::Text},
    {"bs3", Form::Text},
    {"bf1", Form::Number},
    {"bf2", Form::Money},
    {"bf3", Form::Money},
    {nullptr, Form::StoreCode},
    {nullptr, Form::BranchName},
    {nullptr, Form::BranchPwd},
    {"ReturnPut", Form::NotUploaded},
    {"MaterialCalculation", Form::Text},
    {nullptr, Form::EnterpriseNo},
    {"DeskName", Form::Text},
    {"ProductNo", Form::Text},
};

// The 23 values of a payment.
const Value kPaymentValues[] = {
    {"zj", Form::Integer},
    {"DeskNo", Form::Text},
    {"OddNumbers", Form::Text},
    {"PaymentMethod", Form::Text},
    {"PaymentMoney", Form::Money},
    {"PaymentTime", Form::Text},
    {"Flag", Form::Text},
    {"Checkout", Form::Integer},
    {"Customer", Form::Text},
    {"MemberNo", Form::Text},
    {"MemberCardNo", Form::Text},
    {"MemberDiscount", Form::Number},
    {"MemberIntegral", Form::Number},
    {"StartTime", Form::Text},
    {"CashierNo", Form::Text},
    {"CashierName", Form::Text},
    {"MachineNo", Form::Text},
    {"Remarks", Form::Text},
    {nullptr, Form::StoreCode},
    {nullptr, Form::BranchName},
    {nullptr, Form::BranchPwd},
    {"ReturnPut", Form::NotUploaded},
    {nullptr, Form::EnterpriseNo},
};

template<std::size_t N>
QString columnList(const Value (&values)[N])
{
    QStringList columns;
    for (const Value &v : values) {
        if (v.column)
            columns << QString::fromLatin1(v.column);
    }
    return columns.join(QLatin1Char(','));
}

QString numberText(double value)
{
    return QString::number(value + 0.0, 'g', 15); // + 0.0 turns -0 into 0
}

template<std::size_t N>
QStringList rowValues(const DbRowView &q, const Value (&values)[N], const UploadAccount &account)
{
    QStringList row;
    row.reserve(N);
    int column = 0;
    for (const Value &v : values) {
        // Texts straight from the engine's bytes; NULL is "".
        if (v.form == Form::Text) {
            row << QString::fromUtf8(q.text(column++));
            continue;
        }
        const QVariant value = v.column ? q.value(column++) : QVariant();
        switch (v.form) {
        case Form::Text:
            break;
        case Form::Integer:
            row << QString::number(value.isNull() ? 0 : qRound64(value.toDouble()));
            break;
        case Form::Number:
            row << numberText(value.toDouble());
            break;
        case Form::Money:
            row << Money::fromVariant(value).toString();
            break;
        case Form::StoreCode:
            row << account.cloud.storeCode;
            break;
        case Form::BranchName:
            row << account.branchName;
            break;
        case Form::BranchPwd:
            row << account.branchPwd;
            break;
        case Form::EnterpriseNo:
            row << account.cloud.enterpriseNo;
            break;
        case Form::NotUploaded:
            row << QStringLiteral("0");
            break;
        }
    }
    return row;
}

// The rows of a table given the mark, as the upload sends them; each row's key and bill noted.
template<std::size_t N>
QList<QStringList> uploadRows(Database db, const char *table, const Value (&values)[N],
                              int billColumn, const QString &mark, const UploadAccount &account,
                              QSet<qint64> &keys, QHash<qint64, QString> &bills)
{
    QList<QStringList> rows;
    db.readRows(QStringLiteral("select ") + columnList(values) + QStringLiteral(" from ")
                    + QLatin1String(table) + QStringLiteral(" where ReturnPut=? order by zj"),
                {mark}, [&](const DbRowView &q) {
                    rows << rowValues(q, values, account);
                    const qint64 key = q.value(0).toLongLong();
                    keys.insert(key);
                    bills.insert(key, QString::fromUtf8(q.text(billColumn)));
                });
    return rows;
}

QVariantList asValues(const QStringList &texts)
{
    QVariantList values;
    for (const QString &t : texts)
        values << t;
    return values;
}

QVariantList asValues(const QSet<qint64> &keys)
{
    QVariantList values;
    for (const qint64 k : keys)
        values << k;
    return values;
}

const QString kUploaded = QStringLiteral("1");

} // namespace

const QString BillUpload::sendAgain = QStringLiteral("0");

UploadAccount UploadAccount::fromGlobals()
{
    return {CloudAccount::fromGlobals(), GstrBranchName, GstrBranchPwd};
}

BillUpload::BillUpload(Database db, TTransferInfoService &client, UploadAccount account)
    : m_db(db)
    , m_client(client)
    , m_account(std::move(account))
{ }

void BillUpload::step(const char *name) const
{
    if (m_observer)
        m_observer(name);
}

QList<BillUpload::Statement> BillUpload::selectionStatements(const QDateTime &now, int limit)
{
    // Whole days as the database's date difference counted them: from midnight 31 days ago.
    const QString since = now.date().addDays(-windowDays).toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(" 00:00:00");
    const QString notWithdrawn
        = QStringLiteral(" and OddNumbers not in (select OddNumbers from withdrawalqueue)");
    // Grouped by an expression: grouped by the column, SQLite walks the whole history in bill
    // order instead of taking the few recent rows by settlement time.
    const QString grouped = QStringLiteral(" group by OddNumbers||'' order by t, b limit ?");
    // The marks are written into the text, as the conditions of the indexes of just these rows
    // have them (notUploadedRows(), sendAgainRows()): both engines then take those indexes,
    // whatever their statistics say, and never walk the month's uploaded rows. A bound mark
    // leaves the planner to guess.
    const QString notUploaded = QStringLiteral(" and (ReturnPut is null or ReturnPut<>'1')");
    // Rows changed after their bill went up (a debt settled long after the signing) keep their
    // old times: they are found by their mark, however old the bill.
    return {
        {QStringLiteral("select OddNumbers||'' as b, min(CheckoutTime) as t from xsmx where "
                        "Checkout=1 and CheckoutTime>=?")
             + notUploaded + notWithdrawn + grouped,
         {since, limit}},
        {QStringLiteral("select OddNumbers||'' as b, min(PaymentTime) as t from fkd where "
                        "Checkout=1 and PaymentTime>=?")
             + notUploaded + notWithdrawn + grouped,
         {since, limit}},
        {QStringLiteral("select OddNumbers||'' as b, min(CheckoutTime) as t from xsmx where "
                        "ReturnPut='0' and Checkout=1")
             + notWithdrawn + grouped,
         {limit}},
        {QStringLiteral("select OddNumbers||'' as b, min(PaymentTime) as t from fkd where "
                        "ReturnPut='0' and Checkout=1")
             + notWithdrawn + grouped,
         {limit}},
    };
}

QStringList BillUpload::billsToSend(const QDateTime &now, int limit)
{
    // A bill can be waiting for its lines, its payments or both; the oldest settlement counts.
    std::map<QString, QString> oldest;
    for (const Statement &statement : selectionStatements(now, limit)) {
        m_db.select(statement.sql, statement.values, [&](QSqlQuery &q) {
            while (q.next()) {
                const QString bill = q.value(0).toString();
                const QString at = q.value(1).toString();
                auto it = oldest.find(bill);
                if (it == oldest.end() || at < it->second)
                    oldest[bill] = at;
            }
        });
    }
    std::vector<std::pair<QString, QString>> bills; // time, bill
    for (const auto &[bill, at] : oldest)
        bills.emplace_back(at, bill);
    std::sort(bills.begin(), bills.end());
    QStringList list;
    for (const auto &entry : bills) {
        if (list.size() == limit)
            break;
        list << entry.second;
    }
    return list;
}

QString BillUpload::claim(const QStringList &bills)
{
    // Unique among cycles, also of other tills on the same database.
    const QString mark = QStringLiteral("u%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                   QLatin1Char('0'));
    const QString in = sqlPlaceholders(int(bills.size()));
    DbTransaction tx(m_db);
    for (const char *table : {"xsmx", "fkd"})
        m_db.exec(QStringLiteral("update %1 set ReturnPut=? where OddNumbers in (%2) and "
                                 "Checkout=1 and (ReturnPut is null or ReturnPut<>?)")
                      .arg(QString::fromLatin1(table), in),
                  QVariantList {mark} + asValues(bills) + QVariantList {kUploaded});
    tx.commit();
    return mark;
}

BillUpload::Texts BillUpload::texts(const QString &mark)
{
    Texts t;
    const QList<QStringList> lines
        = uploadRows(m_db, "xsmx", kLineValues, 1, mark, m_account, t.lineKeys, t.lineBills);
    const QList<QStringList> payments = uploadRows(m_db, "fkd", kPaymentValues, 2, mark, m_account,
                                                   t.paymentKeys, t.paymentBills);
    t.lines = cloudDataText(lines);
    t.payments = cloudDataText(payments);
    return t;
}

QSet<qint64> BillUpload::replyKeys(const QJsonValue &member, const QSet<qint64> &sent)
{
    QStringList parts;
    if (member.isArray()) {
        for (const QJsonValue &v : member.toArray())
            parts << cloudJsonText(v);
    } else if (member.isString() || member.isDouble()) {
        QString text = cloudJsonText(member);
        text.remove(QLatin1Char('"'));
        text.remove(QLatin1Char('['));
        text.remove(QLatin1Char(']'));
        parts = text.split(QLatin1Char(','));
    }
    QSet<qint64> keys;
    for (const QString &part : parts) {
        const QString key = part.trimmed();
        // Digits only: "1) or (1=1" or "12.5" are no key of ours.
        if (key.isEmpty() || key.size() > 18
            || !std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit(); }))
            continue;
        const qint64 zj = key.toLongLong();
        if (sent.contains(zj))
            keys.insert(zj);
    }
    return keys;
}

void BillUpload::send(const QStringList &bills, UploadCycleResult &result)
{
    const QString mark = claim(bills);
    const Texts t = texts(mark);
    if (t.lineKeys.isEmpty() && t.paymentKeys.isEmpty())
        return; // another cycle took them meanwhile
    step("claimed");
    const CloudBillResult answer
        = cloudStoreDetailData(m_client, m_account.cloud, t.lines, t.payments);
    ++result.calls;
    result.serverStatus = answer.serverStatus;
    if (!answer.succeeded) {
        if (answer.completed)
            result.refusals << answer.reply;
        // Refused together: each bill alone, so that one bad bill does not hold back the rest.
        if (answer.refused && bills.size() > 1) {
            for (const QString &bill : bills)
                send({bill}, result);
        }
        return;
    }
    QJsonDocument document;
    parseCloudJson(answer.reply, &document);
    const QJsonObject reply = document.object();
    const QSet<qint64> lineKeys = replyKeys(reply.value(QLatin1String("storeData")), t.lineKeys);
    const QSet<qint64> paymentKeys
        = replyKeys(reply.value(QLatin1String("payData")), t.paymentKeys);
    step("answered");

    // Bill -> keys the cloud holds of rows that are no longer settled.
    std::map<QString, std::pair<QVector<qint64>, QVector<qint64>>> gone;
    const auto markTaken = [&](const char *table, const QSet<qint64> &keys,
                               const QHash<qint64, QString> &billOf, bool lines) {
        if (keys.isEmpty())
            return 0;
        const QString name = QString::fromLatin1(table);
        const QString in = sqlPlaceholders(int(keys.size()));
        const int marked
            = m_db.exec(QStringLiteral("update %1 set ReturnPut=? where zj in (%2) and ReturnPut=?")
                            .arg(name, in),
                        QVariantList {kUploaded} + asValues(keys) + QVariantList {mark});
        if (marked == keys.size())
            return marked;
        // Reopened or deleted since it was sent: a copy the till no longer stands behind. One
        // still settled was claimed by a later cycle, which marks it.
        QSet<qint64> settled;
        m_db.select(
            QStringLiteral("select zj from %1 where zj in (%2) and Checkout=1").arg(name, in),
            asValues(keys), [&](QSqlQuery &q) {
                while (q.next())
                    settled.insert(q.value(0).toLongLong());
            });
        for (const qint64 k : keys) {
            if (settled.contains(k))
                continue;
            auto &entry = gone[billOf.value(k)];
            (lines ? entry.first : entry.second) << k;
        }
        return marked;
    };
    DbTransaction tx(m_db);
    result.linesMarked += markTaken("xsmx", lineKeys, t.lineBills, true);
    result.paymentsMarked += markTaken("fkd", paymentKeys, t.paymentBills, false);
    for (auto &[bill, keys] : gone) {
        std::sort(keys.first.begin(), keys.first.end());
        std::sort(keys.second.begin(), keys.second.end());
        CloudWithdrawals::queue(m_db, bill, keys.first, keys.second);
    }
    tx.commit();
}

UploadCycleResult BillUpload::run(const QDateTime &now)
{
    UploadCycleResult result;
    result.withdrawalFailures = CloudWithdrawals::send(m_db, m_client, m_account.cloud);
    result.bills = billsToSend(now);
    if (result.bills.isEmpty())
        return result;
    send(result.bills, result);
    return result;
}
