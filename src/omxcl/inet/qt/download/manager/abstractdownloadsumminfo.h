#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// A group of downloads described as if it were one download. Built per
// download from its two records, then merged with add().
struct AbstractDownloadSummInfo
{
    // Options of add(): keep the merged item from raising a start flag.
    enum AddOption : quint64 {
        KeepStartedFinished = 0x1,
        KeepAutoStartFinished = 0x2,
        KeepStartedUnfinished = 0x4,
        KeepAutoStartUnfinished = 0x8,
    };

    // As the run-time record holds it.
    QtSharedValue<AbstractDownloadLiveState> live;
    bool animated = false;
    bool hasCreatedFiles = false;
    bool allFilesMissing = false;
    bool someFilesMissing = false;
    bool sizeKnownUnfinished = false;
    bool sizeUnknownUnfinished = false;
    qint64 size = 0;
    qint64 selectedSize = 0;
    qint64 bytesDownloaded = 0;
    qint64 selectedBytesDownloaded = 0;
    qint64 bytesUploaded = 0;
    bool finished = false;
    bool startedFinished = false;
    bool startedUnfinished = false;
    bool autoStartFinished = false;
    bool autoStartUnfinished = false;
    AbstractError error;
    QDateTime errorTime;
    QString lockReason;
    AbstractDownloadLockOperationInfo lockOperation;
    qint64 allFilesTypes = 0;
    int resumeSupport = 0; // 0 unknown, 1 present, 2 absent
    bool resumeSupportAssumed = false;

    // Both return whether anything changed.
    bool updateByPersistentInfo(const AbstractDownloadPersistentInfo& info);
    bool updateByRunTimeInfo(const AbstractDownloadRunTimeInfo& rt);

    void add(const AbstractDownloadSummInfo& other, quint64 options = 0);
    // The parts of add() that depend on the order items come in.
    void addLockOf(const AbstractDownloadSummInfo& other);
    void addResumeSupportOf(const AbstractDownloadSummInfo& other);
    // Only an unfinished item with bytes says whether resuming works.
    bool countsForResumeSupport() const { return !finished && bytesDownloaded != 0; }

    // Adds (done, total) pairs where a total of -1 is unknown: an unknown total
    // stands for its own done amount, and a sum stays unknown only while every
    // part of it is unknown.
    static void addProgress(qint64& done, qint64& total, qint64 otherDone, qint64 otherTotal);
    // The most recent error wins; on equal times the one merged first stays.
    static void mergeError(AbstractError& error, QDateTime& errorTime, const AbstractError& otherError,
                           const QDateTime& otherErrorTime);

    void clearOtherStateFlags();
    bool startFlag(bool started) const;
    bool hasMissingFiles() const { return allFilesMissing || someFilesMissing; }
    // -1 while only items of unknown size are unfinished.
    qint64 effectiveSize() const;
    qint64 effectiveSelectedSize() const;

private:
    void updateSizeKnowledge();
};

Q_DECLARE_METATYPE(AbstractDownloadSummInfo)
