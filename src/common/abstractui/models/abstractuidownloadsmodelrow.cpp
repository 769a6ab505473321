/*
 * Holds the values of one row of the downloads list and works out which roles an update changed.
 * Values come from the persistent record and from either the run-time info or a parent's summary;
 * where there is a summary, it also supplies the sizes, the finished flag, the error and the start
 * flag, and the other two paths leave those alone. Each write goes through a compare-and-store
 * step that marks the role as set and collects changed roles as bits, which the update methods
 * turn into a list for the model. Callers therefore have to state correctly whether a summary
 * exists. The check box is kept apart from these sources and is tied to an epoch.
 */
#include "models/abstractuidownloadsmodelrow.h"

#include "appabstracterrortostring.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"
#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include <utility>

namespace {

using Row = AbstractUiDownloadsModelRow;

// Task bits of the live state with their flag and progress roles.
struct ModelRowTask
{
    quint64 bit;
    int flagRole;
    // Position in m_taskProgress; it has to agree with the cases of the progress roles in value().
    int index;
};
constexpr ModelRowTask s_modelRowTasks[] = {
    {0x8, Row::AllocatingRole, 0}, {0x4, Row::CheckingFilesRole, 1}, {0x1, Row::DownloadingRole, 2},
    {0x2, Row::UploadingRole, 3},  {0x10, Row::MergingFilesRole, 4},
};
// This bit is tested in the persistent record's flags and the next one in the run-time info's
// flags: equal values, but different words.
constexpr quint64 s_modelRowAutoStartFlag = 0x4;
constexpr quint64 s_modelRowMissingFilesFlag = 0x4;

// The pair holds the amount done and the total, so 50 of 200 gives 25.0. A task without an entry,
// or with a total of -1 or 0, gives -1.0, which also keeps the division from meeting a zero.
double modelRowTaskProgress(const AbstractDownloadLiveState& live, quint64 task)
{
    const auto it = live.tasksProgress.constFind(static_cast<AbstractDownloadTask>(task));
    if (it == live.tasksProgress.cend() || it->second == -1 || it->second == 0)
        return -1.0;
    return double(it->first) / double(it->second) * 100.0;
}

// Code 4 is left out only in the GenericError category; the same code in another category is an
// error.
bool modelRowIsError(const AbstractError& error)
{
    return error.code != 0 && !(error.code == 4 && error.category == "GenericError");
}

} // namespace

AbstractUiDownloadsModelErrorTexts::AbstractUiDownloadsModelErrorTexts() = default;
// Defined here because the converter's header is included in this file, so its full type is known
// where it is destroyed.
AbstractUiDownloadsModelErrorTexts::~AbstractUiDownloadsModelErrorTexts() = default;

QString AbstractUiDownloadsModelErrorTexts::text(const AbstractError& error)
{
    // No error has no text: most rows never need the converter.
    if (!modelRowIsError(error))
        return QString();
    // Made at the first real error and then kept, so one object passed along many rows builds the
    // converter once.
    if (!m_converter)
        m_converter = std::make_unique<AppAbstractErrorToString>(nullptr);
    return m_converter->toString(error, true);
}

// An empty QVariant means the role was never stored, which is different from a stored false, 0 or
// empty text. The range is tested first, so bit() is asked only about roles that exist.
QVariant AbstractUiDownloadsModelRow::value(int role, quint32 checkEpoch) const
{
    if (role < FirstRole || role > LastRole || !(m_setRoles & bit(role)))
        return QVariant();
    if (role == CheckedRole && m_checkEpoch != checkEpoch)
        return QVariant();
    switch (role) {
    case TitleRole: return m_title;
    case UrlRole: return m_url.toUrl();
    case DownloadSpeedRole: return m_downloadSpeed;
    case UploadSpeedRole: return m_uploadSpeed;
    case SizeRole: return m_size;
    case SelectedSizeRole: return m_selectedSize;
    case BytesDownloadedRole: return m_bytesDownloaded;
    case SelectedBytesDownloadedRole: return m_selectedBytesDownloaded;
    case AddedRole: return m_added;
    case FinishedTimeRole: return m_finishedTime;
    case IdRole: return m_id;
    case ErrorRole: return m_error;
    case DestinationPathRole: return m_destinationPath;
    case AllocatingProgressRole: return m_taskProgress[0];
    case CheckingFilesProgressRole: return m_taskProgress[1];
    case DownloadingProgressRole: return m_taskProgress[2];
    case UploadingProgressRole: return m_taskProgress[3];
    case MergingFilesProgressRole: return m_taskProgress[4];
    case PriorityRole: return m_priority;
    case LockReasonRole: return m_lockReason;
    case LoProgressRole: return m_loProgress;
    case LoErrorRole: return m_loError;
    case FlagsRole: return qulonglong(m_flags);
    case FileCountRole: return m_fileCount;
    // The remaining roles are booleans packed into m_bools. A new role of another type needs its
    // own case, or it would be read from there.
    default: return bool(m_bools & bit(role));
    }
}

