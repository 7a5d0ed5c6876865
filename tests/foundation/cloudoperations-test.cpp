/*
 * Tests the cloud operation routines against the simulated cloud server that the CloudTest fixture
 * runs as m_cloud, calling each routine through m_client. Most tests build a table of routines,
 * cross it with the Answer values, and use arrange to restart the simulator and script how it
 * handles the next call of one operation. After each call they check the return value and the out
 * text. They also check the requests and bills the simulator logged, its stored member rows, the
 * Gstr globals and the debug log file. ScriptedMessageBoxes captures any message box so a test can
 * require that none was shown.
 */
#include "cloudtest.h"

#include <tests/support/scriptedmessageboxes.h>

#include <frontdesk/foundation/cloud/cloudjson.h>
#include <frontdesk/foundation/cloud/cloudoperations.h>
#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <tools/cloudsim/cloudsimbills.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>
#include <platform/text/gbk.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// kAccount3 and kAccount2 are the first three and first two account values. The first test expects
// these prefixes ahead of each operation's own values: member changes take three, bill calls take
// two, and queries and the system parameter call take all of kAccount.
const QStringList kAccount = kCloudAccount;
const QStringList kAccount3 = kAccount.mid(0, 3);
const QStringList kAccount2 = kAccount.mid(0, 2);

// What the cloud does with the next call of one operation.
enum class Answer { Accepted, Refused, NotJson, EmptyObject, EmptyText, SoapFault, Down };

// Gives each Answer a readable label for SCOPED_TRACE, so a failing expectation names the
// operation and the scripted answer. The empty string is returned only for a value outside the
// enum.
const char *answerName(Answer answer)
{
    switch (answer) {
    case Answer::Accepted:
        return "accepted";
    case Answer::Refused:
        return "refused";
    case Answer::NotJson:
        return "not JSON";
    case Answer::EmptyObject:
        return "{}";
    case Answer::EmptyText:
        return "empty reply";
    case Answer::SoapFault:
        return "SOAP fault";
    case Answer::Down:
        return "server down";
    }
    return "";
}

// Builds a row as wide as TTransferInfoService::memberCardFields() with every field empty except
// the member number (0), card number (1), name (2), balance (4) and state (18). The positions
// match those read back through memberValue, for example 4 for balance and 18 for state. The field
// list must have at least 19 entries for fields[18] to exist.
QStringList memberFields(const QString &vipNo, const QString &cardNo, const QString &balance)
{
    QStringList fields;
    for (int i = 0; i < TTransferInfoService::memberCardFields().size(); ++i)
        fields << QString();
    fields[0] = vipNo;
    fields[1] = cardNo;
    fields[2] = QStringLiteral("赵六");
    fields[4] = balance;
    fields[18] = QStringLiteral("正常");
    return fields;
}

class CloudOperationsTest : public CloudTest
{
protected:
    // Restarting first drops any fault scripted for an earlier case, so only the named operation
    // behaves differently. Refused uses the message "不允许", which the message and bill tests look
    // for. Down stops the whole server, so every operation fails, not just the named one.
    void arrange(Answer answer, const QString &operation)
    {
        restartCloud();
        switch (answer) {
        case Answer::Accepted:
            break;
        case Answer::Refused:
            m_cloud->setFault(operation, CloudSimFault::ResultError, QStringLiteral("不允许"));
            break;
        case Answer::NotJson:
            m_cloud->setFault(operation, CloudSimFault::NotJson);
            break;
        case Answer::EmptyObject:
            m_cloud->setFault(operation, CloudSimFault::EmptyObject);
            break;
        case Answer::EmptyText:
            m_cloud->setReply(operation, QString());
            break;
        case Answer::SoapFault:
            m_cloud->setFault(operation, CloudSimFault::SoapFault, QStringLiteral("服务停用"));
            break;
        case Answer::Down:
            m_cloud->stop();
            break;
        }
    }

    // Reads one position of the member row the simulator holds for vipNo. The tests read position
    // 1 for the card number, 4 for the balance, 5 for points, 18 for the state and 20 for the
    // value the new-style query takes as its third argument.
    QString memberValue(const QString &vipNo, int position) const
    {
        return m_cloud->member(vipNo).value(position);
    }

