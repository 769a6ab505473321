#include "models/abstractuidownloadsmodel.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "qtapplogstream.h"
#include "tags/abstractuidownloadstagsmanager.h"
#include "trackers/abstractuidownloadslogics.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <latch>
#include <optional>
#include <thread>
#include <utility>

namespace {

constexpr quint64 s_modelRunTimeMissingFilesFlag = 0x4;

const QHash<int, QByteArray>& downloadsModelRoleNames()
{
    static const QHash<int, QByteArray> names = {
        {257, "title"},
        {258, "url"},
        {259, "downloadSpeed"},
        {260, "uploadSpeed"},
        {261, "size"},
        {262, "selectedSize"},
        {263, "bytesDownloaded"},
        {264, "selectedBytesDownloaded"},
        {265, "added"},
        {266, "finishedTime"},
        {267, "id"},
        {268, "finished"},
        {269, "running"},
        {270, "checked"},
        {271, "error"},
        {272, "destinationPath"},
        {273, "autoStartAllowed"},
        {274, "finalDownload"},
        {275, "allocating"},
        {276, "allocatingProgress"},
        {277, "checkingFiles"},
        {278, "checkingFilesProgress"},
        {279, "downloading"},
        {280, "downloadingProgress"},
        {281, "uploading"},
        {282, "uploadingProgress"},
        {283, "mergingFiles"},
        {284, "mergingFilesProgress"},
        {285, "missingFiles"},
        {286, "missingStorage"},
        {287, "priority"},
        {288, "lockReason"},
        {289, "loRunning"},
        {290, "loProgress"},
        {291, "loError"},
        {292, "scheduled"},
        {293, "flags"},
        {294, "hasChildDownloads"},
        {295, "fileCount"},
    };
    return names;
}

bool modelIsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether the entry's lower-case title holds the lower-case filter. An ASCII
// title never holds a filter that is not ASCII.
bool modelTitleMatches(const AbstractDownloadsSortedPersistentInfos::Item& item, bool filterIsAscii,
                       const QByteArrayMatcher& asciiMatcher, const QStringMatcher& wideMatcher)
{
    if (item.foldedTitleWide)
        return wideMatcher.indexIn(item.wideFoldedTitle()) >= 0;
    return filterIsAscii && asciiMatcher.indexIn(item.foldedTitle.constData(), item.foldedTitle.size()) >= 0;
}

// How many rows ahead a reset asks for the records, and for their texts and
// files once the records have come.
constexpr qsizetype s_modelPrefetchDistance = 16;
// From this many, a reset's new rows are made by two threads, each taking
// the next block of them while any is left: their reads of the scattered
// records are most of the list's start.
constexpr qsizetype s_modelRowsOnTwoThreads = 2048;
constexpr qsizetype s_modelRowsBlock = 256;
constexpr qsizetype s_modelTextsPrefetchDistance = 8;
// A first list's rows made before the window goes on: more than any first
// page shows.
constexpr qsizetype s_modelRowsMadeFirst = 512;

// A reset's rows read the records scattered over the heap, and the texts and
// files they point to: most of the pass waits for those loads.
void modelPrefetchRecord(const AbstractDownloadPersistentInfo* info)
{
    if (!info)
        return;
    __builtin_prefetch(&info->flags);
    __builtin_prefetch(&info->source);
    __builtin_prefetch(&info->title);
    __builtin_prefetch(&info->files);
}

void modelPrefetchRecordTexts(const AbstractDownloadPersistentInfo* info)
{
    if (!info)
        return;
    __builtin_prefetch(info->title.constData());
    __builtin_prefetch(info->files.constData());
    __builtin_prefetch(info->destination.path.constData());
}

// Each caller takes the next block of rows while any is left, so that the
// thread that gets more of its processor makes more of them.
template <typename InfoAt, typename MakeRow>
void modelMakeRowsInBlocks(qsizetype count, std::atomic<qsizetype>& nextBlock, InfoAt infoAt, MakeRow makeRow)
{
    for (;;) {
        const qsizetype from = nextBlock.fetch_add(s_modelRowsBlock, std::memory_order_relaxed);
        if (from >= count)
            return;
        const qsizetype to = std::min(count, from + s_modelRowsBlock);
        for (qsizetype i = from; i < std::min(to, from + s_modelPrefetchDistance); ++i)
            modelPrefetchRecord(infoAt(i));
        for (qsizetype i = from; i < to; ++i) {
            if (i + s_modelPrefetchDistance < to)
                modelPrefetchRecord(infoAt(i + s_modelPrefetchDistance));
            if (i + s_modelTextsPrefetchDistance < to)
                modelPrefetchRecordTexts(infoAt(i + s_modelTextsPrefetchDistance));
            makeRow(i);
        }
    }
}

const AbstractDownloadRunTimeInfo& modelNoRunTime()
{
    // A download without a run-time record shows an idle one's values.
    static const AbstractDownloadRunTimeInfo none;
    return none;
}

// Ascending, without repeats.
QList<int> mergedRoles(const QList<int>& a, const QList<int>& b)
{
    QList<int> result = a + b;
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace

struct AbstractUiDownloadsModel::RowsBeside
{
    // The entries from the first page's end on, copied: the view's own list
    // may change on this thread while the rows are made.
    std::vector<std::pair<qint64, const AbstractDownloadPersistentInfo*>> entries;
    QtReadLock viewLock;
    QtReadLock runTimeLock;
    std::latch held{1};
    std::latch listed{1};
    std::latch othersDone{1};
    std::atomic<qsizetype> nextBlock{0};
    std::thread threads[2];
};

AbstractUiDownloadsModel::AbstractUiDownloadsModel(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> parentSummInfoManager,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
    QSharedPointer<AbstractUiDownloadsTagsManager> tagsManager, QSharedPointer<AbstractUiDownloadsLogics> logics,
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger, QObject* parent)
    : QAbstractListModel(parent), m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfosKeeper(std::move(runTimeInfosKeeper)), m_parentSummInfoManager(std::move(parentSummInfoManager)),
      m_scheduleRecordsKeeper(std::move(scheduleRecordsKeeper)), m_tagsManager(std::move(tagsManager)),
      m_logics(std::move(logics)), m_infosChanger(std::move(infosChanger))
{
    using Self = AbstractUiDownloadsModel;
    using View = AbstractDownloadsSortedPersistentInfos;
    connect(this, &QAbstractItemModel::rowsInserted, this, &Self::rowCountChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &Self::rowCountChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &Self::rowCountChanged);

    View::Filter filter = [this](quint8 dataFlags, const View::Item& item, const AbstractDownloadPersistentInfo& info,
                                 const AbstractDownloadRunTimeInfo& runTimeInfo, bool hasSummInfo,
                                 const AbstractDownloadSummInfo& summInfo) {
        return isFilteredOut(dataFlags, item, info, runTimeInfo, hasSummInfo, summInfo);
    };
    // No filter is set yet: the first sort looks up no record beside the entries.
    m_view = trackQObject(new View(m_infosKeeper, m_runTimeInfosKeeper, m_parentSummInfoManager,
                                   m_scheduleRecordsKeeper, false, {AdpiSortByCreationTime, 1}, std::move(filter),
                                   filterNeeds(), this));

    connect(m_view, &View::reseted, this, &Self::onInfosReseted);
    connect(m_view, &View::added, this, &Self::onInfosAdded);
    connect(m_view, &View::changed, this, &Self::onInfosChanged);
    connect(m_view, &View::removed, this, &Self::onInfosRemoved);
    auto* runTime = m_runTimeInfosKeeper.data();
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::reseted, this, &Self::onInfos2Reseted);
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::added, this, &Self::onInfos2Added);
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::changed, this, &Self::onInfos2Changed);
    connect(runTime, &AbstractDownloadsRunTimeInfosKeeper::removed, this, &Self::onInfos2Removed);
    if (m_parentSummInfoManager)
        connect(m_parentSummInfoManager.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
                &Self::onParentSummInfoChanged);
    if (m_scheduleRecordsKeeper) {
        auto* schedules = m_scheduleRecordsKeeper.data();
        connect(schedules, &AbstractDownloadsScheduleRecordsKeeper::reseted, this, [this] {
            m_unlistedRows.clear();
            onScheduleRecordsReseted();
        });
        connect(schedules, &AbstractDownloadsScheduleRecordsKeeper::added, this, &Self::onScheduleRecordAdded);
        connect(schedules, &AbstractDownloadsScheduleRecordsKeeper::removed, this, &Self::onScheduleRecordRemoved);
    }
    if (m_tagsManager) {
        connect(m_tagsManager.data(), &AbstractUiDownloadsTagsManager::downloadsTagsChanged, this,
                &Self::onDownloadsTagsChanged);
        connect(m_tagsManager.data(), &AbstractUiDownloadsTagsManager::wasReset, this, &Self::onDownloadsTagsWasReset);
    }
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this, &Self::onPersistentInfosRemoved);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::changed, this, &Self::onPersistentInfosChanged);

    // The view came sorted and filtered over the run-time records already,
    // and each row reads its run-time record and schedule as it is made: a
    // run-time pass here would sort the whole list a second time.
    if (m_view->count() > 0) {
        m_firstListRowsBeside = true;
        onInfosReseted();
        m_firstListRowsBeside = false;
    }

    m_checkedIdsTimer = new QTimer(this);
    m_checkedIdsTimer->setSingleShot(true);
    m_checkedIdsTimer->setInterval(3);
    connect(m_checkedIdsTimer, &QTimer::timeout, this, &Self::updateCheckedIds);
    connect(this, &QAbstractItemModel::dataChanged, m_checkedIdsTimer, qOverload<>(&QTimer::start));
    connect(this, &QAbstractItemModel::rowsRemoved, m_checkedIdsTimer, qOverload<>(&QTimer::start));
    updateCheckedIds();
}

