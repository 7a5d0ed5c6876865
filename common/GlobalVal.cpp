/*
 * Defines every till-wide global variable and the current-bill variables from two X-macro lists,
 * along with the system info record and a per-thread identity override. Each list entry gives a
 * type, a name and an initial value. Each list is expanded once to define its variables with those
 * values and again in ResetGlobalVal to assign the same values back, so a default is written in
 * only one place. The bill fields are thread_local, so each thread starts with its own copy at the
 * listed value. ThreadTillIdentity gives a thread the identity set on it through
 * SetThreadTillIdentity, or else one built from the global machine and cashier fields, and
 * ResetGlobalVal clears the global state along with only the calling thread's copies.
 */
#include "GlobalVal.h"

#include "tillidentity.h"

using QWidgetPtr = QPointer<QWidget>;

// One list, so that a definition and its reset value can never drift apart.
#define TILL_GLOBALS(X)                                                                            \
    X(QString, GstrMachineNo, QStringLiteral("001"))                                               \
    X(QString, GstrSingleVersion, QStringLiteral("s"))                                             \
    X(QString, GstrAutoTabvoy, QString())                                                          \
    X(int, GintJzdgs, 0)                                                                           \
    X(int, GintJzddy, 0)                                                                           \
    X(int, GintClwldd, 0)                                                                          \
    X(QString, GstrDbConnectionString, QString())                                                  \
    X(bool, GboolIniFormRun, false)                                                                \
    X(QString, GstrLastServerError, QString())                                                     \
    X(QString, GstrServerStatus, QString())                                                        \
    X(QString, GstrCashierNo, QString())                                                           \
    X(QString, GstrCashierName, QString())                                                         \
    X(QString, GstrOperatePerson, QString())                                                       \
    X(QString, GstrCashierPwd, QString())                                                          \
    X(QString, GstrPassword, QString())                                                            \
    X(int, GintSkyRetreat, 0)                                                                      \
    X(int, GintSkyChangePrice, 0)                                                                  \
    X(int, GintSkyDiscountYH, 0)                                                                   \
    X(int, GintSkyDiscount, 0)                                                                     \
    X(int, GintSkySigning, 0)                                                                      \
    X(int, GintSkyReport, 0)                                                                       \
    X(int, GintSkyGive, 0)                                                                         \
    X(int, GintSkyBrushCard, 0)                                                                    \
    X(int, GintSkyIsAllowed, 0)                                                                    \
    X(int, GintSkyBackstageFunction, 0)                                                            \
    X(double, GdouSkyMaxDiscount, 0.99)                                                            \
    X(double, GdouSkyMaxDiscountYH, 0.1)                                                           \
    X(QString, GstrGzzAccountPrinter, QString())                                                   \
    X(QString, GstrGzzAccountWidth, QString())                                                     \
    X(QString, GstrGzzKitchenPayWidth, QString())                                                  \
    X(int, GintGzzOrderMode, 0)                                                                    \
    X(int, GintGzzGuXinExport, 0)                                                                  \
    X(int, GintGzzElectronicScale, 0)                                                              \
    X(int, GintGzzGuXin, 0)                                                                        \
    X(QString, GstrGzzOpenMoneyBoxExport, QString())                                               \
    X(QString, GstrGzzPrinterMenu, QString())                                                      \
    X(QString, GstrGzzPrinterMenu2, QString())                                                     \
    X(QString, GstrGzzOutboundWarehouse, QString())                                                \
    X(int, GintGzzOpenAccountBox, 0)                                                               \
    X(int, GintXtcsCommodityCode, 0)                                                               \
    X(QString, GstrXtcsUserName, QString())                                                        \
    X(int, GintXtcsCategoryClass, 0)                                                               \
    X(int, GintXtcsIsWirelessOrder, 0)                                                             \
    X(int, GintXtcsIsDirectOrder, 0)                                                               \
    X(int, GintXtcsIsKitchenPrint, 0)                                                              \
    X(int, GintXtcsIsClearDesk, 0)                                                                 \
    X(int, GintXtcsMemberTicket, 0)                                                                \
    X(int, GintXtcsTakeawayMode, 0)                                                                \
    X(int, GintXtcsKitchenMode, 0)                                                                 \
    X(int, GintXtcsReceiptNumber, 0)                                                               \
    X(int, GintXtcsPrintMemuCopy, 0)                                                               \
    X(int, GintXtcsIsInputServicers, 0)                                                            \
    X(int, GintXtcsTADeskNo, 0)                                                                    \
    X(int, GintXtcsAccurate, 2)                                                                    \
    X(int, GintXtcsCalculationMethod, 0)                                                           \
    X(int, GintXtcsCheckInputAmount, 0)                                                            \
    X(int, GintXtcsIsWarehouses, 0)                                                                \
    X(int, GintXtcsIsAnalysisMaterials, 0)                                                         \
    X(int, GintXtcsIsTableComputer, 0)                                                             \
    X(int, GintXtcsPortTableComputer, 0)                                                           \
    X(int, GintXtcsISServiceFunction, 0)                                                           \
    X(int, GintXtcsIsAntiSettlement, 0)                                                            \
    X(int, GintXtcsIsCancelWholeDesk, 0)                                                           \
    X(int, GintXtcsNoMemberCardConsump, 0)                                                         \
    X(int, GintXtcsIntegralToMoney, 0)                                                             \
    X(int, GintXtcsIsSplitCheckout, 0)                                                             \
    X(int, GintXtcsIsDishChangeDesk, 0)                                                            \
    X(int, GintXtcsMemberIntegralMethod, 0)                                                        \
    X(QString, GstrFdBranchNo, QString())                                                          \
    X(QString, GstrFdBranchName, QString())                                                        \
    X(QString, GstrFdBranchPwd, QString())                                                         \
    X(int, GintFdChainMembers, 0)                                                                  \
    X(int, GintWebservSchedule, 0)                                                                 \
    X(int, GintWebservTakeAway, 0)                                                                 \
    X(int, GintWebservSelfhelp, 0)                                                                 \
    X(QString, GstrReceptionUse, QStringLiteral("true"))                                           \
    X(int, GintFingerprint, 0)                                                                     \
    X(bool, GboolCheckoutOpen, false)                                                              \
    X(Money, GdouRoundingDiff, Money())                                                            \
    X(int, GintRoundingLineZj, 0)                                                                  \
    X(Money, GdouVipPayExcess, Money())                                                            \
    X(bool, GboolDirectCheckout, false)                                                            \
    X(bool, GboolTakeAwayOpen, false)                                                              \
    X(bool, GboolShiftHandedOver, false)                                                           \
    X(bool, GboolTerminalCommand, false)                                                           \
    X(int, GintConfirmResult, 0)                                                                   \
    X(QWidgetPtr, GintKeyTargetHandle, nullptr)                                                    \
    X(QString, GstrPrintCaller, QString())                                                         \
    X(QString, GstrPrintMode, QString())                                                           \
    X(QString, GstrPrintLineFilter, QString())                                                     \
    X(QString, GstrReportScope, QString())                                                         \
    X(QString, GstrReportStart, QString())                                                         \
    X(QString, GstrReportEnd, QString())                                                           \
    X(QString, GstrReportDateFilter, QString())                                                    \
    X(QString, GstrReportClassFilter, QString())                                                   \
    X(QString, GstrReportDeskClassFilter, QString())                                               \
    X(QString, GstrReportDeskClass, QString())                                                     \
    X(QString, GstrZzflReportFilter, QString())                                                    \
    X(QString, GstrZzflReportClass, QString())                                                     \
    X(QString, GstrDishPickerCaller, QString())                                                    \
    X(QString, GstrOrderScreen, QString())                                                         \
    X(QString, GstrSetMealSwapCaller, QString())                                                   \
    X(QString, GstrSwapPackageNo, QString())                                                       \
    X(QString, GstrSwapFoodGroupNo, QString())                                                     \
    X(double, GdouSwapSetNumber, 0.0)                                                              \
    X(Money, GdouFlavorAddPrice, Money())                                                          \
    X(QString, GstrCustomerPickerCaller, QString())                                                \
    X(QString, GstrDeliveryPickerCaller, QString())                                                \
    X(int, GintOrderTimes, 0)                                                                      \
    X(QString, GstrOrderTime, QString())                                                           \
    X(QString, GstrFastBillOddNumbers, QString())                                                  \
    X(int, GintFastBillWaterNo, 0)                                                                 \
    X(QString, GstrVipNo, QString())                                                               \
    X(QString, GstrVipCardNo, QString())                                                           \
    X(QString, GstrVipName, QString())                                                             \
    X(QString, GstrVipSex, QString())                                                              \
    X(Money, GdouVipSurplusMoney, Money())                                                         \
    X(double, GdouVipSurplusCredists, 0.0)                                                         \
    X(int, GintVipLimitTime, 0)                                                                    \
    X(int, GintVipPasswordLimit, 0)                                                                \
    X(QString, GstrVipTypeName, QString())                                                         \
    X(QString, GstrVipValueCard, QString())                                                        \
    X(QString, GstrVipDiscountCard, QString())                                                     \
    X(double, GdouVipDiscountRate, 0.0)                                                            \
    X(QString, GstrVipCreditsCard, QString())                                                      \
    X(double, GdouVipCreditsRate, 0.0)                                                             \
    X(QString, GstrVipUsetimeCard, QString())                                                      \
    X(int, GintVipUseTime, 0)                                                                      \
    X(int, GintVipValid, 0)                                                                        \
    X(QString, GstrVipState, QString())                                                            \
    X(QString, GstrVipValidUntil, QString())                                                       \
    X(QString, GstrVipIdentityNo, QString())                                                       \
    X(QString, GstrVipAddress, QString())                                                          \
    X(QString, GstrVipPhone, QString())                                                            \
    X(QString, GstrVipMobile, QString())                                                           \
    X(QString, GstrVipBirthday, QString())                                                         \
    X(QString, GstrVipHobby, QString())                                                            \
    X(QString, GstrVipOperatePerson, QString())                                                    \
    X(QString, GstrVipVipPrice, QString())                                                         \
    X(QString, GstrVipSalesmanNo, QString())                                                       \
    X(QString, GstrVipSalesmanName, QString())                                                     \
    X(QString, GstrVipBirthDate, QString())                                                        \
    X(QString, GstrVipOpenTime, QString())                                                         \
    X(QString, GstrVipOpenStore, QString())                                                        \
    X(QString, GstrVipRemark, QString())                                                           \
    X(QString, GstrVipField34, QString())                                                          \
    X(QString, GstrVipHolderName, QString())                                                       \
    X(QString, GstrVipCardPassword, QString())                                                     \
    X(QString, GstrVipQueryResult, QString())                                                      \
    X(QString, GstrSwipeCardNo, QString())                                                         \
    X(QString, GstrSwipeVipNo, QString())

