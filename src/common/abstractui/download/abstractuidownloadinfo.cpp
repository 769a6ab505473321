/*
 * Gathers what is known about one download into properties with change signals, from its stored
 * record, its run-time info, the summary of a parent download and the schedule. Each source has an
 * update method that runs once at construction and then on the source's signal. For a parent with
 * a summary, sizes, progress, error and run state come from the summary, and the other two sources
 * leave those members alone. Setters do not change the members: they send a partial record or a
 * flag to the info changer, and the value returns with the record's next change.
 */
#include "download/abstractuidownloadinfo.h"

#include "abstractuierror.h"
#include "appabstracterrortostring.h"
#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadconnectionsmodel.h"
#include "download/abstractuidownloadfileinfo.h"
#include "download/abstractuidownloadfilestreeaslistmodel.h"
#include "download/abstractuidownloadprogressmap.h"
#include "download/abstractuidownloadsubtitlesinfosmodel.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/downloadpersistentinfopaths.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

#include <QCoreApplication>
#include <QDir>
#include <cmath>

namespace {

using Info = AbstractDownloadPersistentInfo;

// Bits of the live task mask. The same values serve as keys for the task's progress, so a bit and
// its entry in tasksProgress must agree.
constexpr quint64 infoTaskDownloading = 0x1;
constexpr quint64 infoTaskUploading = 0x2;
constexpr quint64 infoTaskCheckingFiles = 0x4;
constexpr quint64 infoTaskAllocating = 0x8;
constexpr quint64 infoTaskMergingFiles = 0x10;
// Bits of the run-time flags. They are a separate set from the record flags below, where 0x4 and
// 0x2000 occur again with another meaning.
constexpr quint64 infoRunTimeFlagMissingFiles = 0x4;
constexpr quint64 infoRunTimeFlagBuildingFinalDownload = 0x2000;
// Bits of the stored record's flags.
constexpr quint64 infoFlagAutoStartAllowed = 0x4;
constexpr quint64 infoFlagSequentialDownload = 0x2000;
constexpr quint64 infoFlagDisablePostFinishedTasks = 0x10000;
const QString torrentModuleUid = QStringLiteral("downloadstorrent");

// done / total x 100, or -1 without a known total.
double taskProgress(const AbstractDownloadLiveState& live, quint64 task)
{
    const auto it = live.tasksProgress.constFind(static_cast<AbstractDownloadTask>(task));
    // The pair holds the done and the total amount: 50 of 200 gives 25.0. A task without an entry
    // or with a total of 0 gives -1, which also avoids the division by zero.
    if (it == live.tasksProgress.cend() || it->second <= 0)
        return -1.0;
    return double(it->first) / double(it->second) * 100.0;
}

} // namespace