// The first store of a role counts as a change even if the value equals what the field already
// holds. Both T parameters must deduce to the same type, which is why some callers cast their
// values.
template <typename T> void AbstractUiDownloadsModelRow::store(int role, T& field, T value, quint64& changed)
{
    if ((m_setRoles & bit(role)) && field == value)
        return;
    field = std::move(value);
    m_setRoles |= bit(role);
    changed |= bit(role);
}

// The counterpart of store() for booleans: one bit in m_setRoles says whether the role has a
// value, the same bit in m_bools says which.
void AbstractUiDownloadsModelRow::storeBool(int role, bool value, quint64& changed)
{
    if ((m_setRoles & bit(role)) && bool(m_bools & bit(role)) == value)
        return;
    m_setRoles |= bit(role);
    m_bools = value ? (m_bools | bit(role)) : (m_bools & ~bit(role));
    changed |= bit(role);
}

bool AbstractUiDownloadsModelRow::setBool(int role, bool value)
{
    quint64 changed = 0;
    storeBool(role, value, changed);
    return changed;
}

quint64 AbstractUiDownloadsModelRow::roleBits(const QList<int>& roles)
{
    quint64 bits = 0;
    for (int role : roles)
        bits |= bit(role);
    return bits;
}

// Goes through the roles in number order, so the list is ascending and free of duplicates.
QList<int> AbstractUiDownloadsModelRow::rolesOf(quint64 bits)
{
    QList<int> roles;
    for (int role = FirstRole; role <= LastRole; ++role) {
        if (bits & bit(role))
            roles.append(role);
    }
    return roles;
}

// A null info leaves the persistent roles unset, the id included, while the live ones are still
// stored. Given a summary, runTime is not read at all.
void AbstractUiDownloadsModelRow::fill(qint64 id, const AbstractDownloadPersistentInfo* info,
                                       const AbstractDownloadRunTimeInfo& runTime, const AbstractDownloadSummInfo* summ,
                                       AbstractUiDownloadsModelErrorTexts& texts)
{
    // A new row tells no one what changed: no list of roles is made.
    quint64 changed = 0;
    if (summ)
        storeLive(nullptr, summ, texts, changed);
    storePersistent(id, info, summ != nullptr, texts, changed);
    if (!summ)
        storeLive(&runTime, nullptr, texts, changed);
}

bool AbstractUiDownloadsModelRow::setChecked(bool value, quint32 checkEpoch)
{
    // The old box is forgotten only when it is next written, so beginning a new epoch needs no
    // pass over the rows. A box checked in epoch 1 and checked again in epoch 2 is reported as
    // changed.
    if (m_checkEpoch != checkEpoch) {
        m_checkEpoch = checkEpoch;
        m_setRoles &= ~bit(CheckedRole);
    }
    return setBool(CheckedRole, value);
}

QList<int> AbstractUiDownloadsModelRow::updateByPersistentInfo(qint64 id, const AbstractDownloadPersistentInfo* info,
                                                               bool hasSummInfo, AbstractUiDownloadsModelErrorTexts& texts)
{
    quint64 changed = 0;
    const bool idChanged = storePersistent(id, info, hasSummInfo, texts, changed);
    // The id is taken out of the bits and appended, so it comes last instead of in number order. A
    // null info gives an empty list.
    QList<int> roles = rolesOf(changed & ~bit(IdRole));
    if (idChanged)
        roles.append(IdRole);
    return roles;
}

