#pragma once

#include <platform/money/money.h>

#include <QString>

/** One payment row (fkd) as the forms pass it: the columns after the key, in their order. */
struct TfkdData
{
    QString strDeskNo;
    QString strOddNumbers;
    QString strPaymentMethod;
    Money douPaymentMoney;
    QString strPaymentTime;
    QString strFlag;
    int intCheckout = 0;
    QString strCustomer;
    QString strMemberNo;
    QString strMemberCardNo;
    double douMemberDiscount = 1.0;
    double douMemberIntegral = 0.0;
    QString strStartTime;
    QString strCashierNo;
    QString strCashierName;
    QString strMachineNo;
    QString strRemarks;
    QString strBranchNo;
    QString strBranchName;
    QString strBranchPwd;
    QString strReturnPut;
};
