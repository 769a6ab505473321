/*
 * Provides test doubles for a download and its version selector, so that code working on
 * AbstractDownload can be tested without real transfers. Most getters return a public field, and
 * the setters write the same fields, so a test can prepare state directly or through the
 * interface. Commands and writers threads are only recorded. Apart from setRunning, nothing here
 * emits a signal: a test that edits a field must emit changed or running itself when its subject
 * listens for them.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"

// A selector whose versions a test sets directly.
class FakeSelector : public AbstractDownloadResourceVersionSelector
{
public:
    using AbstractDownloadResourceVersionSelector::AbstractDownloadResourceVersionSelector;
    // The list is returned by reference, so a test edits the selector's own versions in place.
    QList<CompositeVersion>& versions() { return m_versions; }
    // Goes through the base class's updateResourceSize instead of writing to the list, so the base
    // code for a size change runs.
    void setSize(int version, int part, qint64 size) { updateResourceSize(version, part, size); }
};

// A download whose state a test drives; it records what it is told.
class FakeDownload : public AbstractDownload
{
    Q_OBJECT
public:
    using AbstractDownload::AbstractDownload;

    // info() returns this by reference, so a test's direct edits are visible to callers at once.
    AbstractDownloadPersistentInfo record;
    AbstractDownloadSettings currentSettings;
    AbstractNetworkConsumerSettings netSettings;
    NetworkUsageSettings usage;
    QtConnectionsMap connections;
    QList<int> commands;
    QList<QThread*> writersThreads;
    // The answer setWritersThread gives; the thread is recorded whether or not it is accepted.
    bool acceptsWritersThread = false;
    bool runningState = false;
    bool querying = false;
    bool stoppingState = false;
    quint64 tasks = 0;
    TasksProgress progress;
    // Null until a test assigns one, and resourceVersionSelector() then returns null too.
    QSharedPointer<FakeSelector> selector;

    void setRunning(bool r)
    {
        // The state is stored before the signal, so a directly connected slot that calls
        // isRunning() sees the new value.
        runningState = r;
        emit running(r);
    }

    AbstractNetworkConsumerSettings networkSettings() const override { return netSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return usage; }
    const QtConnectionsMap& connectionsMap() const override { return connections; }
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    AbstractError lastError() const override { return record.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return record.lastErrorTime; }
    bool isRunning() const override { return runningState; }
    const AbstractDownloadPersistentInfo& info() const override { return record; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override
    {
        record = info;
        return true;
    }
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override
    {
        // Which fields change is left to the record's own updateFields, so a test sees its real
        // rules and its real result.
        return record.updateFields(info, fields, mode);
    }
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder}; }
    bool setWritersThread(QThread* thread) override
    {
        writersThreads.append(thread);
        return acceptsWritersThread;
    }
    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector() override { return selector; }
    void setSettings(const AbstractDownloadSettings& s) override { currentSettings = s; }
    const AbstractDownloadSettings& settings() const override { return currentSettings; }
    quint64 currentTasks() const override { return tasks; }
    TasksProgress tasksProgress() override { return progress; }
    bool isQueryingInfo() const override { return querying; }
    bool isStopping() const override { return stoppingState; }

    // The protected helpers, for the tests.
    using AbstractDownload::allOptions;
    using AbstractDownload::backupOptions;
    using AbstractDownload::chooseDefaultResourceVersion;
    using AbstractDownload::clearAllOptions;
    using AbstractDownload::logHeader;
    using AbstractDownload::restoreOptions;

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& s) override { netSettings = s; }
    void setNetworkUsageSettings(const NetworkUsageSettings& s) override { usage = s; }
    // Resets the error alone; lastErrorTime keeps its value.
    void clearLastError() override { record.lastError = AbstractError(); }
    // Nothing is executed; the commands stay in call order for a test to compare.
    void doCommand(AbstractDownloadCommand cmd) override { commands.append(cmd); }
};
