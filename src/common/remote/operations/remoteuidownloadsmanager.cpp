/*
 * Forwards the commands of a downloads manager to the engine as messages and turns the engine's
 * messages back into signals and cached state. Commands go through send(), which adds the address
 * and the reason; answers enter at processResponse(), which picks a branch by the reason. Open
 * file-exists questions live in m_pending, which is filled by handshakes and events and emptied by
 * the user's answer or the engine's. onConnected() asks for the handshake that brings this state
 * up to date. No lock guards the state, so both entry points first move to this object's thread.
 */
#include "remoteuidownloadsmanager.h"

#include <QThread>

#include "app/qt/abstracterrorkeyvalue.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/opendownloadlocally.h"

namespace {
// The message needs variants, so a QList<int> can't go in as it is; order and repeats are kept,
// and an empty list stays empty.
QVariantList indicesOf(const QList<int>& indices)
{
    QVariantList list;
    for (int i : indices)
        list.append(qlonglong(i));
    return list;
}
} // namespace

RemoteUiDownloadsManager::RemoteUiDownloadsManager(bool localBackend,
                                                   QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                   QObject* parent)
    : AbstractUiDownloadsManager(parent), m_localBackend(localBackend), m_infosKeeper(std::move(infosKeeper))
{
}

AbstractUiDownloadFileExistsActionRequest* RemoteUiDownloadsManager::pendingFileExistsActionRequiredItem(
    int index) const
{
    // A caller may still hold an index from before a question was answered, so one past the end
    // gives null.
    if (index < 0 || index >= m_pending.size())
        return nullptr;
    const Question& q = m_pending.at(index);
    // A new object is built on each call and not remembered here, so the caller has to dispose of
    // it. It is a snapshot that doesn't follow later changes to m_pending.
    return new AbstractUiDownloadFileExistsActionRequest(q.downloadId, q.fileIndex, q.files);
}

void RemoteUiDownloadsManager::send(const QString& reason, QVariantHash keys)
{
    // insert() replaces an existing value, so keys passed in under "name" or "reason" would be
    // lost. The hash came by value, and the caller's own stays as it was.
    keys.insert(QStringLiteral("name"), QStringLiteral("uiDownloadsManager"));
    keys.insert(QStringLiteral("reason"), reason);
    emit sendRequest(keys);
}

void RemoteUiDownloadsManager::startDownload(qlonglong id, bool force)
{
    // The keys are plain strings that the engine must look up under the same spelling; the
    // compiler won't notice when one side is renamed.
    send(QStringLiteral("start"), {{QStringLiteral("id"), id}, {QStringLiteral("forceAllowPostFinishedTasks"), force}});
}

void RemoteUiDownloadsManager::stopDownload(qlonglong id, bool force)
{
    send(QStringLiteral("stop"), {{QStringLiteral("id"), id}, {QStringLiteral("forceDisablePostFinishedTasks"), force}});
}

void RemoteUiDownloadsManager::restartDownload(qlonglong id)
{
    send(QStringLiteral("restart"), {{QStringLiteral("id"), id}});
}

void RemoteUiDownloadsManager::finalizeDownload(qlonglong id)
{
    send(QStringLiteral("finalize"), {{QStringLiteral("id"), id}});
}

void RemoteUiDownloadsManager::startAllDownloads()
{
    send(QStringLiteral("startAllDownloads"));
}

void RemoteUiDownloadsManager::stopAllDownloads(bool skip)
{
    send(QStringLiteral("stopAllDownloads"), {{QStringLiteral("skipDownloadsWithNoResumeSupport"), skip}});
}

void RemoteUiDownloadsManager::startAllDownloadsWithPostFinishedTasks()
{
    send(QStringLiteral("startAllDownloadsWithPostFinishedTasks"));
}

void RemoteUiDownloadsManager::stopAllDownloadsWithPostFinishedTasks()
{
    send(QStringLiteral("stopAllDownloadsWithPostFinishedTasks"));
}

void RemoteUiDownloadsManager::checkIfRemoteResourceChanged(qlonglong id)
{
    send(QStringLiteral("checkIfResourceChanged"), {{QStringLiteral("id"), id}});
}

void RemoteUiDownloadsManager::openDownloadFolder(qlonglong id, int fileIndex)
{
    // With a local backend the folder is opened by this process from the infos keeper's data, and
    // no message is sent.
    if (m_localBackend) {
        openDownloadFolderLocally(m_infosKeeper, id, fileIndex);
        return;
    }
    send(QStringLiteral("openFolder"), {{QStringLiteral("id"), id}, {QStringLiteral("fileIndex"), fileIndex}});
}

