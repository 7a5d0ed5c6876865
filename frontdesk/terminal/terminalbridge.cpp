/*
 * Runs the till's side of the bridge road. A local-socket doorbell receives one-line messages from
 * the bridge program. The request file is read on the main thread, the answer is computed on the
 * TerminalThread, and the main thread then rings back. onConnection records the bridge's own
 * doorbell from HELLO and calls handleRequest on REQUEST. answer checks for a repeated order,
 * stores the masked request in t1, interprets it and saves the reply file, and ringBridge then
 * tells the bridge the reply is ready. BridgeAnswerRead is called when any ring is read, when a
 * ring-back fails, and when the object is destroyed.
 */
#include "terminalbridge.h"

#include "terminalreplyfile.h"
#include "terminalservice.h"

#include <frontdesk/foundation/untDataBase.h>

#include <common/timetext.h>
#include <platform/db/storageerror.h>
#include <platform/text/gbk.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// A DC order whose digest was stored within these minutes, with no Processing mark, counts as a
// repeat in answer.
constexpr int repeatMinutes = 20;
// A file above 2 MiB is ignored as a whole and gives an empty request.
constexpr qint64 maxRequestBytes = 2 * 1024 * 1024;

// ANSI (GBK) unless a byte-order mark says otherwise.
QStringList readRequestFile(const QString &path)
{
    // A file that cannot be opened or is too large yields no lines, and handleRequest then sends
    // no answer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxRequestBytes)
        return {};
    const QByteArray bytes = file.readAll();
    QString text;
    // A byte-order mark selects its Unicode encoding; bytes without one are decoded as GBK. A
    // leading U+FEFF that the decoder keeps is dropped below.
    if (auto encoding = QStringConverter::encodingForData(bytes))
        text = QStringDecoder(*encoding, QStringDecoder::Flag::Stateless).decode(bytes);
    else
        text = fromGbk(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // CRLF and LF both end a line. A trailing newline would leave an empty last entry, which is
    // removed, so "A\r\nB\r\n" gives ["A", "B"].
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Lines beyond TerminalLimits::maxLines are dropped.
    return lines.mid(0, TerminalLimits::maxLines);
}

// What keeps a terminal without its answer is logged whether or not the debug log is on.
void logAlways(const QString &line)
{
    qWarning().noquote() << line;
    WriteDebugLog(line);
}

} // namespace

TerminalBridge::TerminalBridge(QString programDir, int machine, QObject *parent,
                               int lockWaitMilliseconds)
    : QObject(parent)
    , m_programDir(std::move(programDir))
    , m_thread(QStringLiteral("terminal bridge"), lockWaitMilliseconds, machine)
{
    // UserAccessOption limits the socket to the user that runs the till.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &TerminalBridge::onConnection);
}

QString TerminalBridge::doorbell() const
{
    return m_programDir + QStringLiteral("txt/terminal.sock");
}

bool TerminalBridge::start(QString *error)
{
    QDir().mkpath(m_programDir + QStringLiteral("txt"));
    // A socket name left behind by an earlier run would make listen fail, so it is removed first.
    QLocalServer::removeServer(doorbell());
    if (m_server.listen(doorbell()))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

void TerminalBridge::onConnection()
{
    // Several connections may be pending at one signal, so all of them are taken.
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A message is a single line. While it is incomplete the socket waits for more, unless
            // over 4096 bytes came without a newline, in which case the connection is aborted.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 4096)
                    socket->abort();
                return;
            }
            // Only the first line counts, and the connection is closed right after it is read.
            const QString line = QString::fromUtf8(socket->readLine(4096)).trimmed();
            socket->disconnectFromServer();
            // The bridge rings once it has read the answer before.
            BridgeAnswerRead(m_programDir);
            emit status(QStringLiteral("收到点菜机的消息:"));
            if (line.startsWith(QLatin1String("HELLO "))) {
                // A bridge announcing itself again was restarted: its doorbell is the new one.
                m_bridge = line.mid(6).trimmed();
                emit status(QStringLiteral("收到消息:初次建立连接！"));
            } else if (line == QLatin1String("REQUEST") && !m_bridge.isEmpty()) {
                handleRequest();
            }
        });
    }
}

