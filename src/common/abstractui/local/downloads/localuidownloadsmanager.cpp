/*
 * Carries out the user's commands on downloads by passing them to the services of the engine in
 * this process. Most commands first hop to this object's thread, then check that the service they
 * need exists, since any part of the engine may be absent. Signals of the services come back
 * through connections made in the constructor and are raised again as signals of the base class.
 * The one piece of state besides the engine is the number of files in each open conversion
 * question, kept until it is answered or the task ends.
 */
#include "local/downloads/localuidownloadsmanager.h"

#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadfilestomp3converter.h"
#include "inet/qt/download/services/abstractdownloadfilestomp4converter.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadsmissingfilestracker.h"
#include "inet/qt/download/services/abstractdownloadsviruschecker.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "inet/qt/download/services/downloadsstartedbyusermanager.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/opendownloadlocally.h"
#include "manager/uidownloadids.h"

#include <QThread>
#include <algorithm>

namespace {

// Takes the path by value because replace() edits in place: "C:\Music" becomes "C:/Music".
QString withForwardSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

LocalUiDownloadsManager::LocalUiDownloadsManager(LocalUiDownloadsManagerEngine engine, QObject* parent)
    : AbstractUiDownloadsManager(parent), m_engine(std::move(engine))
{
    // Each service is connected only if present. With this object as receiver, a signal raised in
    // another thread is delivered in this object's thread.
    if (m_engine.downloadsManager) {
        connect(m_engine.downloadsManager.data(), &AbstractDownloadsManager::mediaReadyToPlay, this,
                [this](qint64 id, int fileIndex) { emit mediaReadyToPlay(id, fileIndex); });
    }
    if (auto* questions = m_engine.fileExistsActionRequiredManager.data()) {
        connect(questions, &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionRequired, this,
                &AbstractUiDownloadsManager::fileExistsActionRequired);
        connect(questions, &AbstractDownloadsFileExistsActionRequiredManager::fileExistsActionApplied, this,
                &LocalUiDownloadsManager::onFileExistsActionApplied);
    }
    if (auto* converter = m_engine.ffmpegConverter.data()) {
        connect(converter, &AbstractDownloadFilesFfmpegConverter::destinationFilesExists, this,
                &LocalUiDownloadsManager::onConvertDestinationFilesExists);
        connect(converter, &AbstractDownloadFilesFfmpegConverter::taskFinished, this,
                &LocalUiDownloadsManager::onConvertTaskFinished);
    }
    if (auto* preventer = m_engine.autoStartPreventer.data()) {
        connect(preventer, &AbstractDownloadsAutoStartPreventer::preventingChanged, this,
                &AbstractUiDownloadsManager::autoStartPreventedChanged);
        connect(preventer, &AbstractDownloadsAutoStartPreventer::culpritChanged, this,
                &AbstractUiDownloadsManager::autoStartPreventerCulpritChanged);
    }
}

LocalUiDownloadsManager::~LocalUiDownloadsManager() = default;

// Returns true when the call was queued for this object's thread, and the caller must then return
// at once. Callers pass a lambda that calls the same method again with copied arguments; on that
// second run the threads match, the result is false and the body goes on.
bool LocalUiDownloadsManager::postedToOwnThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

int LocalUiDownloadsManager::pendingFileExistsActionRequiredCount() const
{
    return m_engine.fileExistsActionRequiredManager
               ? int(m_engine.fileExistsActionRequiredManager->pendingRequests().size())
               : 0;
}

// Indexes a fresh list of requests, which may have shrunk since the count was read, so an index
// out of range gives null. The new object has no parent and no pointer to it is kept here, so it
// belongs to the caller.
AbstractUiDownloadFileExistsActionRequest* LocalUiDownloadsManager::pendingFileExistsActionRequiredItem(int index) const
{
    if (!m_engine.fileExistsActionRequiredManager)
        return nullptr;
    const auto requests = m_engine.fileExistsActionRequiredManager->pendingRequests();
    if (index < 0 || index >= requests.size())
        return nullptr;
    const auto& r = requests.at(index);
    return new AbstractUiDownloadFileExistsActionRequest(r.downloadId, r.fileIndex, r.files);
}

// Common path of the single-download commands: hop to the own thread, note the user's wish, then
// run the command on the topmost logics.
void LocalUiDownloadsManager::runUserCommand(qint64 id, bool starts,
                                             std::function<void(AbstractDownloadsTopmostLogics&)> command)
{
    if (postedToOwnThread([=, this] { runUserCommand(id, starts, command); }))
        return;
    // Noted before the command runs, so that whatever the command sets off already finds the
    // user's wish recorded.
    if (auto* byUser = m_engine.startedByUserManager.data()) {
        if (starts)
            byUser->onUserWantsToStartDownload(id);
        else
            byUser->onUserWantsToStopDownload(id);
    }
    if (m_engine.topmostLogics)
        command(*m_engine.topmostLogics);
}

void LocalUiDownloadsManager::startDownload(qlonglong id, bool forceAllowPostFinishedTasks)
{
    runUserCommand(id, true, [=](AbstractDownloadsTopmostLogics& logics) {
        logics.startDownload(id, true, true, false, forceAllowPostFinishedTasks);
    });
}

void LocalUiDownloadsManager::stopDownload(qlonglong id, bool forceDisablePostFinishedTasks)
{
    runUserCommand(id, false, [=](AbstractDownloadsTopmostLogics& logics) {
        logics.stopDownload(id, true, forceDisablePostFinishedTasks);
    });
}

void LocalUiDownloadsManager::restartDownload(qlonglong id)
{
    // A restart counts as a wish to start, and so does finalizing below.
    runUserCommand(id, true, [=](AbstractDownloadsTopmostLogics& logics) { logics.restartDownload(id, true, true); });
}

void LocalUiDownloadsManager::finalizeDownload(qlonglong id)
{
    runUserCommand(id, true, [=](AbstractDownloadsTopmostLogics& logics) { logics.finalizeDownload(id, true); });
}

// Keeps the user's own downloads and sorts them by id, so bulk commands run in ascending order.
// Without an infos keeper the list is empty and they do nothing.
QList<qint64> LocalUiDownloadsManager::shownIds(const QList<qint64>& ids) const
{
    // The program's own downloads (createdBy other than 1) are not the user's to start or stop.
    if (!m_engine.infosKeeper)
        return {};
    QList<qint64> result = m_engine.infosKeeper->filterIds(
        ids, [](const AbstractDownloadPersistentInfo* info) { return info->createdBy == 1; });
    std::sort(result.begin(), result.end());
    return result;
}

void LocalUiDownloadsManager::startAllDownloads()
{
    if (postedToOwnThread([this] { startAllDownloads(); }))
        return;
    if (!m_engine.infosKeeper)
        return;
    // The state of a download isn't checked here: each shown id goes to startDownload, which runs
    // at once because this is already the right thread.
    for (qint64 id : shownIds(m_engine.infosKeeper->ids()))
        startDownload(id, false);
}

void LocalUiDownloadsManager::stopAllDownloads(bool skipDownloadsWithNoResumeSupport)
{
    if (postedToOwnThread([=, this] { stopAllDownloads(skipDownloadsWithNoResumeSupport); }))
        return;
    if (!m_engine.tracker)
        return;
    QSet<qint64> ids = m_engine.tracker->nonFinishedIds();
    // With unfinished ids 1, 2 and 3, of which 2 has no resume support, the subtraction leaves 1
    // and 3 to stop.
    if (skipDownloadsWithNoResumeSupport)
        ids.subtract(m_engine.tracker->noResumeSupportIds());
    for (qint64 id : shownIds(ids.values()))
        stopDownload(id, false);
}

// Collects finished downloads that have tasks to run afterwards, in ascending id order. With
// withoutErrorOnly set, those with an error are left out: starting uses that, while stopping takes
// them all.
QList<qint64> LocalUiDownloadsManager::postFinishedTasksDownloadsIds(bool withoutErrorOnly) const
{
    QList<qint64> ids;
    if (!m_engine.infosKeeper)
        return ids;
    // Held while the infos are read through the variant that doesn't lock by itself. It ends with
    // this function, so the callers issue their commands without it.
    const auto lock = m_engine.infosKeeper->readLock();
    const auto refs = m_engine.infosKeeper->infosRefsNoLock();
    for (auto it = refs.cbegin(); it != refs.cend(); ++it) {
        const AbstractDownloadPersistentInfo* info = it->info();
        if (info && info->isFinishedFinalDownload() && info->hasPostFinishedTasks() &&
            !(withoutErrorOnly && info->hasError()))
            ids.append(it.key());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void LocalUiDownloadsManager::startAllDownloadsWithPostFinishedTasks()
{
    if (postedToOwnThread([this] { startAllDownloadsWithPostFinishedTasks(); }))
        return;
    // The true makes startDownload allow the post-finished tasks; the ordinary start of all
    // downloads passes false.
    for (qint64 id : postFinishedTasksDownloadsIds(true))
        startDownload(id, true);
}

void LocalUiDownloadsManager::stopAllDownloadsWithPostFinishedTasks()
{
    if (postedToOwnThread([this] { stopAllDownloadsWithPostFinishedTasks(); }))
        return;
    for (qint64 id : postFinishedTasksDownloadsIds(false))
        stopDownload(id, true);
}

void LocalUiDownloadsManager::checkIfRemoteResourceChanged(qlonglong id)
{
    if (postedToOwnThread([=, this] { checkIfRemoteResourceChanged(id); }))
        return;
    if (m_engine.topmostLogics)
        m_engine.topmostLogics->checkIfRemoteResourceChanged(id);
}

void LocalUiDownloadsManager::openDownloadFolder(qlonglong id, int fileIndex)
{
    // Never inside the caller's call: from the event loop of this object's thread.
    QMetaObject::invokeMethod(this, "openDownloadFolderImpl", Qt::QueuedConnection, Q_ARG(qlonglong, id),
                              Q_ARG(int, fileIndex));
}

void LocalUiDownloadsManager::openDownload(qlonglong id, int fileIndex)
{
    // The slot is found by name at run time, so its name and the Q_ARG types must match
    // openDownloadImpl exactly; a mismatch compiles but the call fails. The same holds for
    // openDownloadFolderImpl.
    QMetaObject::invokeMethod(this, "openDownloadImpl", Qt::QueuedConnection, Q_ARG(qlonglong, id),
                              Q_ARG(int, fileIndex));
}

void LocalUiDownloadsManager::openDownloadFolderImpl(qlonglong id, int fileIndex)
{
    openDownloadFolderLocally(m_engine.infosKeeper, id, fileIndex);
}

void LocalUiDownloadsManager::openDownloadImpl(qlonglong id, int fileIndex)
{
    openDownloadFileLocally(m_engine.infosKeeper, id, fileIndex);
}

void LocalUiDownloadsManager::removeDownloads(QVariantList ids, bool removeFiles, bool moveFilesToTrash)
{
    if (postedToOwnThread([=, this] { removeDownloads(ids, removeFiles, moveFilesToTrash); }))
        return;
    const QList<qint64> list = downloadIdsFromVariantList(ids);
    // An empty list stops here, so the engine isn't asked to remove nothing.
    if (m_engine.topmostLogics && !list.isEmpty())
        m_engine.topmostLogics->removeDownloads(list, removeFiles, moveFilesToTrash, QStringLiteral("ui"));
}

void LocalUiDownloadsManager::convertFilesToMp3(QVariantList ids, QList<int> filesIndices, QString destinationDir,
                                                int minBitrate, int maxBitrate)
{
    if (postedToOwnThread([=, this] { convertFilesToMp3(ids, filesIndices, destinationDir, minBitrate, maxBitrate); }))
        return;
    if (!m_engine.mp3Converter)
        return;
    const QString dir = withForwardSlashes(destinationDir);
    // The same file indices, folder and bitrates are used for each download in the list.
    for (qint64 id : downloadIdsFromVariantList(ids))
        m_engine.mp3Converter->convert(id, filesIndices, dir, minBitrate, maxBitrate);
}

void LocalUiDownloadsManager::convertFilesToMp4(QVariantList ids, QList<int> filesIndices, QString destinationDir)
{
    if (postedToOwnThread([=, this] { convertFilesToMp4(ids, filesIndices, destinationDir); }))
        return;
    if (!m_engine.mp4Converter)
        return;
    // Normalized once before the loop, since all the downloads share the folder.
    const QString dir = withForwardSlashes(destinationDir);
    for (qint64 id : downloadIdsFromVariantList(ids))
        m_engine.mp4Converter->convert(id, filesIndices, dir);
}

void LocalUiDownloadsManager::abortConvertFiles(QVariantList ids)
{
    if (!m_engine.ffmpegConverter)
        return;
    for (qint64 id : downloadIdsFromVariantList(ids))
        m_engine.ffmpegConverter->abortForDownload(id);
}

void LocalUiDownloadsManager::performVirusCheck(QVariantList ids)
{
    if (!m_engine.virusChecker)
        return;
    for (qint64 id : downloadIdsFromVariantList(ids)) {
        // The checker runs in its own thread.
        QMetaObject::invokeMethod(m_engine.virusChecker.data(),
                                  [checker = m_engine.virusChecker, id] { checker->checkDownload(id); });
    }
}

// Accepts either a list or a text with one tracker per line, and returns trimmed entries without
// the blank ones.
QStringList LocalUiDownloadsManager::trackersFromCommandData(const QVariant& data)
{
    QStringList entries = data.toStringList();
    // A plain text converts to a list of one entry, so anything below two is read as text and
    // split. The text "a", CR LF, an empty line, then " b " gives "a" and "b". A list of two or
    // more is not split further.
    if (entries.size() < 2) {
        QString text = data.toString();
        text.remove(QChar(13));
        entries = text.split(QChar(10), Qt::KeepEmptyParts);
    }
    QStringList trackers;
    for (const QString& entry : std::as_const(entries)) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            trackers.append(trimmed);
    }
    return trackers;
}

void LocalUiDownloadsManager::doCustomCommand(QVariantList ids, QVariant command, QVariant data)
{
    if (postedToOwnThread([=, this] { doCustomCommand(ids, command, data); }))
        return;
    if (!m_engine.downloadsManager)
        return;
    // Converted once, ahead of the loop, so each download gets the same list; the data of other
    // commands passes through unchanged.
    if (command.toString() == QLatin1String("addTrackers"))
        data = trackersFromCommandData(data);
    for (qint64 id : downloadIdsFromVariantList(ids))
        m_engine.downloadsManager->doDownloadCustomCommand(id, command, data, false);
}

void LocalUiDownloadsManager::fileExistsAction(qlonglong downloadId, int fileIndex,
                                               AbstractDownloadsUi::DownloadFileExistsAction action)
{
    // Checks the range before the cast below, which carries the number over unchanged and so
    // relies on both enums numbering their actions alike.
    if (action < AbstractDownloadsUi::DfeaRename || action > AbstractDownloadsUi::DfeaAbort)
        return;
    if (m_engine.fileExistsActionRequiredManager) {
        m_engine.fileExistsActionRequiredManager->fileExistsAction(downloadId, fileIndex,
                                                                   static_cast<AbstractDownloadFileExistsAction>(action));
    }
}

// Gives one reaction for each entry, in the same order, so a bad entry doesn't shift those after
// it. An entry that is no number, such as "abc", or is outside the known range becomes a skip,
// which leaves the existing file alone.
QList<AbstractDownloadFilesFfmpegConverter::ExistingFileReaction> LocalUiDownloadsManager::reactionsFromVariantList(
    const QVariantList& reaction)
{
    QList<AbstractDownloadFilesFfmpegConverter::ExistingFileReaction> reactions;
    reactions.reserve(reaction.size());
    for (const QVariant& v : reaction) {
        bool ok = false;
        const int value = v.toInt(&ok);
        const bool known = ok && value >= AbstractDownloadFilesFfmpegConverter::ExistingFileSkip &&
                           value <= AbstractDownloadFilesFfmpegConverter::ExistingFileRename;
        reactions.append(known ? AbstractDownloadFilesFfmpegConverter::ExistingFileReaction(value)
                               : AbstractDownloadFilesFfmpegConverter::ExistingFileSkip);
    }
    return reactions;
}

void LocalUiDownloadsManager::sumbitConvertFilesExistsReaction(int taskId, QVariantList reaction, bool abort)
{
    if (postedToOwnThread([=, this] { sumbitConvertFilesExistsReaction(taskId, reaction, abort); }))
        return;
    if (!m_engine.ffmpegConverter)
        return;
    auto reactions = reactionsFromVariantList(reaction);
    // The converter overwrites the files a short list leaves out: a list of
    // the wrong length skips them instead, and loses no file.
    const auto asked = m_convertQuestionSizes.constFind(taskId);
    // A question about three files answered with one rename becomes rename, skip, skip; an answer
    // with five entries is cut to three. If no question is recorded for the task, the list goes on
    // as it came.
    if (asked != m_convertQuestionSizes.constEnd()) {
        reactions.resize(*asked, AbstractDownloadFilesFfmpegConverter::ExistingFileSkip);
        // Comes after the resize, which still reads the size through this iterator.
        m_convertQuestionSizes.erase(asked);
    }
    m_engine.ffmpegConverter->sumbitFilesExistsReaction(taskId, reactions, abort);
}

void LocalUiDownloadsManager::forceCheckForMissingFiles(QVariantList ids)
{
    const QList<qint64> list = downloadIdsFromVariantList(ids);
    // As with removal, an empty list is not passed on.
    if (m_engine.missingFilesTracker && !list.isEmpty())
        m_engine.missingFilesTracker->checkIds(list);
}

bool LocalUiDownloadsManager::autoStartPrevented() const
{
    // Without a preventer nothing holds back automatic starts, so the answer is false.
    return m_engine.autoStartPreventer && m_engine.autoStartPreventer->isPreventing();
}

AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit LocalUiDownloadsManager::autoStartPreventerCulprit() const
{
    if (!m_engine.autoStartPreventer)
        return AbstractDownloadsUi::AspcUnknown;
    // The cast keeps the number, so the culprit values of both enums must stay equal.
    return static_cast<AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit>(m_engine.autoStartPreventer->culprit());
}

void LocalUiDownloadsManager::onConvertDestinationFilesExists(int taskId, QStringList files)
{
    // Stored before the signal, because a directly connected receiver may answer inside the emit,
    // and the answer needs this size to fix its length. The map has no lock: this slot, the one
    // below and the answer all use it in this object's thread.
    m_convertQuestionSizes.insert(taskId, int(files.size()));
    emit convertDestinationFilesExists(taskId, files);
}

void LocalUiDownloadsManager::onConvertTaskFinished(int id, QString,
                                                    AbstractDownloadFilesFfmpegConverter::TaskFilesConvertResult r)
{
    // Drops the question of a task that ended without an answer, so the map doesn't keep it;
    // removing an id that isn't there does nothing.
    m_convertQuestionSizes.remove(id);
    // Of the whole result only the failed files are passed on.
    emit convertTaskFinished(id, r.failedFiles);
}

// Goes through the base class's emit helper instead of a direct signal connection, unlike the
// question itself.
void LocalUiDownloadsManager::onFileExistsActionApplied(qlonglong downloadId, int fileIndex,
                                                        AbstractDownloadFileExistsAction action, AbstractError error)
{
    emitFileExistsActionApplied(downloadId, fileIndex, action, error);
}
