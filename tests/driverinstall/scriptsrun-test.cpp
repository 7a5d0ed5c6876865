/*
 * Checks the project's scripts from outside. scripts/run must build every program the README
 * starts from build/, and scripts/setup must query dpkg once and install only missing packages.
 * scripts/run must configure a build folder only when build.ninja is missing, and scripts/prn-text
 * must turn printer byte streams back into their text. The setup and run tests put a folder of
 * logging bash scripts first on PATH, run the real script under bash, and read back which tools
 * were called with which arguments.
 */
#include <platform/report/reportrenderers.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads a file under TILL_SOURCE_DIR as UTF-8, giving an empty string when it cannot be read.
QString sourceFile(const char *relative)
{
    QFile file(QStringLiteral(TILL_SOURCE_DIR "/") + QLatin1String(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A new user starts what the README names from the build folder that scripts/run builds.
TEST(ScriptsRunTest, builds_every_program_the_readme_starts_from_the_build_folder)
{
    const QString readme = sourceFile("README.md");
    const QString run = sourceFile("scripts/run");
    ASSERT_FALSE(readme.isEmpty());
    // Takes the words of the line in scripts/run that starts targets=( up to the first closing
    // parenthesis. For example, targets=(A B) gives A and B.
    const QRegularExpressionMatch targets
        = QRegularExpression(QStringLiteral("\\ntargets=\\(([^)]*)\\)")).match(run);
    ASSERT_TRUE(targets.hasMatch());
    const QStringList built = targets.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QSet<QString> named;
    // Matches each build/<folder>/<Program> path in the README; the second capture is the program
    // name.
    auto it
        = QRegularExpression(QStringLiteral("build/([a-z/]+)/([A-Za-z-]+)")).globalMatch(readme);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) != QLatin1String("bench")) // the benchmarks are measured, not run
            named.insert(m.captured(2));
    }
    // Guards the README pattern itself, since a pattern that matched nothing would let the loop
    // below pass with no checks.
    EXPECT_TRUE(named.contains(QStringLiteral("Spoolfit")));
    for (const QString &program : named)
        EXPECT_TRUE(built.contains(program)) << program.toStdString();
}

namespace {

/** A folder of stand-ins for the system's tools, each logging its arguments, first on PATH. */
class StandIns
{
public:
    // Writes an executable bash script that first appends its name and all arguments as one line
    // to calls.log, then runs body.
    void add(const char *name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/usr/bin/env bash\necho \"" + QByteArray(name) + " $*\" >> '" + log().toUtf8()
                   + "'\n" + body);
        file.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString log() const { return m_dir.filePath(QStringLiteral("calls.log")); }
    // Gives one entry per logged call, or none when no tool has run yet and the log does not
    // exist.
    QStringList calls() const
    {
        QFile file(log());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QStringList callsOf(const char *name) const
    {
        // Keeps only lines starting with the name and a space, so a tool whose name begins
        // another's is not counted with it.
        return calls().filter(
            QRegularExpression(QStringLiteral("^") + QLatin1String(name) + QStringLiteral(" ")));
    }
    QProcessEnvironment environment() const
    {
        // Puts the logging folder before the system's PATH so its scripts are found first, and
        // removes the display variables so the run finds no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   m_dir.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

private:
    QTemporaryDir m_dir;
};

// dpkg-query as it answers for installed packages; those in FAKE_MISSING are unknown to it.
const QByteArray kDpkgQuery = R"(for p in "${@:3}"; do
    case " $FAKE_MISSING " in *" $p "*) echo "dpkg-query: no packages found matching $p" >&2 ;;
    *) echo "$p install ok installed" ;; esac
done
[ -z "$FAKE_MISSING" ])";

// Runs the script with bash, with its stderr passed through to the test output. Gives -1 if it
// does not finish within two minutes or fails to start, else its exit code.
int runScript(const char *script, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("bash"),
                  {QStringLiteral(TILL_SOURCE_DIR "/") + QLatin1String(script)});
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitCode();
}

} // namespace

