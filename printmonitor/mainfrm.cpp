/*
 * Builds the till's printer monitor window and feeds it from two sources. Timedyj re-reads the
 * per-printer summary of waiting tasks every 3 s into the grid. Timefs and timefs2 each ask one
 * PrintLoopPump, kitchen or bill, for a tick every second. Both pumps report through ticked and
 * jobEnded into m_problems, which printerState and showProblems turn into the status label and the
 * red problem line. FormCreate must run to start the timers. Destruction first waits for running
 * ticks and printing jobs, and only then are the loops and pumps destroyed.
 */
#include "mainfrm.h"

#include "printtasklist.h"
#include "querytablemodel.h"
#include "wnDetails.h"
#include <common/companion/TrayIcon.h>
#include <common/companion/comm.h>

#include <common/GlobalVal.h>
#include <common/untPublicConst.h>
#include <frontdesk/foundation/ui/messageboxes.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <platform/db/query.h>
#include <platform/db/storageerror.h>
#include <platform/process/singleinstance.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The loops are built in the initializer list, and the pumps, declared after them, bind to them by
// reference. Both loops print through the same PrinterBackend.
Tmainfom::Tmainfom(PrinterBackend &printers, QWidget *parent)
    : CompanionWindow(parent)
    , m_kitchen(std::make_unique<PrintTaskLoop>(PrintLoopKind::Kitchen, printers, GstrAppPath))
    , m_bill(std::make_unique<PrintTaskLoop>(PrintLoopKind::Bill, printers, GstrAppPath))
{
    setObjectName(QStringLiteral("mainfom"));
    setWindowTitle(QStringLiteral("ZuviPelmo云餐饮管理系统--打印机监控程序(V1.10 20150213)"));
    setFixedSize(737, 513);

    auto label = [](const QString &text) { return new QLabel(text); };
    // Value labels start empty and are filled only by DataSource1DataChange.
    auto value = [](const char *name) {
        auto *l = new QLabel;
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    labdyj = value("labdyj");
    labzt = value("labzt");
    labzzdy = value("labzzdy");
    auto *labels = new QGridLayout;
    labels->addWidget(label(QStringLiteral("  打印机：")), 0, 0);
    labels->addWidget(labdyj, 0, 1);
    labels->addWidget(label(QStringLiteral("  状  态：")), 1, 0);
    labels->addWidget(labzt, 1, 1);
    labels->addWidget(label(QStringLiteral("正在打印：")), 2, 0);
    labels->addWidget(labzzdy, 2, 1);

    // Each button connects its clicked signal to the given member slot, for example byc to
    // bycClick.
    auto button = [this](const char *name, const QString &text, void (Tmainfom::*slot)()) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(112, 48); // worked by finger on the till's screen
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    byc = button("byc", QStringLiteral("隐藏窗口"), &Tmainfom::bycClick);
    bqc = button("bqc", QStringLiteral("清除任务"), &Tmainfom::bqcClick);
    btc = button("btc", QStringLiteral("退出监控"), &Tmainfom::btcClick);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(byc);
    buttons->addWidget(bqc);
    buttons->addWidget(btc);
    auto *top = new QHBoxLayout;
    top->addLayout(labels, 1);
    top->addLayout(buttons);

    // The window owns the query. The model reads straight from it, so after every reopen
    // TimedyjTimer has to reset the model.
    qdyj = new Query(this);
    qdyj->setObjectName(QStringLiteral("qdyj"));
    m_model = new QueryTableModel(qdyj, this);
    DBGridEh1 = new QTableView;
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击任务查看详情"));
    DBGridEh1->setModel(m_model);
    // Only one whole row can be current, and the current row decides which printer the three
    // labels describe.
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A printer is picked by finger: rows a finger high, no row numbers to aim beside.
    DBGridEh1->verticalHeader()->setDefaultSectionSize(48);
    DBGridEh1->verticalHeader()->hide();
    connect(DBGridEh1, &QTableView::doubleClicked, this, &Tmainfom::DBGridEh1DblClick);
    // The labels follow the selection as the user moves through the rows.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &Tmainfom::DataSource1DataChange);

    // Hidden until showProblems has at least one failing printer to list.
    lblProblems = new QLabel;
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    lblProblems->setWordWrap(true);
    lblProblems->hide();

    // Hidden until reportPrinterConfiguration receives a non-empty list.
    configurationErrors = new QLabel;
    configurationErrors->setObjectName(QStringLiteral("configurationErrors"));
    configurationErrors->setStyleSheet(QStringLiteral("color: red"));
    configurationErrors->setWordWrap(true);
    configurationErrors->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblProblems);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(configurationErrors);

    // The timers are only created here. Nothing polls or prints until FormCreate starts them.
    Timedyj = new QTimer(this);
    Timedyj->setObjectName(QStringLiteral("Timedyj"));
    Timedyj->setInterval(3000);
    Timefs = new QTimer(this);
    Timefs->setObjectName(QStringLiteral("Timefs"));
    Timefs->setInterval(1000);
    timefs2 = new QTimer(this);
    timefs2->setObjectName(QStringLiteral("timefs2"));
    timefs2->setInterval(1000);
    connect(Timedyj, &QTimer::timeout, this, &Tmainfom::TimedyjTimer);
    connect(Timefs, &QTimer::timeout, this, &Tmainfom::TimefsTimer);
    connect(timefs2, &QTimer::timeout, this, &Tmainfom::timefs2Timer);

    // Both pumps report to the same slots, so m_problems holds kitchen and bill printers side by
    // side, keyed only by printer name.
    for (PrintLoopPump *pump : {&m_kitchenTicks, &m_billTicks}) {
        connect(pump, &PrintLoopPump::ticked, this, &Tmainfom::showTickResult);
        connect(pump, &PrintLoopPump::jobEnded, this, &Tmainfom::showJobResult);
    }
}