    QString debugLog() const
    {
        // The file is read as GBK, and a missing file yields an empty string. This lets the bill
        // test compare the log before and after a call even before anything has been written.
        QFile f(m_folder->file(QStringLiteral("debug/debug--xsmx.txt")));
        return f.open(QIODevice::ReadOnly) ? fromGbk(f.readAll()) : QString();
    }
};

// --- What is sent ---------------------------------------------------------------------------

TEST_F(CloudOperationsTest, each_routine_sends_its_values_to_its_operation_in_order)
{
    // setsQueryNumbers marks the routines that must overwrite GstrQueryCardNo and GstrQueryVipNo
    // with the card and member numbers they were given ("C1" and "V1").
    struct Case
    {
        const char *operation;
        const char *service;
        std::function<void()> call;
        QStringList parameters;
        bool setsQueryNumbers;
    };
    TTransferInfoService &c = m_client;
    QString out;
    // The same row is passed as the argument and expected as the parameters, so card add must send
    // it unchanged after kAccount3.
    const QStringList fields = memberFields("V7", "C7", "0");
    // CloudFindVipMember goes to the same queryOnevipMember operation with the same parameters as
    // CloudQueryOneVipMember. It differs only in setting the query numbers.
    const QList<Case> cases = {
        {"queryOnevipMember", "vipInfoService", [&] { CloudQueryOneVipMember(c, "C1", "V1", out); },
         kAccount + QStringList {"C1", "V1"}, false},
        {"queryOnevipMemberNew", "vipInfoService",
         [&] { CloudQueryOneVipMemberNew(c, "C1", "V1", "P1", out); },
         kAccount + QStringList {"C1", "V1", "P1"}, false},
        {"queryOnevipMember", "vipInfoService", [&] { CloudFindVipMember(c, "C1", "V1"); },
         kAccount + QStringList {"C1", "V1"}, true},
        {"vipMemberRechargeAndDonate", "vipInfoService",
         [&] {
             // Every expected parameter list repeats the arguments in call order. A routine that
             // reorders its values fails on parameters even when the operation name is right.
             CloudVipMemberRechargeAndDonate(c, "V1", "C1", "金卡", "王", "5", "100", "50", "145",
                                             "充值", "admin", "0009");
         },
         kAccount3
             + QStringList {"V1", "C1", "金卡", "王", "5", "100", "50", "145", "充值", "admin",
                            "0009"},
         false},
        {"OneVipMemberCardAdd", "vipInfoService", [&] { CloudOneVipMemberCardAdd(c, fields); },
         kAccount3 + fields, false},
        {"vipMemberRestore", "vipInfoService",
         [&] { CloudVipMemberRestore(c, "V1", "C1", "金卡", "王", "20", "返还", "admin"); },
         kAccount3 + QStringList {"V1", "C1", "金卡", "王", "20", "返还", "admin"}, true},
        {"updateVipMemberState", "vipInfoService",
         [&] { CloudUpdateVipMemberState(c, "V1", "C1", "用尽"); },
         kAccount3 + QStringList {"V1", "C1", "用尽"}, true},
        {"vipConsume", "vipInfoService",
         [&] { CloudVipConsume(c, "V1", "C1", "10", "1", "消费", "admin"); },
         kAccount3 + QStringList {"V1", "C1", "10", "1", "消费", "admin"}, true},
        {"changeCardNo", "vipInfoService",
         [&] { CloudChangeCardNo(c, "V1", "C9", "P1", "admin", out); },
         kAccount3 + QStringList {"V1", "C9", "P1", "admin"}, false},
        {"lossCardNo", "vipInfoService",
         [&] { CloudLossCardNo(c, "V1", "C1", "P1", "挂失", "admin", out); },
         kAccount3 + QStringList {"V1", "C1", "P1", "挂失", "admin"}, false},
        {"Refund", "vipInfoService", [&] { CloudRefund(c, "V1", "C1", "30", "admin", out); },
         kAccount3 + QStringList {"V1", "C1", "30", "admin"}, false},
        {"alterSystemParameter", "appOperateService",
         [&] { CloudAlterSystemParameter(c, "1", out); }, kAccount + QStringList {"1"}, false},
        {"storeDetailData", "bussinessDataService", [&] { CloudStoreDetailData(c, "D", "F", out); },
         kAccount2 + QStringList {"D", "F"}, false},
        {"storeDetailDataDelete", "bussinessDataService",
         [&] { CloudStoreDetailDataDelete(c, "W", out); }, kAccount2 + QStringList {"W"}, false},
        {"storePayDataDelete", "bussinessDataService",
         [&] { CloudStorePayDataDelete(c, "Q", out); }, kAccount2 + QStringList {"Q"}, false},
    };
    // One capture spans all cases, so a box shown by any routine fails the final check.
    ScriptedMessageBoxes boxes;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.operation);
        // Clearing before each case leaves exactly the one request this routine made.
        m_cloud->clearRequests();
        // Sentinel values tell a routine that left the globals alone from one that wrote them.
        GstrQueryCardNo = QStringLiteral("old card");
        GstrQueryVipNo = QStringLiteral("old member");
        k.call();
        const QVector<CloudSimRequest> log = m_cloud->requests();
        // ASSERT stops this case before log[0] is read from an empty or longer log.
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].service, QString::fromLatin1(k.service));
        EXPECT_EQ(log[0].operation, QString::fromLatin1(k.operation));
        EXPECT_EQ(log[0].parameters, k.parameters);
        EXPECT_EQ(GstrQueryCardNo, k.setsQueryNumbers ? "C1" : "old card");
        EXPECT_EQ(GstrQueryVipNo, k.setsQueryNumbers ? "V1" : "old member");
    }
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(CloudOperationsTest, card_add_with_a_wrong_number_of_fields_fails_without_a_call)
{
    // mid(1) drops the member number, leaving one field fewer than memberCardFields(). The routine
    // must return false before sending anything.
    EXPECT_FALSE(CloudOneVipMemberCardAdd(m_client, memberFields("V7", "C7", "0").mid(1)));
    EXPECT_TRUE(m_cloud->requests().isEmpty());
}

