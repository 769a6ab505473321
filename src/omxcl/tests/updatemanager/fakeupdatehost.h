/*
 * Lets update manager tests run without a real application or stored settings. Both classes lock
 * around their containers, so the manager may call them from a worker thread while the test reads
 * the results.
 */
#pragma once

// A module manager that records restart requests, and check times and flags
// kept in memory.
#include "update/qt/abstractqtappupdatepersiststatesmanager.h"
#include "update/qt/modulemanager.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <utility>
#include <vector>

class RecordingModuleManager : public ModuleManager
{
public:
    bool isAppShuttingDown() const override { return shuttingDown; }
    // Records the request and accepts it, but leaves shuttingDown alone; a test that needs that
    // state sets it itself.
    bool requestShutdown(int mode, bool byUser) override
    {
        QMutexLocker lock(&mutex);
        requests.emplace_back(mode, byUser);
        return true;
    }
    bool isUpdateInstallDeferred() const override { return false; }
    std::string version() const override { return moduleVersion; }
    std::string name() const override { return moduleName; }
    std::vector<std::pair<int, bool>> shutdownRequests()
    {
        QMutexLocker lock(&mutex);
        return requests;
    }

    std::atomic<bool> shuttingDown{false};
    // Name and version have no lock, so set them before other threads use the object.
    std::string moduleName = "Veltrane";
    std::string moduleVersion = "1.0";

private:
    QMutex mutex;
    std::vector<std::pair<int, bool>> requests;
};

class MemoryUpdatePersistStates : public AbstractQtAppUpdatePersistStatesManager
{
public:
    QtAppUpdatePersistState state(const QString& moduleName) override
    {
        QMutexLocker lock(&mutex);
        // An unknown module gives a default-constructed state.
        return states.value(moduleName);
    }
    bool updateState(const QString& moduleName, const QtAppUpdatePersistState& s) override
    {
        QMutexLocker lock(&mutex);
        states.insert(moduleName, s);
        return true;
    }

private:
    QMutex mutex;
    QHash<QString, QtAppUpdatePersistState> states;
};
