#pragma once

#include <platform/money/money.h>

#include <QString>

/** One dining table ("desk") as the main window holds it: the zzgl columns in their order. */
struct TLstvData
{
    int intzj = 0;
    QString strSerialNumber;
    QString strDeskName;
    QString strDeskExplain;
    QString strClass;
    int intFlag = 0; // 0 free, 1 occupied, 2 reserved, 3 disabled, 4 paid awaiting clearing
    QString strStatus;
    QString strOddNumbers;
    int intGuestNumber = 0;
    QString strStartTime;
    QString strCheckoutTime;
    QString strServicerNo;
    QString strServicerName;
    QString strGuestInfo;
    QString strScheduledTime;
    QString strRetentionTime;
    QString strMemberNo;
    Money douConsumption;
    int intWaterNo = 0;
    int intConflict = 0;
    QString strRemarks;
    QString strExtension;
    double douCurDiscounted = 1.0;
    Money douCurDiscountYHed;
};
