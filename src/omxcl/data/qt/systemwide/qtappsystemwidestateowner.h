#pragma once

#include <QString>
#include <functional>
#include <memory>

class QtAppSystemWideState;
class omxLinuxNamedMutexPair;

// How one process opens the application's shared state, learns whether it
// owns it, writes it as the owner, and takes it over from an owner that goes.
class QtAppSystemWideStateOwner
{
public:
    // Milliseconds of a steady clock, and a sleep; tests inject their own.
    using Clock = std::function<qint64()>;
    using Sleep = std::function<void(int ms)>;

    enum TakeOverResult { Owner = 0, TimedOut = 1, OwnedByOther = 2, NoState = 3 };

    explicit QtAppSystemWideStateOwner(const QString& name);
    ~QtAppSystemWideStateOwner();
    QtAppSystemWideStateOwner(const QtAppSystemWideStateOwner&) = delete;
    QtAppSystemWideStateOwner& operator=(const QtAppSystemWideStateOwner&) = delete;

    void setTiming(Clock clock, Sleep sleep);

    bool open();
    void close();
    QString errorString() const;
    bool isStateOwner() const { return m_isStateOwner; }
    // false unless this process owns the state.
    bool setState(int state);
    // The state field as it stands, -1 without a state.
    int state();
    // timeoutMs -1 waits as long as it takes.
    int takeStateOwnershipIfPossible(int timeoutMs);

private:
    int readState();

    QString m_name;
    std::unique_ptr<QtAppSystemWideState> m_state;
    bool m_isStateOwner = false;
    std::unique_ptr<omxLinuxNamedMutexPair> m_mutexes;
    Clock m_clock;
    Sleep m_sleep;
};
