#pragma once

#include <QReadWriteLock>
#include <utility>

// A read lock held by value and handed on by move: the keepers' readers take
// one per call (a hundred a download), and a QReadLocker cannot be moved out
// of a function without a heap box. Empty when default-made or moved from.
class QtReadLock
{
public:
    QtReadLock() = default;
    explicit QtReadLock(QReadWriteLock* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->lockForRead();
    }
    QtReadLock(QtReadLock&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) {}
    QtReadLock& operator=(QtReadLock&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_lock = std::exchange(other.m_lock, nullptr);
        }
        return *this;
    }
    QtReadLock(const QtReadLock&) = delete;
    QtReadLock& operator=(const QtReadLock&) = delete;
    ~QtReadLock() { reset(); }

    void reset()
    {
        if (m_lock)
            std::exchange(m_lock, nullptr)->unlock();
    }
    explicit operator bool() const { return m_lock != nullptr; }

private:
    QReadWriteLock* m_lock = nullptr;
};