// --- Success rules --------------------------------------------------------------------------

TEST_F(CloudOperationsTest, member_changes_are_true_only_for_a_read_result_0)
{
    struct Routine
    {
        const char *operation;
        std::function<bool()> call;
    };
    TTransferInfoService &c = m_client;
    // Each card add gets new numbers (V91/C91, V92/C92, ...), so no two adds in this test share a
    // member or card number.
    int added = 0;
    const QList<Routine> routines = {
        {"vipMemberRechargeAndDonate",
         [&] {
             return CloudVipMemberRechargeAndDonate(c, "V0001", "C0001", "", "", "0", "1", "499",
                                                    "500", "充值", "admin", "0001");
         }},
        {"OneVipMemberCardAdd",
         [&] {
             const QString n = QString::number(++added);
             return CloudOneVipMemberCardAdd(c, memberFields("V9" + n, "C9" + n, "0"));
         }},
        {"vipMemberRestore",
         [&] { return CloudVipMemberRestore(c, "V0001", "C0001", "", "", "1", "返还", "admin"); }},
        {"updateVipMemberState",
         [&] { return CloudUpdateVipMemberState(c, "V0001", "C0001", "正常"); }},
        {"vipConsume",
         [&] { return CloudVipConsume(c, "V0001", "C0001", "1", "0", "消费", "admin"); }},
    };
    // Each routine is run under each answer. Only Accepted may give true; refusal, unreadable or
    // empty replies, a SOAP fault and a stopped server must all give false.
    for (const Answer answer :
         {Answer::Accepted, Answer::Refused, Answer::NotJson, Answer::EmptyObject,
          Answer::EmptyText, Answer::SoapFault, Answer::Down}) {
        for (const Routine &r : routines) {
            SCOPED_TRACE(std::string(r.operation) + ", " + answerName(answer));
            arrange(answer, r.operation);
            EXPECT_EQ(r.call(), answer == Answer::Accepted);
        }
    }
}

