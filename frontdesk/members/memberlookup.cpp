/*
 * Turns the cloud's member-query reply into a MemberLookup and, on success, publishes the member
 * to the till's globals. readMemberReply sorts a reply into Unreadable, Refused, NotFound or
 * Found. finish adds CallFailed for calls that never completed and applies the record to the
 * globals only when Found. The two lookup functions differ only in which cloud query they send.
 */
#include "memberlookup.h"

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>

#include <common/GlobalVal.h>

#include <QJsonArray>

QString noMemberMessage()
{
    return QStringLiteral("没有找到此会员！");
}

MemberLookup readMemberReply(const QString &reply)
{
    MemberLookup out;
    out.reply = reply;
    const CloudReply read = readCloudReply(reply);
    if (!read.readable) {
        out.status = MemberLookup::Status::Unreadable;
        out.error = read.error.isEmpty() ? QStringLiteral("reply is no JSON object") : read.error;
        return out;
    }
    if (!read.succeeded()) {
        out.status = MemberLookup::Status::Refused;
        out.message = read.message;
        return out;
    }
    const QJsonArray rows = read.rows();
    // A success without a member is "not found", never the card read before.
    if (rows.isEmpty()) {
        out.status = MemberLookup::Status::NotFound;
        out.message = noMemberMessage();
        return out;
    }
    // Each good row replaces record, so with several rows the last one is kept. A single
    // unreadable row anywhere makes the whole reply Unreadable.
    for (const QJsonValue &row : rows) {
        QString why;
        const std::optional<MemberRecord> record = MemberRecord::fromReplyRow(row, &why);
        if (!record) {
            out.status = MemberLookup::Status::Unreadable;
            out.error = why;
            return out;
        }
        out.record = *record;
    }
    out.status = MemberLookup::Status::Found;
    return out;
}

static MemberLookup finish(bool completed, const QString &reply, MemberRecord::Names names)
{
    // A call that never completed keeps whatever reply text the query left, for display.
    if (!completed) {
        MemberLookup out;
        out.status = MemberLookup::Status::CallFailed;
        out.reply = reply;
        return out;
    }
    MemberLookup out = readMemberReply(reply);
    // The globals and GstrVipQueryResult change only on Found, so a failed or empty lookup leaves
    // the previous member in place.
    if (out.found()) {
        out.record.applyToGlobals(names);
        GstrVipQueryResult = QStringLiteral("ok");
    }
    return out;
}

MemberLookup lookUpMember(TTransferInfoService &client, const QString &cardNo, const QString &vipNo,
                          MemberRecord::Names names)
{
    QString reply;
    const bool completed = CloudQueryOneVipMember(client, cardNo, vipNo, reply);
    return finish(completed, reply, names);
}

MemberLookup lookUpMemberNew(TTransferInfoService &client, const QString &cardNo,
                             const QString &vipNo, const QString &personId,
                             MemberRecord::Names names)
{
    QString reply;
    const bool completed = CloudQueryOneVipMemberNew(client, cardNo, vipNo, personId, reply);
    return finish(completed, reply, names);
}