// A start with everything installed asks the package system once and installs nothing; a
// missing package is installed, and only that one.
TEST(ScriptsRunTest, setup_asks_for_every_package_at_once_and_installs_only_what_is_missing)
{
    // missing lists what the fake dpkg-query reports as unknown; installed is the package list
    // apt-get install is expected to receive, in that order.
    const struct
    {
        const char *missing;
        QStringList installed;
    } cases[] = {
        {"", {}},
        {"ffmpeg", {QStringLiteral("ffmpeg")}},
        {"cmake xvfb", {QStringLiteral("cmake"), QStringLiteral("xvfb")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.missing);
        StandIns tools;
        tools.add("dpkg-query", kDpkgQuery);
        tools.add("apt-get", "");
        // sudo just runs its arguments, so apt-get is still reached through it and logged.
        tools.add("sudo", "\"$@\"\n");
        QProcessEnvironment env = tools.environment();
        env.insert(QStringLiteral("FAKE_MISSING"), QString::fromLatin1(c.missing));
        EXPECT_EQ(runScript("scripts/setup", env), 0);
        // One query covers all packages, whatever is missing.
        EXPECT_EQ(tools.callsOf("dpkg-query").size(), 1);
        const QStringList installs = tools.callsOf("apt-get").filter(QStringLiteral(" install "));
        if (c.installed.isEmpty()) {
            EXPECT_TRUE(tools.callsOf("apt-get").isEmpty());
        } else {
            ASSERT_EQ(installs.size(), 1);
            // Drops the tool name and its first argument, then any option. For example, "apt-get
            // install -y cmake xvfb" leaves cmake and xvfb.
            const QStringList words = installs.first().split(QLatin1Char(' '));
            QStringList packages;
            for (const QString &word : words.mid(2)) {
                if (!word.startsWith(QLatin1Char('-')))
                    packages << word;
            }
            EXPECT_EQ(packages, c.installed);
        }
    }
}

// A configured build folder goes straight to the build, which ninja keeps up to date itself; a
// new one is configured first.
TEST(ScriptsRunTest, run_configures_only_a_build_folder_that_is_not_configured_yet)
{
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured);
        StandIns tools;
        tools.add("dpkg-query", kDpkgQuery);
        tools.add("cmake", "");
        QTemporaryDir build;
        // An empty build.ninja is all that marks the folder as configured.
        if (configured) {
            QFile ninja(build.filePath(QStringLiteral("build.ninja")));
            ASSERT_TRUE(ninja.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment env = tools.environment();
        env.insert(QStringLiteral("TILL_BUILD_DIR"), build.path());
        QTemporaryDir home;
        env.insert(QStringLiteral("TILL_HOME"), home.path());
        // Without a display it stops after the build.
        EXPECT_EQ(runScript("scripts/run", env), 1);
        const QStringList cmake = tools.callsOf("cmake");
        // A configured folder gets only cmake --build. A new one first gets a configure call with
        // -S, then the build.
        ASSERT_EQ(cmake.size(), configured ? 1 : 2) << cmake.join('\n').toStdString();
        EXPECT_TRUE(cmake.last().startsWith(QStringLiteral("cmake --build ")));
        if (!configured)
            EXPECT_TRUE(cmake.first().contains(QStringLiteral(" -S ")));
        EXPECT_EQ(tools.callsOf("dpkg-query").size(), 1);
    }
}

namespace {

// exitCode stays -1 when python3 did not start or did not finish.
struct PrnText
{
    int exitCode = -1;
    QString text;
    QString errors;
};

// Sends input on stdin, passes any files as arguments, and gives stdout and stderr decoded as
// UTF-8. Gives the default PrnText after a minute without finishing.
PrnText prnText(const QByteArray &input, const QStringList &files = {})
{
    QProcess process;
    process.start(QStringLiteral("python3"),
                  QStringList {QStringLiteral(TILL_SOURCE_DIR "/scripts/prn-text")} + files);
    if (!process.waitForStarted())
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// A printout read as text holds what the paper shows: no command, and none of the arguments
// that happen to be letters.
TEST(ScriptsRunTest, a_printout_reads_as_its_text_without_the_printers_commands)
{
    // Two tickets as the till writes them: every size, bold, feed and cut.
    PreparedReport ticket;
    ticket.columns = 32;
    ticket.feedLines = 3;
    ticket.cut = true;
    // The lines cover every TextSize and bold on and off. The texts @&E and !!E dVB look like
    // command letters yet must come out unchanged.
    ticket.pages = {PreparedPage {{{QStringLiteral("厨房 单号 0001"), TextSize::Double, true},
                                   {QStringLiteral("宫保鸡丁  x2  @&E"), TextSize::Wide, false},
                                   {QStringLiteral("!!E dVB"), TextSize::Tall, true},
                                   {QStringLiteral("备注：少辣"), TextSize::Normal, false}}},
                    PreparedPage {{{QStringLiteral("吧台 可乐 1瓶"), TextSize::Normal, false}}}};
    const QByteArray tickets = ReportRender::toEscPos(ticket);
    // With a feed of three lines and a cut, each page still reads as its lines followed by one
    // empty line.
    const QString ticketText = QStringLiteral(
        "厨房 单号 0001\n宫保鸡丁  x2  @&E\n!!E dVB\n备注：少辣\n\n吧台 可乐 1瓶\n\n");

    // Each raw case puts A before one command and B after it, so any of the command's bytes left
    // in the output shows between them. The explicit lengths keep the embedded zero bytes. The cut
    // case expects an empty line where the paper is cut.
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"tickets of the till", tickets, ticketText},
        {"drawer pulse",
         QByteArray("A\x1bp\x00\x3c\xff"
                    "B\n",
                    8),
         QStringLiteral("AB\n")},
        {"cut without feed",
         QByteArray("A\n\x1dV\x00"
                    "B\n",
                    7),
         QStringLiteral("A\n\nB\n")},
        {"bit image",
         QByteArray("A\x1b*\x00\x03\x00"
                    "XYZ"
                    "B\n",
                    11),
         QStringLiteral("AB\n")},
        {"raster image",
         QByteArray("A\x1dv0\x00\x02\x00\x01\x00"
                    "QR"
                    "B\n",
                    14),
         QStringLiteral("AB\n")},
        {"barcode",
         QByteArray("A\x1dkI\x04"
                    "AB12"
                    "B\n",
                    11),
         QStringLiteral("AB\n")},
        {"line spacing and alignment",
         QByteArray("\x1b"
                    "3"
                    "\x18\x1b"
                    "a\x01"
                    "A\r\n",
                    9),
         QStringLiteral("A\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PrnText read = prnText(c.bytes);
        EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
        EXPECT_EQ(read.text, c.text);
    }

    // Files are read one after another; one that cannot be read is named.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("厨房.prn"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tickets);
    file.close();
    // The same file given twice gives the text twice, so files are read in order and their texts
    // joined.
    EXPECT_EQ(prnText({}, {path, path}).text, ticketText + ticketText);
    // A missing file exits with 1 and names itself on stderr.
    const PrnText missing = prnText({}, {dir.filePath(QStringLiteral("无.prn"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("无.prn"))) << missing.errors.toStdString();
}
