#include "terminalthread.h"

#include <frontdesk/foundation/untDataBase.h>
#include <platform/db/storageerror.h>

#include <QDebug>
#include <QVector>

TerminalThread::TerminalThread(const QString &name, int lockWaitMilliseconds, int machine)
    : m_lockWaitMilliseconds(lockWaitMilliseconds)
    , m_machine(machine)
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // Emitted on the thread as it ends: its handles and connections go with it.
    QObject::connect(
        &m_thread, &QThread::finished, m_context,
        [this] {
            m_interpreter.reset();
            delete m_context;
            Database::closeAllConnections();
        },
        Qt::DirectConnection);
    m_thread.setObjectName(name);
    m_thread.start();
}

TerminalThread::~TerminalThread()
{
    m_thread.quit();
    m_thread.wait();
}

void TerminalThread::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

Database TerminalThread::database()
{
    Database db = Database::main();
    if (!m_lockWaitSet) {
        // The day's serials are given on a second connection on the server: it waits no longer.
        QVector<Database> connections {db};
        if (db.driver().writesBesideOpenTransactions())
            connections << db.sideConnection();
        const QString sql = db.driver().lockWaitStatement(m_lockWaitMilliseconds);
        // Kept, so a connection opened anew after the server ended it waits no longer either.
        bool set = true;
        for (Database &connection : connections) {
            try {
                connection.keepSessionStatement(sql);
            } catch (const StorageError &e) {
                set = false;
                // What keeps terminals waiting is logged whether or not the debug log is on.
                const QString line = m_thread.objectName() + QStringLiteral(": ") + e.logText();
                qWarning().noquote() << line;
                WriteDebugLog(line);
            }
        }
        m_lockWaitSet = set;
    }
    if (!m_interpreter)
        m_interpreter = std::make_unique<TerminalInterpreter>(db, m_machine);
    return db;
}

TerminalInterpreter &TerminalThread::interpreter()
{
    database();
    return *m_interpreter;
}
