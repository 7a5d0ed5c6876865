/*
 * Journals each member-card cloud operation in the hyjz table, and later settles rows whose cloud
 * answer never arrived. open writes a Pending row outside any transaction before the call. The
 * caller then ends it through booked, which marks it Booked and appends the czjl log rows in one
 * transaction, or through refused, or marks it with unknown. openRows reads still-open rows back.
 * settle decides each one by comparing two agreeing fresh member lookups against the balance,
 * points, state or card number the row expected, and hands rows it cannot decide to a manager.
 * settleLeftovers runs settle over this till's open rows and gathers a cashier message for the
 * rows still unknown.
 */
#include "memberjournal.h"

#include "memberlookup.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/GlobalVal.h>
#include <common/membercodes.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

using State = MemberBooking::State;

// Millisecond format used for CallTime, BookTime, SettleTime and UnknownSince, finer than the
// TimeText::format used for CreateTime.
const QString kMsFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kStateLost = QStringLiteral("挂失");

// Null texts become empty, so the hyjz insert writes '' rather than NULL into text columns.
QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Serialises the planned log rows for the LogRows column. Money goes as text with 4 decimals so
// fromJson can parse it back. machineNo is written only when set, so rows that stop after the
// salesman stay distinguishable.
QJsonArray toJson(const QVector<MemberLogEntry> &entries)
{
    QJsonArray list;
    for (const MemberLogEntry &e : entries) {
        QJsonObject o {{"cardNo", e.cardNo},
                       {"vipNo", e.vipNo},
                       {"vipName", e.vipName},
                       {"operate", e.operate},
                       {"money", e.money.toString(4)},
                       {"newCardNo", e.newCardNo},
                       {"typeName", e.typeName},
                       {"amountConsumpt", e.amountConsumpt.toString(4)},
                       {"integral", e.integral},
                       {"beforeMoney", e.beforeMoney.toString(4)},
                       {"afterMoney", e.afterMoney.toString(4)},
                       {"salesmanNo", e.salesmanNo},
                       {"salesmanName", e.salesmanName},
                       {"oddNumbers", e.oddNumbers},
                       {"paymentMethod", e.paymentMethod}};
        if (e.machineNo)
            o.insert("machineNo", *e.machineNo);
        list.append(o);
    }
    return list;
}

// Inverse of toJson. Text that is not a JSON array gives no entries, and a money field that fails
// to parse becomes a default Money. machineNo is restored only when its key is present, so the
// optional round-trips.
QVector<MemberLogEntry> fromJson(const QString &text)
{
    QVector<MemberLogEntry> entries;
    const QJsonArray list = QJsonDocument::fromJson(text.toUtf8()).array();
    auto money = [](const QJsonObject &o, const char *key) {
        return Money::fromText(o.value(QLatin1String(key)).toString()).value_or(Money());
    };
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        MemberLogEntry e;
        e.cardNo = o.value("cardNo").toString();
        e.vipNo = o.value("vipNo").toString();
        e.vipName = o.value("vipName").toString();
        e.operate = o.value("operate").toString();
        e.money = money(o, "money");
        e.newCardNo = o.value("newCardNo").toString();
        e.typeName = o.value("typeName").toString();
        e.amountConsumpt = money(o, "amountConsumpt");
        e.integral = o.value("integral").toDouble();
        e.beforeMoney = money(o, "beforeMoney");
        e.afterMoney = money(o, "afterMoney");
        e.salesmanNo = o.value("salesmanNo").toString();
        e.salesmanName = o.value("salesmanName").toString();
        e.oddNumbers = o.value("oddNumbers").toString();
        e.paymentMethod = o.value("paymentMethod").toString();
        if (o.contains("machineNo"))
            e.machineNo = o.value("machineNo").toString();
        entries << e;
    }
    return entries;
}

// The order here is what readRow's indexes 0 to 16 rely on; adding or moving a column means
// changing both.
const QString kColumns = QStringLiteral(
    "zj, MemberNo, MemberCardNo, Operate, NewCardNo, VipName, TypeName, PaymentMoney, "
    "MemberIntegral, CheckBalance, LogRows, State, CreateTime, CallTime, MachineNo, Message, "
    "GiveBack");

