#pragma once

#include "qtuseronlyfile.h"

#include <QByteArray>
#include <QString>
#include <mutex>

// A small block that every process of this user opening the same name
// shares. The block is a 0600 file in the runtime folder; a lock file held
// exclusively stands for the semaphore, a shared lock on the block's file
// marks it attached. The opener that finds nobody attached (every holder
// gone, killed ones too) creates the block afresh.
class QtSystemWideState
{
public:
    explicit QtSystemWideState(const QString& name);
    virtual ~QtSystemWideState();
    QtSystemWideState(const QtSystemWideState&) = delete;
    QtSystemWideState& operator=(const QtSystemWideState&) = delete;

    virtual int stateSize() const;
    // Writes the initial content; runs inside open() with the semaphore held.
    virtual void initializeState();
    virtual bool lock();
    virtual bool unlock();

    bool open();
    // The block's bytes between these two; unlockData() stores them.
    char* lockData();
    void unlockData();
    bool isCreator() const { return m_createdHere; }
    QString name() const { return m_name; }
    QString errorString() const { return m_lastError; }

    // Other names of the same operations.
    char* accessData() { return lockData(); }
    void releaseData() { unlockData(); }
    bool isCreated() const { return isCreator(); }
    int size() const { return stateSize(); }

private:
    void detach();

    QString m_name;
    std::mutex m_threads; // flock does not exclude threads sharing the descriptor
    QtUserOnlyFile m_semaphore;
    QtUserOnlyFile m_memory;
    QByteArray m_data;
    bool m_dataLocked = false;
    bool m_createdHere = false;
    QString m_lastError;
};

// Locks the state's semaphore while it lives; failures are logged only.
class QtSystemWideStateLocker
{
public:
    explicit QtSystemWideStateLocker(QtSystemWideState* state);
    ~QtSystemWideStateLocker();
    QtSystemWideStateLocker(const QtSystemWideStateLocker&) = delete;
    QtSystemWideStateLocker& operator=(const QtSystemWideStateLocker&) = delete;

private:
    QtSystemWideState* m_state;
};