AbstractUiDownloadInfo::AbstractUiDownloadInfo(
    QSharedPointer<AbstractDownloadPersistentInfoManager> persistentInfoManager,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> parentSummInfoManager,
    QSharedPointer<AbstractDownloadRunTimeInfoManager> runTimeInfoManager,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper, QObject* parent)
    : QObject(parent), m_persistentInfoManager(std::move(persistentInfoManager)),
      m_parentSummInfoManager(std::move(parentSummInfoManager)), m_runTimeInfoManager(std::move(runTimeInfoManager)),
      m_scheduleRecordsKeeper(std::move(scheduleRecordsKeeper))
{
    const QSharedPointer<QtAbstractErrorToString> converter(trackQObject(new AppAbstractErrorToString(nullptr)));
    // Both error objects must exist before the first update below, as assignError() reads the
    // current error from them.
    m_error = new AbstractUiError(converter, AbstractError(), this);
    m_loError = new AbstractUiError(converter, AbstractError(), this);
    // Set before the sources are connected, since the summary and the schedule are looked up by
    // this id. An id of -1 rules out a summary.
    if (m_persistentInfoManager)
        m_id = m_persistentInfoManager->id();

    using Self = AbstractUiDownloadInfo;
    // Connected first and read afterwards, so a change between the two steps is not lost.
    if (m_persistentInfoManager) {
        connect(m_persistentInfoManager.data(), &AbstractDownloadPersistentInfoManager::infoChanged, this,
                &Self::updateByPersistentInfo);
        updateByPersistentInfo();
    }
    // Connected even when there is no summary yet, because one may appear later;
    // onParentSummInfoChanged() then switches over.
    if (m_parentSummInfoManager && m_persistentInfoManager && m_id != -1) {
        connect(m_parentSummInfoManager.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
                &Self::onParentSummInfoChanged);
        if (isParentWithSummary())
            updateByParentSummInfo();
    }
    if (m_runTimeInfoManager) {
        connect(m_runTimeInfoManager.data(), &AbstractDownloadRunTimeInfoManager::infoChanged, this,
                &Self::updateByRunTimeInfo);
        updateByRunTimeInfo();
    }
    if (m_scheduleRecordsKeeper) {
        auto* keeper = m_scheduleRecordsKeeper.data();
        connect(keeper, &AbstractDownloadsScheduleRecordsKeeper::added, this, &Self::onScheduleRecordChanged);
        connect(keeper, &AbstractDownloadsScheduleRecordsKeeper::changed, this, &Self::onScheduleRecordChanged);
        connect(keeper, &AbstractDownloadsScheduleRecordsKeeper::removed, this, &Self::onScheduleRecordChanged);
        updateByScheduleRecord();
    }
    // state() is worked out from these four values and has no member of its own, so each of their
    // signals has to announce it too. One more value used in state() needs its signal in this
    // list.
    for (Signal source : {&Self::finishedChanged, &Self::moduleUidChanged, &Self::runningChanged,
                          &Self::disablePostFinishedTasksChanged})
        connect(this, source, this, &Self::stateChanged);
    // canUpload() and filesDragUriList() are derived in the same way, from the module and from the
    // finished state.
    connect(this, &Self::moduleUidChanged, this, &Self::canUploadChanged);
    connect(this, &Self::finishedChanged, this, &Self::filesDragUriListChanged);
}

AbstractUiDownloadInfo::~AbstractUiDownloadInfo() = default;

bool AbstractUiDownloadInfo::isParentWithSummary() const
{
    // Asked anew at each use, as a summary can come and go during the object's life. The answer
    // decides which source may write the shared members.
    return m_parentSummInfoManager && m_persistentInfoManager && m_id != -1
           && m_parentSummInfoManager->hasSummInfo(m_id);
}

QSharedPointer<AbstractDownloadInfoChanger> AbstractUiDownloadInfo::changer() const
{
    return m_persistentInfoManager ? m_persistentInfoManager->changer() : nullptr;
}

void AbstractUiDownloadInfo::assignProgress(int& member, double percent, Signal signal)
{
    // The exact percentage against the stored whole one: a fractional value
    // signals at every pass, though the stored number may stay the same.
    if (percent == double(member))
        return;
    // Cut off and not rounded, so 99.9 is stored as 99 and 100 appears when the task is really
    // complete. Any negative value becomes -1, for unknown.
    member = percent < 0 ? -1 : int(std::trunc(percent));
    emit(this->*signal)();
}

void AbstractUiDownloadInfo::assignError(AbstractUiError* member, const AbstractError& error, Signal signal)
{
    // The error object stays and just its content is replaced, so pointers and bindings to it
    // remain valid.
    if (member->error().isSameError(error))
        return;
    member->setError(error);
    emit(this->*signal)();
}

