/*
 * Opens a pseudo-terminal pair so a test can give its slave path to code that expects a serial
 * device, then read back the line settings that code applied. The master stays open for the
 * object's life.
 */
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

/** A pseudo-terminal standing in for a serial port: its slave side is the printer's device. */
class Pty
{
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        /* When opening, granting or unlocking fails, m_slave stays empty. */
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    QString device() const { return m_slave; }
    termios settings() const
    {
        termios tio {};
        /* The slave is opened anew on each call, so the result shows the settings in force now. If
           that open fails, the zeroed termios is returned. */
        const int fd = ::open(QFile::encodeName(m_slave).constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0) {
            ::tcgetattr(fd, &tio);
            ::close(fd);
        }
        return tio;
    }

private:
    int m_master = -1;
    QString m_slave;
};
