#pragma once

#include <platform/money/money.h>

#include <QJsonValue>
#include <QString>

#include <optional>

/**
 * One member as the cloud's member queries return it: a row of 35 values by position. The
 * card password (position 8) is kept in its own field and global, apart from the cashier's
 * GstrPassword, and never appears in an error text.
 */
struct MemberRecord
{
    static constexpr int kFieldCount = 35;

    /** Where the member name goes: the query and checkout forms fill GstrVipName only. */
    enum class Names { NameOnly, NameAndHolder };

    QString vipNo;
    QString cardNo;
    QString name;
    QString sex;
    Money surplusMoney;
    double surplusCredists = 0;
    int limitTime = 0;
    int passwordLimit = 0;
    QString cardPassword;
    QString typeName;
    QString valueCard;
    QString discountCard;
    double discountRate = 0;
    QString creditsCard;
    double creditsRate = 0;
    QString usetimeCard;
    int useTime = 0;
    int valid = 0;
    QString state;
    QString validUntil;
    QString identityNo;
    QString address;
    QString phone;
    QString mobile;
    QString birthday;
    QString hobby;
    QString operatePerson;
    QString vipPrice;
    QString salesmanNo;
    QString salesmanName;
    QString birthDate;
    QString openTime;
    QString openStore;
    QString remark;
    QString field34;

    /**
     * Reads one reply row. Texts are trimmed; a number may come as a JSON number or a numeric
     * text (empty or null counts 0). No record, and the reason in error, when the row is no
     * array, has fewer than 35 values, or a number position holds something else.
     */
    static std::optional<MemberRecord> fromReplyRow(const QJsonValue &row,
                                                    QString *error = nullptr);

    /** Writes the record into the member globals (GstrVip..., GstrVipCardPassword). */
    void applyToGlobals(Names names = Names::NameOnly) const;
};
