#pragma once

#include "../support/testdatabase.h"

#include <common/GlobalVal.h>

/** The store of the online-order tests: its orders seeded, cashier 0009 at till 001, no
 *  kitchen tickets. */
class OnlineOrderStoreTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ensureTestApplication();
        m_database->seed(QStringLiteral("onlineorders.sql"));
        GstrMachineNo = QStringLiteral("001");
        GstrCashierNo = QStringLiteral("0009");
        GstrCashierName = QStringLiteral("张三");
        GintXtcsIsKitchenPrint = 0;
        GintXtcsPrintMemuCopy = 0;
    }
};
