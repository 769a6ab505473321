/*
 * Implements the download interface for a simulated transfer, with a replaceable clock and access
 * to the timer so that tests can control time. The record in `m_info` holds the file, its progress
 * and the last error; the parameters parsed from its URL are held apart and outlast a change of
 * record. Network settings are stored and handed back without affecting the simulated speed.
 * Commands change the running state synchronously, while progress comes from the timer slot.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "testdownloadparameters.h"

#include <QTimer>
#include <functional>

// A download that moves no data: each second it adds the speed its URL asks
// for to its one file's count, and finishes when the count reaches the size.
class TestDownload : public AbstractDownload
{
    Q_OBJECT
public:
    static const QString ModuleUid;
    // Monotonic milliseconds; tests drive their own.
    using Clock = std::function<qint64()>;

    explicit TestDownload(qint64 id, QObject* parent = nullptr);
    ~TestDownload() override;

    // Set it before a start: the run's start time is read from the clock in place then, and
    // readings of two clocks can't be compared.
    void setClock(Clock clock);
    QTimer& progressTimer() { return m_progressTimer; }
    const TestDownloadParameters& parameters() const { return m_params; }

    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    bool isRunning() const override { return m_running; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder}; }
    // Accepted and ignored, as no data is written.
    bool setWritersThread(QThread*) override { return true; }
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override { return m_running ? AdtTransfer : 0; }
    TasksProgress tasksProgress() override;
    // Queries end inside doCommand, so there is no lasting querying state to report; stopping is
    // just as immediate.
    bool isQueryingInfo() const override { return false; }
    bool isStopping() const override { return false; }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override { m_networkSettings = settings; }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override { m_networkUsageSettings = settings; }
    void clearLastError() override;
    void doCommand(AbstractDownloadCommand cmd) override;

private slots:
    // Being a slot lets it be invoked by name as well as by the timer.
    void updateRunning();

private:
    AbstractError parseUrl();
    AbstractError ensureFile();
    void finishRunning(const AbstractError& error);
    qint64 elapsedMs() const;

    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_networkUsageSettings;
    bool m_running = false;
    // Replaced only by a successful parse; setInfo doesn't reset it.
    TestDownloadParameters m_params;
    Clock m_clock;
    // Clock reading at the start of the run, -1 while idle; elapsedMs takes a negative value as no
    // run.
    qint64 m_runStart = -1;
    QTimer m_progressTimer;
};
