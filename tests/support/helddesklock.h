#pragma once

#include <platform/db/database.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

/**
 * Another connection holding the rows one statement changes (on SQLite the write lock) until
 * release(), at the latest 10 s, so that something that waits for it cannot hang the test.
 * Holds them from construction on.
 */
class HeldRowLock
{
public:
    HeldRowLock(const DbConfig &config, const QString &sql, const QVariantList &values)
        : m_thread([this, config, sql, values] {
            Database other = Database::forConfig(config);
            other.beginTransaction();
            other.exec(sql, values);
            m_holding = true;
            for (int i = 0; i < 1000 && !m_release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            m_ended = true;
            other.rollbackTransaction();
            Database::closeConnections(config);
        })
    {
        while (!m_holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HeldRowLock() { release(); }

    /** Still held: neither released nor run out. */
    bool holding() const { return m_holding && !m_ended; }

    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_holding {false};
    std::atomic<bool> m_ended {false};
    std::atomic<bool> m_release {false};
    std::thread m_thread;
};

/** Another connection holding one desk's row lock (see HeldRowLock). */
class HeldDeskLock : public HeldRowLock
{
public:
    HeldDeskLock(const DbConfig &config, const QString &deskNo)
        : HeldRowLock(
            config, QStringLiteral("update zzgl set GuestNumber=GuestNumber where SerialNumber=?"),
            {deskNo})
    { }
};
