#pragma once

#include "printoutcome.h"

#include <QString>
#include <QVector>

/** What a send to the kitchen covers. */
struct KitchenSend
{
    /** The bill (xsmx.OddNumbers); letters, digits, '-', '_' or '.', else the send is refused. */
    QString bill;
    /** xtcs.KitchenMode (GintXtcsKitchenMode): 0 a ticket per line, 1 a ticket per kitchen
     *  printer, 2 two per line, 3 two per printer, 4 one per line and one per printer; any
     *  other value queues no ticket but still marks the lines sent. */
    int mode = 0;
    /** The lines of this send (xsmx.zj). Empty: every unsent line of the bill. Keys of lines
     *  that are already sent, settled or of another bill are ignored. */
    QVector<qint64> lineKeys;
    /** False only for the fast-food checkout, which marks its lines itself. */
    bool marksLines = true;
};

/** A line a kitchen ticket is queued for: its key, its kitchen printer as stored (blank: no
 *  ticket) and that printer's width in dyj (its first row; empty without one). */
struct KitchenTicketLine
{
    qint64 zj = 0;
    QString printer;
    QString width;
};

/**
 * Kitchen tickets and the rush and hold-release tickets, queued as print tasks (dyrw) for the
 * printer monitor. Each request runs in one transaction on Database::main() and joins the
 * caller's DbTransaction when one is open: the tickets and the lines' marks are saved together
 * with the caller's change or not at all. Database errors (StorageError) reach the caller.
 */
class KitchenTickets
{
public:
    /**
     * "厨打下单": marks the lines of the send that are still unsent (IsOrder<>1, Checkout=0)
     * sent (IsOrder 1, KitchenPrintingTimes + 1) and queues the tickets of exactly the lines it
     * marked, so a send beside another one on the same bill never tickets a line twice; with
     * marksLines false the unsent lines are only read and ticketed.
     * A line's kitchen printer is its xsmx.KitchenPrinting; a blank one gets no ticket but is
     * marked. A printer without a dyj row gets its ticket with the template without width.
     * Per line: "厨打一菜一单", template cf, "select * from xsmx where zj=<key>". Per printer:
     * "厨打一桌一单", template cfyzyd, exactly the lines of this send for that printer.
     * outcome.lines = lines of the send.
     */
    static PrintOutcome send(const KitchenSend &request);
    /**
     * send() of the unsent lines (IsOrder 0) stamped with one batch (xsmx.bs2), found in the
     * same read as the printers. A batch without such lines is an empty outcome, never a
     * refusal.
     */
    static PrintOutcome sendBatch(const QString &bill, int mode, const QString &batch);
    /**
     * The tickets send() queues, for exactly these lines of the bill, which the caller has read
     * and marks sent itself. No lines is an empty outcome; outcome.lines counts them.
     */
    static PrintOutcome queueFor(const QString &bill, int mode,
                                 const QVector<KitchenTicketLine> &lines);
    /** The width of the kitchen printer of a line of xsmx named `table`, as a column. */
    static QString printerWidthSql(const QString &table);

    /**
     * "催菜": a ticket (template cc) per sent, unsettled, not yet served ("已上") and not wholly
     * returned line of the bill with a kitchen printer; every such line, ticket or not, counts
     * one more print and becomes "正常" (so a rush also releases a held line).
     */
    static PrintOutcome rush(const QString &bill);
    /** "单品催菜": the rush of the bill's lines of one dish (xsmx.ProductNo). */
    static PrintOutcome rushDish(const QString &bill, const QString &dish);

    /**
     * "叫起": a ticket (template jq) per held ("等叫") line of the bill with a kitchen printer;
     * every held line counts one more print and becomes "正常".
     */
    static PrintOutcome holdRelease(const QString &bill);
    /** "单品叫起": the hold release of the bill's held lines of one dish. */
    static PrintOutcome holdReleaseDish(const QString &bill, const QString &dish);
};
