#pragma once
// The cloud double on a free port with the till pointed at it and the store's account in the
// globals, for the tests of the cloud client and its operations.
#include <tests/support/testdatabase.h>

#include <frontdesk/foundation/cloud/transferInfoService.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <common/GlobalVal.h>
#include <common/tillsettings.h>
#include <common/untPublicConst.h>

#include <QStringList>

#include <memory>

/** app name, password, enterprise and store of the account the double knows. */
inline const QStringList kCloudAccount = {"app", "secret", "E0001", "0001"};

class CloudTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureTestApplication();
        m_folder = std::make_unique<TempProgramFolder>();
        m_cloud = std::make_unique<CloudSimServer>();
        ASSERT_TRUE(m_cloud->start()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
        GstrAppName = kCloudAccount[0];
        GstrAppPwd = kCloudAccount[1];
        GstrEnterpriseNo = kCloudAccount[2];
        GstrStoreCode = kCloudAccount[3];
    }

    void TearDown() override
    {
        m_cloud.reset();
        m_folder.reset();
    }

    // A clean double for the next case of a table (a stop also ends a slow answer still
    // waiting), on a new port: between a stop and a start another process may take the old one.
    void restartCloud()
    {
        m_cloud->stop();
        m_cloud->clearFaults();
        m_cloud->clearRequests();
        ASSERT_TRUE(m_cloud->restartOnNewPort()) << m_cloud->errorString().toStdString();
        TillSettings::setOverride(QStringLiteral("Cloud/ServicesBaseUrl"), m_cloud->baseUrl());
    }

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<CloudSimServer> m_cloud;
    TTransferInfoService m_client;
};
