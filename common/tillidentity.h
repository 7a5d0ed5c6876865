#pragma once

#include <QString>

#include <optional>

/**
 * This till as the rows it writes name it. A thread working for the till beside the main
 * thread (the ordering terminals') is handed its own copy, taken on the main thread, so it never
 * reads GstrMachineNo, GstrCashierNo or GstrCashierName while the main thread writes them.
 */
struct TillIdentity
{
    QString machineNo; // GstrMachineNo
    QString cashierNo; // GstrCashierNo
    QString cashierName; // GstrCashierName
};

/** The globals' values; main thread only. */
TillIdentity GlobalTillIdentity();
/** Gives the calling thread its own identity; nullopt goes back to the globals. */
void SetThreadTillIdentity(std::optional<TillIdentity> identity);
/** The calling thread's own identity once it has one, else the globals'. */
TillIdentity ThreadTillIdentity();
