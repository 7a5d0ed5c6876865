#pragma once

#include "managercheck.h"

#include <frontdesk/foundation/lstvdata.h>

#include <platform/db/database.h>
#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

/** The quantity and amount of a bill as the cancel and reversal forms show and log them. */
struct BillSums
{
    double quantity = 0;
    Money amount;
    QVector<qint64> lines; // the lines summed (zj), in order; the cancel's only
};

/** Who does a cancel or reversal: the cashier logged in and the manager who allowed it. */
struct CancelActors
{
    QString cashierNo;
    QString cashierName;
    QString managerNo; // a cancel logs czy.UserNo, a reversal the login name
    QString managerName;
};

/**
 * The cancel/reverse log (qxfjzjl): one row per whole-table cancel ("整桌取消") or checkout
 * reversal ("整桌反结账"), appended by position (13 values) inside the caller's transaction.
 */
void AppendCancelLog(Database db, const QString &operation, const TLstvData &desk,
                     const QString &oddNumbers, const BillSums &sums, const CancelActors &actors,
                     const QDateTime &at);

/**
 * "整桌取消": deletes the open lines of the desk's bill and frees the desk, logged in qxfjzjl,
 * in one transaction, with the desk claimed for this till meanwhile. Settled lines stay.
 */
class WholeTableCancel
{
public:
    static const QString operationWord; // "整桌取消"
    static const QString noDesk; // "请选择一个已经开台的桌帐!"
    static const QString question; // "确定要将此桌帐已点菜品全部取消吗?"
    static const QString done; // "整桌取消完成！"
    /** Ours: a card was charged for the bill and the charge is not settled. */
    static const QString cardCharged;
    /** Ours: the desk has another bill, or other lines, than the form showed. */
    static const QString billChanged;
    /** Ours: the bill has no open line to cancel. */
    static const QString nothingToCancel;

    WholeTableCancel(Database db, int machine);

    /** Tests: called at "read" (desk and lines read again, inside the transaction). */
    void setStepObserver(std::function<void(const char *)> observer)
    {
        m_observer = std::move(observer);
    }

    /** Sum of Number and PaidIn of the bill's open lines, and which lines they are. */
    static BillSums openBillSums(Database db, const QString &serialNumber,
                                 const QString &oddNumbers);

    /**
     * Cancels the bill the form showed; "" when done (the record then shows the free desk),
     * else the refusal. Inside its transaction, with the desk claimed for this till and its
     * row locked, it goes on only while the desk is occupied with that bill and the bill's
     * open lines are the ones shown; the log row holds what was deleted. Throws StorageError
     * (nothing changed).
     */
    QString run(TLstvData &desk, const QString &oddNumbers, const BillSums &shown,
                const CancelActors &actors, const QDateTime &now = QDateTime::currentDateTime());

private:
    /** run() once the desk is claimed, its row held and read again into row. */
    QString cancelClaimed(TLstvData &row, const QString &oddNumbers, const BillSums &shown,
                          const CancelActors &actors, const QDateTime &now);

    Database m_db;
    int m_machine;
    std::function<void(const char *)> m_observer;
};
