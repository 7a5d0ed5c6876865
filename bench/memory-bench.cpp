// The front desk's resident memory at the dining room: a program folder set up as scripts/run
// sets one up for the sample store of the cloud double, then the same store with 500 desks and
// 1,000,000 settled sale lines. Each till runs in a process of its own, started as Tillora
// starts, logged in as 001 and left at the dining room for a few seconds; it prints VmRSS and
// VmHWM, and the mappings that hold most of it. Run it on a Release build, on a virtual
// screen (DISPLAY of an Xvfb) or QT_QPA_PLATFORM=offscreen. On a display, with xdotool
// installed, the real Tillora program is measured as well, at its login window and at the
// dining room. TILL_BENCH_BILLS (10,000; 0 for none) bills run through the forms; the till's
// footprint is printed before the first, after 100 and every 1,000, with what grew since the
// dining room (at 100) or since 100 bills: the heap in use (SQLite's part of it), what malloc
// holds, the anonymous mappings and the mapped files; and the time a bill took meanwhile.
#include "realtill.h"
#include "salehistory.h"

#include <frontdesk/app/globalforms.h>
#include <frontdesk/app/startupsequence.h>
#include <frontdesk/app/tillapplication.h>
#include <frontdesk/checkout/forms/wnCheckOut.h>
#include <frontdesk/foundation/startup/untLogin.h>
#include <frontdesk/foundation/ui/qttranslations.h>
#include <frontdesk/foundation/ui/showmodal.h>
#include <frontdesk/foundation/ui/tillfont.h>
#include <frontdesk/foundation/ui/touchstyle.h>
#include <frontdesk/main/forms/mainfrm.h>
#include <frontdesk/tables/forms/wnAccountDetails.h>
#include <frontdesk/tables/forms/wnOpenAccount.h>

#include <tests/support/localhttpserver.h>
#include <tests/support/scriptedmessageboxes.h>
#include <tools/cloudsim/cloudsimserver.h>

#include <malloc.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

/** Resident kB of the process by mapping (file path, [heap], [anon] ...), from smaps. */
QMap<QString, qint64> residentByMapping(const QString &pid = QStringLiteral("self"))
{
    QMap<QString, qint64> result;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return result;
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts.at(0).contains('-') && !parts.at(0).endsWith(':'))
            current
                = parts.size() > 5 ? QString::fromLocal8Bit(parts.at(5)) : QStringLiteral("[anon]");
        else if (parts.size() >= 2 && parts.at(0) == "Rss:")
            result[current] += parts.at(1).toLongLong();
    }
    return result;
}

QByteArray statusLine(const char *key, const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).simplified();
    return QByteArray();
}

/** What the till holds at one point of the road, in kB. */
struct Footprint
{
    qint64 resident = 0;
    qint64 heapInUse = 0;
    qint64 heapHeld = 0;
    int arenas = 0;
    qint64 sqlite = 0;
    qint64 heapMapping = 0;
    qint64 anonymous = 0;
    qint64 files = 0;
};

int mallocArenas()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return 0;
    malloc_info(0, out);
    std::fclose(out);
    const int arenas = QByteArray::fromRawData(text, qsizetype(size)).count("<heap nr=");
    std::free(text);
    return arenas;
}

Footprint footprint()
{
    Footprint f;
    f.resident = statusLine("VmRSS:").split(' ').value(0).toLongLong();
    const struct mallinfo2 heap = mallinfo2();
    f.heapInUse = qint64(heap.uordblks + heap.hblkhd) / 1024;
    f.heapHeld = qint64(heap.arena + heap.hblkhd) / 1024;
    f.arenas = mallocArenas();
    sqlite3_int64 sqliteUsed = 0;
    sqlite3_int64 sqliteHighest = 0;
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &sqliteUsed, &sqliteHighest, 0);
    f.sqlite = sqliteUsed / 1024;
    const QMap<QString, qint64> mappings = residentByMapping();
    for (auto it = mappings.cbegin(); it != mappings.cend(); ++it)
        if (it.key().startsWith(QLatin1Char('/')))
            f.files += it.value();
    f.heapMapping = mappings.value("[heap]");
    f.anonymous = mappings.value("[anon]");
    return f;
}

