#pragma once

#include <QString>

/** Whether a printer took a job; printers fail routinely, so this is returned, not thrown. */
struct PrintResult
{
    bool ok = false;
    QString error;

    static PrintResult success() { return {true, QString()}; }
    static PrintResult failure(const QString &message) { return {false, message}; }
};