Tmainfom::~Tmainfom()
{
    // Waits for ticks and jobs while the members still exist. A job that ended would otherwise
    // call back into a loop being destroyed.
    waitForTicks();
}

void Tmainfom::FormCreate()
{
    showTrayIcon();
    // Without a notification area it starts minimised, never over the dining room.
    if (!TTrayIcon::available())
        bycClick();
    // Started only after the tray decision above, so a window that minimises itself still polls.
    Timedyj->start();
    Timefs->start();
    timefs2->start();
}

void Tmainfom::FormShow()
{
    // Cleared on every show. showEvent then fills them again through TimedyjTimer.
    labdyj->clear();
    labzt->clear();
    labzzdy->clear();
}

void Tmainfom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
    // Refreshes at once instead of waiting up to 3 s for the timer.
    TimedyjTimer();
}

void Tmainfom::TimedyjTimer()
{
    // The printer shown before the refresh, so that the selection survives the reopen.
    const QString current = labdyj->text();
    try {
        PrintTaskList::openSummary(*qdyj, GstrMachineNo);
    } catch (const StorageError &e) {
        // The query is not reopened and the model is not reset. The next refresh, 3 s later, tries
        // again.
        comm::WriteDebugLog(QStringLiteral("TimedyjTimer: ") + e.logText());
        return;
    }
    m_model->reset();
    DBGridEh1->setColumnWidth(0, 311);
    DBGridEh1->setColumnWidth(1, 126);
    DBGridEh1->setColumnWidth(2, 246);
    int row = 0;
    // Picks the last row whose printer equals the old one, or row 0 if none does. Example: old
    // "Bar" with rows Kitchen, Bar gives row 1.
    for (int r = 0; r < qdyj->recordCount(); ++r) {
        if (qdyj->valueAt(r, 0).toString() == current)
            row = r;
    }
    // With no rows, nothing is selected and the labels keep their text.
    if (qdyj->recordCount() > 0)
        DBGridEh1->selectRow(row);
    // Called directly so that the labels show the fresh count and state even if selecting the row
    // raised no currentRowChanged.
    DataSource1DataChange();
}

void Tmainfom::DataSource1DataChange()
{
    // An inactive or empty query leaves the labels as they were.
    if (!qdyj->isActive() || qdyj->recordCount() == 0)
        return;
    const int row = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().row() : 0;
    // qMin clamps a stale current row to the last record: row 4 with 3 records reads row 2.
    const QString printer = qdyj->valueAt(qMin(row, qdyj->recordCount() - 1), 0).toString();
    labdyj->setText(printer);
    labzt->setText(printerState(printer));
    // Shows the global process counter, which is the same for every printer.
    labzzdy->setText(QString::number(comm::GintProcessCount));
}

QString Tmainfom::printerState(const QString &printer) const
{
    // No entry, or an empty message, counts as no problem.
    const QString problem = m_problems.value(printer);
    if (problem.isEmpty())
        return QStringLiteral("正常");
    // The system's own words are Chinese; a socket's or a device's are not, and they go to
    // the log and the tooltip.
    for (const QChar c : problem) {
        // One Han character is enough: "打印机忙" is shown as it is, while "Connection refused" is
        // replaced by the fixed hint below.
        if (c.script() == QChar::Script_Han)
            return problem;
    }
    return QStringLiteral("打印失败，请检查打印机电源和连接");
}