double mb(qint64 kb)
{
    return double(kb) / 1024;
}

/** The footprint, and what grew since an earlier one when there is one. */
void printMemory(const QString &when, const Footprint &now, const Footprint *before = nullptr,
                 const QString &beforeWhen = QString())
{
    // What malloc holds beside what is in use shows a heap that grows by its holes; the other
    // threads' arenas sit in anonymous mappings.
    std::printf("  %s: VmRSS %.1f MB, heap in use %.1f MB (SQLite %.1f MB), held %.1f MB in %d "
                "arenas; resident [heap] %.1f MB, [anon] %.1f MB, files %.1f MB\n",
                qPrintable(when), mb(now.resident), mb(now.heapInUse), mb(now.sqlite),
                mb(now.heapHeld), now.arenas, mb(now.heapMapping), mb(now.anonymous),
                mb(now.files));
    if (before)
        std::printf("    grown since %s: VmRSS %+.1f MB, heap in use %+.1f MB, held %+.1f MB, "
                    "[anon] %+.1f MB, files %+.1f MB\n",
                    qPrintable(beforeWhen), mb(now.resident - before->resident),
                    mb(now.heapInUse - before->heapInUse), mb(now.heapHeld - before->heapHeld),
                    mb(now.anonymous - before->anonymous), mb(now.files - before->files));
    std::fflush(stdout);
}

/** VmRSS and VmHWM of the process, and the mappings that hold most of it. */
void printResident(const QString &pid)
{
    std::printf("  VmRSS %s, VmHWM %s\n", statusLine("VmRSS:", pid).constData(),
                statusLine("VmHWM:", pid).constData());
    const QMap<QString, qint64> mappings = residentByMapping(pid);
    QList<std::pair<qint64, QString>> largest;
    for (auto it = mappings.cbegin(); it != mappings.cend(); ++it)
        largest.append({it.value(), it.key()});
    std::sort(largest.begin(), largest.end(), std::greater<>());
    for (const auto &[kb, mapping] : largest.mid(0, 12))
        std::printf("    %7lld kB %s\n", kb, qPrintable(mapping));
    std::fflush(stdout);
}

/** Taps the keys of the text on a checkout keypad: digits, "." and "=" for "←┘". */
bool tapKeypad(CheckoutForm &form, const QString &keys)
{
    for (const QChar c : keys) {
        const QString caption = c == QLatin1Char('=') ? QStringLiteral("←┘") : QString(c);
        QPushButton *key = nullptr;
        for (QPushButton *b : form.panlsz->findChildren<QPushButton *>())
            if (b->text() == caption)
                key = b;
        if (!key)
            return false;
        key->click();
    }
    return true;
}

/**
 * The dine-in road run through the forms: every form the till shows modally is answered here
 * as a cashier would, and each bill starts from the window's event loop once the last is done.
 */
class Road
{
public:
    Road(int bills, ScriptedMessageBoxes &boxes)
        : m_bills(bills)
        , m_boxes(boxes)
    {
        for (int code = 1001; code <= 1010; ++code)
            m_dishes << QString::number(code);
    }

