#include "terminalreplyfile.h"

#include "terminalrequest.h"

#include <frontdesk/foundation/untDataBase.h>

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

struct ReplyFile
{
    bool bridgeAnswer = false; // the bridge has yet to read what the file holds
    std::optional<QStringList> keptBack; // the last reply of the TCP service since then
};

// One writer at a time, as they share the file they rename; the state of each folder with it.
std::mutex writing;
QHash<QString, ReplyFile> files;

void write(const QString &programDir, const QStringList &reply)
{
    // Replaced whole by a rename, so that the bridge reading it never sees half a reply; never
    // forced to the disk: it only hands the last reply on (a resend is answered from the stored
    // digest), and the wait for the disk cost a request more than its statements did.
    const QString path = programDir + QStringLiteral("txt/r1.txt");
    QDir().mkpath(programDir + QStringLiteral("txt"));
    QFile next(path + QStringLiteral(".new"));
    const QByteArray bytes = TerminalReplyBytes(reply);
    if (!next.open(QIODevice::WriteOnly | QIODevice::Truncate) || next.write(bytes) != bytes.size()
        || !next.flush()) {
        WriteDebugLog(QStringLiteral("txt/r1.txt not written: ") + next.errorString());
        return;
    }
    next.close();
    if (std::rename(QFile::encodeName(next.fileName()).constData(),
                    QFile::encodeName(path).constData())
        != 0)
        WriteDebugLog(QStringLiteral("txt/r1.txt not written: ")
                      + QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

void SaveTerminalReply(const QString &programDir, const QStringList &reply)
{
    const std::lock_guard<std::mutex> lock(writing);
    auto it = files.find(programDir);
    if (it != files.end() && it->bridgeAnswer)
        it->keptBack = reply;
    else
        write(programDir, reply);
}

void SaveBridgeAnswer(const QString &programDir, const QStringList &reply)
{
    const std::lock_guard<std::mutex> lock(writing);
    ReplyFile &file = files[programDir];
    file.bridgeAnswer = true;
    file.keptBack.reset();
    write(programDir, reply);
}

void BridgeAnswerRead(const QString &programDir)
{
    const std::lock_guard<std::mutex> lock(writing);
    auto it = files.find(programDir);
    if (it == files.end())
        return;
    if (it->keptBack)
        write(programDir, *it->keptBack);
    files.erase(it);
}
