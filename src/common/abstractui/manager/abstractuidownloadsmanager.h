/*
 * Declares what the user interface can ask of existing downloads, leaving the work to subclasses.
 * Commands return nothing; what comes of them is told, where it is told at all, by signals. A
 * file-exists question runs full circle here: fileExistsActionRequired raises it, fileExistsAction
 * answers it and fileExistsActionApplied reports the outcome.
 */
#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsettings.h"
#include "inet/qt/download/abstractdownloadsui.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class AbstractUiDownloadFileExistsActionRequest;
class AbstractUiError;

// The commands the user interface gives existing downloads, on the engine of
// this process or of another one. Lives in the main thread.
class AbstractUiDownloadsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool autoStartPrevented READ autoStartPrevented NOTIFY autoStartPreventedChanged)
    Q_PROPERTY(AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit autoStartPreventerCulprit READ
                   autoStartPreventerCulprit NOTIFY autoStartPreventerCulpritChanged)

public:
    explicit AbstractUiDownloadsManager(QObject* parent = nullptr);
    ~AbstractUiDownloadsManager() override;

    // Lets a listener that connects late catch up: it connects to fileExistsActionRequired, then
    // reads the items from 0 to the count less one.
    Q_INVOKABLE virtual int pendingFileExistsActionRequiredCount() const = 0;
    // New and parentless (the caller owns it); null outside the count.
    Q_INVOKABLE virtual AbstractUiDownloadFileExistsActionRequest* pendingFileExistsActionRequiredItem(
        int index) const = 0;

public slots:
    virtual void startDownload(qlonglong id, bool forceAllowPostFinishedTasks) = 0;
    virtual void stopDownload(qlonglong id, bool forceDisablePostFinishedTasks) = 0;
    virtual void restartDownload(qlonglong id) = 0;
    virtual void finalizeDownload(qlonglong id) = 0;
    virtual void startAllDownloads() = 0;
    virtual void stopAllDownloads(bool skipDownloadsWithNoResumeSupport) = 0;
    virtual void startAllDownloadsWithPostFinishedTasks() = 0;
    virtual void stopAllDownloadsWithPostFinishedTasks() = 0;
    virtual void checkIfRemoteResourceChanged(qlonglong id) = 0;
    // fileIndex -1: the download as a whole.
    virtual void openDownloadFolder(qlonglong id, int fileIndex) = 0;
    virtual void openDownload(qlonglong id, int fileIndex) = 0;
    // The ids are variants because QML numbers may arrive as integers or doubles;
    // downloadIdsFromVariantList turns such a list into plain ids.
    virtual void removeDownloads(QVariantList ids, bool removeFiles, bool moveFilesToTrash) = 0;
    virtual void convertFilesToMp3(QVariantList ids, QList<int> filesIndices, QString destinationDir, int minBitrate,
                                   int maxBitrate) = 0;
    virtual void convertFilesToMp4(QVariantList ids, QList<int> filesIndices, QString destinationDir) = 0;
    virtual void abortConvertFiles(QVariantList ids) = 0;
    virtual void performVirusCheck(QVariantList ids) = 0;
    virtual void doCustomCommand(QVariantList ids, QVariant command, QVariant data) = 0;
    // An implementation may emit fileExistsActionApplied, or ask anew, before this returns, so a
    // caller should bring its own state up to date first.
    virtual void fileExistsAction(qlonglong downloadId, int fileIndex,
                                  AbstractDownloadsUi::DownloadFileExistsAction action) = 0;
    // One AbstractDownloadsUi::UiExistingFileReaction per file.
    virtual void sumbitConvertFilesExistsReaction(int taskId, QVariantList reaction, bool abort) = 0;
    virtual void forceCheckForMissingFiles(QVariantList ids) = 0;

public:
    // These getters back the properties above: an implementation must emit the matching changed
    // signal when a value changes, or QML bindings keep the old one.
    virtual bool autoStartPrevented() const = 0;
    virtual AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit autoStartPreventerCulprit() const = 0;
    Q_INVOKABLE virtual bool supportsMoveFilesToTrash() const = 0;

    // The QML signal with an error object alive only while it is delivered,
    // then the twin with the plain error.
    void emitFileExistsActionApplied(qlonglong downloadId, int fileIndex, AbstractDownloadFileExistsAction action,
                                     const AbstractError& error);

signals:
    void fileExistsActionRequired(qlonglong downloadId, int fileIndex, QStringList files);
    // Connect to this directly and copy what is needed from the error: a queued slot would run
    // after the object is destroyed.
    void fileExistsActionApplied(qlonglong downloadId, int fileIndex,
                                 AbstractDownloadsUi::DownloadFileExistsAction action, AbstractUiError* error);
    // Carries the error by value, so a receiver may keep it or take it through a queued
    // connection.
    void fileExistsActionApplied_nonQml(qlonglong downloadId, int fileIndex, AbstractDownloadFileExistsAction action,
                                        AbstractError error);
    void autoStartPreventedChanged();
    void autoStartPreventerCulpritChanged();
    // The taskId is what sumbitConvertFilesExistsReaction takes back together with the reactions.
    void convertDestinationFilesExists(int taskId, QStringList files);
    void convertTaskFinished(int taskId, QStringList failedFiles);
    void mediaReadyToPlay(qlonglong downloadId, int fileIndex);
};
