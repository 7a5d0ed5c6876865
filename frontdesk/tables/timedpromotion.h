#pragma once

#include "salelines.h"

#include <platform/money/money.h>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class Query;

/**
 * A dish's timed promotion (cxd with its dishes in cxmx) on a newly ordered line: "限时特价"
 * sells at the promotion's price, "限时打折" at its rate, "定值优惠" takes its amount off each
 * unit; never below 0. The first promotion running on the day and at the time (cxd.Flag
 * "正常"), by promotion and then its dish row, applies; a kind not listed changes nothing. The
 * till writes neither table.
 */
struct TimedPromotion
{
    QString kind; // cxd.CXName
    ::Money price; // cxmx.Price, for "限时特价"
    double rate = 0.0; // cxmx.DiscountRate, for "限时打折"
    ::Money off; // cxmx.DiscountYHMoney, for "定值优惠"

    /**
     * A statement that gives each dish's running promotion at now as columns beside the dish,
     * joined on BesideProductNo, and its values; empty for no dish.
     */
    static QString besideSql(const QStringList &productNos, const QDateTime &now,
                             QVariantList *values);
    /** The promotion read beside the dish's current row (besideSql); none when it has none. */
    static std::optional<TimedPromotion> fromBeside(const Query &dish);

    /** A new line's money (LineMoney::newLine, its surcharge added) with the promotion: its
     *  Money and PaidIn leave the flavour surcharge out. */
    LineMoney appliedTo(const LineMoney &line) const;
};
