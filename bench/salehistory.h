#pragma once

#include <tests/support/testdatabase.h>

#include <QString>

/**
 * A till with a long history for the benchmarks: 500 desks, 1,000,000 settled sale lines over
 * 300 days. Generated once and kept under /tmp, keyed by the layout of the tables it fills;
 * each run works on a copy set as the main database, so the cache stays as generated.
 */
struct SaleHistory
{
    SaleHistory();
    ~SaleHistory();

    TempProgramFolder folder;
    QString path;
};