// Maps one hyjz row selected with kColumns. LogRows is parsed back into entries, State is cast to
// the booking enum, and a nonzero GiveBack marks the row as already handed to a manager.
MemberJournalRow readRow(const DbRows &q)
{
    MemberJournalRow r;
    r.zj = q.value(0).toLongLong();
    r.vipNo = q.value(1).toString();
    r.cardNo = q.value(2).toString();
    r.operate = q.value(3).toString();
    r.newCardNo = q.value(4).toString();
    r.vipName = q.value(5).toString();
    r.typeName = q.value(6).toString();
    r.moneyChange = Money::fromVariant(q.value(7));
    r.pointsChange = q.value(8).toDouble();
    r.checkBalance = Money::fromVariant(q.value(9));
    r.rows = fromJson(q.value(10).toString());
    r.state = static_cast<State>(q.value(11).toInt());
    r.createTime = q.value(12).toString();
    r.callTime = q.value(13).toString();
    r.machineNo = q.value(14).toString();
    r.message = q.value(15).toString();
    r.forManager = q.value(16).toInt() != 0;
    return r;
}

/** The member twice, reads that agree on what the row moves; false when they cannot be had. */
bool readTwice(TTransferInfoService &client, const MemberJournalRow &row, MemberRecord *out,
               bool *found, bool *agree)
{
    // NotFound, or a refusal while settling a card issue, is taken as a definite "no member": it
    // returns true with found false. Any other lookup that does not find the member returns false
    // so the caller retries later.
    const MemberLookup first = lookUpMember(client, QString(), row.vipNo);
    if (first.status == MemberLookup::Status::NotFound
        || (first.status == MemberLookup::Status::Refused
            && row.operate == MemberCodes::kOperateIssue)) {
        *found = false;
        return true;
    }
    if (!first.found())
        return false;
    // The second read is made only after the first succeeded, and both must succeed. agree needs
    // balance, points (compared as Money after fromDouble), state, card number and validity to
    // match, so a card in the middle of another change is not judged. The second record is the one
    // returned.
    const MemberLookup second = lookUpMember(client, QString(), row.vipNo);
    if (!second.found())
        return false;
    *found = true;
    const MemberRecord &a = first.record;
    const MemberRecord &b = second.record;
    *agree = a.surplusMoney == b.surplusMoney
        && Money::fromDouble(a.surplusCredists) == Money::fromDouble(b.surplusCredists)
        && a.state == b.state && a.cardNo == b.cardNo && a.valid == b.valid;
    *out = b;
    return true;
}

} // namespace

// Accepted or Refused only when the call completed and its reply parsed with a result. A timeout,
// transport error or unusable reply stays Unknown, since the cloud may still have applied the
// operation.
MemberCallVerdict memberCallVerdict(const CloudCallResult &call)
{
    if (!call.completed())
        return MemberCallVerdict::Unknown;
    const CloudReply reply = readCloudReply(call.reply);
    if (!reply.readable || !reply.hasResult)
        return MemberCallVerdict::Unknown;
    return reply.succeeded() ? MemberCallVerdict::Accepted : MemberCallVerdict::Refused;
}

// Error::None here means the call completed but its reply could not be used. BadReply and Setup
// fall through to the raw errorText.
QString memberCallUnknownText(const CloudCallResult &call)
{
    using Error = CloudCallResult::Error;
    switch (call.error) {
    case Error::None:
        return QStringLiteral("云端的回复无法识别");
    case Error::Timeout:
        return QStringLiteral("云端服务器响应超时，没有等到回复");
    case Error::SoapFault:
        return QStringLiteral("云端服务器报错：") + call.errorText;
    case Error::Transport:
        return QStringLiteral("与云端服务器的连接出错：") + call.errorText;
    case Error::BadReply:
    case Error::Setup:
        break;
    }
    return call.errorText;
}

// Only give-back moves points; settle then judges it by the points balance instead of money.
bool MemberJournalRow::movesPoints() const
{
    return operate == MemberCodes::kOperateGiveBack;
}

// These three are judged by money balance in settle, and only their log balances are shifted in
// booked.
bool MemberJournalRow::movesMoney() const
{
    return operate == MemberCodes::kOperateRecharge || operate == MemberCodes::kOperateGift
        || operate == MemberCodes::kOperateRefund;
}

