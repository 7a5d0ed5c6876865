/*
 * Starts the real till program in its own process and drives it the way a person at the till
 * would, for benchmarks. initFolder prepares a home folder by running an init program. start
 * launches the till with a private TMPDIR and records the start time on one shared clock.
 * waitForWindow polls xdotool until a visible window of that process matches a title, and typeInto
 * focuses that window and sends keys. Every helper program runs through runAndWait, whose nested
 * event loop keeps the caller's servers answering meanwhile, and stop kills the process, also from
 * the destructor.
 */
#include "realtill.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

namespace {

// A single clock, started on first use, so that m_startedAt and the time read in waitForWindow are
// nanoseconds from the same base and can be subtracted.
QElapsedTimer &benchClock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

/** Runs a short program to its end while the caller's event loop keeps answering. */
QByteArray runAndWait(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    // Bounds the wait at 60 s when neither finished nor errorOccurred arrives; in that case the
    // process is still running, so ok comes out false.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // Success needs a normal exit with code 0; a program that could not start, crashed or timed
    // out gives false, yet whatever it printed is still returned.
    if (ok)
        *ok = process.state() == QProcess::NotRunning
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Only standard output can be read here; ForwardedErrorChannel already sent its error output
    // to the benchmark's own stderr.
    return process.readAllStandardOutput();
}

} // namespace

bool RealTill::initFolder(const QString &tilloraInit, const QString &home, const QString &cloudUrl,
                          const QString &updateUrl)
{
    bool ok = false;
    // The init program's output is discarded; only its exit status matters.
    runAndWait(tilloraInit, {QStringLiteral("--home"),           home,
                             QStringLiteral("--store-code"),     QStringLiteral("0001"),
                             QStringLiteral("--store-name"),     QStringLiteral("示例餐厅"),
                             QStringLiteral("--store-alias"),    QStringLiteral("示例"),
                             QStringLiteral("--enterprise-no"),  QStringLiteral("E0001"),
                             QStringLiteral("--machine"),        QStringLiteral("001"),
                             QStringLiteral("--cloud"),          cloudUrl,
                             QStringLiteral("--update-server"),  updateUrl,
                             QStringLiteral("--required-files"), QStringLiteral("data/kzqddbe.mdb"),
                             QStringLiteral("--print-to-files"), QStringLiteral("前台,厨房,吧台")},
               &ok);
    return ok;
}

bool RealTill::displayAvailable()
{
    // Both checks are needed: windowOf and typeInto run xdotool against the display that DISPLAY
    // names.
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool RealTill::start(const QString &program, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The single-instance lock sits in the temporary folder: another till of this machine
    // must not hold this one off.
    environment.insert(QStringLiteral("TMPDIR"), m_temp.path());
    // The till chooses its display platform itself instead of inheriting the benchmark's setting,
    // so it opens real windows on DISPLAY.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Taken just before start(), so the times that waitForWindow reports include process launch.
    m_startedAt = benchClock().nsecsElapsed();
    m_process.start(program, {QStringLiteral("--home"), home});
    // Uses Qt's default 30 s limit; false when the program could not be launched.
    return m_process.waitForStarted();
}

QString RealTill::windowOf(const QString &pattern)
{
    const QByteArray found = runAndWait(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(m_process.processId()), QStringLiteral("--name"), pattern});
    // Keeps only the first window id that xdotool prints; the result is empty when nothing matched
    // or xdotool failed.
    return QString::fromLatin1(found.split('\n').value(0).trimmed());
}

qint64 RealTill::waitForWindow(const QString &pattern, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    // Stops polling as soon as the process leaves Running or timeoutMs passes, and then returns
    // -1.
    while (m_process.state() == QProcess::Running && waited.elapsed() < timeoutMs) {
        if (!windowOf(pattern).isEmpty())
            return benchClock().nsecsElapsed() - m_startedAt;
        // Waits 5 ms between searches inside a nested loop so that the cloud double and the update
        // server keep serving while the till starts.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return -1;
}

bool RealTill::typeInto(const QString &pattern, const QString &text)
{
    const QString window = windowOf(pattern);
    if (window.isEmpty())
        return false;
    bool focused = false;
    bool typed = false;
    bool entered = false;
    // Focus comes first so that the typed keys reach this window. The later steps still run when
    // focusing fails, but the result is then false.
    runAndWait(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}, &focused);
    // Typed as keys of the display's keyboard: a toolkit ignores keys sent to a window.
    runAndWait(QStringLiteral("xdotool"), {QStringLiteral("type"), text}, &typed);
    runAndWait(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")},
               &entered);
    return focused && typed && entered;
}

qint64 RealTill::processId() const
{
    return m_process.processId();
}

QByteArray RealTill::status(const char *key) const
{
    // Reads the live process's file, so the call only makes sense after start() and before stop().
    QFile file(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Matches by prefix, so the key should include its colon: with the line "VmRSS:   12345 kB"
    // and the key "VmRSS:", the result is "12345 kB".
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).simplified();
    return QByteArray();
}

void RealTill::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill() sends SIGKILL, so the till gets no chance to clean up; the wait is capped at 10 s.
    m_process.kill();
    m_process.waitForFinished(10000);
}
