#pragma once

#include <QStringList>

/**
 * The warnings logged while it lives, from any thread. The programs' threads log while the test
 * reads them, so the list is only touched under its lock.
 */
class LoggedWarnings
{
public:
    LoggedWarnings();
    ~LoggedWarnings();
    LoggedWarnings(const LoggedWarnings &) = delete;
    LoggedWarnings &operator=(const LoggedWarnings &) = delete;

    void clear();
    QStringList taken() const;

private:
    QtMessageHandler m_previous = nullptr;
};