MemberJournal::MemberJournal(TTransferInfoService &client, Database db)
    : m_client(client)
    , m_db(db)
{ }

// A gift row is named with the recharge word; every other operation uses its own word.
QString MemberJournal::word(const MemberJournalRow &row)
{
    return row.operate == MemberCodes::kOperateGift ? MemberCodes::kOperateRecharge : row.operate;
}

void MemberJournal::open(MemberJournalRow &row)
{
    // Written inside a transaction, the row would vanish with its rollback while the cloud
    // keeps what it did.
    if (m_db.transactionDepth() > 0)
        throw StorageError(QStringLiteral("member operations must not run inside a transaction"));
    // CreateTime uses the shared display format; the millisecond CallTime is what settle's
    // quiet-period check counts from.
    row.createTime = m_clock().toString(TimeText::format);
    row.callTime = m_clock().toString(kMsFormat);
    // The till's machine number lets openRows(thisTill) and settleLeftovers pick out this till's
    // rows.
    row.machineNo = GstrMachineNo;
    row.state = State::Pending;
    // LogRows keeps the planned czjl rows, so a later settle can write them from the journal
    // alone.
    const QString rows
        = QString::fromUtf8(QJsonDocument(toJson(row.rows)).toJson(QJsonDocument::Compact));
    // Columns and values are paired by position and must stay the same length and order. PaymentZj
    // 0 and an empty OddNumbers mark a member-form row, which is what openRows filters on. The
    // before/after balances start at zero, and Settled and GiveBack start at 0.
    row.zj = m_db.insertColumns(QStringLiteral("hyjz"),
                                {QStringLiteral("PaymentZj"),     QStringLiteral("OddNumbers"),
                                 QStringLiteral("MemberNo"),      QStringLiteral("MemberCardNo"),
                                 QStringLiteral("PaymentMethod"), QStringLiteral("Operate"),
                                 QStringLiteral("PaymentMoney"),  QStringLiteral("MemberIntegral"),
                                 QStringLiteral("SentMoney"),     QStringLiteral("SentIntegral"),
                                 QStringLiteral("State"),         QStringLiteral("Settled"),
                                 QStringLiteral("BeforeMoney"),   QStringLiteral("BeforeCredits"),
                                 QStringLiteral("AfterMoney"),    QStringLiteral("AfterCredits"),
                                 QStringLiteral("CheckBalance"),  QStringLiteral("VipName"),
                                 QStringLiteral("TypeName"),      QStringLiteral("MachineNo"),
                                 QStringLiteral("Operator"),      QStringLiteral("CreateTime"),
                                 QStringLiteral("BookTime"),      QStringLiteral("SettleTime"),
                                 QStringLiteral("ReverseTime"),   QStringLiteral("Message"),
                                 QStringLiteral("CallTime"),      QStringLiteral("UnknownSince"),
                                 QStringLiteral("GiveBack"),      QStringLiteral("NewCardNo"),
                                 QStringLiteral("LogRows")},
                                {0,
                                 QStringLiteral(""),
                                 orEmpty(row.vipNo),
                                 orEmpty(row.cardNo),
                                 QStringLiteral(""),
                                 orEmpty(row.operate),
                                 row.moneyChange.toVariant(),
                                 row.pointsChange,
                                 QStringLiteral(""),
                                 QStringLiteral(""),
                                 int(State::Pending),
                                 0,
                                 Money().toVariant(),
                                 0.0,
                                 Money().toVariant(),
                                 0.0,
                                 row.checkBalance.toVariant(),
                                 orEmpty(row.vipName),
                                 orEmpty(row.typeName),
                                 orEmpty(row.machineNo),
                                 orEmpty(GstrOperatePerson),
                                 row.createTime,
                                 QStringLiteral(""),
                                 QStringLiteral(""),
                                 QStringLiteral(""),
                                 QStringLiteral(""),
                                 row.callTime,
                                 QStringLiteral(""),
                                 0,
                                 orEmpty(row.newCardNo),
                                 rows});
}

