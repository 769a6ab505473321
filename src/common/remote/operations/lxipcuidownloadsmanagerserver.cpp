/*
 * Turns a peer's commands into calls on the shared downloads manager, and the manager's signals
 * into messages for that peer. A message is a hash: "name" is this part's name, "reason" picks the
 * command or event, and the other keys are its arguments. The "handshake" is answered with the
 * current state, and later changes follow as single events. Other commands get no reply from here;
 * what comes of them reaches the peer only through the manager's signals.
 */
#include "lxipcuidownloadsmanagerserver.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsmanager.h"

namespace {
// Entries that are not numbers become 0 instead of being dropped, so positions and length stay as
// sent: "3", "x" gives 3, 0. A value that is not a list gives an empty list.
QList<int> intsOf(const QVariant& value)
{
    QList<int> ints;
    for (const QVariant& v : value.toList())
        ints.append(int(v.toLongLong()));
    return ints;
}
} // namespace

// Each instance subscribes to the manager itself, so its peer hears of an event no matter who
// caused it.
LxIpcUiDownloadsManagerServer::LxIpcUiDownloadsManagerServer(QSharedPointer<AbstractUiDownloadsManager> manager,
                                                             bool localPeer, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(std::move(manager)), m_localPeer(localPeer)
{
    auto* m = m_manager.data();
    using Self = LxIpcUiDownloadsManagerServer;
    connect(m, &AbstractUiDownloadsManager::fileExistsActionRequired, this, &Self::onFileExistsActionRequired);
    connect(m, &AbstractUiDownloadsManager::fileExistsActionApplied_nonQml, this, &Self::onFileExistsActionApplied);
    connect(m, &AbstractUiDownloadsManager::autoStartPreventedChanged, this, &Self::onAutoStartPreventedChanged);
    connect(m, &AbstractUiDownloadsManager::autoStartPreventerCulpritChanged, this,
            &Self::onAutoStartPreventerCulpritChanged);
    connect(m, &AbstractUiDownloadsManager::convertDestinationFilesExists, this,
            &Self::onConvertDestinationFilesExists);
    connect(m, &AbstractUiDownloadsManager::convertTaskFinished, this, &Self::onConvertTaskFinished);
    connect(m, &AbstractUiDownloadsManager::mediaReadyToPlay, this, &Self::onMediaReadyToPlay);
}

QVariantHash LxIpcUiDownloadsManagerServer::message(const QString& reason) const
{
    return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
}

// A missing key yields an invalid QVariant, which reads as 0, false or an empty list, so a "start"
// without its flag means false. An unknown reason falls through every branch and is ignored.
void LxIpcUiDownloadsManagerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const auto v = [&hash](const char* key) { return hash.value(QLatin1String(key)); };
    // Read up front for the commands on a single download; those on several take "ids" instead and
    // leave this at 0.
    const qlonglong id = v("id").toLongLong();
    AbstractUiDownloadsManager& m = *m_manager;
    if (reason == QLatin1String("handshake")) {
        answerHandshake(reason);
    } else if (reason == QLatin1String("start")) {
        m.startDownload(id, v("forceAllowPostFinishedTasks").toBool());
    } else if (reason == QLatin1String("stop")) {
        m.stopDownload(id, v("forceDisablePostFinishedTasks").toBool());
    } else if (reason == QLatin1String("restart")) {
        m.restartDownload(id);
    } else if (reason == QLatin1String("finalize")) {
        m.finalizeDownload(id);
    } else if (reason == QLatin1String("startAllDownloads")) {
        m.startAllDownloads();
    } else if (reason == QLatin1String("stopAllDownloads")) {
        m.stopAllDownloads(v("skipDownloadsWithNoResumeSupport").toBool());
    } else if (reason == QLatin1String("startAllDownloadsWithPostFinishedTasks")) {
        m.startAllDownloadsWithPostFinishedTasks();
    } else if (reason == QLatin1String("stopAllDownloadsWithPostFinishedTasks")) {
        m.stopAllDownloadsWithPostFinishedTasks();
    } else if (reason == QLatin1String("checkIfResourceChanged")) {
        m.checkIfRemoteResourceChanged(id);
    } else if (reason == QLatin1String("openFolder") || reason == QLatin1String("open")) {
        // The opening happens on the engine's machine, so the request of a peer elsewhere is
        // dropped without an answer.
        if (!m_localPeer)
            return;
        bool ok = false;
        int fileIndex = v("fileIndex").toInt(&ok);
        // A failed conversion leaves 0, which is a real file index, so a missing or unreadable
        // index is turned into -1 to keep it apart from the first file.
        if (!ok)
            fileIndex = -1;
        if (reason == QLatin1String("open"))
            m.openDownload(id, fileIndex);
        else
            m.openDownloadFolder(id, fileIndex);
    } else if (reason == QLatin1String("remove")) {
        m.removeDownloads(v("ids").toList(), v("removeFiles").toBool(), v("moveFilesToTrash").toBool());
    } else if (reason == QLatin1String("convertToMp3")) {
        m.convertFilesToMp3(v("ids").toList(), intsOf(v("filesIndices")), v("destinationDir").toString(),
                            v("minBitrate").toInt(), v("maxBitrate").toInt());
    } else if (reason == QLatin1String("convertToMp4")) {
        m.convertFilesToMp4(v("ids").toList(), intsOf(v("filesIndices")), v("destinationDir").toString());
    } else if (reason == QLatin1String("abortConvertFiles")) {
        m.abortConvertFiles(v("ids").toList());
    } else if (reason == QLatin1String("performVirusCheck")) {
        m.performVirusCheck(v("ids").toList());
    } else if (reason == QLatin1String("doCustomCommand")) {
        m.doCustomCommand(v("ids").toList(), v("command"), v("data"));
    } else if (reason == QLatin1String("fileExistsAction")) {
        // Kept as a number until its range is checked. An answer added to the enum must lie
        // between DfeaRename and DfeaAbort, or it is dropped here.
        const int action = v("action").toInt();
        // A value outside the three answers is none of them.
        if (action < AbstractDownloadsUi::DfeaRename || action > AbstractDownloadsUi::DfeaAbort)
            return;
        m.fileExistsAction(id, v("fileIndex").toInt(), AbstractDownloadsUi::DownloadFileExistsAction(action));
    } else if (reason == QLatin1String("sumbitConvertFilesExistsReaction")) {
        m.sumbitConvertFilesExistsReaction(v("taskId").toInt(), v("overwriteFiles").toList(), v("abort").toBool());
    } else if (reason == QLatin1String("forceCheckForMissingFiles")) {
        m.forceCheckForMissingFiles(v("ids").toList());
    }
}