TEST_F(CloudOperationsTest, message_routines_hand_back_the_cloud_message_and_nothing_else)
{
    struct Routine
    {
        const char *operation;
        std::function<bool(QString &)> call;
    };
    TTransferInfoService &c = m_client;
    // Each accepted card change gets a fresh number (C81, C82, ...). The card change test below
    // shows that moving to a card already in use is refused.
    int changed = 0;
    const QList<Routine> routines = {
        {"changeCardNo",
         [&](QString &m) {
             return CloudChangeCardNo(c, "V0001", "C8" + QString::number(++changed), "", "admin",
                                      m);
         }},
        {"lossCardNo",
         [&](QString &m) { return CloudLossCardNo(c, "V0001", "", "", "解挂", "admin", m); }},
        {"Refund", [&](QString &m) { return CloudRefund(c, "V0001", "", "0.01", "admin", m); }},
        {"alterSystemParameter", [&](QString &m) { return CloudAlterSystemParameter(c, "0", m); }},
    };
    struct Case
    {
        Answer answer;
        bool succeeds;
        // When this is false the routine must clear the out text; when true the text comes from
        // the cloud's reply.
        bool cloudMessage; // else empty
    };
    const QList<Case> cases = {
        {Answer::Accepted, true, true},    {Answer::Refused, false, true},
        {Answer::NotJson, false, false},   {Answer::EmptyObject, false, false},
        {Answer::EmptyText, false, false}, {Answer::SoapFault, false, false},
        {Answer::Down, false, false},
    };
    for (const Case &k : cases) {
        for (const Routine &r : routines) {
            SCOPED_TRACE(std::string(r.operation) + ", " + answerName(k.answer));
            arrange(k.answer, r.operation);
            // Presetting "stale" shows whether a failing routine actually empties the message
            // rather than leaving it as it was.
            QString message = QStringLiteral("stale");
            EXPECT_EQ(r.call(message), k.succeeds);
            // Accepted only requires some cloud message, while Refused must hand back exactly the
            // scripted "不允许".
            if (!k.cloudMessage)
                EXPECT_EQ(message, QString());
            else if (k.answer == Answer::Refused)
                EXPECT_EQ(message, QStringLiteral("不允许"));
            else
                EXPECT_FALSE(message.isEmpty());
        }
    }
}

// These queries return true whenever the call completed, whatever the cloud answered, and hand
// back the raw reply. They return false only when the server cannot be reached.
TEST_F(CloudOperationsTest, member_queries_are_true_for_any_completed_call)
{
    QString reply;
    EXPECT_TRUE(CloudQueryOneVipMember(m_client, "C0001", "", reply));
    const CloudReply byCard = readCloudReply(reply);
    ASSERT_EQ(byCard.rows().size(), 1);
    // The first column of the first row is the member number, so looking up card C0001 finds
    // member V0001.
    EXPECT_EQ(cloudJsonText(byCard.rows().first().toArray().at(0)), QStringLiteral("V0001"));

    const QString identity = memberValue("V0001", 20);
    ASSERT_FALSE(identity.isEmpty());
    EXPECT_TRUE(CloudQueryOneVipMemberNew(m_client, "", "", identity, reply));
    EXPECT_EQ(readCloudReply(reply).rows().size(), 1);

    m_cloud->setFault("queryOnevipMember", CloudSimFault::ResultError, QStringLiteral("无此卡"));
    m_cloud->setFault("queryOnevipMemberNew", CloudSimFault::NotJson);
    // A refused query still returns true; the cloud's message is found in the reply.
    EXPECT_TRUE(CloudQueryOneVipMember(m_client, "C0001", "", reply));
    EXPECT_EQ(readCloudReply(reply).message, QStringLiteral("无此卡"));
    EXPECT_TRUE(CloudQueryOneVipMemberNew(m_client, "C0001", "", "", reply));
    // The unreadable reply is handed back as it came, and the test checks it contains "503".
    EXPECT_TRUE(reply.contains(QStringLiteral("503")));

    // With the server stopped, both queries fail and replace "stale" with the same non-empty
    // reason.
    m_cloud->stop();
    reply = QStringLiteral("stale");
    EXPECT_FALSE(CloudQueryOneVipMember(m_client, "C0001", "", reply));
    EXPECT_FALSE(reply.isEmpty());
    EXPECT_NE(reply, QStringLiteral("stale"));
    const QString downMessage = reply;
    EXPECT_FALSE(CloudQueryOneVipMemberNew(m_client, "C0001", "", "", reply));
    EXPECT_EQ(reply, downMessage);
}

