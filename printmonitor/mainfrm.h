#pragma once

#include "printlooppump.h"
#include "printtaskloop.h"
#include <common/companion/companionwindow.h>

#include <QMap>

#include <memory>

class Query;
class QueryTableModel;
class SingleInstance;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;

/**
 * The monitor's window: the waiting tasks per printer (refreshed every 3 s), the status of the
 * printer under the cursor, hiding to the tray, clearing all waiting tasks, leaving. Its two
 * timers run the kitchen and the bill loop once a second on worker threads, whether the
 * window is shown or not; a loop that handed out a task goes on at once (PrintLoopPump), and a till
 * that queued tasks wakes both loops at once (wakeOnRequest). Without a
 * notification area the window starts minimised and "隐藏窗口" minimises it.
 */
class Tmainfom : public CompanionWindow
{
    Q_OBJECT
public:
    explicit Tmainfom(PrinterBackend &printers, QWidget *parent = nullptr);
    ~Tmainfom() override;

    /** Starts the timers. */
    void FormCreate();
    void FormShow();
    void TimedyjTimer();
    void TimefsTimer();
    void timefs2Timer();
    void DataSource1DataChange();
    void DBGridEh1DblClick();
    void bqcClick();
    void btcClick();

    /** Reports unusable printers.ini sections: a warning, the debug log and a line under the
     *  task list; such a printer is otherwise taken silently as a CUPS queue of its name. */
    void reportPrinterConfiguration(const QStringList &errors);

    /** A till on this machine queued tasks: both loops look now, not at their next tick. */
    void wakeLoops();
    void wakeOnRequest(SingleInstance *instance);

    /** Waits for running ticks (program end, tests). */
    void waitForTicks();

    QLabel *labdyj = nullptr;
    QLabel *labzt = nullptr;
    QLabel *labzzdy = nullptr;
    QPushButton *byc = nullptr;
    QPushButton *bqc = nullptr;
    QPushButton *btc = nullptr;
    QTableView *DBGridEh1 = nullptr;
    QLabel *configurationErrors = nullptr;
    QTimer *Timedyj = nullptr;
    QTimer *Timefs = nullptr;
    QTimer *timefs2 = nullptr;
    Query *qdyj = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

public:
    /** What the loops report: a printer's failure stays shown until it prints again. */
    void showTickResult(const PrintTickResult &result);
    void showJobResult(const PrintJobResult &result);
    /** A printer's failure as the window shows it: in Chinese; "正常" without one. */
    QString printerState(const QString &printer) const;

    /** Every failing printer with its failure, in red, whichever row is selected. */
    QLabel *lblProblems = nullptr;

private:
    void showProblems();

    std::unique_ptr<PrintTaskLoop> m_kitchen;
    std::unique_ptr<PrintTaskLoop> m_bill;
    QueryTableModel *m_model = nullptr;
    // After the loops: they stop before the loops go.
    PrintLoopPump m_kitchenTicks {*m_kitchen, QStringLiteral("Prentwatch Timefs")};
    PrintLoopPump m_billTicks {*m_bill, QStringLiteral("Prentwatch timefs2")};
    /** Printer -> the loop's own words for its last failure. */
    QMap<QString, QString> m_problems;
};