void RemoteUiDownloadsManager::openDownload(qlonglong id, int fileIndex)
{
    // Same choice as in openDownloadFolder(): one of the two sides opens the file, not both.
    if (m_localBackend) {
        openDownloadFileLocally(m_infosKeeper, id, fileIndex);
        return;
    }
    send(QStringLiteral("open"), {{QStringLiteral("id"), id}, {QStringLiteral("fileIndex"), fileIndex}});
}

void RemoteUiDownloadsManager::removeDownloads(QVariantList ids, bool removeFiles, bool moveFilesToTrash)
{
    // Both flags go out as given; supportsMoveFilesToTrash() is not consulted here.
    send(QStringLiteral("remove"), {{QStringLiteral("ids"), ids},
                                    {QStringLiteral("removeFiles"), removeFiles},
                                    {QStringLiteral("moveFilesToTrash"), moveFilesToTrash}});
}

void RemoteUiDownloadsManager::convertFilesToMp3(QVariantList ids, QList<int> filesIndices, QString destinationDir,
                                                 int minBitrate, int maxBitrate)
{
    // The bitrates are passed on unchecked, so a minimum above the maximum is not caught on this
    // side.
    send(QStringLiteral("convertToMp3"), {{QStringLiteral("ids"), ids},
                                          {QStringLiteral("filesIndices"), indicesOf(filesIndices)},
                                          {QStringLiteral("destinationDir"), destinationDir},
                                          {QStringLiteral("minBitrate"), minBitrate},
                                          {QStringLiteral("maxBitrate"), maxBitrate}});
}

void RemoteUiDownloadsManager::convertFilesToMp4(QVariantList ids, QList<int> filesIndices, QString destinationDir)
{
    send(QStringLiteral("convertToMp4"), {{QStringLiteral("ids"), ids},
                                          {QStringLiteral("filesIndices"), indicesOf(filesIndices)},
                                          {QStringLiteral("destinationDir"), destinationDir}});
}

void RemoteUiDownloadsManager::abortConvertFiles(QVariantList ids)
{
    send(QStringLiteral("abortConvertFiles"), {{QStringLiteral("ids"), ids}});
}

void RemoteUiDownloadsManager::performVirusCheck(QVariantList ids)
{
    send(QStringLiteral("performVirusCheck"), {{QStringLiteral("ids"), ids}});
}

void RemoteUiDownloadsManager::doCustomCommand(QVariantList ids, QVariant command, QVariant data)
{
    send(QStringLiteral("doCustomCommand"),
         {{QStringLiteral("ids"), ids}, {QStringLiteral("command"), command}, {QStringLiteral("data"), data}});
}

void RemoteUiDownloadsManager::fileExistsAction(qlonglong downloadId, int fileIndex,
                                                AbstractDownloadsUi::DownloadFileExistsAction action)
{
    // No answer of the three: the engine would drop it, so the question stays open.
    if (action < AbstractDownloadsUi::DfeaRename || action > AbstractDownloadsUi::DfeaAbort)
        return;
    // Removed before sending, so a slot that reacts to the request already sees the question gone.
    // The engine's later "fileExistsActionApplied" tries to remove it again and simply finds
    // nothing.
    removeQuestion(downloadId, fileIndex);
    send(QStringLiteral("fileExistsAction"), {{QStringLiteral("id"), downloadId},
                                              {QStringLiteral("fileIndex"), fileIndex},
                                              {QStringLiteral("action"), int(action)}});
}

void RemoteUiDownloadsManager::sumbitConvertFilesExistsReaction(int taskId, QVariantList reaction, bool abort)
{
    // The task id ties this answer to the convertDestinationFilesExists signal that carried the
    // same id.
    send(QStringLiteral("sumbitConvertFilesExistsReaction"), {{QStringLiteral("taskId"), taskId},
                                                              {QStringLiteral("overwriteFiles"), reaction},
                                                              {QStringLiteral("abort"), abort}});
}

void RemoteUiDownloadsManager::forceCheckForMissingFiles(QVariantList ids)
{
    send(QStringLiteral("forceCheckForMissingFiles"), {{QStringLiteral("ids"), ids}});
}

void RemoteUiDownloadsManager::onConnected()
{
    // Called from another thread, the slot is queued by name to run in this object's thread, so it
    // has to remain a slot or otherwise invokable.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onConnected", Qt::QueuedConnection);
        return;
    }
    // The reply has the same reason and refreshes the trash support and the open questions, both
    // of which may have changed while there was no connection.
    send(QStringLiteral("handshake"));
}

void RemoteUiDownloadsManager::addQuestion(const Question& question)
{
    // Stored before the signal, so a slot that asks for the pending count or item finds the new
    // question.
    m_pending.append(question);
    emit fileExistsActionRequired(question.downloadId, question.fileIndex, question.files);
}

