/*
 * Declares a download that leaves the data transfer to child downloads and coordinates them
 * through one persistent record and a run stage. A subclass supplies the parser: startParse and
 * abortParse are the calls down to it, onParseFinished is the way back. The ids of the children
 * are stored in the record, while the child objects are reached through a manager handed in from
 * outside. Requests to run or stop come in through doCommand, and the private slots receive the
 * later results of size queries, children, file operations and merging.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfileops.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

class AbstractChildDownloadsManager;
class AbstractDownloadResourceVersionsQuerySizes;
class AbstractDownloadsPack;
class AbstractDownloadsSimpleFactory;
class QtFfmpegAvMerger;

// A download whose address is a page or playlist: a subclass parses it into
// resource versions, this class picks one, plans one child download per part,
// lets the engine run them and, when they have finished, takes over their
// files or merges the audio and video parts into one output file.
class AbstractMediaDownload : public AbstractDownload
{
    Q_OBJECT
public:
    // NotRunning has to remain the one resting value: isRunning counts every other stage as
    // running, so a stage added here is active without further changes.
    enum RunStage { NotRunning = 0, Starting = 1, Parsing = 2, ChildDownloadsRunning = 3, Finishing = 4 };
    Q_ENUM(RunStage)

    AbstractMediaDownload(qint64 id, const QString& moduleUid, QWeakPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                          const QWeakPointer<QtFfmpegAvMerger>& avMerger, QObject* parent = nullptr);
    ~AbstractMediaDownload() override;

    // Prepares a record of a new download of this module.
    static void adjustInfo(AbstractDownloadPersistentInfo& info, const QString& moduleUid);

    AbstractNetworkConsumerSettings networkSettings() const override;
    NetworkUsageSettings networkUsageSettings() const override;
    const QtConnectionsMap& connectionsMap() const override;
    // Both arguments are ignored and the answer is 0, because the bytes are moved by the child
    // downloads and not by this object.
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    // Read from m_info, so the last error and its time are part of the record that info() hands
    // out.
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    // Stopping is tracked by a separate flag, so while m_stopping is set and the stage is not yet
    // back at NotRunning, isRunning and isStopping both answer true.
    bool isRunning() const override { return m_runStage != NotRunning; }
    // Returns a reference to the live record. A caller that needs the values to outlast a later
    // change of the record has to copy them.
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override;
    bool setWritersThread(QThread* thread) override;
    void setSettings(const AbstractDownloadSettings& settings) override;
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override;
    TasksProgress tasksProgress() override;
    bool isChildDownloadsManagerRequired() const override { return true; }
    void setChildDownloadsManager(const QSharedPointer<AbstractChildDownloadsManager>& manager) override;
    void setOption(quint64 key, const QVariant& value) override;
    bool isQueryingInfo() const override;
    bool isStopping() const override { return m_stopping; }
    bool isFinalizing() const override;
    AbstractDownloadErrorReportData errorReportData() const override;

    RunStage runStage() const { return m_runStage; }
    static bool isSameFileType(const AbstractFileDetails& a, const AbstractFileDetails& b, bool tolerateOneDimension);

public slots:
    // The body is empty, so the argument is dropped. A subclass whose parser depends on such
    // settings has to override this.
    void setNetworkSettings(const AbstractNetworkConsumerSettings&) override {}
    void setNetworkUsageSettings(const NetworkUsageSettings&) override {}
    void clearLastError() override;
    void doCommand(AbstractDownloadCommand cmd) override;
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action) override;

protected:
    virtual void adjustInfo();
    // Must call setRunning(Parsing) and end with one onParseFinished.
    virtual void startParse() = 0;
    // The parse in progress is dropped; onParseFinished is not called for it.
    virtual void abortParse() = 0;
    virtual void reportParseFailed(bool reportFlag);

    void onParseFinished(const AbstractError& error, bool reportFlag);
    // m_runStage is private, so a subclass can change the stage only through this call.
    void setRunning(RunStage stage);

    // The parser's result text, for error reports.
    QString m_parseResult;

private slots:
    void onRvQuerySizesFinished(AbstractError error);
    void onResourceSelectedVersionChanged();
    void onChildDownloadsChanged(bool criticalChange);
    void onChildDownloadsRunning(bool isRunning);
    void onPerformFileInitializeOpsFinished(QString dstPath, AbstractDownloadFileOps::Operations ops,
                                            int okProcessedCount, AbstractError error);
    void onMergeProgress(int id, int current, int total);
    void onMergeFinished(int id, AbstractError error, qlonglong fileSize);

private:
    void start(AbstractDownloadCommand cmd);
    void stop(const AbstractError& error);
    void stop_(const AbstractError& error);
    void continueToStart();
    void buildFiles(const QVariant& title, const QVariant& addDate);
    void reflectResourceSelectedVersionInOptions();
    void upgradeOldInfo();
    void performRestart();
    void finalize();
    AbstractError prepareChildDownloads();
    AbstractError initChildDownloads();
    AbstractError addChildDownload(const AbstractDownloadPersistentInfo& record, const QVariant& initData);
    bool checkChildDownloadsCount();
    QList<qint64> avDownloadsIds(bool* ok);
    AbstractError reapplyParseResultToChildDownloads();
    AbstractError reapplyParseResultToChildAvDownloads();
    void reapplyParseResultToChildSubtitlesDownloads();
    bool checkIfChildDownloadsFinished();
    void startMerge();
    void createFileOps();
    void releaseFileOps();
    void applyFileOpsSettings();
    void addSubtitleDownloads();
    // Looks only at the ids stored in the record, so a true answer does not prove that the child
    // objects can be reached at this moment.
    bool hasChildren() const { return !m_info.rarelySet->childrenDownloadsIds.isEmpty(); }
    QSharedPointer<AbstractDownloadsPack> childrenPack() const;
    void logLine(const QString& text) const;
    void storeErrorAndStop(const AbstractError& error);

    QString m_moduleUid;
    // Held weakly, like the merger below, so this download does not keep either alive. Each use
    // has to take a strong reference first and cope with getting null.
    QWeakPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QWeakPointer<QtFfmpegAvMerger> m_avMerger;
    AbstractDownloadPersistentInfo m_info;
    RunStage m_runStage = NotRunning;
    AbstractDownloadCommand m_startCommand = AdcStart;
    QPointer<AbstractDownloadResourceVersionsQuerySizes> m_querySizes;
    QSharedPointer<AbstractChildDownloadsManager> m_childDownloadsManager;
    // The manager above is kept alive by its shared pointer, but the pack is only observed:
    // QPointer turns null when the pack is destroyed, so test it before use.
    QPointer<AbstractDownloadsPack> m_connectedPack;
    // The merge id and the two progress values start at -1 instead of 0, so that 0 can still be
    // told apart as a real value.
    int m_mergeId = -1;
    qint64 m_mergeCurrent = -1;
    qint64 m_mergeTotal = -1;
    QPointer<AbstractDownloadFileOps> m_fileOps;
    // A plain pointer is not cleared when the thread object goes away, unlike the QPointer
    // members, so the thread has to outlive its use here.
    QThread* m_writersThread = nullptr;
    AbstractDownloadSettings m_settings;
    AbstractError m_stopError;
    bool m_stopping = false;
    bool m_finalizeRequested = false;
    bool m_reparseAllowed = true;
};