AbstractUiDownloadsModel::~AbstractUiDownloadsModel()
{
    // Its threads write into the rows and call back here.
    if (m_rowsBeside) {
        for (std::thread& thread : m_rowsBeside->threads)
            thread.join();
        m_rowsBeside.reset();
    }
    // The view calls back into this object's filter: it goes first.
    delete m_view;
}

int AbstractUiDownloadsModel::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return int(m_rows.size() - m_gapSize);
}

QVariant AbstractUiDownloadsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() != 0)
        return QVariant();
    return rowAt(index.row()).value(role, m_checkEpoch);
}

Qt::ItemFlags AbstractUiDownloadsModel::flags(const QModelIndex& index) const
{
    // The root is no item: it takes no extra flags.
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> AbstractUiDownloadsModel::roleNames() const
{
    return downloadsModelRoleNames();
}

AbstractDownloadPersistentInfoSortByPlusOrder AbstractUiDownloadsModel::sortBy() const
{
    return m_view->sortBy();
}

void AbstractUiDownloadsModel::setSortBy(AbstractDownloadPersistentInfoSortByPlusOrder sort)
{
    m_keepRowsOnReset = true;
    m_view->setSortBy(sort);
    m_keepRowsOnReset = false;
    scheduleCanMoveRefresh();
}

quint8 AbstractUiDownloadsModel::filterNeeds() const
{
    // Only the records the filters set now read: a list without them looks
    // up no run-time record or summary for each download.
    using View = AbstractDownloadsSortedPersistentInfos;
    // The creator and parent come with the entries, the folded titles once asked for.
    const int s = m_downloadsStatesFilter;
    const bool byFinished = bool(s & AbstractDownloadsUi::FilterFinished) != bool(s & AbstractDownloadsUi::FilterNonFinished);
    quint8 needs = byFinished ? View::FilterNeedsPersistentInfo : 0;
    if (!m_loweredTitleFilter.isEmpty())
        needs |= View::FilterNeedsFoldedTitle;
    if (m_missingFilesFilter != AbstractDownloadsUi::MffOff || m_downloadsStatesFilter != 0)
        needs |= View::FilterNeedsSummInfo;
    if (m_missingFilesFilter != AbstractDownloadsUi::MffOff || (m_downloadsStatesFilter & AbstractDownloadsUi::FilterRunning))
        needs |= View::FilterNeedsRunTimeInfo;
    return needs;
}

void AbstractUiDownloadsModel::rebuildKeepingRows(bool partial)
{
    m_view->setFilterNeeds(filterNeeds());
    m_keepRowsOnReset = true;
    m_view->rebuild(partial);
    m_keepRowsOnReset = false;
}

bool AbstractUiDownloadsModel::isFilteredOut(quint8 dataFlags, const AbstractDownloadsSortedPersistentInfos::Item& item,
                                             const AbstractDownloadPersistentInfo& info,
                                             const AbstractDownloadRunTimeInfo& runTimeInfo, bool hasSummInfo,
                                             const AbstractDownloadSummInfo& summInfo) const
{
    Q_UNUSED(dataFlags);
    if (item.createdBy != 1)
        return true;
    bool missing = false;
    if (m_missingFilesFilter != AbstractDownloadsUi::MffOff) {
        missing = hasSummInfo ? summInfo.allFilesMissing : bool(runTimeInfo.flags & s_modelRunTimeMissingFilesFlag);
        if (missing != (m_missingFilesFilter == AbstractDownloadsUi::MffAcceptMissingFiles))
            return true;
    }
    const qint64 parent = item.parentDownloadId;
    const qlonglong p = m_parentDownloadIdFilter;
    const bool missingChildShown =
        missing && parent != -1 && p != -2 && p != parent && !summInfo.allFilesMissing;
    if (!missingChildShown && p != -2 && p != parent)
        return true;
    const int s = m_downloadsStatesFilter;
    if (s != 0) {
        const bool wantFinished = s & AbstractDownloadsUi::FilterFinished;
        const bool wantNonFinished = s & AbstractDownloadsUi::FilterNonFinished;
        if (wantFinished != wantNonFinished) {
            const bool finished = hasSummInfo ? summInfo.finished : info.isFinishedFinalDownload();
            if (finished != wantFinished)
                return true;
        }
        if (s & AbstractDownloadsUi::FilterRunning) {
            const bool running = hasSummInfo ? summInfo.live->running : runTimeInfo.live->running;
            if (!running)
                return true;
        }
    }
    if (!m_loweredTitleFilter.isEmpty() &&
        !modelTitleMatches(item, m_titleFilterIsAscii, m_asciiTitleMatcher, m_wideTitleMatcher))
        return true;
    if (m_tagIdFilter != 0) {
        const QList<int> tags = m_tagsManager ? m_tagsManager->downloadTags(item.id) : QList<int>();
        return !std::binary_search(tags.cbegin(), tags.cend(), m_tagIdFilter);
    }
    return false;
}

void AbstractUiDownloadsModel::setDownloadsStatesFilter(int filter)
{
    if (filter == m_downloadsStatesFilter)
        return;
    m_downloadsStatesFilter = filter;
    rebuildKeepingRows(false);
    emit downloadsStatesFilterChanged();
}

void AbstractUiDownloadsModel::setMissingFilesFilter(AbstractDownloadsUi::DownloadsWithMissingFilesFilter filter)
{
    if (filter == m_missingFilesFilter)
        return;
    m_missingFilesFilter = filter;
    rebuildKeepingRows(false);
    emit missingFilesFilterChanged();
}

void AbstractUiDownloadsModel::setTagIdFilter(int id)
{
    if (id == m_tagIdFilter)
        return;
    m_tagIdFilter = id;
    rebuildKeepingRows(false);
    emit tagIdFilterChanged();
}

void AbstractUiDownloadsModel::setParentDownloadIdFilter(qlonglong id)
{
    if (id == m_parentDownloadIdFilter)
        return;
    m_parentDownloadIdFilter = id;
    rebuildKeepingRows(false);
    emit parentDownloadIdFilterChanged();
    scheduleCanMoveRefresh();
}

void AbstractUiDownloadsModel::setDownloadsTitleFilter(const QString& filter)
{
    if (filter == m_downloadsTitleFilter)
        return;
    // Typing on at the end only narrows the list.
    const bool partial = filter.size() > m_downloadsTitleFilter.size() && filter.startsWith(m_downloadsTitleFilter);
    m_downloadsTitleFilter = filter;
    m_loweredTitleFilter = filter.toLower();
    m_titleFilterIsAscii = modelIsAscii(m_loweredTitleFilter);
    m_asciiTitleMatcher.setPattern(m_titleFilterIsAscii ? m_loweredTitleFilter.toLatin1() : QByteArray());
    m_wideTitleMatcher.setPattern(m_loweredTitleFilter);
    m_wideTitleMatcher.setCaseSensitivity(Qt::CaseSensitive);
    rebuildKeepingRows(partial);
    emit downloadsTitleFilterChanged();
}

AbstractUiDownloadsModel::Row AbstractUiDownloadsModel::freshRow(qint64 id, const AbstractDownloadPersistentInfo* info,
                                                                 const AbstractDownloadRunTimeInfo* runTime,
                                                                 AbstractUiDownloadsModelErrorTexts& texts) const
{
    Row row;
    std::optional<AbstractDownloadSummInfo> summ;
    if (m_parentSummInfoManager && m_parentSummInfoManager->hasSummInfo(id))
        summ = m_parentSummInfoManager->summInfo(id);
    row.fill(id, info, runTime ? *runTime : modelNoRunTime(), summ ? &*summ : nullptr, texts);
    row.setBool(Row::ScheduledRole, m_scheduleRecordsKeeper && m_scheduleRecordsKeeper->contains(id));
    return row;
}

void AbstractUiDownloadsModel::makeFreshRowsOnTwoThreads(
    const QList<AbstractDownloadsSortedPersistentInfos::Item>& items, const QtReadLock& runTimeLock)
{
    // Both threads read under this thread's locks, held until the other
    // thread has ended; a row's own reads (summaries, schedules) lock by
    // themselves, as this thread's do. Blocks, not halves: at the start the
    // second thread shares its processor with the backend's trackers, and
    // this one waited for the other's half.
    const qsizetype count = items.size();
    m_rows.resize(size_t(count));
    std::atomic<qsizetype> nextBlock{0};
    auto make = [this, &items, &runTimeLock, &nextBlock, count] {
        AbstractUiDownloadsModelErrorTexts texts;
        modelMakeRowsInBlocks(
            count, nextBlock, [&items](qsizetype i) { return items[i].info.info(); },
            [this, &items, &runTimeLock, &texts](qsizetype i) {
                const AbstractDownloadsSortedPersistentInfos::Item& item = items[i];
                const AbstractDownloadRunTimeInfo* runTime = m_runTimeInfosKeeper->findNoLock(item.id, runTimeLock);
                m_rows[size_t(i)] = std::make_unique<Row>(freshRow(item.id, item.info.info(), runTime, texts));
            });
    };
    std::thread second(make);
    make();
    second.join();
}

void AbstractUiDownloadsModel::makeFirstListRowsBeside()
{
    auto beside = std::make_unique<RowsBeside>();
    RowsBeside* job = beside.get();
    // The thread that takes the locks lets them go: they are a thread's own.
    auto make = [this, job](bool holder) {
        if (holder) {
            job->viewLock = m_view->readLock();
            job->runTimeLock = m_runTimeInfosKeeper->readLock();
            job->held.count_down();
        }
        job->listed.wait();
        AbstractUiDownloadsModelErrorTexts texts;
        const size_t first = m_rowsBesideFrom;
        modelMakeRowsInBlocks(
            qsizetype(job->entries.size()), job->nextBlock,
            [job](qsizetype i) { return job->entries[size_t(i)].second; },
            [this, job, first, &texts](qsizetype i) {
                const auto& [id, info] = job->entries[size_t(i)];
                const AbstractDownloadRunTimeInfo* runTime = m_runTimeInfosKeeper->findNoLock(id, job->runTimeLock);
                m_rows[first + size_t(i)] = std::make_unique<Row>(freshRow(id, info, runTime, texts));
            });
        if (!holder) {
            job->othersDone.count_down();
            return;
        }
        job->othersDone.wait();
        // The engine may write again at once; the list's thread joins at its
        // next turn, or at its first read of a later row.
        job->runTimeLock.reset();
        job->viewLock.reset();
        QMetaObject::invokeMethod(this, [this] { finishRows(); }, Qt::QueuedConnection);
    };
    job->threads[0] = std::thread(make, true);
    job->threads[1] = std::thread(make, false);
    job->held.wait();

    const QList<AbstractDownloadsSortedPersistentInfos::Item>& items = m_view->items();
    const qsizetype count = items.size();
    const qsizetype first = std::min(count, s_modelRowsMadeFirst);
    m_rows.resize(size_t(count));
    AbstractUiDownloadsModelErrorTexts texts;
    for (qsizetype i = 0; i < first; ++i) {
        const AbstractDownloadsSortedPersistentInfos::Item& item = items[i];
        const AbstractDownloadRunTimeInfo* runTime = m_runTimeInfosKeeper->findNoLock(item.id, job->runTimeLock);
        m_rows[size_t(i)] = std::make_unique<Row>(freshRow(item.id, item.info.info(), runTime, texts));
    }
    job->entries.reserve(size_t(count - first));
    for (qsizetype i = first; i < count; ++i)
        job->entries.emplace_back(items[i].id, items[i].info.info());
    m_rowsBesideFrom = size_t(first);
    m_rowsBeside = std::move(beside);
    job->listed.count_down();
}

void AbstractUiDownloadsModel::finishRows() const
{
    if (!m_rowsBeside)
        return;
    for (std::thread& thread : m_rowsBeside->threads)
        thread.join();
    OMX_LOG_DEFAULT << "[AbstractUiDownloadsModel]: the first list's " << m_rows.size() << " rows made, "
                    << m_rowsBeside->entries.size() << " of them beside";
    m_rowsBeside.reset();
    emit const_cast<AbstractUiDownloadsModel*>(this)->rowsMade();
}

bool AbstractUiDownloadsModel::listsSameDownloads() const
{
    const QList<AbstractDownloadsSortedPersistentInfos::Item>& items = m_view->items();
    if (items.isEmpty() || items.size() != rowCount())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].id != rowAt(int(i)).id())
            return false;
    }
    return true;
}

