#pragma once

#include <QString>

/** "?,?,?": placeholders for n bound values. */
QString sqlPlaceholders(int n);

/** "(?,?),(?,?)": rows groups of columns placeholders, for a VALUES list of several rows. */
QString sqlPlaceholderRows(int rows, int columns);
