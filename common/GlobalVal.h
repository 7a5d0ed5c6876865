#pragma once

#include <platform/money/money.h>

#include <QPointer>
#include <QString>
#include <QWidget>

/**
 * The state that the forms hand to each other: the logged-in cashier and his rights, this
 * till's devices, the system parameters, caller tags, the current bill and the member record.
 * Only the main thread writes these.
 */

struct TSystenInfo
{
    QString strCashierName;
    QString strCashierNo;
    int intRetreat = 0;
    QString strgcode;
    int int_g_jqd = 0;
    int int_g_jsff = 0;
    int int_g_jzsrje = 0;
    int int_g_dkf = 0;
    QString str_g_chkf;
    int int_g_sfzjqt = 0;
    int int_sky_yh = 0;
    int int_sky_tc = 0;
    int int_g_dhkxz = 0;
};

extern TSystenInfo GrecSystemInfo;

// Till identity and sn.ini switches
extern QString GstrMachineNo;
extern QString GstrSingleVersion;
extern QString GstrAutoTabvoy;
extern int GintJzdgs;
extern int GintJzddy;
extern int GintClwldd;
extern QString GstrDbConnectionString;
extern bool GboolIniFormRun;

// Cloud call state
extern QString GstrLastServerError;
extern QString GstrServerStatus;

// Logged-in cashier
extern QString GstrCashierNo;
extern QString GstrCashierName;
extern QString GstrOperatePerson;
extern QString GstrCashierPwd;
extern QString GstrPassword;
extern int GintSkyRetreat;
extern int GintSkyChangePrice;
extern int GintSkyDiscountYH;
extern int GintSkyDiscount;
extern int GintSkySigning;
extern int GintSkyReport;
extern int GintSkyGive;
extern int GintSkyBrushCard;
extern int GintSkyIsAllowed;
extern int GintSkyBackstageFunction;
extern double GdouSkyMaxDiscount;
extern double GdouSkyMaxDiscountYH;

// This till's devices (its gzz row)
extern QString GstrGzzAccountPrinter;
extern QString GstrGzzAccountWidth;
extern QString GstrGzzKitchenPayWidth;
extern int GintGzzOrderMode;
extern int GintGzzGuXinExport;
extern int GintGzzElectronicScale;
extern int GintGzzGuXin;
extern QString GstrGzzOpenMoneyBoxExport;
extern QString GstrGzzPrinterMenu;
extern QString GstrGzzPrinterMenu2;
extern QString GstrGzzOutboundWarehouse;
extern int GintGzzOpenAccountBox;

// System parameters (xtcs, first row)
extern int GintXtcsCommodityCode;
extern QString GstrXtcsUserName;
extern int GintXtcsCategoryClass;
extern int GintXtcsIsWirelessOrder;
extern int GintXtcsIsDirectOrder;
extern int GintXtcsIsKitchenPrint;
extern int GintXtcsIsClearDesk;
extern int GintXtcsMemberTicket;
extern int GintXtcsTakeawayMode;
extern int GintXtcsKitchenMode;
extern int GintXtcsReceiptNumber;
extern int GintXtcsPrintMemuCopy;
extern int GintXtcsIsInputServicers;
extern int GintXtcsTADeskNo;
extern int GintXtcsAccurate;
extern int GintXtcsCalculationMethod;
extern int GintXtcsCheckInputAmount;
extern int GintXtcsIsWarehouses;
extern int GintXtcsIsAnalysisMaterials;
extern int GintXtcsIsTableComputer;
extern int GintXtcsPortTableComputer;
extern int GintXtcsISServiceFunction;
extern int GintXtcsIsAntiSettlement;
extern int GintXtcsIsCancelWholeDesk;
extern int GintXtcsNoMemberCardConsump;
extern int GintXtcsIntegralToMoney;
extern int GintXtcsIsSplitCheckout;
extern int GintXtcsIsDishChangeDesk;
extern int GintXtcsMemberIntegralMethod;

// Branch (fd row zj=1) and online-order switches (webserv)
extern QString GstrFdBranchNo;
extern QString GstrFdBranchName;
extern QString GstrFdBranchPwd;
extern int GintFdChainMembers;
extern int GintWebservSchedule;
extern int GintWebservTakeAway;
extern int GintWebservSelfhelp;
extern QString GstrReceptionUse;
extern int GintFingerprint;

