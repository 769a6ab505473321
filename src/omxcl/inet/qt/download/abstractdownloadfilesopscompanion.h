#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadfileops.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsettings.h"

#include <QObject>
#include <QWeakPointer>
#include <utility>

class AbstractDownload;
class QtFfmpegAvMerger;
class QThread;
class QTimer;

// One download's file work outside the transfer, one operation at a time:
// preparing its files on disk, and remuxing its single file with ffmpeg.
class AbstractDownloadFilesOpsCompanion : public QObject
{
    Q_OBJECT
public:
    enum OperationType { StandardOperation = 0, SelfMerge = 1 };
    Q_ENUM(OperationType)

    AbstractDownloadFilesOpsCompanion(AbstractDownload* owner, AbstractDownloadPersistentInfo& info,
                                      AbstractDownloadSettings& settings, QWeakPointer<QtFfmpegAvMerger> merger);
    ~AbstractDownloadFilesOpsCompanion() override;

    bool isPerformingOperation() const { return m_performing; }
    OperationType operation() const { return m_operation; }
    bool isPerformingFilesOps() const { return m_nesting != 0; }
    // Current and total seconds; -1, -1 before a merge reported progress.
    std::pair<qint64, qint64> mergeProgress() const { return {m_mergeCurrent, m_mergeTotal}; }
    bool isStandardOpRequired() const;
    // The same answer for a record and settings, with no companion made.
    static bool isStandardOpRequired(const AbstractDownloadSettings& settings,
                                     const AbstractDownloadPersistentInfo& info);
    void setWritersThread(QThread* thread);
    // The record names a merged output that a kill kept from its final name, or a temporary name left.
    static bool hasSelfMergeToComplete(const AbstractDownloadPersistentInfo& info);

public slots:
    void beginPerformFilesOperations();
    void finishPerformFilesOperations();
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action);
    void performRequiredStandardOp();
    // With nothing to rename, the whole files and their folder are flushed
    // as a standard operation: a record may then say finished.
    void performWholeFilesFlush();
    void performSelfMerge();
    // Only a running self-merge can be aborted; it then ends with the merger's error.
    void abortOperation();

signals:
    void changed(bool criticalChange);
    void performingFilesOperations(bool performing);
    void fileExistsActionRequired(int fileIndex, QStringList files);
    void fileExistsActionApplied(int fileIndex, AbstractDownloadFileExistsAction action, AbstractError error);
    void operationFinished(AbstractDownloadFilesOpsCompanion::OperationType op, AbstractError error);

private slots:
    void onPerformInitializeOpsFinished(QString dstPath, AbstractDownloadFileOps::Operations ops,
                                        int okProcessedCount, AbstractError error);
    void onMergeProgress(int id, int currentSeconds, int totalSeconds);
    void onMergeFinished(int id, AbstractError error, qlonglong fileSize);

private:
    AbstractDownloadFileOps* needFileOps();
    void dropFileOps();
    void finishSelfMerge(const AbstractError& error);
    void followMergeOutput(bool follow);
    // Removes the segments' file, gives the recorded merged output its final name and drops its
    // temporary one, each step recorded before the next, so that a start after a kill goes on.
    void completeSelfMerge();
    QString logHeader() const;

    AbstractDownload* m_owner;
    AbstractDownloadPersistentInfo& m_info;
    AbstractDownloadSettings& m_settings;
    QWeakPointer<QtFfmpegAvMerger> m_merger;
    // Deleted only by dropFileOps. Not a QPointer: its count would be dropped
    // here while the writers' thread frees it, out of the thread sanitizer's sight.
    AbstractDownloadFileOps* m_fileOps = nullptr;
    int m_nesting = 0;
    QThread* m_writersThread = nullptr;
    bool m_performing = false;
    OperationType m_operation = StandardOperation;
    QString m_mergeOutputPath;
    QString m_mergeFinalPath;
    bool m_mergeProgressLogged = false;
    int m_mergeId = -1;
    qint64 m_mergeCurrent = -1;
    qint64 m_mergeTotal = -1;
    bool m_convert = false;
    QTimer* m_mergeWriteOut = nullptr;
};

Q_DECLARE_METATYPE(AbstractDownloadFilesOpsCompanion::OperationType)
