#include "tillschema_p.h"

namespace TillSchemaParts {

void appendMemberTables(QVector<TableDef> &tables)
{
    // Batch-issued member cards; no key of its own, so a row is appended by position with the
    // member number first, and the positions follow the cloud's member record.
    tables.append({QStringLiteral("hy"),
                   {text("SerialNumber"),  text("CardNo"),
                    text("VipName"),       text("Sex"),
                    money("SurplusMoney"), real("SurplusCredists"),
                    integer("LimitTime"),  integer("PasswordLimit"),
                    text("Password"),      text("TypeName"),
                    text("ValueCard"),     text("DiscountCard"),
                    real("DiscountRate"),  text("CreditsCard"),
                    real("CreditsRate"),   text("UsetimeCard"),
                    integer("UseTime"),    integer("Valid"),
                    text("State"),         text("ValidUntil"),
                    text("IdentityNo"),    text("Address"),
                    text("Phone"),         text("Mobile"),
                    text("Birthday"),      text("Hobby"),
                    text("OperatePerson"), text("Remark"),
                    text("VipPrice"),      text("SalesmanNo"),
                    text("SalesmanName"),  text("BirthDate"),
                    text("OpenTime")},
                   {on({"SerialNumber"}), on({"CardNo"})}});

    // The log of member-card operations, one row per operation, appended by position.
    tables.append(
        {QStringLiteral("czjl"),
         {key("zj"),           text("CardNo"),          text("SerialNumber"), text("VipName"),
          text("Operate"),     money("Money"),          text("DateTime"),     text("OperateTime"),
          text("NewCardNo"),   text("Spare1"),          text("Spare2"),       text("Operator"),
          text("TypeName"),    money("AmountConsumpt"), real("Integral"),     money("BeforeMoney"),
          money("AfterMoney"), text("SalesmanNo"),      text("SalesmanName"), text("MachineNo"),
          text("OddNumbers"),  text("PaymentMethod")},
         // The finance report lists a till's issues and recharges of a period.
         {on({"SerialNumber", "Operate"}), on({"OddNumbers"}), on({"MachineNo", "DateTime"})}});

    // The journal of the settlement's member-card bookings with the cloud. A row is written
    // before the cloud is called, so a booking whose answer never came is still known after a
    // crash and is checked against the card's balance (CheckBalance) before anything else.
    // GiveBack 1: a settled booking that a checkout reversal owes back to the card.
    // The member forms journal their operations here too, without a bill: the card's new
    // number (card change, issue) and the member-log rows to write once the cloud booked it.
    tables.append(
        {QStringLiteral("hyjz"),
         {key("zj"), integer("PaymentZj"), text("OddNumbers"), text("MemberNo"),
          text("MemberCardNo"), text("PaymentMethod"), text("Operate"), money("PaymentMoney"),
          real("MemberIntegral"), text("SentMoney"), text("SentIntegral"), integer("State"),
          integer("Settled"), money("BeforeMoney"), real("BeforeCredits"), money("AfterMoney"),
          real("AfterCredits"), real("CheckBalance"), text("VipName"), text("TypeName"),
          text("MachineNo"), text("Operator"), text("CreateTime"), text("BookTime"),
          text("SettleTime"), text("ReverseTime"), text("Message"),
          // When the last call went out and when its answer was given up, to the ms.
          text("CallTime"), text("UnknownSince"), integer("GiveBack"), text("NewCardNo"),
          text("LogRows")},
         {on({"OddNumbers"}), on({"State", "Settled"}), on({"PaymentZj"})}});
}

} // namespace TillSchemaParts
