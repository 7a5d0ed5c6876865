/*
 * Decodes the data texts a till sends when it uploads or withdraws sale lines and payments, keeps
 * them in two tables and answers in the JSON the till reads back. answer() sends the two upload
 * operations to upload(), which decodes each text with Reader, checks row widths and the bill
 * fault, then writes every row through hold() inside one transaction. Every other operation goes
 * to withdraw(), which deletes by key and logs each key to withdrawals. createTables() must run
 * before any of these, since every statement assumes the three tables exist; heldLines(),
 * heldPayments() and withdrawals() read them back in a fixed order.
 */
#include "cloudsimbills.h"

#include <platform/db/dbtransaction.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace CloudSimBills {

namespace {

// Local time to the second, written to the at column of every insert and update.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// message and result are inserted after extra, so they overwrite keys of the same name in it;
// result "0" marks success and "1" a refusal.
QString reply(const QString &result, const QString &message, const QJsonObject &extra = {})
{
    QJsonObject o = extra;
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("result"), result);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString refused(const QString &message)
{
    return reply(QStringLiteral("1"), message);
}

// What an upload text is about: the table its rows go to and where key, bill and store sit.
struct Kind
{
    const char *table;
    int width;
    // Positions of the bill number and the store within a row; position 0 is always the key (zj).
    int billAt;
    int storeAt;
};
// Both positions lie inside the width (1 and 57 of 65, 2 and 18 of 23), so at() stays in range
// once the width check has passed.
const Kind lines {"heldlines", lineWidth, 1, 57};
const Kind payments {"heldpayments", paymentWidth, 2, 18};

// A small reader of the till's data text, independent of the till's own JSON helpers so that
// a text the till gets wrong is caught here.
class Reader
{
public:
    explicit Reader(const QString &text)
        : m_text(text)
    { }

