#pragma once

#include "printoutcome.h"

#include <QString>
#include <QVector>

#include <functional>
#include <optional>

/**
 * The slips of a bill and of a desk, queued as print tasks (dyrw) on the desk's bill printers
 * (zzdyj, by DeskNo and kind) or on the till's account printer. The slips that must print
 * exactly the lines of one request stamp them (xsmx.bz2 .. bz5) with a unique batch stamp and
 * select by stamp and bill. Each request runs in one transaction on Database::main() and joins
 * the caller's DbTransaction. A bill number (or split mark) that cannot go safely into a task's
 * SQL is refused: nothing stamped, nothing queued. StorageError reaches the caller.
 */
class BillSlips
{
public:
    /**
     * "划菜单" (dish check-off list) of the bill's sent, unsettled lines (desk "快餐": every
     * unsettled line), stamped in bz3, on the desk's "划菜单" printers. Nothing happens when the
     * desk has no such printer; classes listed in xl with an empty InClass are left out.
     */
    static PrintOutcome checkOffList(const QString &bill, const QString &desk);

    /**
     * "划菜单" of one order batch (xsmx.bs2 = batch) of the bill, stamped in bz2. With lineKeys
     * only those lines of the batch (one send's lines: two sends in one second share a batch),
     * and nothing at all when the list is empty.
     */
    static PrintOutcome checkOffBatch(const QString &bill, const QString &desk,
                                      const QString &batch,
                                      const std::optional<QVector<qint64>> &lineKeys = {});

    /**
     * "预结单": the bill's unsettled lines, stamped in bz4 (or the one unsettled line lineKey),
     * on the desk's "预结单" printers, with the total of their PaidIn rounded by
     * RoundMoney(accurate - 1, method) as Parameters ("0.00"), which the monitor hands to the
     * template as zdss. The slip lists exactly those lines, however late it prints. lines
     * counts them; without any nothing is queued.
     */
    static PrintOutcome preBill(const QString &bill, const QString &desk,
                                std::optional<qint64> lineKey, int accurate, int method);

    /**
     * "付款单" after a dine-in checkout: the bill's settled lines stamped in bz5, line by line
     * (format 1, sn.ini jzdgs) or grouped by dish (any other format), with the bill's settled
     * payments (fkd) and their members (hy); copies tasks on each "结账单" printer of the desk.
     * Nothing is queued without lines or payments.
     */
    static PrintOutcome paymentSlip(const QString &bill, const QString &desk, int format,
                                    int copies);

    /** What a settlement knows of its bill when it queues the payment slip. */
    struct SettledBill
    {
        QString stamp; // from newStamp(): the bz5 the bill's settled lines carry
        int lines = 0; // the bill's settled lines (IsOrder 1) that carry it
        QVector<qint64> paymentKeys; // the bill's settled payments, in key order
        bool anyMember = false; // one of them has a MemberNo
    };
    /** A unique batch stamp for SettledBill. */
    static QString newStamp();
    /**
     * paymentSlip() of a bill whose lines the caller stamped (in the statement that closes
     * them) and whose payments it knows: only the printers are read.
     */
    static PrintOutcome paymentSlip(const QString &bill, const QString &desk, int format,
                                    int copies, const SettledBill &settled);

    /** "分拆付款单": the lines (xsmx.bz6) and payments (fkd.Remarks) of one split checkout
     *  mark of the bill, once on each "结账单" printer of the desk. */
    static PrintOutcome splitPaymentSlip(const QString &bill, const QString &desk,
                                         const QString &mark);

    /**
     * "快餐结账单": every line and the settled payments of the bill on the account printer
     * (its width from dyj). Nothing is queued when isInstalled says the printer is not there.
     */
    static PrintOutcome fastFoodSlip(const QString &bill, const QString &accountPrinter,
                                     const std::function<bool(const QString &)> &isInstalled);

    /**
     * "单品转台" (singleLine) or "换台并台": the table-operation log row zzczjl.zj = logKey on
     * each "换并台" printer of the desk; oddNumbers is only stored with the task.
     */
    static PrintOutcome deskMoveSlip(bool singleLine, qint64 logKey, const QString &desk,
                                     const QString &oddNumbers);
};
