/*
 * Shared fixture for the print-service tests: a seeded database with helpers that read queued
 * print tasks and sales lines back, run a task's SQL through the same parser the monitor uses, and
 * place the shipped templates. SetUp seeds printservice.sql after the base setup and sets the
 * global machine number to 01, and the helpers rely on that state. TextPrinters takes the place of
 * the printer backend. It records each print as the printer name with a text rendering, so tests
 * compare strings instead of driving hardware.
 */
#pragma once

#include <common/GlobalVal.h>
#include <common/printtasksql.h>
#include <platform/db/database.h>
#include <platform/db/query.h>
#include <platform/printing/printerbackend.h>
#include <platform/report/reportrenderers.h>

#include <tests/support/testdatabase.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVector>

// GoogleTest picks this overload up when it shows QString values in failure messages, printing
// them quoted instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints into memory as text, the way the monitor's renderer lays the shipped templates out.
class TextPrinters : public PrinterBackend
{
public:
    bool isInstalled(const QString &printer) override
    {
        // An empty list accepts any name, so tests that never fill it see every printer as
        // installed.
        return installed.isEmpty() || installed.contains(printer);
    }
    int waitingJobs(const QString &) override { return 0; }
    PrintResult print(const QString &printer, const PreparedReport &report,
                      const QString &) override
    {
        // Stores the text form rather than the report, so assertions compare strings; the third
        // argument is not used.
        printed.append({printer, ReportRender::toText(report)});
        return PrintResult::success();
    }
    QStringList installed; // empty: every printer
    QVector<std::pair<QString, QString>> printed;
};

/** One queued print task as the printer monitor reads it. */
struct QueuedTask
{
    qint64 zj = 0;
    int printMark = -1;
    QString printType, reportFile, printer, search1, search2, search3, startTime, printTime,
        oddNumbers, parameters, machineNo;
};

/** A database with printers, desks, open and settled bills (fixture printservice.sql). */
class PrintServiceTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Stops when the base fixture skipped this engine or failed, so seeding never runs on an
        // unusable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_database->seed(QStringLiteral("printservice.sql"));
        // Set after seeding; being a process-wide global, it keeps this value until something else
        // changes it.
        GstrMachineNo = QStringLiteral("01");
    }

    QVector<QueuedTask> tasks(const QString &type = QString()) const
    {
        Query q(db());
        // Reads every row ordered by zj and filters the print type in memory, so the result keeps
        // queue order; an empty type returns all tasks.
        q.setSql(QStringLiteral("select * from dyrw order by zj"));
        q.open();
        QVector<QueuedTask> found;
        for (q.first(); !q.eof(); q.next()) {
            QueuedTask t;
            t.zj = q.value(QStringLiteral("zj")).toLongLong();
            t.printMark = q.asInteger(QStringLiteral("PrintMark"));
            t.printType = q.asString(QStringLiteral("PrintType"));
            t.reportFile = q.asString(QStringLiteral("ReportFile"));
            t.printer = q.asString(QStringLiteral("Printer"));
            t.search1 = q.asString(QStringLiteral("Search1"));
            t.search2 = q.asString(QStringLiteral("Search2"));
            t.search3 = q.asString(QStringLiteral("Search3"));
            t.startTime = q.asString(QStringLiteral("StartTime"));
            t.printTime = q.asString(QStringLiteral("PrintTime"));
            t.oddNumbers = q.asString(QStringLiteral("OddNumbers"));
            t.parameters = q.asString(QStringLiteral("Parameters"));
            t.machineNo = q.asString(QStringLiteral("MachineNo"));
            if (type.isEmpty() || t.printType == type)
                found.append(t);
        }
        return found;
    }

    qint64 keyOf(const QString &bill, const QString &product) const
    {
        // min(zj) picks the first line when a bill holds the product more than once; with no match
        // SQL yields null, which toLongLong turns into 0.
        return db()
            .scalar(QStringLiteral("select min(zj) from xsmx where OddNumbers=? "
                                   "and ProductNo=?"),
                    {bill, product})
            .toLongLong();
    }

    QVariant lineValue(const QString &bill, const QString &product, const QString &column) const
    {
        // The column name is pasted into the text through arg, while bill and product go in as
        // bound values.
        return db().scalar(QStringLiteral("select %1 from xsmx where OddNumbers=? and "
                                          "ProductNo=? order by zj")
                               .arg(column),
                           {bill, product});
    }

    /** Runs a task's SQL as the printer monitor does; the values of one column, row by row. */
    QStringList runTaskSql(const QString &sql, const QString &column) const
    {
        QString why;
        const auto statement = PrintTaskSql::statement(sql, &why);
        // A parse failure fails the test with the reason and the SQL, then returns an empty list
        // without running anything.
        EXPECT_TRUE(statement.has_value()) << why.toStdString() << ": " << sql.toStdString();
        if (!statement)
            return {};
        Query q(db());
        // Runs the parsed text with its bound values, not the raw task string.
        q.setSql(statement->sql, statement->values);
        q.open();
        QStringList values;
        for (q.first(); !q.eof(); q.next())
            values << q.asString(column);
        return values;
    }

    /** The repository's report/ templates into the program folder, as the till ships them. */
    void copyShippedTemplates() const { ASSERT_TRUE(m_folder->copyShippedTemplates()); }

    QString templatePath(const QString &file) const
    {
        // Plain concatenation, so the folder path must already end with a separator.
        return m_folder->path() + QStringLiteral("report/") + file;
    }
};