TerminalBridge::~TerminalBridge() = default;

TerminalBridge::AnswerRelease::~AnswerRelease()
{
    BridgeAnswerRead(programDir);
}

void TerminalBridge::handleRequest()
{
    const QStringList lines = readRequestFile(m_programDir + QStringLiteral("txt/t1.txt"));
    emit memo(MaskedRequestLines(lines).join(QLatin1Char('\n')));
    // A request of blank lines only gets no reply file and no ring.
    if (lines.join(QString()).trimmed().isEmpty())
        return;
    // Read here on the main thread: the bridge's thread never reads the globals.
    const TillIdentity till = GlobalTillIdentity();
    // The lines and the identity are captured by value, so the job owns its own copies.
    m_thread.post([this, lines, till] { answer(lines, till); });
}

void TerminalBridge::answer(const QStringList &lines, const TillIdentity &till)
{
    // The job thread takes the identity copied on the main thread before it touches the database.
    SetThreadTillIdentity(till);
    const TerminalRequest request(lines);
    const QDateTime now = QDateTime::currentDateTime();
    // The reply's first line repeats the request's first line. The blank check in handleRequest
    // makes sure that one exists.
    QStringList reply {lines.first()};
    TerminalOutcome outcome;
    try {
        Database db = m_thread.database();
        // Only DC orders are checked for repeats. The count matches the digest within the last
        // repeatMinutes and skips rows whose Processing is set.
        const bool repeat = request.command() == QLatin1String("DC")
            && db.scalar(QStringLiteral("select count(*) from t1 where Digest=? and Time>=? and "
                                        "Processing is null"),
                         {request.digest(),
                          now.addSecs(-60 * repeatMinutes).toString(TimeText::format)})
                    .toInt()
                > 0;
        if (repeat) {
            reply << QStringLiteral("点菜成功") << QStringLiteral("数据已经处理,重复数据!");
        } else {
            // The digest comes with the order's change: an order the database kept from
            // running was not taken, and the bridge's next try of it is no repeat.
            const qint64 zj = db.insertColumns(
                QStringLiteral("t1"), {QStringLiteral("Receive"), QStringLiteral("Time")},
                {MaskedRequestLines(lines).join(QString()), now.toString(TimeText::format)});
            outcome = m_thread.interpreter().interpret(request, now,
                                                       TerminalRequestMark {zj, request.digest()});
            reply += outcome.reply;
        }
    } catch (const StorageError &e) {
        // A storage failure still produces a reply, the command's failure word, so a reply file is
        // written in every case.
        logAlways(QStringLiteral("terminal bridge: ") + e.logText());
        reply << TerminalInterpreter::failureWord(request.command());
    }
    // The reply file is written on the job thread before the main thread is asked to ring.
    SaveBridgeAnswer(m_programDir, reply);
    // The signal and the ring are queued to this object's thread, where the sockets and the
    // window's connections live.
    QMetaObject::invokeMethod(
        this,
        [this, outcome] {
            // A repeat leaves the outcome empty and the window is not told, but the bridge is rung
            // in either case.
            if (!outcome.reply.isEmpty() || !outcome.statusTexts.isEmpty())
                emit interpreted(outcome);
            ringBridge();
        },
        Qt::QueuedConnection);
}

void TerminalBridge::ringBridge()
{
    // Each ring uses a new socket, which deletes itself after it disconnects or on an error.
    auto *socket = new QLocalSocket(this);
    connect(socket, &QLocalSocket::connected, socket, [socket] {
        socket->write("REPLY\n");
        socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::errorOccurred, socket, [this, socket] {
        WriteDebugLog(QStringLiteral("terminal bridge not reached: ") + socket->errorString());
        // Not told of its answer, the bridge never reads it.
        BridgeAnswerRead(m_programDir);
        socket->deleteLater();
    });
    // m_bridge is the name the bridge sent with HELLO.
    socket->connectToServer(m_bridge);
}
