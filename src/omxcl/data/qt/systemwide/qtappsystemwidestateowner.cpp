/*
 * Links one process to the shared state. open() attaches to the block and makes this process the
 * owner if it created that block; setState() writes as the owner, and state() reads whoever owns
 * it. takeStateOwnershipIfPossible() gains ownership in two ways: by reopening while the record
 * says ShuttingDown until this process creates the block, or by claiming a Released record under
 * the lock.
 */
#include "qtappsystemwidestateowner.h"

#include "omxlinuxnamedmutexpair.h"
#include "qtappsystemwidestate.h"

#include <chrono>
#include <thread>

QtAppSystemWideStateOwner::QtAppSystemWideStateOwner(const QString& name)
    : m_name(name),
      m_clock([] {
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      }),
      m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
}

QtAppSystemWideStateOwner::~QtAppSystemWideStateOwner()
{
    m_mutexes.reset();
    m_state.reset();
}

void QtAppSystemWideStateOwner::setTiming(Clock clock, Sleep sleep)
{
    if (clock)
        m_clock = std::move(clock);
    if (sleep)
        m_sleep = std::move(sleep);
}

bool QtAppSystemWideStateOwner::open()
{
    close();
    m_state = std::make_unique<QtAppSystemWideState>(m_name);
    // A state that failed to open is kept, so errorString() can still report why.
    if (!m_state->open())
        return false;
    m_isStateOwner = m_state->isCreator();
    m_mutexes = std::make_unique<omxLinuxNamedMutexPair>(m_name + QStringLiteral(" mutex"), true);
    return true;
}

void QtAppSystemWideStateOwner::close()
{
    m_state.reset();
    m_isStateOwner = false;
    m_mutexes.reset();
}

QString QtAppSystemWideStateOwner::errorString() const
{
    return m_state ? m_state->errorString() : QString();
}

bool QtAppSystemWideStateOwner::setState(int state)
{
    // The flag is set only after m_state has opened, and close() clears both, so an owner needs no
    // null check here.
    if (!m_isStateOwner)
        return false;
    QtSystemWideStateLocker locker(m_state.get());
    QtAppSystemWideStateInfo record = m_state->readRecord();
    if (record.state != state) {
        record.state = state;
        m_state->writeRecord(record);
    }
    return true;
}

int QtAppSystemWideStateOwner::state()
{
    return m_state ? readState() : -1;
}

int QtAppSystemWideStateOwner::readState()
{
    QtSystemWideStateLocker locker(m_state.get());
    return m_state->readRecord().state;
}

int QtAppSystemWideStateOwner::takeStateOwnershipIfPossible(int timeoutMs)
{
    if (m_isStateOwner)
        return Owner;
    if (!m_state)
        return NoState;
    int current = readState();
    if (current != QtAppSystemWideState::ShuttingDown && current != QtAppSystemWideState::Released)
        return OwnedByOther;
    const qint64 start = m_clock();
    // With timeoutMs 250 the checks fall near 0, 100, 200 and 300 ms, and the last one gives up; 0
    // gives up before any sleep. TimedOut leaves the state closed, so a later call returns NoState
    // until open() succeeds.
    while (current == QtAppSystemWideState::ShuttingDown) {
        // Detached while it sleeps, this process does not keep the block alive for other waiters.
        close();
        if (timeoutMs != -1 && m_clock() - start >= timeoutMs)
            return TimedOut;
        m_sleep(100);
        // Once the owner has gone, nobody holds the block and this opens it afresh.
        if (!open())
            return NoState;
        current = readState();
    }
    // The earlier read's lock is gone, so the record is read again. If two processes both saw
    // Released, the first writes Starting and the second then finds that and returns OwnedByOther.
    if (!m_isStateOwner) {
        QtSystemWideStateLocker locker(m_state.get());
        QtAppSystemWideStateInfo record = m_state->readRecord();
        if (record.state == QtAppSystemWideState::Released) {
            record.state = QtAppSystemWideState::Starting;
            m_state->writeRecord(record);
            m_isStateOwner = true;
        }
    }
    return m_isStateOwner ? Owner : OwnedByOther;
}
