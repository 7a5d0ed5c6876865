/*
 * Issues member cards in two ways. A single issue goes through the cloud with a local journal:
 * singleRefusal checks the input, settleOpenIssue resolves an earlier open issue of the same
 * number, and a journal row is opened before the cloud call and then closed as refused, unknown or
 * booked according to the verdict. A batch issue writes straight into the local hy table:
 * batchRefusal checks the number range, nextFreeNumber finds the next unused number of the run,
 * and issueBatchCard inserts the card and its member log in one transaction. CardTypeInfo and
 * salesmanName read the ka and ywy tables that the issue forms fill from.
 */
#include "cardissue.h"

#include "memberjournal.h"
#include "memberlog.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>

#include <common/GlobalVal.h>
#include <common/membercodes.h>
#include <common/timetext.h>
#include <platform/db/dbtransaction.h>
#include <platform/db/storageerror.h>

#include <algorithm>
#include <vector>

namespace {

// The date format for both the dates sent to the cloud and the dates stored in hy.
const QString kDate = QStringLiteral("yyyy-MM-dd");

// An empty text is false. Only ASCII 0–9 pass, so signs, spaces and full-width digits are
// rejected.
bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

MemberOperationResult outcome(MemberOperationResult::Status status, const QString &message)
{
    MemberOperationResult r;
    r.status = status;
    r.message = message;
    return r;
}

// Member numbers of a run stay within what a 64-bit number holds.
constexpr int kMaxNumberWidth = 18;

} // namespace

// Card type names come back in CardType order.
QStringList CardTypeInfo::names(Database db)
{
    QStringList list;
    DbRows rows = db.rows(QStringLiteral("select CardType from ka order by CardType"));
    while (rows.next())
        list << rows.value(0).toString();
    return list;
}

// Values are read by position, so the select list and the indexes must stay in step. An unknown
// card type gives nullopt.
std::optional<CardTypeInfo> CardTypeInfo::read(Database db, const QString &cardType)
{
    DbRows rows = db.rows(QStringLiteral("select CardType, Recharge, Integral, IntegralNumber, "
                                         "Discount, DiscountRate, LimitTime, Time, MemberPrice "
                                         "from ka where CardType=?"),
                          {cardType});
    if (!rows.next())
        return std::nullopt;
    CardTypeInfo t;
    t.cardType = rows.value(0).toString();
    t.recharge = rows.value(1).toString();
    t.integral = rows.value(2).toString();
    t.integralNumber = rows.value(3).toDouble();
    t.discount = rows.value(4).toString();
    t.discountRate = rows.value(5).toDouble();
    t.limitTime = rows.value(6).toString();
    t.time = rows.value(7).toInt();
    t.memberPrice = rows.value(8).toString();
    return t;
}

// Matches the trimmed business number; when no row matches, the result is nullopt rather than an
// empty name.
std::optional<QString> salesmanName(Database db, const QString &businessNo)
{
    DbRows rows = db.rows(QStringLiteral("select BusinessMan from ywy where BusinessNo=?"),
                          {businessNo.trimmed()});
    if (!rows.next())
        return std::nullopt;
    return rows.value(0).toString();
}

QDate defaultValidUntil(const QDate &today)
{
    // QDate::addYears keeps the day where it can and takes the month's last day otherwise.
    return today.addYears(1);
}

// --- Single issue ----------------------------------------------------------------------------

std::optional<Money> CardIssue::readPrepaid(const QString &text)
{
    // Blank text becomes a default Money instead of a refusal. Unparsable or negative text gives
    // nullopt.
    const QString t = text.trimmed();
    const std::optional<Money> amount = t.isEmpty() ? Money() : Money::fromOutside(t);
    if (!amount || amount->isNegative())
        return std::nullopt;
    return amount;
}

QString CardIssue::singleRefusal(const SingleCardIssue &issue)
{
    const QString numberRefusal = memberNumberRefusal(issue.vipNo);
    // The empty-number message is checked before the number rule's own message.
    if (issue.vipNo.trimmed().isEmpty())
        return QStringLiteral("请输入编号!");
    if (!numberRefusal.isEmpty())
        return numberRefusal;
    const QString cardRefusal = memberNumberRefusal(issue.cardNo);
    if (!cardRefusal.isEmpty())
        return cardRefusal;
    if (issue.name.trimmed().isEmpty())
        return QStringLiteral("请输入姓名");
    if (issue.typeName.trimmed().isEmpty())
        return QStringLiteral("请选择卡类型");
    // The password pair is only checked when a password is to be set.
    if (issue.setPassword) {
        if (issue.password.isEmpty())
            return QStringLiteral("请输入密码");
        if (issue.password != issue.passwordAgain)
            return QStringLiteral("输入的密码不相同");
    }
    // The prepaid text passes the same reader issueSingle uses later, so the value() there always
    // has a value.
    if (!readPrepaid(issue.prepaidText))
        return QStringLiteral("预存金额不正确！");
    const QString points = issue.pointsText.trimmed();
    // Points, when given, must be plain digits, so a sign or decimal point is refused.
    if (!points.isEmpty() && !allDigits(points))
        return QStringLiteral("预送积分不正确！");
    return QString();
}

