#pragma once

#include <platform/db/database.h>

#include <QStringList>

/** The trimmed payment methods (fkfs) whose ReceptionUse matches GstrReceptionUse, by zj. */
QStringList ReceptionPaymentMethods(Database db);