void AbstractUiDownloadsModel::tellChangedRows(const QList<std::pair<int, QList<int>>>& changes)
{
    // Neighbouring rows go in one signal with the roles any of them changed:
    // a change of every download (its files found missing) would otherwise
    // reach each view and the figures once per row.
    for (qsizetype i = 0; i < changes.size();) {
        qsizetype j = i;
        quint64 roles = Row::roleBits(changes[i].second);
        while (j + 1 < changes.size() && changes[j + 1].first == changes[j].first + 1)
            roles |= Row::roleBits(changes[++j].second);
        emit dataChanged(index(changes[i].first), index(changes[j].first), Row::rolesOf(roles));
        i = j + 1;
    }
}

void AbstractUiDownloadsModel::refreshAllRowsInPlace()
{
    AbstractUiDownloadsModelErrorTexts texts;
    QList<std::pair<int, QList<int>>> changes;
    {
        const auto lock = m_view->readLock();
        // In place, as a reset's rows read them: a copy held here makes the
        // engine's next write copy every record.
        const auto runTimeLock = m_runTimeInfosKeeper->readLock();
        for (int p = 0; p < rowCount(); ++p) {
            const AbstractDownloadsSortedPersistentInfos::Item& item = m_view->item(p);
            Row& row = rowAt(p);
            const bool hasSummInfo = m_parentSummInfoManager && m_parentSummInfoManager->hasSummInfo(item.id);
            QList<int> roles;
            if (hasSummInfo)
                roles = row.updateByParentSummInfo(m_parentSummInfoManager->summInfo(item.id), texts);
            roles += row.updateByPersistentInfo(item.id, item.info.info(), hasSummInfo, texts);
            const AbstractDownloadRunTimeInfo* runTime = m_runTimeInfosKeeper->findNoLock(item.id, runTimeLock);
            roles += row.updateByRunTimeInfo(runTime ? *runTime : modelNoRunTime(), hasSummInfo, texts);
            if (!roles.isEmpty())
                changes.append({p, roles});
        }
    }
    tellChangedRows(changes);
}

