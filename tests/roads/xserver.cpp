/*
 * Runs a private Xvfb for tests, reports its display name, optionally splits its screen into two
 * RandR monitors, and stops it. The child's pid is kept in the file-scoped server variable:
 * StartXServer sets it after a successful fork and StopXServer signals, reaps and clears it.
 * StartXServer also calls StopXServer itself when no display number arrives. SplitForGuestScreen
 * opens its own client connection, so the server must already be taking connections.
 */
#include "xserver.h"

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Pid of the running Xvfb child, 0 when there is none.
pid_t server = 0;

} // namespace

QString StartXServer(const QSize &size, QString *error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *error = QStringLiteral("no pipe for Xvfb");
        return QString();
    }
    // For example, 1024 by 768 gives "1024x768x24", a screen of depth 24.
    const std::string screen
        = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "x24";
    const std::string displayFd = std::to_string(fds[1]);
    // Taken before fork so the child can compare getppid against it.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The server goes with the test, also when the test is killed; it keeps its screens
        // when the last client goes (-noreset), as the one that split them does.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child quits instead.
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, read sees end of file once the child exits, also when
    // exec failed.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *error = QStringLiteral("cannot start Xvfb");
        return QString();
    }
    server = pid;
    // Xvfb writes the display's number once it takes connections; nothing means it ended.
    QByteArray number;
    char c = 0;
    // Reads one byte at a time up to the newline. EINTR retries, while an error or end of file
    // stops with what was read so far; for example "99\n" gives ":99".
    for (;;) {
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.isEmpty()) {
        *error = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        StopXServer();
        return QString();
    }
    return QStringLiteral(":") + QString::fromLatin1(number);
}

bool SplitForGuestScreen(const QString &display, const QSize &till, QString *error)
{
    Display *x = XOpenDisplay(display.toLatin1().constData());
    if (!x) {
        *error = QStringLiteral("cannot open ") + display;
        return false;
    }
    int major = 0;
    int minor = 0;
    // The version is packed as major*100+minor, so RandR 1.5, which introduced monitors, is 105.
    if (!XRRQueryVersion(x, &major, &minor) || major * 100 + minor < 105) {
        XCloseDisplay(x);
        *error = QStringLiteral("the X server has no RandR monitors");
        return false;
    }
    // The till's monitor takes the server's one output: the output's own monitor, the whole
    // screen, goes.
    XRRScreenResources *resources = XRRGetScreenResources(x, DefaultRootWindow(x));
    // 0 means no output, in which case the till's monitor gets no outputs.
    const RROutput output = resources && resources->noutput > 0 ? resources->outputs[0] : 0;
    if (resources)
        XRRFreeScreenResources(resources);
    const char *names[] = {"TILL", "GUESTS"};
    for (int i = 0; i < 2; ++i) {
        // Pass 0 is TILL, primary, at x 0; pass 1 is GUESTS at x equal to the till's width, with
        // the same size.
        XRRMonitorInfo *monitor = XRRAllocateMonitor(x, i == 0 && output ? 1 : 0);
        if (i == 0 && output)
            monitor->outputs[0] = output;
        monitor->name = XInternAtom(x, names[i], False);
        monitor->primary = i == 0;
        monitor->automatic = False;
        monitor->x = i * till.width();
        monitor->y = 0;
        monitor->width = till.width();
        monitor->height = till.height();
        // About 96 dots an inch, as the single screen has.
        monitor->mwidth = till.width() * 254 / 960;
        monitor->mheight = till.height() * 254 / 960;
        XRRSetMonitor(x, DefaultRootWindow(x), monitor);
        XRRFreeMonitors(monitor);
    }
    // Makes the server apply the monitor requests before the connection closes.
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

void StopXServer()
{
    if (server <= 0)
        return;
    kill(server, SIGTERM);
    // Blocks until Xvfb exits and reaps it, so no zombie is left.
    waitpid(server, nullptr, 0);
    server = 0;
}
