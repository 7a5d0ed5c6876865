#pragma once

#include "memberrecord.h"

#include <QString>

class TTransferInfoService;

/** What one member lookup came to. */
struct MemberLookup
{
    enum class Status {
        Found, // the last row is in record and in the member globals
        NotFound, // the cloud answered success without a member
        Refused, // "result" other than "0"
        Unreadable, // no JSON object, or a member row that cannot be read
        CallFailed, // no reply at all
    };

    Status status = Status::CallFailed;
    /** Refused: the cloud's message; NotFound: the till's own refusal text. */
    QString message;
    /** The reply text as received (a failed call: its error), for "查询失败:" boxes. */
    QString reply;
    /** Why an Unreadable reply could not be read; never holds the card password. */
    QString error;
    MemberRecord record;

    bool found() const { return status == Status::Found; }
};

/**
 * Reads a member query reply. Every row is checked before anything is kept, and only a reply
 * with at least one good row is Found (the last row wins); the globals are not touched here.
 */
MemberLookup readMemberReply(const QString &reply);

/**
 * Looks one member up by card number or member number (queryOnevipMember). When found, the
 * record goes into the member globals and GstrVipQueryResult becomes "ok"; any other outcome,
 * including a success reply without a member, leaves every member global as it was.
 */
MemberLookup lookUpMember(TTransferInfoService &client, const QString &cardNo, const QString &vipNo,
                          MemberRecord::Names names = MemberRecord::Names::NameOnly);

/** As lookUpMember through queryOnevipMemberNew, which can also search by ID-card number. */
MemberLookup lookUpMemberNew(TTransferInfoService &client, const QString &cardNo,
                             const QString &vipNo, const QString &personId,
                             MemberRecord::Names names = MemberRecord::Names::NameAndHolder);

/** The text a lookup without a member is refused with. */
QString noMemberMessage();
