#pragma once

#include <platform/db/database.h>

#include <QString>

/**
 * When the bill screen or the dine-in checkout closes: a paid desk (zzgl.Flag 4) that still has
 * open lines of its bill in xsmx, new dishes ordered after the checkout, is occupied again
 * (Flag 1, "占用"). Returns whether the desk changed.
 */
bool ReoccupyPaidDesk(Database db, const QString &deskNo, const QString &oddNumbers);
