/*
 * Fills the download interface for an object that moves no data. Questions about traffic, tasks
 * and destinations get fixed, empty answers. What it really holds is the record, the running flag
 * and the settings, which are stored and handed back but steer nothing here.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"

// The container above a batch of child downloads: it transfers nothing and
// counts as finished from its first start; its children do the work.
class BatchDownload : public AbstractDownload
{
    Q_OBJECT
public:
    // Also the moduleUid of the record held here, whatever uid a caller passes in.
    static const QString ModuleUid;
    // Per-file completion, and children planned and shown as a batch.
    static constexpr quint64 ForcedFlags = 0xC080;

    explicit BatchDownload(qint64 id, QObject* parent = nullptr);
    ~BatchDownload() override;

    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    // The error and its time are part of the record, so setInfo can bring them in and
    // clearLastError resets the error there.
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    // True only during doCommand, so in practice the slots called by its signals are what sees it.
    bool isRunning() const override { return m_running; }
    // Refers to the live record: a later setInfo or command changes what the caller sees, so copy
    // it to keep a state.
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    // Takes any record and returns true, but puts the uid and the forced flags back before changed
    // goes out.
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {}; }
    // Nothing is written here, so the thread is ignored and the call still succeeds.
    bool setWritersThread(QThread*) override { return true; }
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override { return 0; }
    TasksProgress tasksProgress() override { return {}; }
    bool isQueryingInfo() const override { return false; }
    // A command is over when doCommand returns, which leaves no stopping phase to report.
    bool isStopping() const override { return false; }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override { m_networkSettings = settings; }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override { m_networkUsageSettings = settings; }
    void clearLastError() override;
    // Acts on the two info queries and AdcStart; other commands are ignored without a signal.
    void doCommand(AbstractDownloadCommand cmd) override;

private:
    // Must run after each overwrite of m_info and before changed, or listeners could see a foreign
    // uid.
    void forceOwnFields();

    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_networkUsageSettings;
    bool m_running = false;
};