void AbstractUiDownloadsModel::onInfosReseted()
{
    finishRows();
    const bool keepRows = m_keepRowsOnReset;
    // The same downloads in the same order (a run-time reset, a filter that
    // left the list as it was): the rows change in place, without a reset
    // that would lose the views' positions and the check boxes.
    if (listsSameDownloads()) {
        if (!keepRows)
            refreshAllRowsInPlace();
        onScheduleRecordsReseted();
        return;
    }
    beginResetModel();
    ++m_checkEpoch;
    std::vector<std::unique_ptr<Row>> previous;
    previous.swap(m_rows);
    m_gapBegin = m_gapSize = 0;
    m_rows.reserve(size_t(m_view->count()));
    // A new sort key only reorders the rows.
    const std::vector<int>& from = m_view->positionsBeforeReset();
    const bool reorders = keepRows && !from.empty() && from.size() == previous.size() &&
                          qsizetype(from.size()) == m_view->count();
    QHash<qint64, size_t> previousById;
    if (keepRows && !reorders) {
        previousById.reserve(qsizetype(previous.size()));
        for (size_t i = 0; i < previous.size(); ++i)
            previousById.insert(previous[i]->id(), i);
    } else {
        m_unlistedRows.clear();
    }
    AbstractUiDownloadsModelErrorTexts texts;
    const bool beside = m_firstListRowsBeside && !keepRows && m_view->count() >= s_modelRowsOnTwoThreads;
    if (beside) {
        makeFirstListRowsBeside();
    } else {
        const auto lock = m_view->readLock();
        // Run-time records are read in place, and only for new rows.
        QtReadLock runTimeLock;
        for (int p : reorders ? from : std::vector<int>())
            m_rows.push_back(std::move(previous[size_t(p)]));
        static const QList<AbstractDownloadsSortedPersistentInfos::Item> s_none;
        const QList<AbstractDownloadsSortedPersistentInfos::Item>& items = reorders ? s_none : m_view->items();
        if (!keepRows && items.size() >= s_modelRowsOnTwoThreads) {
            runTimeLock = m_runTimeInfosKeeper->readLock();
            makeFreshRowsOnTwoThreads(items, runTimeLock);
        }
        for (qsizetype i = qsizetype(m_rows.size()); i < items.size(); ++i) {
            const AbstractDownloadsSortedPersistentInfos::Item& item = items[i];
            if (!keepRows) {
                if (i + s_modelPrefetchDistance < items.size())
                    modelPrefetchRecord(items[i + s_modelPrefetchDistance].info.info());
                if (i + s_modelTextsPrefetchDistance < items.size())
                    modelPrefetchRecordTexts(items[i + s_modelTextsPrefetchDistance].info.info());
            }
            // Kept rows followed the schedules all along; new ones read theirs.
            if (keepRows) {
                std::unique_ptr<Row> kept;
                const auto it = previousById.constFind(item.id);
                if (it != previousById.cend()) {
                    kept = std::move(previous[it.value()]);
                } else if (const auto unlisted = m_unlistedRows.find(item.id); unlisted != m_unlistedRows.end()) {
                    kept = std::move(unlisted->second);
                    m_unlistedRows.erase(unlisted);
                }
                if (kept) {
                    m_rows.push_back(std::move(kept));
                    continue;
                }
            }
            if (!runTimeLock)
                runTimeLock = m_runTimeInfosKeeper->readLock();
            const AbstractDownloadRunTimeInfo* runTime = m_runTimeInfosKeeper->findNoLock(item.id, runTimeLock);
            m_rows.push_back(std::make_unique<Row>(freshRow(item.id, item.info.info(), runTime, texts)));
        }
    }
    endResetModel();
    for (std::unique_ptr<Row>& row : previous) {
        if (row)
            m_unlistedRows.insert_or_assign(row->id(), std::move(row));
    }
    if (m_allCheckState != Qt::Unchecked) {
        m_allCheckState = Qt::Unchecked;
        emit allCheckStateChanged();
    }
}