    /** What the modal show of a form on the road does; false for a form not of the road. */
    bool answer(QDialog *dialog, int *result)
    {
        // Shown and painted as its exec() would, between the cashier's taps.
        const auto shown = [dialog] {
            dialog->show();
            QCoreApplication::processEvents();
        };
        if (auto *open = qobject_cast<TfrmOpenAccount *>(dialog)) {
            shown();
            open->edtGuestNumber->setText(QStringLiteral("4"));
            open->btnOpenDesk->click();
        } else if (auto *details = qobject_cast<TfrmAccountDetails *>(dialog)) {
            shown();
            for (const QString &code : m_dishes) {
                details->edtProductNo->setText(code);
                details->btnSearchDishes->click();
                QCoreApplication::processEvents();
            }
            details->btnPlaceOrder->click();
            QCoreApplication::processEvents();
            details->btnCheckOutok->click();
        } else if (auto *checkout = qobject_cast<TfrmCheckOut *>(dialog)) {
            shown();
            checkout->edtPay->clear();
            if (!tapKeypad(*checkout, checkout->edtPaidIn->text() + QLatin1Char('=')))
                fail(QStringLiteral("a key of the checkout keypad is missing"));
            checkout->btnCheckout->click();
            if (checkout->FboolCheckOutOk)
                ++m_settled;
        } else {
            return false;
        }
        dialog->hide();
        *result = dialog->result();
        return true;
    }

    void start()
    {
        m_atDiningRoom = footprint();
        m_sincePrinted.start();
        printMemory(QStringLiteral("at the dining room"), m_atDiningRoom);
        QTimer::singleShot(0, frmmain, [this] { nextBill(); });
    }

private:
    void fail(const QString &why)
    {
        std::fprintf(stderr, "memory-bench: bill %d: %s (%s)\n", m_done + 1, qPrintable(why),
                     qPrintable(m_boxes.texts().join(QLatin1Char('|'))));
        std::_Exit(1);
    }

    QListWidgetItem *desk()
    {
        return frmmain->GetLstvItemsfromLstvData(frmmain->GetLstvData(QStringLiteral("0001")));
    }

    /** A tap on the tile: selected, and the window's answer to the release. */
    void tap(QListWidgetItem *item)
    {
        frmmain->lstvdesk->setCurrentItem(item);
        frmmain->lstvdeskClick();
    }

    void nextBill()
    {
        QListWidgetItem *item = desk();
        if (!item)
            fail(QStringLiteral("desk 0001 is not shown"));
        tap(item);
        frmmain->SpeedButtonOA->click();
        // Settled: the desk waits for 清台, whose question the boxes answer "确定".
        tap(desk());
        frmmain->SpeedButtonClearA->click();
        TLstvData *record = frmmain->GetLstvData(QStringLiteral("0001"));
        if (m_settled != m_done + 1)
            fail(QStringLiteral("the bill was not settled"));
        if (!record || record->intFlag != 0)
            fail(QStringLiteral("the desk is not free after 清台"));
        // The boxes keep what they showed; the real ones keep nothing.
        m_boxes.clear();
        ++m_done;
        if (m_done == 100 || m_done % 1000 == 0 || m_done == m_bills) {
            const Footprint now = footprint();
            const bool first = m_done <= 100;
            printMemory(QStringLiteral("after %1 bills").arg(m_done), now,
                        first ? &m_atDiningRoom : &m_after100,
                        first ? QStringLiteral("the dining room") : QStringLiteral("100 bills"));
            std::printf("    %.1f ms a bill since the last figure\n",
                        double(m_sincePrinted.restart()) / (m_done - m_printedAt));
            m_printedAt = m_done;
            if (m_done == 100)
                m_after100 = now;
        }
        if (m_done == m_bills)
            QCoreApplication::quit();
        else
            QTimer::singleShot(0, frmmain, [this] { nextBill(); });
    }

    int m_bills;
    int m_done = 0;
    int m_settled = 0;
    ScriptedMessageBoxes &m_boxes;
    QStringList m_dishes;
    Footprint m_atDiningRoom;
    Footprint m_after100;
    QElapsedTimer m_sincePrinted;
    int m_printedAt = 0;
};