void AbstractUiDownloadInfo::updateByPersistentInfo()
{
    if (!m_persistentInfoManager)
        return;
    // Filled under the lock in the inner block and used after it. The signals below are sent
    // without the lock, so a handler may call back into methods here that take it again.
    Info record;
    {
        const auto& ref = m_persistentInfoManager->infoRef();
        const auto lock = ref.readLocker();
        // Without a record the former values stay and no signal is sent.
        if (ref.isNull())
            return;
        record = *ref.info();
    }
    using Self = AbstractUiDownloadInfo;
    const bool withSummaryManager = !m_parentSummInfoManager.isNull();
    QVariantList originFilesTypes;
    for (int type : std::as_const(record.desc->filesTypes))
        originFilesTypes.append(type);
    // Paths are worked out for a finished final download alone; otherwise the list is empty, which
    // also clears an earlier one.
    const QStringList topLevelPaths = record.isFinishedFinalDownload() ? downloadTopLevelPaths(record) : QStringList();

    assign(m_parentId, record.parentDownloadId, &Self::parentIdChanged);
    assign(m_moduleUid, record.moduleUid, &Self::moduleUidChanged);
    assign(m_title, record.effectiveTitle(), &Self::titleChanged);
    assign(m_resourceUrl, record.source.url.toUrl(), &Self::resourceUrlChanged);
    assign(m_webPageUrl, record.source.webPageUrl.toUrl(), &Self::webPageUrlChanged);
    assign(m_added, record.creationTime, &Self::addedChanged);
    assign(m_destinationPath, record.destination.path, &Self::destinationPathChanged);
    assign(m_finalDownload, record.isFinalDownload(), &Self::finalDownloadChanged);
    assign(m_filesCount, int(record.files.size()), &Self::filesCountChanged);
    assign(m_priority, record.priority, &Self::priorityChanged);
    assign(m_hasPostFinishedTasks, record.hasPostFinishedTasks(), &Self::hasPostFinishedTasksChanged);
    assign(m_disablePostFinishedTasks, bool(record.flags & infoFlagDisablePostFinishedTasks),
           &Self::disablePostFinishedTasksChanged);
    assign(m_flags, record.flags, &Self::flagsChanged);
    assign(m_sequentialDownload, bool(record.flags & infoFlagSequentialDownload), &Self::sequentialDownloadChanged);
    assign(m_ignoreURatioLimit, record.isUploadRatioLimitIgnored(), &Self::ignoreURatioLimitChanged);
    assign(m_hasChildDownloads, record.hasChildDownloads(), &Self::hasChildDownloadsChanged);
    // The child ids are read just when the record says it has children; otherwise the count is 0.
    assign(m_childDownloadsCount, record.hasChildDownloads() ? int(record.rarelySet->childrenDownloadsIds.size()) : 0,
           &Self::childDownloadsCountChanged);
    assign(m_remotePreviewImgUrl, record.desc->previewImageUrl, &Self::remotePreviewImgUrlChanged);
    assign(m_mediaDurationHr, record.desc->mediaDurationHr, &Self::mediaDurationHrChanged);
    assign(m_ageHr, record.desc->ageHr, &Self::ageHrChanged);
    assign(m_supportedOptions, record.supportedOptions, &Self::supportedOptionsChanged);
    assign(m_originFilesTypes, originFilesTypes, &Self::originFilesTypesChanged);
    assign(m_existingFileReaction, record.existingFileReaction, &Self::existingFileReactionChanged);
    // The paths are not a property themselves; they feed filesDragUriList(), hence that signal.
    assign(m_topLevelPaths, topLevelPaths, &Self::filesDragUriListChanged);

    // For a parent with a summary these nine values belong to updateByParentSummInfo(). Writing
    // them here as well would make them jump between the parent's own figures and the summed ones.
    if (!isParentWithSummary()) {
        assign(m_resumeSupport, record.resumeSupport, &Self::resumeSupportChanged);
        assign(m_finished, record.isFinishedFinalDownload(), &Self::finishedChanged);
        assign(m_size, record.totalSize(false, withSummaryManager, true), &Self::sizeChanged);
        assign(m_selectedSize, record.totalSize(true, withSummaryManager, true), &Self::selectedSizeChanged);
        assign(m_bytesDownloaded, record.bytesDownloaded(false), &Self::bytesDownloadedChanged);
        assign(m_selectedBytesDownloaded, record.bytesDownloaded(true), &Self::selectedBytesDownloadedChanged);
        assign(m_bytesUploaded, record.tbu2c, &Self::bytesUploadedChanged);
        assignError(m_error, record.lastError, &Self::errorChanged);
        // An error hides the flag: with the flag set and an error present the property reads
        // false.
        assign(m_autoStartAllowed,
               bool(record.flags & infoFlagAutoStartAllowed) && !AbstractUiError::isError(record.lastError),
               &Self::autoStartAllowedChanged);
    }
    // Sent once at the end of each pass, even if no value differed, when all members are up to
    // date.
    emit changed();
}

