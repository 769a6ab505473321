/*
 * Lets a test check which commands reached a downloads manager, with what arguments and in what
 * order, without running any download. Each command becomes a line in calls, nearly all through
 * record(), and changes no other state. The queries answer from public fields that the test fills
 * beforehand, so what is asked and what is commanded do not affect each other.
 */
#pragma once

#include <QStringList>

#include "manager/abstractuidownloadsmanager.h"

// A downloads manager that writes each call as one line of text and holds
// the pending questions and preventer state a test sets.
class RecordingDownloadsManager : public AbstractUiDownloadsManager
{
    Q_OBJECT
public:
    // One unanswered question about an existing file. Its position in pending is the index callers
    // ask for, and fileExistsAction() does not remove it: the test has to.
    struct Pending
    {
        qint64 downloadId;
        int fileIndex;
        QStringList files;
    };

    int pendingFileExistsActionRequiredCount() const override { return int(pending.size()); }
    AbstractUiDownloadFileExistsActionRequest* pendingFileExistsActionRequiredItem(int index) const override;

    // With id 5 and force set the line is "start 5 true": numbers in decimal, flags as words.
    void startDownload(qlonglong id, bool force) override { record("start", id, force); }
    void stopDownload(qlonglong id, bool force) override { record("stop", id, force); }
    void restartDownload(qlonglong id) override { record("restart", id); }
    void finalizeDownload(qlonglong id) override { record("finalize", id); }
    void startAllDownloads() override { calls.append("startAll"); }
    void stopAllDownloads(bool skip) override { record("stopAll", skip); }
    void startAllDownloadsWithPostFinishedTasks() override { calls.append("startAllPft"); }
    void stopAllDownloadsWithPostFinishedTasks() override { calls.append("stopAllPft"); }
    void checkIfRemoteResourceChanged(qlonglong id) override { record("checkChanged", id); }
    void openDownloadFolder(qlonglong id, int fileIndex) override { record("openFolder", id, fileIndex); }
    void openDownload(qlonglong id, int fileIndex) override { record("open", id, fileIndex); }
    void removeDownloads(QVariantList ids, bool removeFiles, bool trash) override;
    void convertFilesToMp3(QVariantList ids, QList<int> files, QString dir, int minBitrate, int maxBitrate) override;
    void convertFilesToMp4(QVariantList ids, QList<int> files, QString dir) override;
    void abortConvertFiles(QVariantList ids) override { record("abortConvert", ids); }
    void performVirusCheck(QVariantList ids) override { record("virusCheck", ids); }
    void doCustomCommand(QVariantList ids, QVariant command, QVariant data) override;
    void fileExistsAction(qlonglong id, int fileIndex, AbstractDownloadsUi::DownloadFileExistsAction action) override
    {
        // The cast puts the action into the line as its number, so tests compare it with
        // int(action).
        record("fileExists", id, fileIndex, int(action));
    }
    void sumbitConvertFilesExistsReaction(int taskId, QVariantList reaction, bool abort) override
    {
        record("convertReaction", taskId, reaction, abort);
    }
    void forceCheckForMissingFiles(QVariantList ids) override { record("missingFiles", ids); }
    bool autoStartPrevented() const override { return prevented; }
    AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit autoStartPreventerCulprit() const override
    {
        return culprit;
    }
    bool supportsMoveFilesToTrash() const override { return true; }

    // One line: the name and each value, lists as [a,b], invalid values as "-".
    template <class... Args>
    void record(const char* name, const Args&... args)
    {
        // Values are joined by one blank and not quoted, so an empty string shows only as an extra
        // blank: convertFilesToMp4 for id 1, file 0 and an empty folder gives "mp4 [1] [0] " with
        // a blank at the end. The fold over the comma operator runs left to right, which keeps the
        // order of the arguments.
        QStringList parts{QString::fromLatin1(name)};
        (parts.append(text(QVariant::fromValue(args))), ...);
        calls.append(parts.join(' '));
    }
    static QString text(const QVariant& v);

    // Grows until the test clears it; a test that compares the whole list clears it between steps.
    QStringList calls;
    QList<Pending> pending;
    // Setting this or culprit emits no signal, and neither follows from the other: the test keeps
    // them consistent.
    bool prevented = false;
    AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit culprit = AbstractDownloadsUi::AspcUnknown;
};
