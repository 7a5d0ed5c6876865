#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

/**
 * One copy per name on the machine: a lock file in the system's temporary folder, named after
 * the program (with nameFor(), one copy per program folder); a copy that cannot take it ends.
 * A crashed copy's stale lock is taken over. The first copy also listens beside its lock, so a
 * copy started later can ask it to show its window: the way back to a window that has no tray
 * icon to restore it from. Another program on the machine can wake it (sendWake): the printer
 * monitor looks at once for the tickets a till has just queued instead of at its next tick.
 */
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name, const QString &folder = QString());
    ~SingleInstance() override;

    /** The name of a program's one copy for a program folder: the same program serving
     *  another folder is a copy of its own there. */
    static QString nameFor(const QString &program, const QString &programFolder);

    bool isFirst() const { return m_first; }

    /** A later copy: asks the first one to show itself; false when it could not be reached. */
    bool activateFirst() const;

    /** Asks the running copy of `name` (its lock in `folder`, else the temporary folder) to
     *  wake. Never waits: the message goes out from the application's thread, and a copy that
     *  does not run or cannot be reached is left alone. */
    static void sendWake(const QString &name, const QString &folder = QString());

signals:
    /** The first copy: a later copy asked to see the window. */
    void activated();
    /** The first copy: another program asked it to look for work now. */
    void wakeRequested();

private:
    std::unique_ptr<QLockFile> m_lock;
    QString m_socketPath;
    QLocalServer *m_server = nullptr;
    bool m_first = false;
};