void AbstractUiDownloadInfo::assignRunState(const AbstractDownloadLiveState& live, bool buildingFinalDownload,
                                            bool missingFiles, const QString& lockReason,
                                            const AbstractDownloadLockOperationInfo& lockOperation,
                                            qint64 allFilesTypes)
{
    using Self = AbstractUiDownloadInfo;
    // Shared by a single download and a parent summary, so both fill the same members. The values
    // that the two keep in different places come in as separate arguments.
    assign(m_downloadSpeed, live.payloadDownloadSpeed, &Self::downloadSpeedChanged);
    assign(m_uploadSpeed, live.payloadUploadSpeed, &Self::uploadSpeedChanged);
    assign(m_buildingFinalDownload, buildingFinalDownload, &Self::buildingFinalDownloadChanged);
    assign(m_running, live.running, &Self::runningChanged);
    assign(m_stopping, live.stopping, &Self::stoppingChanged);
    assign(m_missingFiles, missingFiles, &Self::missingFilesChanged);
    // Each task has an on/off value from the mask and a percentage from its own entry. They are
    // independent, so a running task may have a percentage of -1.
    assign(m_allocating, bool(live.tasks & infoTaskAllocating), &Self::allocatingChanged);
    assignProgress(m_allocatingProgress, taskProgress(live, infoTaskAllocating), &Self::allocatingProgressChanged);
    assign(m_checkingFiles, bool(live.tasks & infoTaskCheckingFiles), &Self::checkingFilesChanged);
    assignProgress(m_checkingFilesProgress, taskProgress(live, infoTaskCheckingFiles),
                   &Self::checkingFilesProgressChanged);
    assign(m_downloading, bool(live.tasks & infoTaskDownloading), &Self::downloadingChanged);
    assignProgress(m_downloadingProgress, taskProgress(live, infoTaskDownloading), &Self::downloadingProgressChanged);
    assign(m_uploading, bool(live.tasks & infoTaskUploading), &Self::uploadingChanged);
    assignProgress(m_uploadingProgress, taskProgress(live, infoTaskUploading), &Self::uploadingProgressChanged);
    assign(m_mergingFiles, bool(live.tasks & infoTaskMergingFiles), &Self::mergingFilesChanged);
    assignProgress(m_mergingFilesProgress, taskProgress(live, infoTaskMergingFiles),
                   &Self::mergingFilesProgressChanged);
    assign(m_lockReason, lockReason, &Self::lockReasonChanged);
    assignLongOperation(lockOperation);
    assign(m_allFilesTypes, quint64(allFilesTypes), &Self::allFilesTypesChanged);
}

void AbstractUiDownloadInfo::assignLongOperation(const AbstractDownloadLockOperationInfo& operation)
{
    using Self = AbstractUiDownloadInfo;
    assign(m_loRunning, operation.running, &Self::loRunningChanged);
    // Kept as a fraction, unlike the whole numbers of the tasks above: 3 of 8 gives 37.5. A total
    // of 0 gives -1.
    const double progress = operation.totalProgress > 0
                                ? double(operation.currentProgress) / double(operation.totalProgress) * 100.0
                                : -1.0;
    assign(m_loProgress, progress, &Self::loProgressChanged);
    assignError(m_loError, operation.error, &Self::loErrorChanged);
}

