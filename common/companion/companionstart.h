#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class CompanionWindow;
class SingleInstance;

/**
 * The start both companion programs share, before their own: the program folder becomes the
 * current folder and the path globals follow it; one copy per program folder, and a later copy
 * brings the first one's window back and ends without a message; the copies are counted and
 * sn.ini's settings read.
 */
class CompanionStart
{
public:
    /** `program` is the executable's name; the lock lives in `lockFolder` (tests), else in the
     *  system's temporary folder. */
    explicit CompanionStart(const QString &program, const QString &lockFolder = QString());
    ~CompanionStart();

    /** False when the program ends here, with exitCode(). */
    bool begin(const QStringList &arguments, const QString &applicationDir);
    /** False for a later copy for the program folder, which has asked the first one to show
     *  its window. */
    bool claimInstance(const QString &programFolder);
    int exitCode() const { return m_exitCode; }

    /** The first copy: starting the program again brings this window back. */
    void bringBackOnSecondStart(CompanionWindow *window);
    /** The first copy's hold on the machine: where other programs' messages arrive. */
    SingleInstance *instance() const { return m_instance.get(); }

private:
    QString m_program;
    QString m_lockFolder;
    std::unique_ptr<SingleInstance> m_instance;
    int m_exitCode = 0;
};
