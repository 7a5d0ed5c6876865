#pragma once

#include "salehistory.h"

#include <frontdesk/tables/billscreen.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QString>

/*
 * The bills the benchmarks work on, written through the till's layer on the main database
 * (set-up, never timed).
 */

/**
 * The desk occupied with the bill; the dishes 1001 .. 1003 (kitchen printer "热菜", ample
 * stock), the kitchen printer and the desk's bill printers for "结账单" and "预结单" on "收银".
 */
void prepareBenchDesk(const QString &desk, const QString &bill, int waterNo);

/** The bill's n unsent dish lines; the bill's earlier lines and every print task go first. */
void writeUnsentLines(const QString &desk, const QString &bill, int n);

/**
 * The bill's n sent lines over the three dishes at 20 and three payments (500, 300 and 250
 * for 1,000 due at 50 lines), the desk occupied again; the bill's earlier lines and payments
 * and every print task go first.
 */
void writeSentBill(const QString &desk, const QString &bill, int n);

/**
 * Handles what the screens posted (repaints, layouts, deferred deletes), untimed, as the till's
 * event loop does between touches: left queued, every new event is compared against all the
 * earlier ones and the benchmark measures a queue no till ever has.
 */
/** One of a dish touched on the bill screen of desk, showing bill. */
inline OrderRequest touchRequest(const QString &desk, const QString &bill)
{
    OrderRequest r;
    r.desk = desk;
    r.bill = bill;
    r.quantityText = QStringLiteral("1");
    r.serviceMark = QStringLiteral("正常");
    r.orderTime = benchNow();
    return r;
}

inline void handlePostedEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/**
 * Runs touch once an iteration on a bill that grows by a line a touch; clear (untimed) empties
 * it first and every 50 touches, so it stays a bill's size however long the benchmark runs.
 */
template<class Clear, class Touch>
void touchesOnABill(benchmark::State &state, Clear clear, Touch touch)
{
    clear();
    int touches = 0;
    for (auto _ : state) {
        if (++touches % 50 == 0) {
            state.PauseTiming();
            clear();
            handlePostedEvents();
            state.ResumeTiming();
        }
        touch();
    }
}