void AbstractUiDownloadInfo::updateByRunTimeInfo()
{
    // The summary already covers the run state of a parent, so its own run-time info must not
    // overwrite it.
    if (!m_runTimeInfoManager || isParentWithSummary())
        return;
    const AbstractDownloadRunTimeInfo info = m_runTimeInfoManager->info();
    const AbstractDownloadLiveState& live = info.live;
    using Self = AbstractUiDownloadInfo;
    assignRunState(live, info.flags & infoRunTimeFlagBuildingFinalDownload, info.flags & infoRunTimeFlagMissingFiles,
                   info.lockReason, info.lockOperation, info.allFilesTypes);
    // An empty set of details becomes an invalid QVariant, which QML sees as undefined and can
    // test for.
    assign(m_details, live.details.isEmpty() ? QVariant() : QVariant(live.details), &Self::detailsChanged);
    emit changed();
}

void AbstractUiDownloadInfo::updateByParentSummInfo()
{
    if (!isParentWithSummary())
        return;
    const AbstractDownloadSummInfo summary = m_parentSummInfoManager->summInfo(m_id);
    using Self = AbstractUiDownloadInfo;
    // The same nine members as in the last block of updateByPersistentInfo(). A member added to
    // one of the two lists needs its line in the other, or it goes stale when the source switches.
    assign(m_resumeSupport, summary.resumeSupport, &Self::resumeSupportChanged);
    assign(m_finished, summary.finished, &Self::finishedChanged);
    assign(m_size, summary.effectiveSize(), &Self::sizeChanged);
    assign(m_selectedSize, summary.effectiveSelectedSize(), &Self::selectedSizeChanged);
    assign(m_bytesDownloaded, summary.bytesDownloaded, &Self::bytesDownloadedChanged);
    assign(m_selectedBytesDownloaded, summary.selectedBytesDownloaded, &Self::selectedBytesDownloadedChanged);
    assign(m_bytesUploaded, summary.bytesUploaded, &Self::bytesUploadedChanged);
    assignError(m_error, summary.error, &Self::errorChanged);
    assign(m_autoStartAllowed, summary.startFlag(false), &Self::autoStartAllowedChanged);
    // For a parent, the summary's animated value fills the place of the flag for building the
    // final download.
    assignRunState(summary.live, summary.animated, summary.hasMissingFiles(), summary.lockReason,
                   summary.lockOperation, summary.allFilesTypes);
    emit changed();
}

void AbstractUiDownloadInfo::updateByScheduleRecord()
{
    if (!m_scheduleRecordsKeeper)
        return;
    // Asks the keeper for the present state instead of relying on which signal came, so added,
    // changed and removed can share one handler. Here changed() is sent just when the answer
    // differs.
    const bool scheduled = m_scheduleRecordsKeeper->contains(m_id);
    if (scheduled == m_scheduled)
        return;
    m_scheduled = scheduled;
    emit scheduledChanged();
    emit changed();
}

void AbstractUiDownloadInfo::onParentSummInfoChanged(const QList<qint64>& ids)
{
    // The signal covers many downloads, and those without this id in the list are ignored.
    if (!ids.contains(m_id))
        return;
    if (isParentWithSummary()) {
        updateByParentSummInfo();
        return;
    }
    // The summary is gone, so the members it had filled are taken from the download's own record
    // and run-time info again. Both calls are needed, as each restores a different part.
    updateByPersistentInfo();
    updateByRunTimeInfo();
}

void AbstractUiDownloadInfo::onScheduleRecordChanged(qint64 id)
{
    if (id == m_id)
        updateByScheduleRecord();
}

