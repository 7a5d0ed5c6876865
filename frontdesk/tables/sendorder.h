#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

/** What one send to the kitchen ("下单") did. */
struct SendOutcome
{
    QString batchA; // xsmx.bs2 of the dishes and gifts
    QString batchB; // xsmx.bs2 of the return lines (86.4 s later)
    int lines = 0; // lines marked sent
    int kitchenTasks = 0; // kitchen tickets queued (dyrw)
    int copyTasks = 0; // dish-list copies queued (dyrw)
};

/** How a send differs for an ordering terminal's order. */
struct SendOptions
{
    /**
     * The batch (xsmx.bs2) the order's lines were written with; only those unsent lines are
     * sent, under it. Empty: the bill's unsent lines are stamped with batches A and B.
     */
    QString batch;
    /** False: lines become sent only with their kitchen tickets (none while printing is off). */
    bool sentWithoutTickets = true;
    /**
     * How many unsent lines the batch has, when the caller wrote them in its transaction and so
     * knows; -1: counted here.
     */
    int batchLines = -1;
};

/**
 * Sending a bill's unsent lines to the kitchen on the front desk's database
 * (Database::main(), shared with the print service): stamps the dishes, gifts and the lines
 * of seated online and self-service orders (SaleFlags) with batch A and the return lines
 * ("退菜") with batch B in xsmx.bs2, queues per batch the dish-list copy
 * (GintXtcsPrintMemuCopy), then the kitchen tickets of exactly the lines of this send, one
 * per printer in the per-printer modes (GintXtcsIsKitchenPrint, GintXtcsKitchenMode), and
 * marks those lines sent (IsOrder 1). A batch without unsent lines queues no copy.
 * Stamps, tasks and marks are written in one transaction, joining the caller's: a failure
 * leaves none of them. A line another till adds meanwhile is left unsent. The print-caller tag
 * GstrPrintCaller is neither read nor changed. afterStamping (tests) runs once the lines are
 * stamped. Throws StorageError.
 */
class SendOrder
{
public:
    static SendOutcome send(const QString &bill, const QString &desk,
                            const QDateTime &now = QDateTime::currentDateTime(),
                            const std::function<void()> &afterStamping = {},
                            const SendOptions &options = {});
    /** The batch stamp: bill number followed by the time as "yyyyMMddhhmmss". */
    static QString batch(const QString &bill, const QDateTime &at);
};