    // Accepts only text that starts with '{' and ends right after the '}' that follows the data
    // array. The first "data:" found is taken, the array must follow it with no space, and any
    // stray character fails the whole text. For {message:'ok',result:0,data:[['1','a'],['2','b']]}
    // it gives two rows of two values; data:[] gives an empty list.
    std::optional<QList<QStringList>> rows()
    {
        const int data = m_text.indexOf(QLatin1String("data:"));
        if (data < 0 || !m_text.startsWith(QLatin1Char('{')))
            return std::nullopt;
        // Skips the five characters of "data:".
        m_pos = data + 5;
        QList<QStringList> out;
        if (!take('['))
            return std::nullopt;
        if (!take(']')) {
            do {
                std::optional<QStringList> row = readRow();
                if (!row)
                    return std::nullopt;
                out << *row;
            } while (take(','));
            if (!take(']'))
                return std::nullopt;
        }
        if (!take('}') || m_pos != m_text.size())
            return std::nullopt;
        return out;
    }

private:
    // Consumes c only when it is the very next character; whitespace is never skipped.
    bool take(char c)
    {
        if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Reads one bracketed row of single-quoted values, where [] is an empty row; a backslash keeps
    // the next character as it is, so 'it\'s' gives it's, and a text that ends inside a value
    // fails.
    std::optional<QStringList> readRow()
    {
        if (!take('['))
            return std::nullopt;
        QStringList row;
        if (take(']'))
            return row;
        do {
            if (!take('\''))
                return std::nullopt;
            QString value;
            for (;;) {
                if (m_pos >= m_text.size())
                    return std::nullopt;
                QChar c = m_text.at(m_pos++);
                if (c == QLatin1Char('\''))
                    break;
                if (c == QLatin1Char('\\')) {
                    if (m_pos >= m_text.size())
                        return std::nullopt;
                    c = m_text.at(m_pos++);
                }
                value += c;
            }
            row << value;
        } while (take(','));
        if (!take(']'))
            return std::nullopt;
        return row;
    }

    QString m_text;
    int m_pos = 0;
};

// Keeps the rows and returns the keys taken; only the first takeOnly rows when it is not -1.
QJsonArray hold(Database db, const Kind &kind, const QList<QStringList> &rows, int takeOnly)
{
    QJsonArray taken;
    const QString table = QString::fromLatin1(kind.table);
    int n = 0;
    for (const QStringList &row : rows) {
        // n is counted before the comparison, so takeOnly 2 holds and answers rows 0 and 1 and
        // stops, 0 takes nothing, and -1 never stops; rows past the limit are neither stored nor
        // answered.
        if (takeOnly >= 0 && n++ >= takeOnly)
            break;
        const QString store = row.at(kind.storeAt);
        const QString key = row.at(0);
        // The whole row is stored as a compact JSON array of its strings, which held() decodes
        // back into values.
        const QString values = QString::fromUtf8(
            QJsonDocument(QJsonArray::fromStringList(row)).toJson(QJsonDocument::Compact));
        // Updating first and inserting only when no row of this store and key changed means a
        // resent key replaces its copy and counts one receipt more, while a new key starts at 1.
        const int replaced
            = db.exec(QStringLiteral("update %1 set odd=?, row=?, receipts=receipts+1, at=? "
                                     "where store=? and zj=?")
                          .arg(table),
                      {row.at(kind.billAt), values, now(), store, key});
        if (replaced == 0)
            db.exec(QStringLiteral("insert into %1 (store, zj, odd, row, receipts, at) "
                                   "values (?, ?, ?, ?, 1, ?)")
                        .arg(table),
                    {store, key, row.at(kind.billAt), values, now()});
        taken.append(key);
    }
    return taken;
}

bool wellFormed(const QList<QStringList> &rows, int width)
{
    for (const QStringList &row : rows) {
        if (row.size() != width)
            return false;
    }
    return true;
}

bool mentions(const QList<QStringList> &rows, const Kind &kind, const QString &bill)
{
    for (const QStringList &row : rows) {
        if (row.at(kind.billAt) == bill)
            return true;
    }
    return false;
}

int keptOf(const CloudSimBillFault &fault, int count)
{
    // -1 tells hold() to take every row; with keep -1, half the rows rounded up are kept: 5 rows
    // keep 3, 4 keep 2, 1 keeps 1, 0 keeps 0.
    if (!fault.someKeys)
        return -1;
    return fault.keep >= 0 ? fault.keep : (count + 1) / 2;
}

QString upload(Database db, const QString &detailText, const QString *payText,
               const CloudSimBillFault &fault)
{
    // A null detail text, as storePayData passes, counts as no lines; a missing pay parameter
    // arrives as a null text that does not decode, so the upload is refused.
    const std::optional<QList<QStringList>> detail
        = detailText.isNull() ? QList<QStringList>() : decodeDataText(detailText);
    const std::optional<QList<QStringList>> pay
        = payText ? decodeDataText(*payText) : QList<QStringList>();
    // Widths are checked before mentions() reads at(billAt); one bad row refuses the whole upload
    // and nothing is stored.
    if (!detail || !pay || !wellFormed(*detail, lineWidth) || !wellFormed(*pay, paymentWidth))
        return refused(QStringLiteral("数据格式错误"));
    // The refusal comes before any write, so a refused bill leaves both tables as they were.
    if (!fault.refuseBill.isEmpty()
        && (mentions(*detail, lines, fault.refuseBill)
            || mentions(*pay, payments, fault.refuseBill)))
        return refused(QStringLiteral("单据%1数据有误，拒绝接收").arg(fault.refuseBill));
    // Lines and payments are written in one transaction and committed together before the answer
    // lists the keys held under storeData and payData.
    DbTransaction tx(db);
    QJsonObject keys;
    keys.insert(QStringLiteral("storeData"),
                hold(db, lines, *detail, keptOf(fault, detail->size())));
    keys.insert(QStringLiteral("payData"), hold(db, payments, *pay, keptOf(fault, pay->size())));
    tx.commit();
    return reply(QStringLiteral("0"), QStringLiteral("上传成功"), keys);
}

QString withdraw(Database db, const QString &operation, const QString &text)
{
    const std::optional<QList<QStringList>> rows = decodeDataText(text);
    if (!rows || !wellFormed(*rows, withdrawalWidth))
        return refused(QStringLiteral("数据格式错误"));
    // Each row is key, store and a third value that is not read; every operation other than
    // storeDetailDataDelete acts on the payments table.
    const QString table = operation == QLatin1String("storeDetailDataDelete")
        ? QStringLiteral("heldlines")
        : QStringLiteral("heldpayments");
    DbTransaction tx(db);
    for (const QStringList &row : *rows) {
        // A key that was not held is still logged, with held 0, and the answer is success either
        // way.
        const int removed = db.exec(
            QStringLiteral("delete from %1 where zj=? and store=?").arg(table), {row[0], row[1]});
        db.exec(QStringLiteral("insert into withdrawals (operation, store, zj, held, at) "
                               "values (?, ?, ?, ?, ?)"),
                {operation, row[1], row[0], removed > 0 ? 1 : 0, now()});
    }
    tx.commit();
    return reply(QStringLiteral("0"), QStringLiteral("删除成功"));
}

QVector<CloudSimHeldRow> held(Database db, const QString &table)
{
    QVector<CloudSimHeldRow> list;
    // Sorts by store, then by key as an integer, so key 10 comes after 9.
    db.select(QStringLiteral("select store, zj, odd, row, receipts from %1 order by store, "
                             "cast(zj as integer)")
                  .arg(table),
              {}, [&](QSqlQuery &q) {
                  while (q.next()) {
                      CloudSimHeldRow r;
                      r.store = q.value(0).toString();
                      r.key = q.value(1).toString();
                      r.oddNumbers = q.value(2).toString();
                      for (const QJsonValue &v :
                           QJsonDocument::fromJson(q.value(3).toString().toUtf8()).array())
                          r.values << v.toString();
                      r.receipts = q.value(4).toInt();
                      list << r;
                  }
              });
    return list;
}

} // namespace

// The primary key (store, zj) is what keeps one copy per store and key; the withdrawal log takes
// its order from id.
void createTables(Database db)
{
    for (const char *table : {lines.table, payments.table})
        db.exec(QStringLiteral("create table if not exists %1 (store text not null, zj text not "
                               "null, odd text, row text, receipts integer, at text, "
                               "primary key (store, zj))")
                    .arg(QString::fromLatin1(table)));
    db.exec(QStringLiteral("create table if not exists withdrawals (id integer primary key, "
                           "operation text, store text, zj text, held integer, at text)"));
}

std::optional<QList<QStringList>> decodeDataText(const QString &text)
{
    return Reader(text).rows();
}

// For storeDetailData the detail text is parameter 2 and the pay text 3, for storePayData the pay
// text is 2, and any other operation name is handled as a withdrawal with its text at 2.
QString answer(Database db, const QString &operation, const QStringList &values,
               const CloudSimBillFault &fault)
{
    if (operation == QLatin1String("storeDetailData")) {
        const QString payText = values.value(3);
        return upload(db, values.value(2), &payText, fault);
    }
    if (operation == QLatin1String("storePayData")) {
        const QString payText = values.value(2);
        return upload(db, QString(), &payText, fault);
    }
    return withdraw(db, operation, values.value(2));
}

QVector<CloudSimHeldRow> heldLines(Database db)
{
    return held(db, QString::fromLatin1(lines.table));
}

QVector<CloudSimHeldRow> heldPayments(Database db)
{
    return held(db, QString::fromLatin1(payments.table));
}

QVector<CloudSimWithdrawal> withdrawals(Database db)
{
    QVector<CloudSimWithdrawal> list;
    // Oldest first by id; held comes back true when the withdrawal removed a row.
    db.select(QStringLiteral("select operation, store, zj, held, at from withdrawals order by id"),
              {}, [&](QSqlQuery &q) {
                  while (q.next())
                      list << CloudSimWithdrawal {q.value(0).toString(), q.value(1).toString(),
                                                  q.value(2).toString(), q.value(3).toInt() != 0,
                                                  q.value(4).toString()};
              });
    return list;
}

} // namespace CloudSimBills