void AbstractUiDownloadsModel::onInfosAdded(QList<int> indices)
{
    finishRows();
    AbstractUiDownloadsModelErrorTexts texts;
    if (!m_unlistedRows.empty()) {
        for (int p : std::as_const(indices)) {
            if (p >= 0 && p < m_view->count())
                m_unlistedRows.erase(m_view->item(p).id);
        }
    }
    for (qsizetype i = 0; i < indices.size();) {
        qsizetype j = i;
        while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
            ++j;
        const int b = indices[i];
        const int c = indices[j];
        beginInsertRows(QModelIndex(), b, c);
        std::vector<std::unique_ptr<Row>> inserted(size_t(c - b + 1));
        m_rows.insert(m_rows.begin() + b, std::make_move_iterator(inserted.begin()),
                      std::make_move_iterator(inserted.end()));
        QList<int> withSummary;
        {
            const auto lock = m_view->readLock();
            for (int p = b; p <= c; ++p) {
                const AbstractDownloadsSortedPersistentInfos::Item& item = m_view->item(p);
                const bool hasSummInfo = m_parentSummInfoManager && m_parentSummInfoManager->hasSummInfo(item.id);
                Row row;
                row.updateByPersistentInfo(item.id, item.info.info(), hasSummInfo, texts);
                m_rows[size_t(p)] = std::make_unique<Row>(std::move(row));
                if (hasSummInfo)
                    withSummary.append(p);
            }
        }
        for (int p : std::as_const(withSummary))
            m_rows[size_t(p)]->updateByParentSummInfo(m_parentSummInfoManager->summInfo(m_rows[size_t(p)]->id()), texts);
        endInsertRows();
        i = j + 1;
    }
    refreshAllCheckState();
    scheduleCanMoveRefresh();
}

