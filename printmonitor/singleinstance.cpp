/*
 * Tries once, without waiting, to lock name.lock in the given folder, or in the temporary folder
 * when none is given; isFirst() reports the result.
 */
#include "singleinstance.h"

#include <QDir>

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? QDir::tempPath() : folder;
    m_lock = std::make_unique<QLockFile>(QDir(dir).filePath(name + QStringLiteral(".lock")));
    m_lock->setStaleLockTime(0);
    m_first = m_lock->tryLock(0);
}