QVector<qint64> MemberJournal::booked(const MemberJournalRow &row, std::optional<Money> cardAfter)
{
    QVector<MemberLogEntry> rows = row.rows;
    // Shifts every row by the same amount, so the amounts stay and the last row ends at the card's
    // real balance. Example: recharge 100 from 50 to 150, then gift 20 from 150 to 170, with
    // cardAfter 180. shift = 10, giving 60→160 and 160→180.
    if (cardAfter && row.movesMoney() && !rows.isEmpty()) {
        // Another till may have paid by the card since it was looked up: the log tells what the
        // card did, up to the balance it holds after this operation.
        const Money shift = *cardAfter - rows.last().afterMoney;
        for (MemberLogEntry &e : rows) {
            e.beforeMoney += shift;
            e.afterMoney += shift;
        }
    }
    // One instant stamps BookTime, SettleTime and the log rows' date and time.
    const QDateTime at = m_clock();
    // The state change and the log append commit together through tx.commit.
    DbTransaction tx(m_db);
    // Only an open row ends here: two settlers of one row write its log once.
    const int ended = m_db.exec(QStringLiteral("update hyjz set State=?, Settled=1, BookTime=?, "
                                               "SettleTime=? where zj=? and State=?"),
                                {int(State::Booked), at.toString(kMsFormat), at.toString(kMsFormat),
                                 row.zj, int(State::Pending)});
    // Zero updated rows means the row already left Pending, for example through another settler or
    // a refusal. Empty keys are returned and no log is written.
    if (ended != 1)
        return {};
    const QVector<qint64> keys = appendMemberLog(m_db, rows, at);
    tx.commit();
    return keys;
}

void MemberJournal::refused(const MemberJournalRow &row, const QString &message)
{
    // Matches State=Pending, so a row already booked is never turned into NotBooked.
    m_db.exec(QStringLiteral("update hyjz set State=?, Message=? where zj=? and State=?"),
              {int(State::NotBooked), orEmpty(message), row.zj, int(State::Pending)});
}

void MemberJournal::unknown(const MemberJournalRow &row, const QString &message)
{
    // Matches by zj alone and leaves State Pending, so the row stays visible to openRows and is
    // settled later.
    m_db.exec(QStringLiteral("update hyjz set Message=?, UnknownSince=? where zj=?"),
              {orEmpty(message), m_clock().toString(kMsFormat), row.zj});
}

QVector<MemberJournalRow> MemberJournal::openRows(const QString &vipNo, bool thisTill)
{
    // An empty OddNumbers limits the query to member-form rows. Only Pending, unsettled rows
    // count, and order by zj returns the oldest first.
    QString where = QStringLiteral("OddNumbers='' and State=? and Settled=0");
    QVariantList values {int(State::Pending)};
    if (!vipNo.isEmpty()) {
        where += QStringLiteral(" and MemberNo=?");
        values << vipNo;
    }
    if (thisTill) {
        where += QStringLiteral(" and MachineNo=?");
        values << GstrMachineNo + QStringLiteral("");
    }
    DbRows q = m_db.rows(QStringLiteral("select ") + kColumns + QStringLiteral(" from hyjz where ")
                             + where + QStringLiteral(" order by zj"),
                         values);
    QVector<MemberJournalRow> list;
    while (q.next())
        list << readRow(q);
    return list;
}