void AbstractUiDownloadsModel::onInfosChanged(QList<int> indices)
{
    // The same records in the same places: the rows follow the run-time
    // change themselves, right after the view.
    if (m_view->changeIsRunTimeOnly())
        return;
    AbstractUiDownloadsModelErrorTexts texts;
    auto lock = m_view->readLock();
    for (int i : std::as_const(indices)) {
        if (i < 0 || i >= rowCount() || i >= m_view->count())
            continue;
        Row& row = rowAt(i);
        const qint64 old = row.id();
        const AbstractDownloadsSortedPersistentInfos::Item& item = m_view->item(i);
        const qint64 id = item.id;
        const bool hasSummInfo = m_parentSummInfoManager && m_parentSummInfoManager->hasSummInfo(id);
        QList<int> roles = row.updateByPersistentInfo(id, item.info.info(), hasSummInfo, texts);
        if (old != id) {
            // The view re-sorted: the position shows another download now.
            if (hasSummInfo)
                roles += row.updateByParentSummInfo(m_parentSummInfoManager->summInfo(id), texts);
            roles += row.updateByRunTimeInfo(m_runTimeInfosKeeper->info(id), hasSummInfo, texts);
            const bool scheduled = m_scheduleRecordsKeeper && m_scheduleRecordsKeeper->contains(id);
            if (row.setBool(Row::ScheduledRole, scheduled))
                roles.append(Row::ScheduledRole);
            if (row.setChecked(m_checkedIdsSet.contains(id), m_checkEpoch))
                roles.append(Row::CheckedRole);
            std::sort(roles.begin(), roles.end());
            scheduleCanMoveRefresh();
        }
        if (!roles.isEmpty()) {
            lock.reset();
            emit dataChanged(index(i), index(i), roles);
            lock = m_view->readLock();
        }
    }
}

