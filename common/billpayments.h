#pragma once

#include "billlines.h"

#include <QString>

/**
 * "This bill's open payments" in fkd (Checkout 0): the rows entered at the checkout and not yet
 * confirmed by a settlement, written once for every statement that reads or changes them.
 */
namespace BillPayments {

/** The condition's text, with one placeholder: the bill number (OddNumbers). */
QString openSql();
/** The bill's open payments, its number bound. */
SqlCondition open(const QString &oddNumbers);

} // namespace BillPayments