MemberJournal::Outcome MemberJournal::settle(const MemberJournalRow &row)
{
    Outcome out;
    // No cloud call is made: the stored message is returned as Unknown and undecidable.
    if (row.forManager) {
        // The card can no longer tell: it waits for the manager's write-off, not the cloud.
        out.undecidable = true;
        out.text = row.message;
        return out;
    }
    // left is the milliseconds still remaining of the period in which the cloud may still apply
    // the call.
    const qint64 left = MemberBookings::quietLeftMs(row.callTime, row.createTime, m_clock(),
                                                    MemberBookings::quietPeriodMs(m_client));
    if (left > 0) {
        out.text = QStringLiteral("上次%1的结果还不能确定：云端可能还在处理，请%2秒后再试！")
                       .arg(word(row))
                       .arg((left + 999) / 1000);
        return out;
    }
    MemberRecord fresh;
    bool found = false;
    bool agree = false;
    // The member could not be read: the result is Unknown but not undecidable, so a later try may
    // settle it.
    if (!readTwice(m_client, row, &fresh, &found, &agree)) {
        out.text = QStringLiteral("上次%1的结果还不知道，无法查询会员%2，请稍后再试！")
                       .arg(word(row), row.vipNo);
        return out;
    }
    if (found && !agree) {
        out.text
            = QStringLiteral("上次%1的结果还不能确定：会员卡正在变动，请稍后再试！").arg(word(row));
        return out;
    }
    // The fresh record is handed back even when the row stays undecided; freshRead is false when
    // no member was found.
    out.freshRead = found;
    out.fresh = fresh;

    // Moved is the default, so an operation matching no branch below is handed to a manager.
    enum { Done, NotDone, Moved } verdict = Moved;
    const QString op = row.operate;
    if (op == MemberCodes::kOperateIssue) {
        // A card issue counts as done exactly when the member now exists.
        verdict = found ? Done : NotDone;
    } else if (!found) {
        verdict = Moved;
    } else if (row.movesMoney() || row.movesPoints()) {
        // Example: recharge with checkBalance 50 and moneyChange 100. A balance of 150 means Done,
        // 50 means NotDone, and anything else, such as 140 after another till spent 10, means
        // Moved.
        const Money now
            = row.movesPoints() ? Money::fromDouble(fresh.surplusCredists) : fresh.surplusMoney;
        const Money change
            = row.movesPoints() ? Money::fromDouble(row.pointsChange) : row.moneyChange;
        verdict = now == row.checkBalance + change ? Done
            : now == row.checkBalance              ? NotDone
                                                   : Moved;
    } else if (op == MemberCodes::kOperateLoss) {
        verdict = fresh.state == kStateLost ? Done : NotDone;
    } else if (op == MemberCodes::kOperateUnfreeze) {
        verdict = fresh.state == MemberCodes::kStateNormal ? Done : NotDone;
    } else if (op == MemberCodes::kOperateCancel) {
        verdict = fresh.state == MemberCodes::kOperateCancel ? Done : NotDone;
    } else if (op == MemberCodes::kOperateChangeCard) {
        verdict = fresh.cardNo == row.newCardNo ? Done : NotDone;
    }

    switch (verdict) {
    case Done:
        out.kind = Outcome::Kind::Booked;
        // Passing the fresh balance makes the logged rows end where the card actually is. Keys
        // come back empty if another settler ended the row first.
        out.logKeys = booked(row, fresh.surplusMoney);
        return out;
    case NotDone:
        refused(row, QStringLiteral("not booked, found by the card"));
        out.kind = Outcome::Kind::NotBooked;
        return out;
    case Moved:
        break;
    }
    // The card moved beyond this operation, so no later read can decide it. The text reports the
    // balance before the call against the balance now.
    out.undecidable = true;
    out.text
        = QStringLiteral("上次%1的结果无法确认：卡内余额（积分）已从%2变为%3，须由经理核对会员卡"
                         "后核销（本机结账后会提示核销）！")
              .arg(word(row), row.checkBalance.toString(),
                   (row.movesPoints() ? Money::fromDouble(fresh.surplusCredists)
                                      : fresh.surplusMoney)
                       .toString());
    // Without a way out the member could never be served at the desk again.
    MemberBookings::handToManager(m_db, row.zj, out.text);
    return out;
}

QString MemberJournal::settleLeftovers()
{
    QStringList lines;
    // Only this till's rows are settled. Rows settled as Booked or NotBooked drop out silently;
    // each Unknown one gets a line, using newCardNo when cardNo is empty, as for a card issue.
    for (const MemberJournalRow &row : openRows(QString(), true)) {
        const Outcome o = settle(row);
        if (o.kind == Outcome::Kind::Unknown)
            lines << QStringLiteral("会员%1 卡号%2 %3：%4")
                         .arg(row.vipNo, row.cardNo.isEmpty() ? row.newCardNo : row.cardNo,
                              word(row), o.text);
    }
    // Otherwise the message is a heading line, then one line per row, then a closing line, joined
    // by newlines.
    if (lines.isEmpty())
        return QString();
    lines.prepend(QStringLiteral("以下会员卡操作已发往云端，结果还没有核对："));
    lines << QStringLiteral("再次查询这些会员时系统会先核对。");
    return lines.join(QLatin1Char('\n'));
}
