// Runs one member operation against the cloud at <url> and kills itself with SIGKILL between
// the cloud's answer and the member log, as a power cut or a crash would stop a till.
//
//     member-child <url> <operation> <member> [<value>] sqlite <path>
//     member-child <url> <operation> <member> [<value>] postgres <host> <port> <database> <user>
//     <schema>
//
// operation: recharge, refund, giveback, loss, unfreeze, cancel, change, issue.
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/cardissue.h>
#include <frontdesk/members/memberlookup.h>
#include <frontdesk/members/memberoperations.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <platform/db/database.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    const QString operation = args[2];
    const QString vipNo = args[3];
    const QString value = args[4];
    DbConfig config;
    if (args[5] == QLatin1String("sqlite")) {
        config = DbConfig::sqlite(args[6]);
    } else if (args.size() >= 11) {
        config.engine = DbConfig::Engine::Postgres;
        config.host = args[6];
        config.port = args[7].toInt();
        config.database = args[8];
        config.user = args[9];
        config.schema = args[10];
    } else {
        return 2;
    }
    Database::setMainConfig(config);
    TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), args[1]);
    GstrMachineNo = QStringLiteral("001");
    GstrOperatePerson = QStringLiteral("admin");
    GstrFdBranchNo = QStringLiteral("0001");

    TTransferInfoService client;
    MemberOperationResult r;
    if (operation == QLatin1String("issue")) {
        SingleCardIssue issue;
        issue.vipNo = vipNo;
        issue.cardNo = value;
        issue.name = QStringLiteral("赵六");
        issue.sex = QStringLiteral("男");
        issue.prepaidText = QStringLiteral("100.50");
        issue.pointsText = QStringLiteral("0");
        issue.typeName = QStringLiteral("金卡");
        issue.validUntil = QDate(2030, 1, 1);
        issue.birthday = QDate(2000, 1, 1);
        CardIssue::setStepObserver([](const char *) { std::raise(SIGKILL); });
        r = CardIssue::issueSingle(client, Database::main(), issue);
    } else {
        const MemberLookup found = lookUpMember(client, QString(), vipNo);
        if (!found.found()) {
            std::fprintf(stderr, "no member %s\n", qPrintable(vipNo));
            return 1;
        }
        MemberOperations ops(client, Database::main());
        ops.setStepObserver([](const char *) { std::raise(SIGKILL); });
        const MemberRecord &m = found.record;
        if (operation == QLatin1String("recharge"))
            r = ops.recharge(m, {*Money::fromText(value), false, Money()});
        else if (operation == QLatin1String("refund"))
            r = ops.refund(m, *Money::fromText(value));
        else if (operation == QLatin1String("giveback"))
            r = ops.giveBack(m, value.toInt());
        else if (operation == QLatin1String("loss"))
            r = ops.changeState(MemberUse::Loss, m);
        else if (operation == QLatin1String("unfreeze"))
            r = ops.changeState(MemberUse::Unfreeze, m);
        else if (operation == QLatin1String("cancel"))
            r = ops.changeState(MemberUse::Cancel, m);
        else if (operation == QLatin1String("change"))
            r = ops.changeCard(m, value);
        else
            return 2;
    }
    // Still alive: the operation never reached the cloud's answer.
    std::fprintf(stderr, "not killed: %s\n", qPrintable(r.message));
    return 1;
}
