/*
 * Collects Qt warnings into one process-wide list under a mutex. The constructor clears the list
 * and installs the handler; the destructor puts back the handler that was there before.
 */
#include "loggedwarnings.h"

#include <mutex>

namespace {

// A message handler is a plain function: what it fills lives beyond any one test.
std::mutex &mutex()
{
    static std::mutex m;
    return m;
}

QStringList &lines()
{
    static QStringList list;
    return list;
}

} // namespace

LoggedWarnings::LoggedWarnings()
{
    clear();
    m_previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            // Only warnings are kept; other messages are dropped rather than passed on to the
            // previous handler.
            if (type != QtWarningMsg)
                return;
            const std::lock_guard<std::mutex> lock(mutex());
            lines() << text;
        });
}

LoggedWarnings::~LoggedWarnings()
{
    qInstallMessageHandler(m_previous);
}

void LoggedWarnings::clear()
{
    const std::lock_guard<std::mutex> lock(mutex());
    lines().clear();
}

QStringList LoggedWarnings::taken() const
{
    const std::lock_guard<std::mutex> lock(mutex());
    return lines();
}