// The fields are positional for CloudOneVipMemberCardAdd, so their order must stay as it is.
QStringList CardIssue::cloudFields(const SingleCardIssue &i, const QDate &today)
{
    // Blank prepaid or points are sent as "0"; non-blank text is sent untrimmed.
    auto orZero = [](const QString &t) { return t.trimmed().isEmpty() ? QStringLiteral("0") : t; };
    // The rate is a percent turned into a fraction: "15" sends 0.15. Text that holds no number
    // sends 0.
    const double rate = i.ratePercentText.trimmed().toDouble() / 100.0;
    return {i.vipNo.trimmed(),
            i.cardNo.trimmed(),
            i.name.trimmed(),
            i.sex,
            orZero(i.prepaidText),
            orZero(i.pointsText),
            i.limitTimeText,
            i.setPassword ? QStringLiteral("1") : QString(),
            i.setPassword ? i.password : QString(),
            i.typeName,
            i.valueCard,
            i.discountCard,
            QString::number(rate),
            i.creditsCard,
            i.creditsRateText,
            i.usetimeCard,
            QStringLiteral("0"),
            QString::number(i.stateIndex),
            MemberCodes::kStateNormal,
            i.validUntil.toString(kDate),
            i.identityNo,
            i.address,
            i.phone,
            i.mobile,
            i.birthday.toString(kDate),
            i.hobby,
            GstrOperatePerson,
            i.vipPrice,
            i.salesmanNo,
            i.salesmanName,
            i.birthdayReminder ? i.birthday.toString(QStringLiteral("MM-dd")) : QString(),
            today.toString(kDate),
            GstrFdBranchNo,
            i.remark};
}

namespace {
std::function<void(const char *)> &issueStepObserver()
{
    // A function-local static, so one observer serves all issues until it is replaced.
    static std::function<void(const char *)> observer;
    return observer;
}
} // namespace

void CardIssue::setStepObserver(std::function<void(const char *)> observer)
{
    issueStepObserver() = std::move(observer);
}

// Looks only at open journal rows of issue operations for the trimmed number. An Unknown outcome
// stops and is reported as Unknown; Booked reports Done with the log keys; any other outcome moves
// on to the next row. With no row decided, nullopt lets the caller issue afresh.
std::optional<MemberOperationResult> CardIssue::settleOpenIssue(TTransferInfoService &client,
                                                                Database db, const QString &vipNo,
                                                                const QDateTime &at)
{
    MemberJournal journal(client, db);
    // The clock is fixed to the caller's time, so settled records carry the same time as the
    // attempted issue.
    journal.setClock([at] { return at; });
    try {
        for (const MemberJournalRow &row : journal.openRows(vipNo.trimmed())) {
            if (row.operate != MemberCodes::kOperateIssue)
                continue;
            const MemberJournal::Outcome o = journal.settle(row);
            if (o.kind == MemberJournal::Outcome::Kind::Unknown)
                return outcome(MemberOperationResult::Status::Unknown, o.text);
            if (o.kind == MemberJournal::Outcome::Kind::Booked) {
                MemberOperationResult r
                    = outcome(MemberOperationResult::Status::Done,
                              QStringLiteral("上次办卡已经完成，办卡记录已补写。"));
                r.logKeys = o.logKeys;
                return r;
            }
        }
    } catch (const StorageError &e) {
        // A storage failure while settling cannot say whether the card exists, so it is reported
        // as Unknown.
        return outcome(MemberOperationResult::Status::Unknown, e.message());
    }
    return std::nullopt;
}

