#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

/** One copy per machine: a lock file in the system's temporary folder, named after the
 *  program; a copy that cannot take it ends. A crashed copy's stale lock is taken over. */
class SingleInstance
{
public:
    explicit SingleInstance(const QString &name, const QString &folder = QString());
    bool isFirst() const { return m_first; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_first = false;
};
