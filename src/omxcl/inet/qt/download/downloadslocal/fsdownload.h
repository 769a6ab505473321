/*
 * Holds the state of a local file copy and the interface through which it is controlled. Getters
 * read the members directly, while commands and the signals of the worker and the companion change
 * them through the private methods. m_running spans a whole run; the other flags tell which part
 * of it is active and whether a stop was requested. No lock guards these members, so the worker is
 * given its orders by queued calls and holds no access to them.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfilesopscompanion.h"

#include <QElapsedTimer>
#include <QPointer>
#include <deque>
#include <utility>

class FsDownloadWorker;

// A copy of one local file into a folder or into memory, resumable where it
// stopped. The source is only read. The bytes move in a worker in the
// writers thread; the standard file operations run before and after.
class FsDownload : public AbstractDownload
{
    Q_OBJECT
public:
    // Also written into each download's info, and returned by the module as its unique id.
    static const QString ModuleUid;

    explicit FsDownload(qint64 id, QObject* parent = nullptr);
    ~FsDownload() override;

    // Hands each new worker to the test before it starts.
    void setWorkerHook(std::function<void(FsDownloadWorker*)> hook) { m_workerHook = std::move(hook); }

    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override { return m_info.lastError; }
    // No connection is made, so there are no TLS errors or unknown hosts to report.
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    bool isRunning() const override { return m_running; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override;
    bool setWritersThread(QThread* thread) override;
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    // Reported for the whole run, including a query or the file operations.
    quint64 currentTasks() const override { return m_running ? AdtTransfer : 0; }
    TasksProgress tasksProgress() override;
    // Relies on the query commands having smaller enum values than AdcStart.
    bool isQueryingInfo() const override { return m_running && m_stage < AdcStart; }
    bool isStopping() const override { return m_stopping; }
    bool isFinalizing() const override { return m_finalizing; }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override { m_networkSettings = settings; }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    void clearLastError() override;
    void doCommand(AbstractDownloadCommand cmd) override;
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action) override;

private:
    void forceOwnFields();
    qint64 bytesDone() const;
    AbstractError checkSource();
    void processCommand(AbstractDownloadCommand cmd);
    void prepareAndStart();
    bool isSameFileAsSource(const QString& canonicalSource) const;
    void startWorker();
    void releaseWorker();
    void onWorkerProgress(qint64 done);
    void onWorkerFinished(const AbstractError& error, const QByteArray& data);
    void onFilesOperationFinished(AbstractDownloadFilesOpsCompanion::OperationType op, const AbstractError& error);
    void onFileExistsActionRequired(int fileIndex, const QStringList& files);
    void finalizeOrComplete();
    void complete();
    void stopWithError(const AbstractError& error);
    void setRunning(bool value);

    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_networkUsageSettings;
    // A child of this object, never null after construction.
    AbstractDownloadFilesOpsCompanion* m_companion = nullptr;
    // Set between startWorker and releaseWorker. It turns null by itself if the worker is
    // destroyed.
    QPointer<FsDownloadWorker> m_worker;
    // Not owned. Null means that workers run in this object's thread.
    QThread* m_writersThread = nullptr;
    bool m_running = false;
    // Set when a run is asked to end while a copy or file operation is still active; the end
    // itself follows later.
    bool m_stopping = false;
    // True from startWorker until the worker's finished signal is handled.
    bool m_copying = false;
    // Lets a stop answer the open question with an abort.
    bool m_waitingForFileExistsAnswer = false;
    // Separates the operations after the copy from those before it, as both report to the same
    // handler.
    bool m_finalizing = false;
    // The command of the current or last run.
    AbstractDownloadCommand m_stage = AdcStart;
    // Valid only from the start of a copy to the end of the run.
    QElapsedTimer m_copyClock;
    // (ms on the copy clock, bytes since the previous sample)
    std::deque<std::pair<qint64, qint64>> m_speedSamples;
    std::function<void(FsDownloadWorker*)> m_workerHook;
};