void RemoteUiDownloadsManager::removeQuestion(qint64 downloadId, int fileIndex)
{
    // Takes out the first match and returns at once, so the shifted indices are never used. No
    // match is a normal case, as when the user's answer has already removed the question.
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending.at(i).downloadId == downloadId && m_pending.at(i).fileIndex == fileIndex) {
            m_pending.removeAt(i);
            return;
        }
    }
}

void RemoteUiDownloadsManager::takeHandshakeQuestions(const QVariantList& listed)
{
    // The engine lists every question still open: the list replaces ours, and
    // only those we did not hold are announced, so a reconnect repeats none.
    QList<Question> previous = m_pending;
    // New questions are collected first and announced after the loop, when m_pending is complete.
    QList<Question> announced;
    m_pending.clear();
    for (const QVariant& item : listed) {
        // Handshake items name the download "downloadId", while the single
        // "fileExistsActionRequired" event names it "id".
        const QVariantMap map = item.toMap();
        const Question q{map.value(QStringLiteral("downloadId")).toLongLong(),
                         map.value(QStringLiteral("fileIndex")).toInt(),
                         map.value(QStringLiteral("files")).toStringList()};
        m_pending.append(q);
        // Index of the same question in previous, or -1. Download id and file index decide; a
        // changed list of files doesn't make the question new.
        qsizetype known = -1;
        for (qsizetype i = 0; i < previous.size() && known < 0; ++i) {
            if (previous.at(i).downloadId == q.downloadId && previous.at(i).fileIndex == q.fileIndex)
                known = i;
        }
        // A match is used up, so one held question covers one listed item. Holding (5, 0) and
        // getting (5, 0) and (5, 1), the first is found and removed, the second has no match and
        // is the one announced. What remains in previous is no longer open and disappears without
        // a signal.
        if (known >= 0)
            previous.removeAt(known);
        else
            announced.append(q);
    }
    // A slot may answer at once through fileExistsAction() and so change m_pending; this loop runs
    // over its own list and is not disturbed.
    for (const Question& q : std::as_const(announced))
        emit fileExistsActionRequired(q.downloadId, q.fileIndex, q.files);
}

void RemoteUiDownloadsManager::processResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        // The threads differ here, so the automatic connection becomes a queued one and the hash
        // is copied into the event. Messages posted from one thread keep their order.
        QMetaObject::invokeMethod(this, "processResponse", Qt::AutoConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // A missing key gives an invalid variant, which the conversions below turn into 0, false or an
    // empty value.
    const auto v = [&hash](const char* key) { return hash.value(QLatin1String(key)); };
    if (reason == QLatin1String("handshake")) {
        m_supportsMoveFilesToTrash = v("supportsMoveFilesToTrash").toBool();
        // The list is taken as complete: an empty or absent one clears all questions held here.
        takeHandshakeQuestions(v("pendingFileExistsActionsRequired").toList());
    } else if (reason == QLatin1String("fileExistsActionRequired")) {
        addQuestion({v("id").toLongLong(), v("fileIndex").toInt(), v("files").toStringList()});
    } else if (reason == QLatin1String("fileExistsActionApplied")) {
        const AbstractError error = errorFromVariantHash(v("error").toHash());
        const qint64 id = v("id").toLongLong();
        const int fileIndex = v("fileIndex").toInt();
        // The question goes even when the message carries an error, and before the signal, so
        // slots see the reduced count.
        removeQuestion(id, fileIndex);
        emitFileExistsActionApplied(id, fileIndex, AbstractDownloadFileExistsAction(v("action").toInt()), error);
    } else if (reason == QLatin1String("autoStartPreventedChanged")) {
        // Set before the signal because the signal has no argument: slots read the new value
        // through autoStartPrevented().
        m_autoStartPrevented = v("value").toBool();
        emit autoStartPreventedChanged();
    } else if (reason == QLatin1String("autoStartPreventerCulpritChanged")) {
        m_culprit = v("value").toInt();
        emit autoStartPreventerCulpritChanged();
    } else if (reason == QLatin1String("convertDestinationFilesExists")) {
        emit convertDestinationFilesExists(v("taskId").toInt(), v("files").toStringList());
    } else if (reason == QLatin1String("convertTaskFinished")) {
        emit convertTaskFinished(v("taskId").toInt(), v("failedFiles").toStringList());
    } else if (reason == QLatin1String("mediaReadyToPlay")) {
        // This event uses "downloadId", not "id". A reason that matches no branch is dropped
        // silently.
        emit mediaReadyToPlay(v("downloadId").toLongLong(), v("fileIndex").toInt());
    }
}
