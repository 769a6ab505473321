#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfilesopscompanion.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

#include <QList>
#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadsSimpleFactory;
class AbstractDownloadsSpeedMeter;
class QtFfmpegAvMerger;

// Fetches an ordered list of independent segments into one target file, one
// child download at a time, each writing at the offset where its segment
// belongs. Progress is kept in the record's resume data so that a stop or a
// program restart never fetches a finished segment again.
class IndependentSegmentsDownloader : public AbstractDownload
{
    Q_OBJECT
public:
    enum StateFlag : quint32 { CsfRunning = 0x1, CsfStopping = 0x2, CsfPostDownloadJob = 0x10 };
    // The joined file's bytes go to the disk in steps of this many while segments come.
    static constexpr qint64 WriteOutStep = 8 << 20;
    static constexpr quint32 CsfAllAsyncOps = CsfPostDownloadJob;

    IndependentSegmentsDownloader(qint64 id, QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                  QSharedPointer<AbstractDownloadsSpeedMeter> speedMeter,
                                  QWeakPointer<QtFfmpegAvMerger> merger, QObject* parent = nullptr);
    ~IndependentSegmentsDownloader() override;

    // Ignored while running. The list must start with the segment that was in
    // progress at the last stop, if any.
    void setSegmentsSources(const QList<AbstractDownloadSourceInfo>& sources, bool listComplete, bool mergeRequired);
    // The owner knows that the list goes on right after the finished segments. Bytes of the
    // file past them are then the start of the list (the record lags the file after a kill):
    // each segment resumes from them, and one they hold whole costs a request without a body.
    // Otherwise such bytes are stale and cut off. Ignored while running.
    void setFileTailContinuesList(bool continues);

    bool isFinishedDownloadingSegments(bool ignoreListComplete) const;
    bool isOneSegmentLeftToDownload() const;

    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override;
    QtSslHost lastUnknownSslHost() const override;
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    bool isRunning() const override { return m_state & CsfRunning; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override;
    bool setWritersThread(QThread* thread) override;
    void setSettings(const AbstractDownloadSettings& settings) override;
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override;
    TasksProgress tasksProgress() override;
    bool isQueryingInfo() const override { return false; }
    bool isStopping() const override { return m_state & CsfStopping; }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override;
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    void clearLastError() override { clearLastError(true); }
    void doCommand(AbstractDownloadCommand cmd) override;
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action) override;

signals:
    void segmentFinished();

protected:
    // Called after every change of the record through setInfo and updateInfoFields.
    virtual void adjustInfo(AbstractDownloadPersistentInfo& info);

private slots:
    void onFileOperationFinished(AbstractDownloadFilesOpsCompanion::OperationType op, AbstractError error);
    void onSegmentDownloadChanged(bool criticalChange);
    void onSegmentDownloadRunning(bool r);

private:
    void start();
    void continueToStart();
    bool checkNeedStandardFileOp();
    void continueToDownloadSegments();
    AbstractError createNextSegmentDownload();
    bool attachCurrentSegmentFileStats(bool withCurrentSegment);
    bool removeCurrentSegmentDownloadInfo(bool emitChanged);
    void finalizeDownload();
    // A start after a kill between the merge's end and its rename.
    bool isMergedOutputPending() const;
    bool mergeIfRequired();
    // A video whose list was asked to end in a remux, and that is not a merged output already.
    bool isRemuxCandidate() const;
    // Such a list going to a name other than MPEG-TS's: its joined bytes are not the file.
    bool isRemuxExpected() const;
    void onPostDownloadJobFinished();
    void stop(const AbstractError& error = AbstractError());
    void continueToStop();
    void setRunning(bool running);
    void clearLastError(bool emitChanged);
    void dropCurrentSegmentDownload();
    qint64 downloadedSegmentsTotalBytes() const;
    bool isCurrentSegmentLast() const;
    bool allSegmentsIn() const;
    AbstractError resumeFromFileTail(AbstractDownloadFileInfo& childFile);
    bool retryWithoutFileTail();

    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QSharedPointer<AbstractDownloadsSpeedMeter> m_speedMeter;
    AbstractDownloadPersistentInfo m_info;
    AbstractNetworkConsumerSettings m_networkSettings;
    AbstractDownloadSettings m_settings;
    NetworkUsageSettings m_networkUsageSettings;
    AbstractDownload* m_currentSegmentDownload = nullptr;
    QThread* m_writersThread = nullptr;
    quint32 m_state = 0;
    AbstractError m_stopError;
    QDateTime m_stopErrorTime;
    QList<AbstractDownloadSourceInfo> m_segments;
    bool m_listComplete = false;
    bool m_mergeRequired = false;
    int m_currentIndex = 0;
    bool m_fileTailContinues = false;
    bool m_currentResumesFileTail = false;
    bool m_finalizedThisRun = false;
    // Where this run started the joined file's last write-out.
    qint64 m_writtenOutTo = 0;
    // The file ends where the finished segments end, as this run's children wrote it.
    bool m_fileEndsWithSegments = false;
    AbstractDownloadFilesOpsCompanion* m_companion = nullptr;
};
