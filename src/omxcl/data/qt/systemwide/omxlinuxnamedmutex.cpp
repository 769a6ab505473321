/*
 * Shows other processes that a name is in use through a locked file: create() opens it and keeps a
 * shared lock until close(), while isHeldByAnyone() probes through a handle of its own.
 */
#include "omxlinuxnamedmutex.h"

#include <cerrno>

omxLinuxNamedMutex::omxLinuxNamedMutex(const QString& name, bool createNow) : m_name(name)
{
    if (createNow)
        create();
}

bool omxLinuxNamedMutex::create()
{
    if (m_file.isOpen())
        return true;
    if (m_name.isEmpty()) {
        m_lastError = EINVAL;
        return false;
    }
    const QString path = m_folder.isEmpty() ? QtUserOnlyFile::pathFor(m_name, QStringLiteral(".mutex"))
                                            : QtUserOnlyFile::pathFor(m_name, QString(), m_folder);
    if (!m_file.open(path)) {
        m_lastError = errno ? errno : EACCES;
        return false;
    }
    // Must precede the shared lock: another holder's shared lock refuses this exclusive one, which
    // is how an earlier holder is noticed.
    m_alreadyExisted = !m_file.tryLockExclusive();
    if (!m_file.lockShared()) {
        m_lastError = errno;
        m_file.close();
        return false;
    }
    m_lastError = 0;
    return true;
}

void omxLinuxNamedMutex::close()
{
    m_file.close();
}

void omxLinuxNamedMutex::setName(const QString& name)
{
    // Read before close() ends it; a mutex not created only takes the new name.
    const bool wasOpen = m_file.isOpen();
    close();
    m_name = name;
    if (wasOpen)
        create();
}

bool omxLinuxNamedMutex::isHeldByAnyone(const QString& name)
{
    QtUserOnlyFile probe;
    if (!probe.open(QtUserOnlyFile::pathFor(name, QStringLiteral(".mutex"))))
        return false;
    return !probe.tryLockExclusive();
}