// Returns whether the id changed; all other changes are reported through the bits in changed.
bool AbstractUiDownloadsModelRow::storePersistent(qint64 id, const AbstractDownloadPersistentInfo* info,
                                                  bool hasSummInfo, AbstractUiDownloadsModelErrorTexts& texts,
                                                  quint64& changed)
{
    if (!info)
        return false;
    const AbstractDownloadPersistentInfo& r = *info;
    store(TitleRole, m_title, r.effectiveTitle(), changed);
    store(UrlRole, m_url, r.webPageOrResourceUrl(), changed);
    // These fields belong to the summary when there is one. Writing them from both sources would
    // make the values jump with every update and report changes that are none.
    if (!hasSummInfo) {
        store(SizeRole, m_size, r.totalSize(false, false, true), changed);
        store(SelectedSizeRole, m_selectedSize, r.totalSize(true, false, true), changed);
        store(BytesDownloadedRole, m_bytesDownloaded, r.bytesDownloaded(false), changed);
        store(SelectedBytesDownloadedRole, m_selectedBytesDownloaded, r.bytesDownloaded(true), changed);
    }
    store(AddedRole, m_added, r.creationTime, changed);
    store(FinishedTimeRole, m_finishedTime, r.finishedTime, changed);
    if (!hasSummInfo) {
        storeBool(FinishedRole, r.isFinishedFinalDownload(), changed);
        store(ErrorRole, m_error, texts.text(r.lastError), changed);
    }
    store(DestinationPathRole, m_destinationPath, r.destination.path, changed);
    // A record with an error reads as not allowed to start, even with its flag set.
    if (!hasSummInfo)
        storeBool(AutoStartAllowedRole, (r.flags & s_modelRowAutoStartFlag) && !r.hasError(), changed);
    storeBool(FinalDownloadRole, r.isFinalDownload(), changed);
    store(PriorityRole, m_priority, r.priority, changed);
    store(FlagsRole, m_flags, r.flags, changed);
    storeBool(HasChildDownloadsRole, r.hasChildDownloads(), changed);
    store(FileCountRole, m_fileCount, qint64(r.files.size()), changed);
    if ((m_setRoles & bit(IdRole)) && m_id == id)
        return false;
    m_id = id;
    m_setRoles |= bit(IdRole);
    changed |= bit(IdRole);
    return true;
}

// Reads from exactly one source: the summary if given, otherwise rt, which must not be null then.
// The other argument may be null.
void AbstractUiDownloadsModelRow::storeLive(const AbstractDownloadRunTimeInfo* rt, const AbstractDownloadSummInfo* summ,
                                            AbstractUiDownloadsModelErrorTexts& texts, quint64& changed)
{
    const AbstractDownloadLiveState& live = summ ? summ->live : rt->live;
    const AbstractDownloadLockOperationInfo& lo = summ ? summ->lockOperation : rt->lockOperation.get();
    store(DownloadSpeedRole, m_downloadSpeed, live.payloadDownloadSpeed, changed);
    store(UploadSpeedRole, m_uploadSpeed, live.payloadUploadSpeed, changed);
    // Without a summary these roles are filled by storePersistent(), so the run-time info leaves
    // them untouched.
    if (summ) {
        store(SizeRole, m_size, summ->effectiveSize(), changed);
        store(SelectedSizeRole, m_selectedSize, summ->effectiveSelectedSize(), changed);
        store(BytesDownloadedRole, m_bytesDownloaded, summ->bytesDownloaded, changed);
        store(SelectedBytesDownloadedRole, m_selectedBytesDownloaded, summ->selectedBytesDownloaded, changed);
        storeBool(FinishedRole, summ->finished, changed);
    }
    storeBool(RunningRole, live.running, changed);
    if (summ) {
        store(ErrorRole, m_error, texts.text(summ->error), changed);
        storeBool(AutoStartAllowedRole, summ->startFlag(false), changed);
    }
    for (const ModelRowTask& task : s_modelRowTasks) {
        // Flag and progress roles alternate in ascending order.
        storeBool(task.flagRole, live.tasks & task.bit, changed);
        store(task.flagRole + 1, m_taskProgress[task.index], modelRowTaskProgress(live, task.bit), changed);
    }
    storeBool(MissingFilesRole, summ ? summ->hasMissingFiles() : bool(rt->flags & s_modelRowMissingFilesFlag), changed);
    // Stored although it is constant, so that the role reads as false and not as an empty value.
    storeBool(MissingStorageRole, false, changed);
    store(LockReasonRole, m_lockReason, summ ? summ->lockReason : rt->lockReason, changed);
    storeBool(LoRunningRole, lo.running, changed);
    // 30 of 120 gives 25.0; a total of 0 or less gives -1.0, as for the tasks above.
    store(LoProgressRole, m_loProgress,
          lo.totalProgress > 0 ? double(lo.currentProgress) / double(lo.totalProgress) * 100.0 : -1.0, changed);
    store(LoErrorRole, m_loError, texts.text(lo.error), changed);
}

QList<int> AbstractUiDownloadsModelRow::updateByRunTimeInfo(const AbstractDownloadRunTimeInfo& info, bool hasSummInfo,
                                                            AbstractUiDownloadsModelErrorTexts& texts)
{
    quint64 changed = 0;
    // A row with a summary takes its live values from there, so the run-time info changes nothing
    // and the list returned is empty.
    if (!hasSummInfo)
        storeLive(&info, nullptr, texts, changed);
    return rolesOf(changed);
}

QList<int> AbstractUiDownloadsModelRow::updateByParentSummInfo(const AbstractDownloadSummInfo& summ,
                                                               AbstractUiDownloadsModelErrorTexts& texts)
{
    quint64 changed = 0;
    storeLive(nullptr, &summ, texts, changed);
    return rolesOf(changed);
}
