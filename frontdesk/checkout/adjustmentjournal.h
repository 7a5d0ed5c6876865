#pragma once

#include "checkoutbill.h"

#include <frontdesk/tables/salelines.h>

#include <platform/db/database.h>

#include <QString>
#include <QStringList>
#include <QVector>

class QSqlQuery;
class Query;

/** The columns of a sale line (xsmx) that a checkout's adjustments change. */
struct AdjustedLine
{
    LineMoney money;
    QString PriceMode;

    /** Reads the current row of a query of whole xsmx rows. */
    static AdjustedLine fromQuery(const Query &line);

    /**
     * Whether the line is as other left it: price, quantity, every money column, the rate and
     * the price mode. bf2 and bf3 are never adjusted and not compared.
     */
    bool sameAs(const AdjustedLine &other) const;
};

/** One line of an adjustment: the line's key and its columns before and after. */
struct LineChange
{
    qint64 zj = 0;
    AdjustedLine before;
    AdjustedLine after;
};

/** The columns a journal compares and restores, read from a query of xsmx rows. */
namespace AdjustedLineColumns {
/** "zj, Price, Number, Money, DiscountRate, ..., PaidIn, PriceMode, bf2, bf3" */
extern const QString list;
/** Reads the current row of a query that selected list. */
AdjustedLine read(const QSqlQuery &row);
qint64 key(const QSqlQuery &row);
/** Writes the adjusted columns of one line. Throws StorageError. */
void write(Database db, qint64 zj, const AdjustedLine &line);
} // namespace AdjustedLineColumns

/**
 * The adjustment journal (jztz) of one bill: what the whole-bill discounts and reductions and
 * the member-card payments of a checkout changed on the bill's open lines (xsmx), line by line,
 * before and after. It lives with the bill until the settlement clears it or backing out of the
 * checkout takes it back, and the cashier's limits count what it holds. A dine-in bill's journal
 * is that of its desk. Every method throws StorageError.
 */
class AdjustmentJournal
{
public:
    explicit AdjustmentJournal(CheckoutBill bill);

    /**
     * Records one adjustment of the kind (AdjustmentCodes) under the bill's next adjustment
     * number: factor is a discount's rate factor (1 for the others), paymentZj the member payment
     * row it belongs to (0: none). Nothing is recorded without changes. Joins the caller's
     * transaction.
     */
    void record(Database db, const QString &kind, double factor, const QVector<LineChange> &changes,
                qint64 paymentZj = 0);

    struct Given
    {
        double discountFactor = 1.0; // the product of the whole-bill discount factors
        Money reductions; // the sum of the whole-bill reductions
    };
    /** What the bill's whole-bill discounts and reductions give, in one read. */
    Given given(Database db) const;
    /** The product of the bill's whole-bill discount factors; 1 without any. */
    double discountFactor(Database db) const { return given(db).discountFactor; }
    /** The sum of the bill's whole-bill reductions. */
    Money reductions(Database db) const { return given(db).reductions; }
    /** Whether an adjustment of the kind is recorded. */
    bool has(Database db, const QString &kind) const;

    /**
     * Takes back the adjustments of the kinds given (every kind for an empty list), newest
     * first: a line that is as the adjustment left it gets its values before exactly; a line
     * changed since (its quantity, a line dialog) gets the adjustment's factor and share taken
     * off its present values; a line no longer open stays as it is. The rows taken back are
     * deleted. Returns the number of lines written. One transaction, joining the caller's.
     */
    int takeBack(Database db, const QStringList &kinds = QStringList());
    /**
     * The same for the adjustments of the kind that one member payment row brought. Returns
     * false when the journal holds none for the row.
     */
    bool takeBackPayment(Database db, qint64 paymentZj, const QString &kind);
    /** The same for the newest adjustment of the kind only; false when there is none. */
    bool takeBackLast(Database db, const QString &kind);
    /** Forgets the bill's journal (the settlement, inside its transaction). */
    void clear(Database db);
    /** The bill's rows of jztz, e.g. to count them inside a wider read. */
    SqlCondition scope() const;

    /** What the present line becomes when the change is taken back from it. */
    static AdjustedLine takenBack(const AdjustedLine &present, const LineChange &change);

private:
    int takeBackWhere(Database db, const SqlCondition &where);

    CheckoutBill m_bill;
};
