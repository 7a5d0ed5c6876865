#pragma once

#include <QString>

/**
 * Batch stamps of the slips (xsmx.bz2 .. bz5): the time "yyyyMMddhhmmsszzz", this till's
 * machine number and a counter of this program, so two tills stamping in the same millisecond,
 * or one till stamping twice in it, never share a stamp. Only letters, digits and '.'.
 */
namespace BatchStamp {

QString next();

} // namespace BatchStamp