TEST_F(CloudOperationsTest, find_member_tells_an_unreached_cloud_from_an_unknown_card_silently)
{
    struct Case
    {
        const char *name;
        const char *cardNo;
        Answer answer;
        bool found;
        // reached separates a cloud that gave a readable result, even a refusal or non-JSON text,
        // from {} , an empty reply, a SOAP fault or a stopped server. found is true only for a
        // known card that was accepted.
        bool reached;
    };
    const QList<Case> cases = {
        {"known card", "C0001", Answer::Accepted, true, true},
        {"unknown card", "NOPE", Answer::Accepted, false, true},
        {"refused", "C0001", Answer::Refused, false, true},
        {"not JSON", "C0001", Answer::NotJson, false, true},
        {"{}", "C0001", Answer::EmptyObject, false, false},
        {"empty reply", "C0001", Answer::EmptyText, false, false},
        {"SOAP fault", "C0001", Answer::SoapFault, false, false},
        {"server down", "C0001", Answer::Down, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        arrange(k.answer, "queryOnevipMember");
        // A fresh capture per case checks that no case, including an unreachable cloud, shows a
        // box.
        ScriptedMessageBoxes boxes;
        const CloudMemberSearch search = CloudFindVipMember(m_client, k.cardNo, "");
        EXPECT_EQ(search.found(), k.found);
        EXPECT_EQ(search.reached, k.reached);
        EXPECT_TRUE(boxes.shown().isEmpty());
    }
}

// --- Effects at the cloud -------------------------------------------------------------------

TEST_F(CloudOperationsTest, member_operations_change_the_card_at_the_cloud)
{
    // The expectations are relative to the stored starting values. The guards make sure the card
    // can cover the 100.5 payment and the 10 points taken off later.
    const double balance = memberValue("V0001", 4).toDouble();
    const double points = memberValue("V0001", 5).toDouble();
    ASSERT_GE(balance, 100.0);
    ASSERT_GE(points, 10.0);
    // Formats an amount with two decimals, the form in which the simulator's stored balances are
    // compared. For example, money(99.5) gives "99.50".
    auto money = [](double amount) { return QString::number(amount, 'f', 2); };

    // A card payment is sent as a negative amount.
    ASSERT_TRUE(CloudVipConsume(m_client, "V0001", "C0001", "-100.5", "3", "消费", "admin"));
    // With a starting balance of 200, the payment of -100.5 leaves "99.50", and the points rise by
    // 3.
    EXPECT_EQ(memberValue("V0001", 4), money(balance - 100.5));
    EXPECT_EQ(memberValue("V0001", 5), money(points + 3));

    // More than is left on the card: refused, nothing changes.
    EXPECT_FALSE(
        CloudVipConsume(m_client, "V0001", "C0001", money(-balance), "0", "消费", "admin"));
    // The refused overdraw leaves the balance from the previous step.
    EXPECT_EQ(memberValue("V0001", 4), money(balance - 100.5));

    // The call passes the current balance (balance - 100.5) and the balance after adding 200
    // (balance + 99.5). The stored balance must then equal the latter.
    ASSERT_TRUE(CloudVipMemberRechargeAndDonate(m_client, "V0001", "C0001", "", "", "0", "200",
                                                money(balance - 100.5), money(balance + 99.5),
                                                "充值", "admin", "0001"));
    EXPECT_EQ(memberValue("V0001", 4), money(balance + 99.5));

    QString message;
    // A refund of 9.5 takes balance + 99.5 down to balance + 90.
    ASSERT_TRUE(CloudRefund(m_client, "V0001", "C0001", "9.5", "admin", message));
    EXPECT_EQ(memberValue("V0001", 4), money(balance + 90));

    // Points taken off go as a negative number.
    ASSERT_TRUE(CloudVipMemberRestore(m_client, "V0001", "C0001", "", "", "-10", "返还", "admin"));
    // Points go from points + 3 to points + 3 - 10.
    EXPECT_EQ(memberValue("V0001", 5), money(points + 3 - 10));

    // The state update and the loss report both write the state at position 18, and the later call
    // wins.
    ASSERT_TRUE(CloudUpdateVipMemberState(m_client, "V0001", "C0001", "过期"));
    EXPECT_EQ(memberValue("V0001", 18), QStringLiteral("过期"));
    ASSERT_TRUE(CloudLossCardNo(m_client, "V0001", "C0001", "", "挂失", "admin", message));
    EXPECT_EQ(memberValue("V0001", 18), QStringLiteral("挂失"));

    // The message is streamed into the failure output so a refusal shows the cloud's reason.
    ASSERT_TRUE(CloudChangeCardNo(m_client, "V0001", "C0100", "", "admin", message))
        << message.toStdString();
    EXPECT_EQ(memberValue("V0001", 1), QStringLiteral("C0100"));
    // After the change, finding by the new card must succeed and finding by the old card must
    // fail, all without boxes.
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(CloudFindVipMember(m_client, "C0100", "").found());
    EXPECT_FALSE(CloudFindVipMember(m_client, "C0001", "").found());

    // A new member added with balance "88" is stored with that balance and can be found by its
    // card.
    ASSERT_TRUE(CloudOneVipMemberCardAdd(m_client, memberFields("V0100", "C0200", "88")));
    EXPECT_EQ(memberValue("V0100", 4).toDouble(), 88.0);
    EXPECT_TRUE(CloudFindVipMember(m_client, "C0200", "").found());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(CloudOperationsTest, card_change_to_a_card_in_use_is_refused_with_the_cloud_message)
{
    // Uses V0002's current card, so the change for V0001 collides with a card in use. It must fail
    // with a message and leave V0001 on C0001.
    const QString otherCard = memberValue("V0002", 1);
    ASSERT_FALSE(otherCard.isEmpty());
    QString message;
    EXPECT_FALSE(CloudChangeCardNo(m_client, "V0001", otherCard, "", "admin", message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(memberValue("V0001", 1), QStringLiteral("C0001"));
}

// --- Bills ----------------------------------------------------------------------------------

TEST_F(CloudOperationsTest, bills_are_recorded_and_refusals_kept_in_the_last_error_and_log)
{
    // detail and payments are the texts the simulator must record for an accepted bill. setsStatus
    // marks the one routine expected to write GstrServerStatus.
    struct Routine
    {
        const char *operation;
        std::function<bool(QString &)> call;
        QString detail;
        QString payments;
        bool setsStatus;
    };
    TTransferInfoService &c = m_client;
    // Rows of the widths the double takes: uploaded lines and payments, withdrawn keys.
    QStringList line(CloudSimBills::lineWidth, QStringLiteral("宫保鸡丁"));
    // Rows are filled to the widths the simulator expects for bill lines and payments.
    QStringList payment(CloudSimBills::paymentWidth, QStringLiteral("现金"));
    const QString lines = cloudDataText({line, line});
    const QString paid = cloudDataText({payment});
    const QString lineKeys = cloudDataText({{"11", "S01", "E01"}, {"12", "S01", "E01"}});
    const QString paymentKeys = cloudDataText({{"21", "S01", "E01"}});
    const QList<Routine> routines = {
        {"storeDetailData", [&](QString &r) { return CloudStoreDetailData(c, lines, paid, r); },
         lines, paid, true},
        {"storeDetailDataDelete",
         [&](QString &r) { return CloudStoreDetailDataDelete(c, lineKeys, r); }, lineKeys, "",
         false},
        {"storePayDataDelete",
         [&](QString &r) { return CloudStorePayDataDelete(c, paymentKeys, r); }, paymentKeys, "",
         false},
    };
    // Empty means the last error must be cleared, Reply means it must equal the reply holding the
    // refusal text, and Message means it must equal the non-empty reason handed back.
    enum class LastError { Empty, Reply, Message };
    struct Case
    {
        Answer answer;
        bool succeeds;
        LastError lastError;
    };
    // Only a refusal or an unreached server sets the last error; unreadable, {} and empty replies
    // clear it.
    const QList<Case> cases = {
        {Answer::Accepted, true, LastError::Empty},
        {Answer::Refused, false, LastError::Reply},
        {Answer::NotJson, false, LastError::Empty},
        {Answer::EmptyObject, false, LastError::Empty},
        {Answer::EmptyText, false, LastError::Empty},
        {Answer::SoapFault, false, LastError::Message},
        {Answer::Down, false, LastError::Message},
    };
    // The debug folder must exist for the refusal text to be appended to the log.
    ASSERT_TRUE(QDir(m_folder->path()).mkpath(QStringLiteral("debug")));
    for (const Case &k : cases) {
        for (const Routine &r : routines) {
            SCOPED_TRACE(std::string(r.operation) + ", " + answerName(k.answer));
            arrange(k.answer, r.operation);
            // The bill count is read before the call so exactly one new bill can be required, and
            // is skipped when the server is stopped.
            const int recorded = m_cloud->isRunning() ? m_cloud->bills().size() : 0;
            const QString logBefore = debugLog();
            // Sentinels reveal whether the routine cleared or set the last error and touched the
            // status.
            GstrLastServerError = QStringLiteral("from before");
            GstrServerStatus = QStringLiteral("untouched");
            QString reply = QStringLiteral("stale");

            EXPECT_EQ(r.call(reply), k.succeeds);

            if (k.answer == Answer::Accepted) {
                EXPECT_TRUE(readCloudReply(reply).succeeded());
                const QVector<CloudSimBillRecord> bills = m_cloud->bills();
                ASSERT_EQ(bills.size(), recorded + 1);
                EXPECT_EQ(bills.last().operation, QString::fromLatin1(r.operation));
                EXPECT_EQ(bills.last().appName, kAccount[0]);
                EXPECT_EQ(bills.last().detailText, r.detail);
                EXPECT_EQ(bills.last().payText, r.payments);
            }
            switch (k.lastError) {
            case LastError::Empty:
                EXPECT_EQ(GstrLastServerError, QString());
                break;
            case LastError::Reply:
                EXPECT_TRUE(reply.contains(QStringLiteral("不允许"))) << reply.toStdString();
                EXPECT_EQ(GstrLastServerError, reply);
                break;
            case LastError::Message:
                EXPECT_FALSE(GstrLastServerError.isEmpty());
                EXPECT_EQ(GstrLastServerError, reply);
                break;
            }
            // Only a refusal appends to the log, adding the reply followed by CRLF; every other
            // answer leaves it as it was.
            EXPECT_EQ(debugLog(),
                      k.answer == Answer::Refused ? logBefore + reply + QStringLiteral("\r\n")
                                                  : logBefore);
            // storeDetailData sets "后台访问正常" on success and "无法访问后台" on any failure; the delete
            // routines leave the status untouched.
            const QString status = !r.setsStatus ? QStringLiteral("untouched")
                : k.succeeds                     ? QStringLiteral("后台访问正常")
                                                 : QStringLiteral("无法访问后台");
            EXPECT_EQ(GstrServerStatus, status);
        }
    }
}

// The upload core returns its outcome in a CloudBillResult instead of writing globals. The public
// wrapper called on a worker thread also leaves the globals until the main thread processes posted
// events.
TEST_F(CloudOperationsTest, the_upload_core_runs_on_a_worker_and_leaves_the_globals_to_main)
{
    m_cloud->setFault("storeDetailData", CloudSimFault::ResultError, QStringLiteral("重复上传"));
    // The account is read from the globals on the main thread, before the worker starts.
    const CloudAccount account = CloudAccount::fromGlobals();
    GstrLastServerError = QStringLiteral("before");
    GstrServerStatus = QStringLiteral("before");

    CloudBillResult core;
    // Starting at true makes the expected false show the wrapper really returned failure.
    bool uploaded = true;
    QString reply;
    // The worker uses its own client and makes two storeDetailData requests, one through the core
    // and one through the wrapper.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TTransferInfoService client;
        core = cloudStoreDetailData(client, account, "D", "F");
        uploaded = CloudStoreDetailData(client, "D", "F", reply);
    }));
    worker->start();
    worker->wait();

    EXPECT_TRUE(core.completed);
    EXPECT_FALSE(core.succeeded);
    EXPECT_TRUE(core.refused);
    EXPECT_TRUE(core.reply.contains(QStringLiteral("重复上传")));
    EXPECT_EQ(core.lastServerError, core.reply);
    EXPECT_EQ(core.serverStatus, QStringLiteral("无法访问后台"));
    EXPECT_FALSE(uploaded);
    EXPECT_EQ(reply, core.reply);
    EXPECT_EQ(m_cloud->requests("storeDetailData").size(), 2);

    // With the worker finished, the globals still hold their earlier values.
    EXPECT_EQ(GstrLastServerError, QStringLiteral("before"));
    EXPECT_EQ(GstrServerStatus, QStringLiteral("before"));
    // Delivering the posted events runs the queued updates on the main thread, after which the
    // globals match the core result.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GstrLastServerError, core.reply);
    EXPECT_EQ(GstrServerStatus, QStringLiteral("无法访问后台"));
}

} // namespace