void AbstractUiDownloadsModel::onInfosRemoved(QList<int> indices)
{
    if (indices.isEmpty())
        return;
    finishRows();
    QVariantList removedIds;
    removedIds.reserve(indices.size());
    // Runs go from the last upwards; the rows between two runs move once,
    // to the end of the gap the removed runs leave.
    m_gapBegin = m_rows.size();
    m_gapSize = 0;
    for (qsizetype j = indices.size() - 1; j >= 0;) {
        qsizetype i = j;
        while (i > 0 && indices[i - 1] == indices[i] - 1)
            --i;
        const int first = indices[i];
        const int last = indices[j];
        j = i - 1;
        if (first < 0 || last >= rowCount())
            continue;
        beginRemoveRows(QModelIndex(), first, last);
        for (int r = first; r <= last; ++r) {
            const qint64 id = rowAt(r).id();
            removedIds.append(QVariant::fromValue(id));
            m_checkedIdsSet.remove(id);
            // Left out by a narrower title: the record is unchanged.
            if (m_keepRowsOnReset)
                m_unlistedRows.insert_or_assign(id, std::move(m_rows[rowIndex(r)]));
        }
        // Kept rows between this run and the gap go to the gap's end.
        const size_t keptBegin = size_t(last) + 1;
        const size_t keptEnd = m_gapBegin;
        const size_t gapEnd = m_gapBegin + m_gapSize;
        std::move_backward(m_rows.begin() + qsizetype(keptBegin), m_rows.begin() + qsizetype(keptEnd),
                           m_rows.begin() + qsizetype(gapEnd));
        m_gapSize += size_t(last - first + 1);
        m_gapBegin = size_t(first);
        endRemoveRows();
    }
    m_rows.erase(m_rows.begin() + qsizetype(m_gapBegin), m_rows.begin() + qsizetype(m_gapBegin + m_gapSize));
    m_gapBegin = m_gapSize = 0;
    refreshAllCheckState();
    scheduleCanMoveRefresh();
    // A parent's list is left only when the parent itself is gone: removing
    // one of its children leaves the others listed.
    if (m_parentDownloadIdFilter >= 0 && !m_infosKeeper->contains(m_parentDownloadIdFilter))
        leaveParentList();
    emit removedFromList(removedIds);
}

void AbstractUiDownloadsModel::forgetUnlisted(const QList<qint64>& ids)
{
    if (m_unlistedRows.empty())
        return;
    for (qint64 id : ids)
        m_unlistedRows.erase(id);
}

void AbstractUiDownloadsModel::onPersistentInfosChanged(const QList<qint64>& ids)
{
    forgetUnlisted(ids);
}

void AbstractUiDownloadsModel::onPersistentInfosRemoved(const QList<qint64>& ids)
{
    forgetUnlisted(ids);
    if (m_parentDownloadIdFilter >= 0 && ids.contains(m_parentDownloadIdFilter))
        leaveParentList();
}

void AbstractUiDownloadsModel::leaveParentList()
{
    m_parentDownloadIdFilter = -1;
    rebuildKeepingRows(false);
    emit parentDownloadIdFilterChanged();
    scheduleCanMoveRefresh();
}

