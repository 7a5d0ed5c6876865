#pragma once

#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <frontdesk/members/memberlookup.h>
#include <frontdesk/members/memberoperations.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>

#include <QDateTime>

#include <memory>

/**
 * The member tests' ground: a database of each engine, till 001 with operator admin of branch
 * 0001, and the cloud double, whose sample members are V0001 (card C0001, 金卡, 500 and 120
 * points) and V0002 (card C0002, a count card that takes no money and no points, nothing).
 */
class MemberCloudTest : public DbTest
{
protected:
    void SetUp() override
    {
        ResetGlobalVal();
        DbTest::SetUp();
        if (IsSkipped())
            return;
        ensureTestApplication();
        GstrMachineNo = QStringLiteral("001");
        GstrOperatePerson = QStringLiteral("admin");
        GstrFdBranchNo = QStringLiteral("0001");
        m_cloud = std::make_unique<CloudSimServer>();
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    }

    void TearDown() override
    {
        m_cloud.reset();
        ResetGlobalVal();
        DbTest::TearDown();
    }

    MemberRecord member(const QString &vipNo = QStringLiteral("V0001"))
    {
        const MemberLookup found = lookUpMember(m_client, QString(), vipNo);
        EXPECT_TRUE(found.found()) << vipNo.toStdString();
        return found.record;
    }
    int calls(const QString &operation) const { return m_cloud->requests(operation).size(); }

    // The next call of the operation gets an answer too late for the till; the double does it
    // or not, as the fault says.
    void loseNextCall(const QString &operation, CloudSimFault fault)
    {
        m_client.setReceiveTimeout(200);
        m_cloud->setSlowDelay(600);
        m_cloud->setFault(operation, fault);
    }
    void cloudBackToNormal()
    {
        m_cloud->clearFaults();
        m_client.setReceiveTimeout(10000); // the double may still hold a lost answer back
    }

    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
};

/** MemberOperations on that ground, with a clock the test moves. */
class MemberOperationsTestBase : public MemberCloudTest
{
public:
    static QDateTime startTime() { return QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7)); }

protected:
    void SetUp() override
    {
        MemberCloudTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_ops = std::make_unique<MemberOperations>(m_client, db());
        m_ops->setClock([this] { return m_now; });
    }

    void TearDown() override
    {
        m_ops.reset();
        MemberCloudTest::TearDown();
    }

    // The period in which the cloud may still apply a lost call, gone by.
    void quietPeriodOver() { m_now = m_now.addSecs(600); }

    std::unique_ptr<MemberOperations> m_ops;
    QDateTime m_now = startTime();
};
