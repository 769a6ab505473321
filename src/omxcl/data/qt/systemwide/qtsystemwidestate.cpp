/*
 * Shares a small block between processes through a file, using three locks. The semaphore (a mutex
 * for threads plus a flock on the lock file) covers open, detach and whole read-change-write
 * sequences. A shared flock on the block's file lasts as long as the attachment, and a range lock
 * covers the bytes from lockData() to unlockData(). Callers hold a QtSystemWideStateLocker, copy
 * the block out with lockData(), change it, and store it with unlockData().
 */
#include "qtsystemwidestate.h"

#include "qt/misc/qtruntimefolder.h"
#include "qtapplogstream.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An open-file-description lock over the block: the data lock, apart from the
// flock that marks the block attached.
bool lockRange(int fd, short type, int size)
{
    // Open-file-description locks require l_pid to be 0, which the empty braces ensure.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = size;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLKW, &range);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

// The block is not opened here: open() calls the virtual stateSize() and initializeState(), and a
// call from this constructor would not reach a derived class.
QtSystemWideState::QtSystemWideState(const QString& name) : m_name(name)
{
    const QString base = nameWithUserSid(name);
    if (!m_semaphore.open(QtUserOnlyFile::pathFor(base, QStringLiteral(".state.lock"))))
        OMX_LOG_DEFAULT << "[QtSystemWideState]: " << m_semaphore.errorString();
}

QtSystemWideState::~QtSystemWideState()
{
    QtSystemWideStateLocker locker(this);
    detach();
}

int QtSystemWideState::stateSize() const
{
    return 1;
}

void QtSystemWideState::initializeState()
{
    char* data = lockData();
    std::memset(data, 0, size_t(stateSize()));
    unlockData();
}

bool QtSystemWideState::lock()
{
    // The mutex is not recursive, so a thread holding the lock must not take it again;
    // initializeState() runs with it held. On failure the mutex is released, and unlock() must not
    // follow.
    m_threads.lock();
    if (m_semaphore.lockExclusive())
        return true;
    m_threads.unlock();
    return false;
}

bool QtSystemWideState::unlock()
{
    const bool ok = m_semaphore.unlock();
    m_threads.unlock();
    return ok;
}

bool QtSystemWideState::open()
{
    QtSystemWideStateLocker locker(this);
    detach();
    const QString path = QtUserOnlyFile::pathFor(nameWithUserSid(m_name), QStringLiteral(".state"));
    if (!m_memory.open(path)) {
        m_lastError = m_memory.errorString();
        return false;
    }
    if (m_memory.tryLockExclusive()) {
        // Nobody attached: whatever the file holds is from a process gone.
        if (::ftruncate(m_memory.descriptor(), stateSize()) != 0) {
            m_lastError = QStringLiteral("Cannot size %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            m_memory.close();
            return false;
        }
        m_createdHere = true;
        initializeState();
        // flock does not convert a lock atomically; the semaphore keeps other openers out of the
        // gap.
        m_memory.lockShared();
        return true;
    }
    // Exclusive locks on the block are taken under the semaphore, so while we hold it this meets
    // only shared holders and does not wait for them to detach.
    if (!m_memory.lockShared()) {
        m_lastError = QStringLiteral("Cannot attach to %1").arg(path);
        m_memory.close();
        return false;
    }
    m_createdHere = false;
    return true;
}

void QtSystemWideState::detach()
{
    if (!m_memory.isOpen())
        return;
    // The last one out removes the file; openers wait on the semaphore we hold.
    if (m_memory.tryLockExclusive())
        ::unlink(QFile::encodeName(m_memory.path()).constData());
    m_memory.close();
    m_createdHere = false;
}

char* QtSystemWideState::lockData()
{
    const int size = stateSize();
    // Bytes the read does not reach stay zero, as does the whole buffer when no block is open.
    m_data.fill('\0', size);
    if (!m_memory.isOpen())
        return m_data.data();
    m_dataLocked = lockRange(m_memory.descriptor(), F_WRLCK, size);
    if (!m_dataLocked)
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_memory.lock(), " OMX_SOURCE;
    // Never more than the block's size, whatever the file holds.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_memory.descriptor(), m_data.data() + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return m_data.data();
}

void QtSystemWideState::unlockData()
{
    if (!m_memory.isOpen())
        return;
    // The whole buffer is written back even after a plain read, so each call must follow its own
    // lockData(); a stray one would store old bytes over newer ones.
    const int size = int(m_data.size());
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_memory.descriptor(), m_data.constData() + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    if (m_dataLocked && !lockRange(m_memory.descriptor(), F_UNLCK, size))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_memory.unlock(), " OMX_SOURCE;
    m_dataLocked = false;
}

QtSystemWideStateLocker::QtSystemWideStateLocker(QtSystemWideState* state) : m_state(state)
{
    if (!m_state->lock()) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_state->lock(), " OMX_SOURCE;
        // Cleared so that the destructor does not release a lock that was not obtained.
        m_state = nullptr;
    }
}

QtSystemWideStateLocker::~QtSystemWideStateLocker()
{
    if (m_state && !m_state->unlock())
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_state->unlock(), " OMX_SOURCE;
}
