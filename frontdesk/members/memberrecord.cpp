/*
 * Turns one member row of a cloud reply, a JSON array read by position, into a MemberRecord, and
 * copies a record into the till's member globals. kKinds gives the kind of each position: text
 * positions are read with cloudJsonText and trimmed, and number and integer positions go through
 * readNumber. The balance and points are range-checked before any field is filled. applyToGlobals
 * writes every field to its global and overwrites the holder name only when asked.
 */
#include "memberrecord.h"

#include <frontdesk/foundation/cloud/cloudjson.h>

#include <common/GlobalVal.h>

#include <QJsonArray>

#include <cmath>

namespace {

// Integer positions are parsed as doubles, like Number ones, and truncated when the record is
// filled.
enum class Kind { Text, Number, Integer };

// The kind of each position; the loop below must follow the field order of MemberRecord.
constexpr Kind kKinds[MemberRecord::kFieldCount] = {
    Kind::Text,    Kind::Text,    Kind::Text,   Kind::Text, Kind::Number,  Kind::Number,
    Kind::Integer, Kind::Integer, Kind::Text,   Kind::Text, Kind::Text,    Kind::Text,
    Kind::Number,  Kind::Text,    Kind::Number, Kind::Text, Kind::Integer, Kind::Integer,
    Kind::Text,    Kind::Text,    Kind::Text,   Kind::Text, Kind::Text,    Kind::Text,
    Kind::Text,    Kind::Text,    Kind::Text,   Kind::Text, Kind::Text,    Kind::Text,
    Kind::Text,    Kind::Text,    Kind::Text,   Kind::Text, Kind::Text,
};

// Accepts a JSON number, null, undefined, or a string that is blank or parses as a double. Null,
// undefined and blank count as 0, " 12.5 " gives 12.5, and "abc", booleans, arrays and objects
// fail.
bool readNumber(const QJsonValue &value, double *number)
{
    if (value.isDouble()) {
        *number = value.toDouble();
        return true;
    }
    if (value.isNull() || value.isUndefined()) {
        *number = 0;
        return true;
    }
    if (!value.isString())
        return false;
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        *number = 0;
        return true;
    }
    bool ok = false;
    *number = text.toDouble(&ok);
    return ok;
}

} // namespace

// Rows longer than kFieldCount are accepted and their extra values ignored. Non-arrays and short
// rows fail, and error is written only on failure.
std::optional<MemberRecord> MemberRecord::fromReplyRow(const QJsonValue &row, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!row.isArray())
        return fail(QStringLiteral("member row is no array"));
    const QJsonArray values = row.toArray();
    if (values.size() < kFieldCount) {
        return fail(QStringLiteral("member row has %1 values, %2 expected")
                        .arg(values.size())
                        .arg(kFieldCount));
    }

    QString texts[kFieldCount];
    double numbers[kFieldCount] = {};
    for (int i = 0; i < kFieldCount; ++i) {
        const QJsonValue v = values.at(i);
        if (kKinds[i] == Kind::Text) {
            texts[i] = cloudJsonText(v).trimmed();
        } else if (!readNumber(v, &numbers[i])) {
            // Only number positions reach here, so the card password is never quoted.
            return fail(QStringLiteral("member row position %1 is no number: %2")
                            .arg(i)
                            .arg(cloudJsonText(v)));
        }
    }
    // A balance or points no till can hold means the reply is broken, not the member rich.
    for (const int i : {4, 5}) {
        // Written as a negated comparison so that a NaN fails as well; positions 4 and 5 are the
        // balance and the points.
        if (!(std::abs(numbers[i]) <= Money::outsideLimit().toDouble())) {
            return fail(QStringLiteral("member row position %1 is out of range: %2")
                            .arg(i)
                            .arg(cloudJsonText(values.at(i))));
        }
    }
    // static_cast truncates toward zero: 3.9 gives 3 and -1.5 gives -1.
    auto integer = [&](int i) { return static_cast<int>(numbers[i]); };

    MemberRecord r;
    r.vipNo = texts[0];
    r.cardNo = texts[1];
    r.name = texts[2];
    r.sex = texts[3];
    // Only the balance becomes Money; the points stay a double.
    r.surplusMoney = Money::fromDouble(numbers[4]);
    r.surplusCredists = numbers[5];
    r.limitTime = integer(6);
    r.passwordLimit = integer(7);
    r.cardPassword = texts[8];
    r.typeName = texts[9];
    r.valueCard = texts[10];
    r.discountCard = texts[11];
    r.discountRate = numbers[12];
    r.creditsCard = texts[13];
    r.creditsRate = numbers[14];
    r.usetimeCard = texts[15];
    r.useTime = integer(16);
    r.valid = integer(17);
    r.state = texts[18];
    r.validUntil = texts[19];
    r.identityNo = texts[20];
    r.address = texts[21];
    r.phone = texts[22];
    r.mobile = texts[23];
    r.birthday = texts[24];
    r.hobby = texts[25];
    r.operatePerson = texts[26];
    r.vipPrice = texts[27];
    r.salesmanNo = texts[28];
    r.salesmanName = texts[29];
    r.birthDate = texts[30];
    r.openTime = texts[31];
    r.openStore = texts[32];
    r.remark = texts[33];
    r.field34 = texts[34];
    return r;
}

// names decides whether the holder name is overwritten as well; with any other value the holder
// global keeps its previous value.
void MemberRecord::applyToGlobals(Names names) const
{
    GstrVipNo = vipNo;
    GstrVipCardNo = cardNo;
    GstrVipName = name;
    if (names == Names::NameAndHolder)
        GstrVipHolderName = name;
    GstrVipSex = sex;
    GdouVipSurplusMoney = surplusMoney;
    GdouVipSurplusCredists = surplusCredists;
    GintVipLimitTime = limitTime;
    GintVipPasswordLimit = passwordLimit;
    // Not GstrPassword: that is the cashier's login password.
    GstrVipCardPassword = cardPassword;
    GstrVipTypeName = typeName;
    GstrVipValueCard = valueCard;
    GstrVipDiscountCard = discountCard;
    GdouVipDiscountRate = discountRate;
    GstrVipCreditsCard = creditsCard;
    GdouVipCreditsRate = creditsRate;
    GstrVipUsetimeCard = usetimeCard;
    GintVipUseTime = useTime;
    GintVipValid = valid;
    GstrVipState = state;
    GstrVipValidUntil = validUntil;
    GstrVipIdentityNo = identityNo;
    GstrVipAddress = address;
    GstrVipPhone = phone;
    GstrVipMobile = mobile;
    GstrVipBirthday = birthday;
    GstrVipHobby = hobby;
    GstrVipOperatePerson = operatePerson;
    GstrVipVipPrice = vipPrice;
    GstrVipSalesmanNo = salesmanNo;
    GstrVipSalesmanName = salesmanName;
    GstrVipBirthDate = birthDate;
    GstrVipOpenTime = openTime;
    GstrVipOpenStore = openStore;
    GstrVipRemark = remark;
    GstrVipField34 = field34;
}