QList<int> AbstractUiDownloadsModel::positionsOf(const QList<qint64>& ids) const
{
    return m_view->findItems(ids).first;
}

void AbstractUiDownloadsModel::runTimeChanged(const QList<qint64>& ids, bool removed)
{
    forgetUnlisted(ids);
    AbstractUiDownloadsModelErrorTexts texts;
    QList<std::pair<int, QList<int>>> changes;
    {
        // In place under one lock, not a copy of each record under a lock of
        // its own; the summaries' lock comes after it, as their keeper takes them.
        const auto runTimeLock = m_runTimeInfosKeeper->readLock();
        for (int p : positionsOf(ids)) {
            if (p >= rowCount())
                continue;
            Row& row = rowAt(p);
            const qint64 id = row.id();
            const AbstractDownloadRunTimeInfo* found =
                removed ? nullptr : m_runTimeInfosKeeper->findNoLock(id, runTimeLock);
            const bool hasSummInfo = m_parentSummInfoManager && m_parentSummInfoManager->hasSummInfo(id);
            QList<int> roles = row.updateByRunTimeInfo(found ? *found : modelNoRunTime(), hasSummInfo, texts);
            if (!roles.isEmpty())
                changes.append({p, std::move(roles)});
        }
    }
    tellChangedRows(changes);
    // The view followed the same run-time change before this, filters and
    // all, and places anew only what its key may move: a full update here
    // re-read every record and re-sorted the list for each change.
}

void AbstractUiDownloadsModel::onInfos2Added(QList<qint64> ids)
{
    runTimeChanged(ids, false);
}

void AbstractUiDownloadsModel::onInfos2Changed(QList<qint64> ids)
{
    runTimeChanged(ids, false);
}

void AbstractUiDownloadsModel::onInfos2Removed(QList<qint64> ids)
{
    runTimeChanged(ids, true);
}

void AbstractUiDownloadsModel::onInfos2Reseted()
{
    // The view follows the same reset first and reports it as its own: the
    // rows were read afresh then. Rows left out hold the old records' values.
    m_unlistedRows.clear();
}

void AbstractUiDownloadsModel::onParentSummInfoChanged(QList<qint64> ids)
{
    forgetUnlisted(ids);
    AbstractUiDownloadsModelErrorTexts texts;
    for (int p : positionsOf(ids)) {
        if (p >= rowCount())
            continue;
        Row& row = rowAt(p);
        const qint64 id = row.id();
        QList<int> roles;
        if (m_parentSummInfoManager->hasSummInfo(id)) {
            roles = row.updateByParentSummInfo(m_parentSummInfoManager->summInfo(id), texts);
        } else {
            // No longer a parent with a summary: its own values come back.
            roles = row.updateByRunTimeInfo(m_runTimeInfosKeeper->info(id), false, texts);
            const auto lock = m_infosKeeper->readLock();
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRefNoLock(id);
            if (!ref.isNull())
                roles = mergedRoles(roles, row.updateByPersistentInfo(id, ref.info(), false, texts));
        }
        if (!roles.isEmpty())
            emit dataChanged(index(p), index(p), roles);
    }
    m_view->update(ids);
}

void AbstractUiDownloadsModel::setScheduled(qlonglong id, bool scheduled)
{
    const int p = m_view->indexOf(id);
    if (p < 0 || p >= rowCount())
        return;
    Row& row = rowAt(p);
    if (row.boolValue(Row::ScheduledRole) == scheduled)
        return;
    row.setBool(Row::ScheduledRole, scheduled);
    emit dataChanged(index(p), index(p), {Row::ScheduledRole});
}

void AbstractUiDownloadsModel::onScheduleRecordAdded(qlonglong id)
{
    // A row left out would miss the change: it is made afresh if listed again.
    forgetUnlisted({id});
    setScheduled(id, true);
}

void AbstractUiDownloadsModel::onScheduleRecordRemoved(qlonglong id)
{
    forgetUnlisted({id});
    setScheduled(id, false);
}

void AbstractUiDownloadsModel::refreshScheduled(int p)
{
    Row& row = rowAt(p);
    const bool scheduled = m_scheduleRecordsKeeper && m_scheduleRecordsKeeper->contains(row.id());
    if (row.boolValue(Row::ScheduledRole) == scheduled)
        return;
    row.setBool(Row::ScheduledRole, scheduled);
    emit dataChanged(index(p), index(p), {Row::ScheduledRole});
}

void AbstractUiDownloadsModel::onScheduleRecordsReseted()
{
    for (int p = 0; p < rowCount(); ++p)
        refreshScheduled(p);
}

void AbstractUiDownloadsModel::onDownloadsTagsChanged(QList<double> downloadsIds)
{
    Q_UNUSED(downloadsIds);
    if (m_tagIdFilter != 0)
        rebuildKeepingRows(false);
}

void AbstractUiDownloadsModel::onDownloadsTagsWasReset()
{
    if (m_tagIdFilter != 0)
        rebuildKeepingRows(false);
}
