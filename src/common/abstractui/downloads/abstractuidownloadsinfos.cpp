/*
 * Caches one information object per requested id and turns the keeper's signals into the lists
 * that QML receives. Added and changed ids pass through shownIds(), while removed ids go on
 * unfiltered. A reset of the infos, the run-time infos or the schedule records refreshes every
 * cached object. The empty flag is worked out again after an addition, a removal or a reset of the
 * infos, and signalled only when it turns.
 */
#include "downloads/abstractuidownloadsinfos.h"

#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

namespace {

// The one createdBy value that shownIds() lets through.
constexpr int infosCreatedByUser = 1;

} // namespace

AbstractUiDownloadsInfos::AbstractUiDownloadsInfos(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> parentSummInfoManager,
    QSharedPointer<AbstractDownloadsInfosChanger> infosChanger,
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_runTimeInfosKeeper(std::move(runTimeInfosKeeper)),
      m_parentSummInfoManager(std::move(parentSummInfoManager)), m_infosChanger(std::move(infosChanger)),
      m_scheduleRecordsKeeper(std::move(scheduleRecordsKeeper))
{
    using Self = AbstractUiDownloadsInfos;
    if (m_infosKeeper) {
        auto* keeper = m_infosKeeper.data();
        connect(keeper, &AbstractDownloadsInfosKeeper::added, this, &Self::onInfosAdded);
        connect(keeper, &AbstractDownloadsInfosKeeper::changed, this, &Self::onInfosChanged);
        connect(keeper, &AbstractDownloadsInfosKeeper::removed, this, &Self::onInfosRemoved);
        connect(keeper, &AbstractDownloadsInfosKeeper::reseted, this, &Self::onInfosReseted);
    }
    // A reset names no ids to forceUpdateAll(), so all cached objects are refreshed.
    if (m_runTimeInfosKeeper)
        connect(m_runTimeInfosKeeper.data(), &AbstractDownloadsRunTimeInfosKeeper::reseted, this,
                &Self::forceUpdateAll);
    if (m_scheduleRecordsKeeper)
        connect(m_scheduleRecordsKeeper.data(), &AbstractDownloadsScheduleRecordsKeeper::reseted, this,
                &Self::forceUpdateAll);
    // Set without a signal, as nothing can be connected during construction.
    m_empty = !m_infosKeeper || m_infosKeeper->isEmpty();
}

AbstractUiDownloadsInfos::~AbstractUiDownloadsInfos() = default;

AbstractUiDownloadInfo* AbstractUiDownloadsInfos::info(qint64 id)
{
    if (id == -1)
        return nullptr;
    // value() gives null for an id that is not cached, so a first request goes on to create the
    // object.
    if (AbstractUiDownloadInfo* cached = m_cache.value(id))
        return cached;
    // Both managers are made for this id alone and handed to the new object; this class keeps no
    // pointer to them.
    const auto persistent =
        makeTrackedQObject<AbstractDownloadPersistentInfoManager>(id, m_infosKeeper, m_infosChanger, nullptr);
    const auto runTime = makeTrackedQObject<AbstractDownloadRunTimeInfoManager>(id, m_runTimeInfosKeeper, nullptr);
    // With this as parent, the object is deleted together with the cache's owner, and the QML
    // engine does not take ownership of it when info() returns it.
    auto* object = trackQObject(
        new AbstractUiDownloadInfo(persistent, m_parentSummInfoManager, runTime, m_scheduleRecordsKeeper, this));
    // Entries are not dropped on removal, so a page still bound to a removed download keeps a
    // valid pointer.
    m_cache.insert(id, object);
    return object;
}

QVariantList AbstractUiDownloadsInfos::shownIds(const QList<qint64>& ids) const
{
    QVariantList result;
    if (!m_infosKeeper)
        return result;
    // One lock spans the loop, because infoRefNoLock() takes none itself. For ids 3, 5 and 8,
    // where 5 has createdBy 0 and 8 has no record, the result is just 3.
    const auto lock = m_infosKeeper->readLock();
    for (qint64 id : ids) {
        const auto ref = m_infosKeeper->infoRefNoLock(id);
        if (!ref.isNull() && ref.info()->createdBy == infosCreatedByUser)
            result.append(id);
    }
    return result;
}

void AbstractUiDownloadsInfos::updateEmpty()
{
    // A missing keeper counts as empty, as in the constructor.
    const bool empty = !m_infosKeeper || m_infosKeeper->isEmpty();
    if (empty == m_empty)
        return;
    m_empty = empty;
    emit emptyChanged();
}

void AbstractUiDownloadsInfos::onInfosReseted()
{
    // The objects are refreshed before emptyChanged() can go out, so its listeners find them
    // already updated.
    forceUpdateAll();
    updateEmpty();
}

void AbstractUiDownloadsInfos::onInfosAdded(const QList<qint64>& ids)
{
    // A batch without shown downloads emits nothing, but the empty flag is still checked.
    const QVariantList shown = shownIds(ids);
    if (!shown.isEmpty())
        emit added(shown);
    updateEmpty();
}

void AbstractUiDownloadsInfos::onInfosChanged(const QList<qint64>& ids)
{
    const QVariantList shown = shownIds(ids);
    if (!shown.isEmpty())
        emit changed(shown);
}

void AbstractUiDownloadsInfos::onInfosRemoved(const QList<qint64>& ids)
{
    // No createdBy filter here, so listeners must accept ids that added() never reported to them.
    QVariantList all;
    all.reserve(ids.size());
    for (qint64 id : ids)
        all.append(id);
    emit removed(all);
    updateEmpty();
}

void AbstractUiDownloadsInfos::forceUpdateAll()
{
    // A copy: an update may make QML ask for further objects.
    const auto objects = m_cache.values();
    for (AbstractUiDownloadInfo* object : objects)
        object->forceUpdate();
}
