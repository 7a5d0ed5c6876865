#pragma once

#include <platform/db/database.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

/**
 * Another connection holding one desk's row lock until release(), at the latest 10 s, so that
 * something that waits for it cannot hang the test. Holds it from construction on.
 */
class HeldDeskLock
{
public:
    HeldDeskLock(const DbConfig &config, const QString &deskNo)
        : m_thread([this, config, deskNo] {
            Database other = Database::forConfig(config);
            other.beginTransaction();
            other.exec(
                QStringLiteral("update zzgl set GuestNumber=GuestNumber where SerialNumber=?"),
                {deskNo});
            m_holding = true;
            for (int i = 0; i < 1000 && !m_release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            other.rollbackTransaction();
            Database::closeConnections(config);
        })
    {
        while (!m_holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~HeldDeskLock() { release(); }

    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_holding {false};
    std::atomic<bool> m_release {false};
    std::thread m_thread;
};
