#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/**
 * The real Tillora program in a process of its own, on the X display of DISPLAY, watched through
 * the display's window list as a person at the till would see it (xdotool), and measured from
 * /proc. The cloud double and the update server answer from the caller's event loop, which runs
 * while it waits.
 */
class RealTill
{
public:
    /** Sets up a program folder as scripts/run does for store 0001 of the cloud double. */
    static bool initFolder(const QString &tilloraInit, const QString &home, const QString &cloudUrl,
                           const QString &updateUrl);

    /** Whether the window list can be read: DISPLAY is set and xdotool is installed. */
    static bool displayAvailable();

    /** Starts the program on the folder; its lock file in a temporary folder of its own. */
    bool start(const QString &program, const QString &home);

    /**
     * Waits until a window of the program whose title matches the pattern (an extended regular
     * expression) is shown; the nanoseconds since start(), or -1 when the program ended or the
     * time ran out first.
     */
    qint64 waitForWindow(const QString &pattern, int timeoutMs);

    /** Types the text into the window and presses Enter, as a cashier at its keyboard. */
    bool typeInto(const QString &pattern, const QString &text);

    qint64 processId() const;

    /** A field of /proc/PID/status, e.g. "VmRSS:", as written there. */
    QByteArray status(const char *key) const;

    /** Ends the program (its process only) and waits for it. */
    void stop();

    ~RealTill() { stop(); }

private:
    QString windowOf(const QString &pattern);

    QTemporaryDir m_temp;
    QProcess m_process;
    qint64 m_startedAt = 0;
};