void AbstractUiDownloadInfo::forceUpdate()
{
    // Safe order for both kinds of download: for a parent with a summary, the record fills its own
    // members, the summary the shared ones, and the run-time call returns at once.
    updateByPersistentInfo();
    if (m_parentSummInfoManager && m_id != -1 && isParentWithSummary())
        updateByParentSummInfo();
    updateByRunTimeInfo();
    updateByScheduleRecord();
}

QString AbstractUiDownloadInfo::state() const
{
    // The text exists for finished torrents alone. Running wins over paused uploading, so a
    // finished torrent that runs reads as seeding even with its post-finished tasks disabled.
    if (m_moduleUid != torrentModuleUid || !m_finished)
        return {};
    if (m_running)
        return QCoreApplication::translate("QObject", "seeding");
    if (m_disablePostFinishedTasks)
        return QCoreApplication::translate("QObject", "upload paused");
    return {};
}

bool AbstractUiDownloadInfo::canUpload() const
{
    return m_moduleUid == torrentModuleUid;
}

QStringList AbstractUiDownloadInfo::filesDragUriList() const
{
    // The finished state may come from a summary while the paths come from the download's own
    // record, so it is checked here as well.
    if (!m_finished)
        return {};
    QStringList result;
    for (const QString& path : m_topLevelPaths)
        result.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return result;
}

void AbstractUiDownloadInfo::setTitle(const QString& value)
{
    // The pattern of the setters below: a blank record carries the new value, and the mask names
    // the field that counts. A field filled in without its mask bit would not be announced to the
    // changer.
    if (const auto c = changer()) {
        Info request;
        request.title = value;
        c->updateWith(request, Info::Title, BfumSet);
    }
}

void AbstractUiDownloadInfo::setResourceUrl(const QUrl& value)
{
    const auto c = changer();
    // An invalid URL is dropped without a signal, so the property keeps its value.
    if (!c || !value.isValid())
        return;
    Info request;
    request.source.url = value;
    c->updateWith(request, Info::SourceUrl, BfumSet);
}

void AbstractUiDownloadInfo::setDestinationPath(const QString& value)
{
    const auto c = changer();
    if (!c || value.isEmpty())
        return;
    Info request;
    // Type and path belong to the one Destination field, so both are filled. The path is stored
    // with forward slashes; on Windows C:\\Files becomes C:/Files.
    request.destination.type = DdtFolder;
    request.destination.path = QDir::fromNativeSeparators(value);
    c->updateWith(request, Info::Destination, BfumSet);
}

void AbstractUiDownloadInfo::setPriority(AbstractDownloadsUi::DownloadPriority value)
{
    if (const auto c = changer()) {
        Info request;
        request.priority = value;
        c->updateWith(request, Info::Priority, BfumSet);
    }
}

void AbstractUiDownloadInfo::setFlags(quint64 value)
{
    if (const auto c = changer()) {
        Info request;
        // Passes a whole set of flags, so the caller starts from the current value to keep other
        // bits. The switches further down send one bit and its wanted state instead.
        request.flags = value;
        c->updateWith(request, Info::Flags, BfumSet);
    }
}

void AbstractUiDownloadInfo::setExistingFileReaction(AbstractDownloadsUi::DownloadExistingFileReaction value)
{
    if (const auto c = changer()) {
        Info request;
        request.existingFileReaction = value;
        c->updateWith(request, Info::ExistingFileReaction, BfumSet);
    }
}

void AbstractUiDownloadInfo::setAutoStartAllowed(bool value)
{
    // Names a single bit, so the other flags need not be read first. While the download has an
    // error the property still reads false after setting it to true.
    if (const auto c = changer())
        c->changeFlags(infoFlagAutoStartAllowed, value);
}

void AbstractUiDownloadInfo::setSequentialDownload(bool value)
{
    if (const auto c = changer())
        c->changeFlags(infoFlagSequentialDownload, value);
}

