#pragma once

#include <QString>

class TestDatabase;

/**
 * A dine-in till on a fresh database: the bill screen's dishes with their kitchen printers
 * (tables.sql, billscreen.sql), a free desk of that number in 大厅, and till 001 with cashier 01
 * 王, servicer 0005 小张, two guests and a kitchen ticket per dish.
 */
void SetUpDineInTill(const TestDatabase &database, const QString &desk);