MemberOperationResult CardIssue::issueSingle(TTransferInfoService &client, Database db,
                                             const SingleCardIssue &issue, const QDateTime &at)
{
    // A refusal returns before the journal or the cloud is touched.
    const QString refusal = singleRefusal(issue);
    if (!refusal.isEmpty())
        return outcome(MemberOperationResult::Status::Refused, refusal);
    // An issue of this number whose answer was lost is decided by looking the member up first.
    if (const auto settled = settleOpenIssue(client, db, issue.vipNo, at))
        return *settled;

    const Money prepaid = readPrepaid(issue.prepaidText).value();
    MemberLogEntry e;
    e.cardNo = issue.cardNo.trimmed();
    e.vipNo = issue.vipNo.trimmed();
    e.vipName = issue.name.trimmed();
    e.operate = MemberCodes::kOperateIssue;
    e.money = prepaid;
    e.typeName = issue.typeName;
    e.integral = issue.pointsText.trimmed().toInt();
    // The balance after issue equals the prepaid amount.
    e.afterMoney = prepaid;
    e.salesmanNo = issue.salesmanNo;
    e.salesmanName = issue.salesmanName;
    e.machineNo = GstrMachineNo;
    e.paymentMethod = MemberCodes::kPaidCash;

    // The journal row is written before the cloud call, so an answer that is lost still leaves an
    // open row for settleOpenIssue to find on the next try with this number.
    MemberJournal journal(client, db);
    journal.setClock([at] { return at; });
    MemberJournalRow row;
    row.vipNo = e.vipNo;
    row.cardNo = e.cardNo;
    row.newCardNo = e.cardNo;
    row.operate = MemberCodes::kOperateIssue;
    row.vipName = e.vipName;
    row.typeName = e.typeName;
    row.moneyChange = prepaid;
    row.rows = {e};
    try {
        journal.open(row);
    } catch (const StorageError &err) {
        return outcome(MemberOperationResult::Status::Refused,
                       QStringLiteral("本机记录无法写入，没有发往云端：\n") + err.message());
    }
    CloudCallResult call;
    CloudOneVipMemberCardAdd(client, cloudFields(issue, at.date()), &call);
    // The observer runs after the cloud answers and before the journal records the verdict.
    if (issueStepObserver())
        issueStepObserver()("answered");
    try {
        switch (memberCallVerdict(call)) {
        case MemberCallVerdict::Refused:
            // The journal keeps the cloud's message, while the user sees the short failure text.
            journal.refused(row, readCloudReply(call.reply).message);
            return outcome(MemberOperationResult::Status::CloudRefused,
                           QStringLiteral("办卡失败！"));
        case MemberCallVerdict::Unknown:
            // The row is marked unknown, and the message asks for the number again so that the
            // next issue settles it first.
            journal.unknown(row, memberCallUnknownText(call));
            return outcome(
                MemberOperationResult::Status::Unknown,
                QStringLiteral("办卡结果未知：%1。\n"
                               "系统正在核对：请稍后再输入此编号，系统会先查询此卡是否已经开通。")
                    .arg(memberCallUnknownText(call)));
        case MemberCallVerdict::Accepted:
            break;
        }
        MemberOperationResult r
            = outcome(MemberOperationResult::Status::Done, QStringLiteral("办卡完成"));
        // booked closes the journal row and returns the keys of the written log.
        r.logKeys = journal.booked(row);
        return r;
    } catch (const StorageError &err) {
        // The LogFailed text carries the member number, the card number and the prepaid amount to
        // two decimals, along with the storage error.
        return outcome(MemberOperationResult::Status::LogFailed,
                       QStringLiteral("会员卡已经在云端开通，但本机办卡记录没有写入！\n"
                                      "编号:%1 卡号:%2 预存:%3\n%4")
                           .arg(e.vipNo, e.cardNo, prepaid.toString(2), err.message()));
    }
}

// --- Batch issue -----------------------------------------------------------------------------

QString CardIssue::BatchRun::numberText(qint64 number) const
{
    // The number is zero-padded to the run's width: width 6 and number 42 give "000042".
    return QStringLiteral("%1").arg(number, width(), 10, QLatin1Char('0'));
}

QString CardIssue::batchRefusal(const QString &startText, const QString &endText)
{
    const QString start = startText.trimmed();
    const QString end = endText.trimmed();
    if (start.isEmpty() || end.isEmpty())
        return QStringLiteral("请输入起止编号！");
    // Equal widths let the later queries compare numbers as texts.
    if (start.size() != end.size())
        return QStringLiteral("起止编号位数必须相同！");
    if (!allDigits(start) || !allDigits(end))
        return QStringLiteral("起止编号只能是数字！");
    // The 18-digit cap keeps toLongLong within the range of a 64-bit value.
    if (start.size() > kMaxNumberWidth)
        return QStringLiteral("起止编号不能超过%1位！").arg(kMaxNumberWidth);
    // Equal or reversed ends are refused: "0010" to "0009" fails.
    if (start.toLongLong() >= end.toLongLong())
        return QStringLiteral("开始编号不能大于或等于终止编号！");
    return QString();
}