// The current bill: each thread that writes lines has its own, so the ordering terminals'
// service thread never mixes its lines with a form's.
#define TILL_THREAD_GLOBALS(X)                                                                     \
    X(QString, GstrBillOddNumbers, QString())                                                      \
    X(int, GintBillWaterNo, 0)                                                                     \
    X(QString, GstrBillDeskNo, QString())                                                          \
    X(QString, GstrBillDeskName, QString())                                                        \
    X(QString, GstrBillStartTime, QString())                                                       \
    X(QString, GstrBillServicerNo, QString())                                                      \
    X(QString, GstrBillServicerName, QString())                                                    \
    X(int, GintBillGuestNumber, 0)                                                                 \
    X(QString, GstrBillGuestInfo, QString())

// Turns one list entry into a definition with its listed initial value. For example,
// GintXtcsAccurate starts at 2, GdouSkyMaxDiscount at 0.99 and GstrMachineNo at "001". The macro
// is undefined right after its use so the name does not reach later code.
#define TILL_DEFINE(type, name, init) type name = init;
// Expands to one definition per entry, in list order, and these variables are initialised in that
// order within this file. Adding an entry to TILL_GLOBALS is enough to create the variable here
// and to reset it in ResetGlobalVal.
TILL_GLOBALS(TILL_DEFINE)
#undef TILL_DEFINE
#define TILL_DEFINE_THREAD(type, name, init) thread_local type name = init;
TILL_THREAD_GLOBALS(TILL_DEFINE_THREAD)
#undef TILL_DEFINE_THREAD