void AbstractUiDownloadInfo::setDisablePostFinishedTasks(bool value)
{
    // Once the record has changed, this also alters the text of state() for a finished torrent.
    if (const auto c = changer())
        c->changeFlags(infoFlagDisablePostFinishedTasks, value);
}

void AbstractUiDownloadInfo::setIgnoreURatioLimit(bool value)
{
    if (const auto c = changer())
        c->changeFlags(Info::FlagUploadRatioLimitIgnored, value);
}

QObject* AbstractUiDownloadInfo::fileInfo(int fileIndex)
{
    if (!m_persistentInfoManager)
        return nullptr;
    // Made without a parent, so it belongs to the caller, and each call gives a new object. It
    // shares the manager and so does not depend on this object staying alive.
    return new AbstractUiDownloadFileInfo(m_persistentInfoManager, fileIndex, nullptr);
}

QObject* AbstractUiDownloadInfo::progressMap(int mapSize)
{
    return new AbstractUiDownloadProgressMap(m_persistentInfoManager, -1, mapSize, nullptr);
}

QObject* AbstractUiDownloadInfo::filesTreeListModel()
{
    // Works without a manager too: the model then has no rows. As with the other factories here,
    // the caller owns the result.
    return new AbstractUiDownloadFilesTreeAsListModel(m_persistentInfoManager, nullptr);
}

QObject* AbstractUiDownloadInfo::connectionsModel()
{
    // Gets both sources, as a download's run state may come from its own run-time info or from a
    // summary.
    return new AbstractUiDownloadConnectionsModel(m_runTimeInfoManager, m_parentSummInfoManager, nullptr);
}

QObject* AbstractUiDownloadInfo::subtitlesModel()
{
    return new AbstractUiDownloadSubtitlesInfosModel(m_persistentInfoManager, nullptr);
}

void AbstractUiDownloadInfo::addMirrorUrl(const QUrl& url)
{
    const auto c = changer();
    if (!c || !url.isValid())
        return;
    Info request;
    AbstractDownloadMirrorInfo mirror;
    mirror.source.url = url;
    // Mirrors lie in the rarely used part of the record, which edit() opens for writing. The
    // request holds just the new mirror and is sent with BfumAdd, where the setters use BfumSet.
    request.rarelySet.edit().mirrors.append(mirror);
    c->updateWith(request, Info::Mirror, BfumAdd);
}

bool AbstractUiDownloadInfo::hasLargeEnoughPreviewableMediaFile(qint64 minimumSize)
{
    // The flag is tested on the member copied at the last record pass, which spares the lock and
    // the look at the files for downloads without this support.
    if (!m_persistentInfoManager || !(m_flags & Info::FlagSupportsMediaDownloadToPlayAsap))
        return false;
    const auto& ref = m_persistentInfoManager->infoRef();
    const auto lock = ref.readLocker();
    // Asked of the record itself while the lock is held, so no copy is made; the lock ends with
    // the return.
    return !ref.isNull() && ref.info()->hasLargeEnoughPreviewableMediaFile(minimumSize);
}

int AbstractUiDownloadInfo::nonSkippedFilesCount()
{
    if (!m_persistentInfoManager)
        return -1;
    const auto& ref = m_persistentInfoManager->infoRef();
    const auto lock = ref.readLocker();
    // -1 says that there is no record to count in, as distinct from a count of 0.
    return ref.isNull() ? -1 : ref.info()->selectedFilesCount();
}

int AbstractUiDownloadInfo::firstNonSkippedFileIndex()
{
    if (!m_persistentInfoManager)
        return -1;
    const auto& ref = m_persistentInfoManager->infoRef();
    const auto lock = ref.readLocker();
    // The index is valid for the record as it is under the lock; a caller that keeps it should
    // expect later changes. Without a record it is -1.
    return ref.isNull() ? -1 : ref.info()->firstSelectedFileIndex();
}