// Flags of open forms
extern bool GboolCheckoutOpen;

// Checkout: the last rounding booked on a dine-in bill (line key, amount moved off PaidIn) and
// the excess of member-card payments after a whole-bill adjustment
extern Money GdouRoundingDiff;
extern int GintRoundingLineZj;
extern Money GdouVipPayExcess;
extern bool GboolDirectCheckout;
extern bool GboolTakeAwayOpen;
extern bool GboolShiftHandedOver;
extern bool GboolTerminalCommand;

// Caller tags and hand-over values
extern int GintConfirmResult;
/** The edit box that the on-screen keyboards type into. */
extern QPointer<QWidget> GintKeyTargetHandle;
extern QString GstrPrintCaller;
extern QString GstrPrintMode;
extern QString GstrPrintLineFilter;
extern QString GstrReportScope;
extern QString GstrReportStart;
extern QString GstrReportEnd;
extern QString GstrReportDateFilter;
extern QString GstrReportClassFilter;
extern QString GstrReportDeskClassFilter;
extern QString GstrReportDeskClass;
extern QString GstrZzflReportFilter;
extern QString GstrZzflReportClass;
extern QString GstrDishPickerCaller;
extern QString GstrOrderScreen;
extern QString GstrSetMealSwapCaller;
/** The set-meal swap: the content line's set and choice group, and its header's quantity. */
extern QString GstrSwapPackageNo;
extern QString GstrSwapFoodGroupNo;
extern double GdouSwapSetNumber;
/** The flavour dialog: the surcharge per unit of the flavours picked in this showing. */
extern Money GdouFlavorAddPrice;
extern QString GstrCustomerPickerCaller;
extern QString GstrDeliveryPickerCaller;

// Current bill
extern thread_local QString GstrBillOddNumbers;
extern thread_local int GintBillWaterNo;
extern thread_local QString GstrBillDeskNo;
extern thread_local QString GstrBillDeskName;
extern thread_local QString GstrBillStartTime;
extern thread_local QString GstrBillServicerNo;
extern thread_local QString GstrBillServicerName;
extern thread_local int GintBillGuestNumber;
extern thread_local QString GstrBillGuestInfo;
extern int GintOrderTimes;
extern QString GstrOrderTime;
extern QString GstrFastBillOddNumbers;
extern int GintFastBillWaterNo;

// Member card record, by position of the member query's row
extern QString GstrVipNo;
extern QString GstrVipCardNo;
extern QString GstrVipName;
extern QString GstrVipSex;
extern Money GdouVipSurplusMoney;
extern double GdouVipSurplusCredists;
extern int GintVipLimitTime;
extern int GintVipPasswordLimit;
extern QString GstrVipTypeName;
extern QString GstrVipValueCard;
extern QString GstrVipDiscountCard;
extern double GdouVipDiscountRate;
extern QString GstrVipCreditsCard;
extern double GdouVipCreditsRate;
extern QString GstrVipUsetimeCard;
extern int GintVipUseTime;
extern int GintVipValid;
extern QString GstrVipState;
extern QString GstrVipValidUntil;
extern QString GstrVipIdentityNo;
extern QString GstrVipAddress;
extern QString GstrVipPhone;
extern QString GstrVipMobile;
extern QString GstrVipBirthday;
extern QString GstrVipHobby;
extern QString GstrVipOperatePerson;
extern QString GstrVipVipPrice;
extern QString GstrVipSalesmanNo;
extern QString GstrVipSalesmanName;
extern QString GstrVipBirthDate;
extern QString GstrVipOpenTime;
extern QString GstrVipOpenStore;
extern QString GstrVipRemark;
extern QString GstrVipField34;
// The member name as the member operation forms show and send it (the query form uses
// GstrVipName only).
extern QString GstrVipHolderName;
// The card password of position 8: kept apart from the cashier's GstrPassword, never logged.
extern QString GstrVipCardPassword;
extern QString GstrVipQueryResult;

// The card last read at a checkout (both checkout screens): the number as looked up and the
// member number of the card accepted, written into the member payment rows (fkd).
extern QString GstrSwipeCardNo;
extern QString GstrSwipeVipNo;

/** Puts every global of this unit back to its program-start value (tests). */
void ResetGlobalVal();