TSystenInfo GrecSystemInfo;

namespace {
// The identity override for the calling thread, empty until SetThreadTillIdentity fills it.
// Because it is thread_local, a value set on one thread, such as a service thread, is never seen
// by another thread, and a thread that never sets it falls back to the globals.
thread_local std::optional<TillIdentity> t_tillIdentity;
}

// Builds the identity from the global machine and cashier fields as they stand at the moment of
// the call, so later changes to GstrMachineNo or the cashier fields show up on the next call. With
// the defaults it gives machine "001" with an empty cashier number and name.
TillIdentity GlobalTillIdentity()
{
    // The three values fill TillIdentity's members in the order that type declares them, so this
    // order has to follow that declaration: machine number, then cashier number, then cashier
    // name.
    return {GstrMachineNo, GstrCashierNo, GstrCashierName};
}

// Sets or clears the override for the calling thread only. Passing std::nullopt empties the
// override, and the thread then goes back to the global identity.
void SetThreadTillIdentity(std::optional<TillIdentity> identity)
{
    // The optional is moved into this thread's slot, replacing any identity set on this thread
    // before.
    t_tillIdentity = std::move(identity);
}

// Resolves the identity that code running on this thread should use. It returns a copy of the
// override when one is set, and otherwise the global identity computed at the time of the call.
TillIdentity ThreadTillIdentity()
{
    // As an example, a thread that set an override with machine "002" gets "002" from here, while
    // a thread with no override gets whatever GstrMachineNo holds, "001" by default.
    return t_tillIdentity ? *t_tillIdentity : GlobalTillIdentity();
}

// Puts every listed global back to its list value, along with the calling thread's bill fields and
// identity override. It also replaces GrecSystemInfo with a default-constructed record. Bill
// fields and overrides held by other threads are left as they are, because thread_local variables
// can only be reached from their own thread.
void ResetGlobalVal()
{
    // Clears this thread's override first, so after the reset ThreadTillIdentity on this thread
    // reads the freshly reset globals: machine "001" with an empty cashier.
    t_tillIdentity.reset();
// Uses the same lists as the definitions but assigns the initial value again, so a definition and
// its reset value cannot drift apart when an entry is added or changed.
#define TILL_RESET(type, name, init) name = init;
    // Expanding both lists resets the shared globals and this thread's bill fields.
    // GintKeyTargetHandle goes back to nullptr, and the Money fields take a default-constructed
    // Money.
    TILL_GLOBALS(TILL_RESET)
    TILL_THREAD_GLOBALS(TILL_RESET)
#undef TILL_RESET
    GrecSystemInfo = TSystenInfo();
}