void Tmainfom::showProblems()
{
    QStringList lines;
    QStringList details;
    // m_problems is a QMap, so lines come sorted by printer name. The label shows each state and
    // the tooltip shows the raw messages.
    for (auto it = m_problems.cbegin(); it != m_problems.cend(); ++it) {
        lines << it.key() + QStringLiteral(": ") + printerState(it.key());
        details << it.key() + QStringLiteral(": ") + it.value();
    }
    lblProblems->setText(lines.join(QLatin1Char('\n')));
    lblProblems->setToolTip(details.join(QLatin1Char('\n')));
    lblProblems->setVisible(!lines.isEmpty());
    // Updates the labels, since the selected printer's state may just have changed.
    DataSource1DataChange();
}

void Tmainfom::showTickResult(const PrintTickResult &result)
{
    // Only ticks that name both a printer and a message are kept. A Failed tick for an unwritten
    // mark has no printer and is ignored. Ticks never clear an entry; only a printed job does.
    if (result.message.isEmpty() || result.printer.isEmpty())
        return;
    m_problems.insert(result.printer, result.message);
    showProblems();
}

void Tmainfom::showJobResult(const PrintJobResult &result)
{
    // A successful job clears the printer's entry, and a failed one overwrites it with the
    // printer's error.
    if (result.printed)
        m_problems.remove(result.printer);
    else
        m_problems.insert(result.printer, result.message);
    showProblems();
}

void Tmainfom::TimefsTimer()
{
    // If a tick is already running, the pump keeps this request and serves it right after.
    m_kitchenTicks.request();
}

void Tmainfom::timefs2Timer()
{
    m_billTicks.request();
}

void Tmainfom::wakeLoops()
{
    m_kitchenTicks.request();
    m_billTicks.request();
}

void Tmainfom::wakeOnRequest(SingleInstance *instance)
{
    // Another instance asking for a wake-up makes both loops tick at once.
    connect(instance, &SingleInstance::wakeRequested, this, &Tmainfom::wakeLoops);
}

void Tmainfom::reportPrinterConfiguration(const QStringList &errors)
{
    // Each error goes both to qWarning and to the debug log. The label joins them with "; ".
    for (const QString &error : errors) {
        qWarning("Prentwatch: printers.ini %s", qPrintable(error));
        comm::WriteDebugLog(QStringLiteral("printers.ini ") + error);
    }
    const QString shown = QStringLiteral("printers.ini: ") + errors.join(QStringLiteral("; "));
    // An empty list clears and hides the line again.
    configurationErrors->setText(errors.isEmpty() ? QString() : shown);
    configurationErrors->setVisible(!errors.isEmpty());
}

void Tmainfom::waitForTicks()
{
    // Ticks are waited for first, because a running tick may still hand out a job and raise the
    // loop's job count that waitForJobs waits on.
    m_kitchenTicks.waitIdle();
    m_billTicks.waitIdle();
    m_kitchen->waitForJobs();
    m_bill->waitForJobs();
}

void Tmainfom::DBGridEh1DblClick()
{
    // Does nothing without data or when the current row has no printer name.
    if (!qdyj->isActive() || qdyj->recordCount() == 0)
        return;
    const int row = DBGridEh1->currentIndex().isValid() ? DBGridEh1->currentIndex().row() : 0;
    const QString printer = qdyj->valueAt(row, 0).toString().trimmed();
    if (printer.isEmpty())
        return;
    TfrmDetails details;
    details.FstrPrintName = printer;
    // The details window is modal and receives the trimmed printer name.
    ShowModal(&details);
}

void Tmainfom::bqcClick()
{
    // Two confirmations are needed in a row, and a No at either one stops the clearing.
    if (!AskYesNo(QStringLiteral("清除打印任务将导致未完成打印的单据无法打印，\n确定要清除吗?")))
        return;
    if (!AskYesNo(QStringLiteral(
            "清除打印任务属于危险命令，未发生任务阻塞时请不要使用，\n确定要清除吗?")))
        return;
    try {
        // Only this till's waiting rows are deleted. The grid shows the result at the next 3 s
        // refresh.
        PrintTaskList::deleteAllWaiting(GstrMachineNo);
    } catch (const StorageError &e) {
        ShowMessageBox(e.message(), GstrMsgCaption);
        return;
    }
    ShowMessageBox(QStringLiteral("清除完成!"), GstrMsgCaption);
}

void Tmainfom::btcClick()
{
    // Exit is requested only when the user confirms with OK.
    if (AskOkCancel(QStringLiteral("退出打印机监控程序将导致打印机无法打印，\n确定要退出系统吗?"),
                    GstrMsgCaption))
        emit exitRequested();
}

void Tmainfom::closeEvent(QCloseEvent *event)
{
    // Closing the window exits without the confirmation that btcClick asks for.
    event->accept();
    emit exitRequested();
}
