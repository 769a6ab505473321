#pragma once

#include "inet/qt/download/services/abstractdownloadfilesffmpegconverter.h"
#include "local/downloads/localuidownloadsmanagerengine.h"
#include "manager/abstractuidownloadsmanager.h"

#include <functional>

class AbstractDownloadsTopmostLogics;

// The downloads manager interface on the engine of this process: each
// operation is a short translation into calls on the engine's objects, whose
// signals it passes on. Main thread; a call from another thread is re-posted
// there, so calls keep their order.
class LocalUiDownloadsManager : public AbstractUiDownloadsManager
{
    Q_OBJECT

public:
    explicit LocalUiDownloadsManager(LocalUiDownloadsManagerEngine engine, QObject* parent = nullptr);
    explicit LocalUiDownloadsManager(const QSharedPointer<DmCoreModule>& engine, QObject* parent = nullptr)
        : LocalUiDownloadsManager(LocalUiDownloadsManagerEngine(engine), parent)
    {
    }
    ~LocalUiDownloadsManager() override;

    int pendingFileExistsActionRequiredCount() const override;
    AbstractUiDownloadFileExistsActionRequest* pendingFileExistsActionRequiredItem(int index) const override;

    void startDownload(qlonglong id, bool forceAllowPostFinishedTasks) override;
    void stopDownload(qlonglong id, bool forceDisablePostFinishedTasks) override;
    void restartDownload(qlonglong id) override;
    void finalizeDownload(qlonglong id) override;
    void startAllDownloads() override;
    void stopAllDownloads(bool skipDownloadsWithNoResumeSupport) override;
    void startAllDownloadsWithPostFinishedTasks() override;
    void stopAllDownloadsWithPostFinishedTasks() override;
    void checkIfRemoteResourceChanged(qlonglong id) override;
    void openDownloadFolder(qlonglong id, int fileIndex) override;
    void openDownload(qlonglong id, int fileIndex) override;
    void removeDownloads(QVariantList ids, bool removeFiles, bool moveFilesToTrash) override;
    void convertFilesToMp3(QVariantList ids, QList<int> filesIndices, QString destinationDir, int minBitrate,
                           int maxBitrate) override;
    void convertFilesToMp4(QVariantList ids, QList<int> filesIndices, QString destinationDir) override;
    void abortConvertFiles(QVariantList ids) override;
    void performVirusCheck(QVariantList ids) override;
    void doCustomCommand(QVariantList ids, QVariant command, QVariant data) override;
    void fileExistsAction(qlonglong downloadId, int fileIndex,
                          AbstractDownloadsUi::DownloadFileExistsAction action) override;
    void sumbitConvertFilesExistsReaction(int taskId, QVariantList reaction, bool abort) override;
    void forceCheckForMissingFiles(QVariantList ids) override;

    bool autoStartPrevented() const override;
    AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit autoStartPreventerCulprit() const override;
    bool supportsMoveFilesToTrash() const override { return true; }

    // One reaction per file; what is no reaction skips its file rather than overwrite it.
    static QList<AbstractDownloadFilesFfmpegConverter::ExistingFileReaction> reactionsFromVariantList(
        const QVariantList& reaction);
    // "addTrackers" data: a list of two or more URLs, or one text of lines
    // (CR dropped, split at LF); each trimmed, empty ones left out.
    static QStringList trackersFromCommandData(const QVariant& data);

private slots:
    void openDownloadFolderImpl(qlonglong id, int fileIndex);
    void openDownloadImpl(qlonglong id, int fileIndex);
    void onFileExistsActionApplied(qlonglong downloadId, int fileIndex, AbstractDownloadFileExistsAction action,
                                   AbstractError error);
    void onConvertDestinationFilesExists(int taskId, QStringList files);
    void onConvertTaskFinished(int id, QString convertTaskName,
                               AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult r);

private:
    // True when the call was handed to this object's thread instead.
    bool postedToOwnThread(std::function<void()> call);
    // The user's start (or stop) is recorded, then the command goes to the topmost logics.
    void runUserCommand(qint64 id, bool starts, std::function<void(AbstractDownloadsTopmostLogics&)> command);
    // The finished final downloads with post-finished tasks pending.
    QList<qint64> postFinishedTasksDownloadsIds(bool withoutErrorOnly) const;
    QList<qint64> shownIds(const QList<qint64>& ids) const;

    LocalUiDownloadsManagerEngine m_engine;
    // Task id to the number of files its open question names.
    QHash<int, int> m_convertQuestionSizes;
};