// The till itself, as Tillora's main() starts it; the login form is answered with 001's
// password and the start-up's message boxes with their first button. With bills, it then runs
// that many bills through the forms.
int runTill(int argc, char *argv[], const QString &home, int bills)
{
    TillApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    UseTouchStyle();
    UseTillFont();
    LoadQtTranslations(&app);
    QApplication::setQuitOnLastWindowClosed(false);
    QString error;
    if (!EnterProgramFolder(home, &error)) {
        std::fprintf(stderr, "memory-bench: %s\n", qPrintable(error));
        return 2;
    }
    QTemporaryDir lockDir;
    InstanceLock lock(lockDir.filePath(QStringLiteral("front.lock")));
    ScriptedMessageBoxes boxes;
    Road road(bills, boxes);
    bool onTheRoad = false;
    ScopedShowModalHook hook([&](QDialog *dialog) {
        if (auto *login = qobject_cast<TfrmLogin *>(dialog)) {
            login->show();
            login->edtLoginPwd->setText(QStringLiteral("123"));
            login->btnLogin->click();
            return login->FboolLoginSuccess ? 1 : 0;
        }
        int result = 0;
        if (onTheRoad) {
            if (!road.answer(dialog, &result))
                std::fprintf(stderr, "memory-bench: an unexpected form %s\n",
                             qPrintable(dialog->objectName()));
            return result;
        }
        return dialog->exec();
    });
    StartupSequence startup({QStringLiteral("--home"), home}, &lock);
    startup.createMainForms = &CreateGlobalForms;
    if (startup.run() != StartupSequence::Outcome::Running || !frmmain) {
        std::fprintf(stderr, "memory-bench: the till did not reach the dining room\n");
        return 1;
    }
    if (bills > 0) {
        onTheRoad = true;
        // The dining room settles first, as a cashier would wait for it.
        QTimer::singleShot(2000, frmmain, [&road] { road.start(); });
        app.exec();
        std::fflush(stdout);
        std::_Exit(0);
    }
    // A few seconds at the dining room: its timers, the printer monitor's start, the paint.
    QTimer::singleShot(4000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("  desks shown %d\n", frmmain->lstvdesk->count());
    printResident(QStringLiteral("self"));
    // The measurement is taken; the forms' teardown is not what is measured.
    std::_Exit(0);
}

/** Runs this program as the till on the folder, the cloud double answering meanwhile. */
bool measure(const QString &title, const QString &home, int bills = 0)
{
    std::printf("%s\n", qPrintable(title));
    std::fflush(stdout);
    QProcess till;
    till.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&till, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&till, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // Only the road's till is profiled.
    QStringList command = bills > 0 ? QString::fromLocal8Bit(qgetenv("TILL_BENCH_TILL_PREFIX"))
                                          .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                    : QStringList();
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--till") << home
            << QString::number(bills);
    till.start(command.takeFirst(), command);
    QTimer::singleShot(bills > 0 ? 4 * 3600 * 1000 : 300000, &loop, &QEventLoop::quit);
    loop.exec();
    return till.state() == QProcess::NotRunning && till.exitCode() == 0;
}

/** Waits while the cloud double and the update server go on answering. */
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/**
 * The real program on the display of DISPLAY, as the cashier starts it: at the login window,
 * then logged in as 001 and left at the dining room for a few seconds.
 */
bool measureReal(const QString &title, const QString &home)
{
    std::printf("%s, Tillora on the display %s\n", qPrintable(title),
                qgetenv("DISPLAY").constData());
    std::fflush(stdout);
    const QString login = QStringLiteral("^Zuvi餐饮管理-登录$");
    RealTill till;
    if (!till.start(QStringLiteral(TILLORA), home) || till.waitForWindow(login, 120000) < 0) {
        std::fprintf(stderr, "memory-bench: Tillora did not show its login window\n");
        return false;
    }
    const QString pid = QString::number(till.processId());
    settle(2000);
    std::printf("  at the login window\n");
    printResident(pid);
    if (!till.typeInto(login, QStringLiteral("123"))
        || till.waitForWindow(QStringLiteral("^ZuviPelmo云餐饮管理系统"), 120000) < 0) {
        std::fprintf(stderr, "memory-bench: Tillora did not reach the dining room\n");
        return false;
    }
    settle(4000);
    std::printf("  at the dining room\n");
    printResident(pid);
    return true;
}

// 470 desks more over the store's 30 and the kept history of 1,000,000 settled lines; the
// store's configuration stays as downloaded, so the start does not download it again.
bool growStore(const QString &home)
{
    SaleHistory history;
    sqlite3 *db = nullptr;
    const QByteArray path = (home + QStringLiteral("/data/kzqddbe.mdb")).toUtf8();
    checkSqlite(sqlite3_open(path.constData(), &db), db);
    const QByteArray sql
        = "begin;"
          "insert into zzgl (SerialNumber, DeskName, DeskExplain, Class, Flag, Status, WaterNo, "
          "Conflict, CurDiscounted, CurDiscountYHed) select printf('%04d', n), "
          "'B' || printf('%03d', n), '', case n % 3 when 0 then '大厅' when 1 then '包间' "
          "else '雅座' end, 0, '空闲', 0, 0, 1, 0 from (with recursive c(n) as (select 31 "
          "union all select n + 1 from c where n < 500) select n from c);"
          "attach '"
        + history.path.toUtf8()
        + "' as h;"
          "insert into xsmx (OddNumbers, WaterNo, StartTime, SerialNumber, DeskName, ProductNo, "
          "ProductName, Price, Number, Money, PaidIn, Flag, Checkout, IsOrder, bz9) select "
          "OddNumbers, WaterNo, StartTime, SerialNumber, DeskName, ProductNo, ProductName, "
          "Price, Number, Money, PaidIn, Flag, Checkout, IsOrder, bz9 from h.xsmx;"
          "commit; detach h;";
    checkSqlite(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    QFile ini(home + QStringLiteral("/sn.ini"));
    if (!ini.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = ini.readAll();
    ini.close();
    text.replace("DbUpdate=1", "DbUpdate=0");
    return ini.open(QIODevice::WriteOnly | QIODevice::Truncate) && ini.write(text) == text.size();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--till") == 0)
        return runTill(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));

    QCoreApplication app(argc, argv);
    CloudSimServer cloud;
    LocalHttpServer http;
    if (!cloud.start() || !http.isListening()) {
        std::fprintf(stderr, "memory-bench: the cloud double did not start\n");
        return 1;
    }
    http.setFile(QStringLiteral("/uploadfiles/TilloraUpdata/RvqtUpData.ini"), "[000000000000]\r\n");
    QTemporaryDir home;
    if (!RealTill::initFolder(QStringLiteral(TILLORA_INIT), home.path(), cloud.baseUrl(),
                              http.url(QString()))) {
        std::fprintf(stderr, "memory-bench: tillora-init failed\n");
        return 1;
    }
    // The first start downloads the store; the second is a day like any other.
    if (!measure(QStringLiteral("sample store, first start (download)"), home.path())
        || !measure(QStringLiteral("sample store"), home.path()))
        return 1;
    const int bills = qEnvironmentVariableIsSet("TILL_BENCH_BILLS")
        ? qEnvironmentVariableIntValue("TILL_BENCH_BILLS")
        : 10000;
    if (bills > 0
        && !measure(QStringLiteral("sample store, %1 bills through the forms").arg(bills),
                    home.path(), bills))
        return 1;
    const bool onDisplay = RealTill::displayAvailable();
    if (onDisplay && !measureReal(QStringLiteral("sample store"), home.path()))
        return 1;
    if (!growStore(home.path()))
        return 1;
    if (!measure(QStringLiteral("500 desks, 1,000,000 sale lines"), home.path()))
        return 1;
    return !onDisplay || measureReal(QStringLiteral("500 desks, 1,000,000 sale lines"), home.path())
        ? 0
        : 1;
}