std::optional<qint64> CardIssue::nextFreeNumber(Database db, const BatchRun &run, qint64 from)
{
    // The search starts at from or at the run's start, whichever is later.
    const qint64 candidate = std::max(from, run.start());
    if (candidate > run.end())
        return std::nullopt;
    // The taken numbers of the run's width from the candidate on, as one text: one value
    // however many cards, where rows stepped one by one cost more than the search itself.
    const QString taken
        = db.scalar(QStringLiteral("select %1 from hy where SerialNumber>=? and SerialNumber<=? "
                                   "and length(SerialNumber)=?")
                        .arg(db.driver().textListAggregate(QStringLiteral("SerialNumber"))),
                    {run.numberText(candidate), run.numberText(run.end()), run.width()})
              .toString();
    // With n numbers taken, the first free one is at most candidate + n; the list comes in no
    // particular order, so each marks its place. A text that is not a number of the run (a
    // letter, even a comma in it) makes a piece of another width or with other characters.
    const QList<QStringView> pieces = QStringView(taken).split(QLatin1Char(','));
    // n pieces can fill at most n of the n+1 slots, so one slot is always free. With candidate 100
    // and taken "100,102,101", slots 0–2 are marked and 103 is returned. An empty aggregate splits
    // into one empty piece, which is skipped, so the candidate itself is returned.
    std::vector<bool> used(std::size_t(pieces.size()) + 1, false);
    for (const QStringView piece : pieces) {
        if (piece.size() != run.width() || !allDigits(piece))
            continue;
        const qint64 offset = piece.toLongLong() - candidate;
        // A number further on than the slots cannot be the first free one, so it is ignored.
        if (offset >= 0 && offset < qint64(used.size()))
            used[std::size_t(offset)] = true;
    }
    const qint64 next
        = candidate + qint64(std::find(used.begin(), used.end(), false) - used.begin());
    // A free number past the run's end means the run is full.
    if (next > run.end())
        return std::nullopt;
    return next;
}

MemberOperationResult CardIssue::issueBatchCard(Database db, const BatchRun &run,
                                                const QString &number, const QString &cardNo,
                                                const QDateTime &at)
{
    const QString card = cardNo.trimmed();
    const QString bad = memberNumberRefusal(card);
    // An empty card number asks for the card to be swiped, and a card number that breaks the
    // number rule shows that rule's message.
    if (card.isEmpty() || !bad.isEmpty())
        return outcome(MemberOperationResult::Status::Refused,
                       bad.isEmpty() ? QStringLiteral("请刷卡") : bad);
    const QString stamp = at.toString(TimeText::format);
    try {
        // The checks, the insert and the log share one transaction; a refusal returns without
        // commit.
        DbTransaction tx(db);
        if (db.scalar(QStringLiteral("select count(*) from hy where CardNo=?"), {card}).toInt() > 0)
            return outcome(MemberOperationResult::Status::Refused,
                           QStringLiteral("此卡号已经被注册！"));
        if (db.scalar(QStringLiteral("select count(*) from hy where SerialNumber=?"), {number})
                .toInt()
            > 0)
            return outcome(MemberOperationResult::Status::Refused,
                           QStringLiteral("此编号已经存在！"));
        const QString empty = QStringLiteral("");
        const CardTypeInfo &t = run.type;
        // Values are positional in hy's column order. A batch card gets placeholder name and sex
        // text and a fixed birthday, and takes its type, prepaid amount, points, validity and
        // salesman from the run. The stamp from at fills the last column.
        db.insertByPosition(QStringLiteral("hy"),
                            {number,
                             card,
                             QStringLiteral("?"),
                             QStringLiteral("男"),
                             run.prepaid.toVariant(),
                             run.points,
                             t.time,
                             0,
                             empty,
                             t.cardType,
                             t.recharge,
                             t.discount,
                             t.discountRate,
                             t.integral,
                             t.integralNumber,
                             t.limitTime,
                             t.time,
                             1,
                             MemberCodes::kStateNormal,
                             run.validUntil.toString(kDate),
                             empty,
                             empty,
                             empty,
                             empty,
                             QStringLiteral("2000-01-01"),
                             empty,
                             GstrOperatePerson,
                             empty,
                             t.memberPrice,
                             run.salesmanNo,
                             run.salesmanName,
                             empty,
                             stamp});
        MemberLogEntry e;
        e.cardNo = card;
        e.vipNo = number;
        e.vipName = QStringLiteral("?");
        e.operate = MemberCodes::kOperateIssue;
        e.money = run.prepaid;
        e.typeName = t.cardType;
        e.integral = run.points;
        e.salesmanNo = run.salesmanNo;
        e.salesmanName = run.salesmanName;
        e.machineNo = GstrMachineNo;
        e.paymentMethod = MemberCodes::kPaidCash;
        MemberOperationResult r
            = outcome(MemberOperationResult::Status::Done, QStringLiteral("成功"));
        // The log is appended before commit, so the card and its log are committed together.
        r.logKeys = appendMemberLog(db, {e}, at);
        tx.commit();
        return r;
    } catch (const StorageError &err) {
        // Any storage error in the transaction is reported as a refusal carrying its message.
        return outcome(MemberOperationResult::Status::Refused, err.message());
    }
}
