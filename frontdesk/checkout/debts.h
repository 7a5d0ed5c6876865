#pragma once

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

/** Texts of the debt collection. */
namespace DebtText {
extern const QString rangeWrong; // "日期范围有误"
extern const QString enterSearch; // "请输入查询内容"
extern const QString noneFound; // "没有找到此范围的欠款单！"
extern const QString queryFirst; // "请先查询"
extern const QString noneLeft; // "已经没有欠款单！"
extern const QString noneLeftPart; // "已经没有欠款销售单!"
extern const QString chooseMethod; // "请选择付款方式"
extern const QString chooseMethodPart; // "请选择付款方式！"
extern const QString enterPart; // "请输入部分付款金额！！"
extern const QString settledAlready; // "此单已经结算完成！"
extern const QString partSettledAlready; // "此欠款单已经结帐！"
extern const QString confirmFull; // "确定要结算此欠款单吗?"
extern const QString confirmPart; // "确定要部分结算此欠款单吗?"
extern const QString fullDone; // "结帐完成"
extern const QString partDone; // "部分结帐完成"
extern const QString exportDone; // "导出完成!"
extern const QString exportQueryFirst; // "请先查询!"
} // namespace DebtText

/** How the debt list is searched. */
enum class DebtSearch {
    All, // "查询全部"
    Bill, // "单号"
    Customer, // "客户"
};

/** One open debt: a settled payment row (fkd) in "欠款". */
struct Debt
{
    qint64 zj = 0;
    QString customer;
    Money amount; // PaymentMoney: what is owed
    QString oddNumbers;
    QString startTime;
    QString paymentTime; // when the bill was signed
    QString deskNo;
    QString flag;
};

/** What a settlement of a debt did. */
struct DebtSettlement
{
    QString refusal; // empty when settled
    bool whole = false; // the debt is gone
    bool settled() const { return refusal.isEmpty(); }
};

/**
 * The debts of signed bills (fkd rows in "欠款", Checkout 1) by the time the bill was signed,
 * settled in full (the row takes the method paid with and the bill's lines add it to
 * MethodPayment) or in part (the row owes less and a payment row of the amount paid is
 * added). A debt is settled only while it still reads "欠款" with the amount the cashier saw,
 * so two tills never collect it twice. What changes is marked not uploaded, so the cloud gets
 * the bill again. Every method throws StorageError after rolling back.
 */
class Debts
{
public:
    /** Why the search is refused, or "". */
    static QString checkSearch(const QDate &from, const QDate &to, DebtSearch by,
                               const QString &text);
    /** The open debts of the range, by signing time ("查询全部") or start time. */
    static QVector<Debt> list(Database db, const QDate &from, const QDate &to, DebtSearch by,
                              const QString &text);
    /** The sale lines of a bill: 单号, 桌帐编号, 菜品号, 品名, 数量, 单位, 单价, 金额, 实收. */
    static QVector<QStringList> detail(Database db, const QString &oddNumbers);

    /** Settles the whole debt seen in the method. */
    static DebtSettlement settleFull(Database db, const Debt &seen, const QString &method,
                                     const QDate &today = QDate::currentDate());
    /**
     * Settles part of the debt seen (amountText ≥ the debt settles it whole); refused with
     * enterPart for an empty, zero or non-numeric amount.
     */
    static DebtSettlement settlePart(Database db, const Debt &seen, const QString &method,
                                     const QString &amountText,
                                     const QDate &today = QDate::currentDate());
};