// Brings a newly connected peer up to date: the reply carries the file questions still open, then
// the two auto-start values follow as ordinary change events, so the peer can handle them just
// like later changes.
void LxIpcUiDownloadsManagerServer::answerHandshake(const QString& reason)
{
    auto answer = message(reason);
    answer.insert(QStringLiteral("supportsMoveFilesToTrash"), m_manager->supportsMoveFilesToTrash());
    // With nothing pending the key is left out altogether, so the peer must take its absence as an
    // empty list.
    if (m_manager->pendingFileExistsActionRequiredCount() != 0) {
        QVariantList pending;
        for (int i = 0; i < m_manager->pendingFileExistsActionRequiredCount(); ++i) {
            auto* item = m_manager->pendingFileExistsActionRequiredItem(i);
            // The count and the item come from separate calls, so an index without an item is
            // skipped and the list may be shorter than the count.
            if (!item)
                continue;
            // The item is this code's to dispose of. deleteLater frees it only once control is
            // back in the event loop, so the reads below still find it alive.
            item->deleteLater();
            pending.append(QVariantMap{{QStringLiteral("downloadId"), qlonglong(item->downloadId())},
                                       {QStringLiteral("fileIndex"), item->fileIndex()},
                                       {QStringLiteral("files"), item->files()}});
        }
        answer.insert(QStringLiteral("pendingFileExistsActionsRequired"), pending);
    }
    emit sendLx(answer);
    onAutoStartPreventedChanged();
    onAutoStartPreventerCulpritChanged();
}

// The peer answers with "fileExistsAction", giving back the same id and fileIndex. One that
// connects later finds the question in the handshake reply while it is still pending.
void LxIpcUiDownloadsManagerServer::onFileExistsActionRequired(qint64 downloadId, int fileIndex, QStringList files)
{
    auto event = message(QStringLiteral("fileExistsActionRequired"));
    event.insert(QStringLiteral("id"), qlonglong(downloadId));
    event.insert(QStringLiteral("fileIndex"), fileIndex);
    event.insert(QStringLiteral("files"), files);
    emit sendLx(event);
}

// Also reaches a peer that did not give the answer itself, so it can see that the question is
// settled.
void LxIpcUiDownloadsManagerServer::onFileExistsActionApplied(qint64 downloadId, int fileIndex,
                                                              AbstractDownloadFileExistsAction action,
                                                              AbstractError error)
{
    auto event = message(QStringLiteral("fileExistsActionApplied"));
    event.insert(QStringLiteral("id"), qlonglong(downloadId));
    event.insert(QStringLiteral("fileIndex"), fileIndex);
    event.insert(QStringLiteral("action"), int(action));
    event.insert(QStringLiteral("error"), toVariantHash(error));
    emit sendLx(event);
}

// Reads the value from the manager at the time of sending, not from the signal, which lets
// answerHandshake call it directly as well.
void LxIpcUiDownloadsManagerServer::onAutoStartPreventedChanged()
{
    auto event = message(QStringLiteral("autoStartPreventedChanged"));
    event.insert(QStringLiteral("value"), m_manager->autoStartPrevented());
    emit sendLx(event);
}

void LxIpcUiDownloadsManagerServer::onAutoStartPreventerCulpritChanged()
{
    auto event = message(QStringLiteral("autoStartPreventerCulpritChanged"));
    event.insert(QStringLiteral("value"), int(m_manager->autoStartPreventerCulprit()));
    emit sendLx(event);
}

// The taskId ties the peer's later "sumbitConvertFilesExistsReaction" to this question.
void LxIpcUiDownloadsManagerServer::onConvertDestinationFilesExists(int taskId, QStringList files)
{
    auto event = message(QStringLiteral("convertDestinationFilesExists"));
    event.insert(QStringLiteral("taskId"), taskId);
    event.insert(QStringLiteral("files"), files);
    emit sendLx(event);
}

// The list goes out as "failedFiles", so an empty one tells the peer that no file failed.
void LxIpcUiDownloadsManagerServer::onConvertTaskFinished(int taskId, QStringList files)
{
    auto event = message(QStringLiteral("convertTaskFinished"));
    event.insert(QStringLiteral("taskId"), taskId);
    event.insert(QStringLiteral("failedFiles"), files);
    emit sendLx(event);
}

void LxIpcUiDownloadsManagerServer::onMediaReadyToPlay(qint64 downloadId, int fileIndex)
{
    auto event = message(QStringLiteral("mediaReadyToPlay"));
    // The download is named by "downloadId" here, while the file-exists events use "id"; a peer
    // has to read the right key for each.
    event.insert(QStringLiteral("downloadId"), qlonglong(downloadId));
    event.insert(QStringLiteral("fileIndex"), fileIndex);
    emit sendLx(event);
}
