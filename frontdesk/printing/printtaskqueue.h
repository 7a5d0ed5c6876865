#pragma once

#include <platform/db/database.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

/**
 * One print task for the printer monitor: a row of dyrw. The monitor runs the three SQL texts
 * later, on a read-only connection, as data sets frxDBmx, frxDBfkd and frxDBhy, and prints the
 * template on the printer.
 */
struct PrintTaskRow
{
    QString printType; // "厨打一菜一单", "预结单", ...
    QString templateName; // "cf", "zd", ...: the file is report/<name><width>.fr3
    QString width; // paper width; empty gives the template without width
    QString printer;
    QString search1;
    QString search2;
    QString search3;
    QString oddNumbers;
    QString parameters;
};

/**
 * Appends print tasks (dyrw) on the front desk's database, in the 16 positions the printer
 * monitor expects: PrintMark 0, the template path under the program folder, StartTime the
 * moment of the queue's first task (one request's tasks share it) and MachineNo this till
 * (ThreadTillIdentity()). Once they are saved, the printer monitor of this program folder is
 * woken to print them at once instead of at its next timer tick. Also the look-ups every task
 * needs: a kitchen or account printer's width from dyj, a desk's bill printers from zzdyj.
 */
class PrintTaskQueue
{
public:
    explicit PrintTaskQueue(Database db);

    /** Appends the row copies times; returns the number appended. */
    int append(const PrintTaskRow &row, int copies = 1);
    /** Appends the rows in their order with one statement; returns the number appended. */
    int append(const QVector<PrintTaskRow> &rows);

    /** The printer's width in dyj, or empty when it has no row (the template without width). */
    QString printerWidth(const QString &printer);

    struct BillPrinter
    {
        QString printer;
        QString width;
    };
    /** The desk's bill printers of one kind ("划菜单", "预结单", "结账单", "换并台"), by key. */
    QVector<BillPrinter> billPrinters(const QString &deskNo, const QString &kind);

    /** Full path of a template: the program folder, "report/", name, width, ".fr3". */
    static QString templateFile(const QString &name, const QString &width);

    /** Where the monitor's lock and socket live: the temporary folder, as the monitor keeps
     *  them; tests move it. */
    static void setMonitorFolder(const QString &folder);

private:
    int queued(int tasks);

    Database m_db;
    QStringList m_columns; // the 15 positions after the key
    QString m_startTime;
};
