/*
 * Connects the user interface to the engine's build-and-add object: calls go down to the engine,
 * its signals come back as UI signals, and a state is kept per built request in between.
 * onDownloadBuilt stores a snapshot of the first download; add takes the state out, reports what
 * the user changed since, and then asks the engine to add. Requests added before they were built
 * are noted as bare ids, so that no state is stored for them. One mutex guards the states, those
 * ids and the selector-to-request map, and it is released before calls to the engine.
 */
#include "localuidownloadbuildandadd.h"

#include "app/qt/qtqobjectstracker.h"
#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"
#include "inet/qt/download/abstractdownloadtuner.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "local/downloads/dmappuseractionsmanager.h"
#include "localuidownloadresourceversionselector.h"
#include "qtapplogstream.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"

#include <QDate>
#include <QDateTime>
#include <QFloat16>
#include <QThread>
#include <tuple>

namespace {

// Deferred because the last reference can go while the states mutex is held, as when abort removes
// a state. Deleting at once would run the destroyed handler there, and it takes the same mutex.
void deleteSelectorLater(LocalUiDownloadResourceVersionSelector* selector)
{
    selector->deleteLater();
}

} // namespace

LocalUiDownloadBuildAndAdd::LocalUiDownloadBuildAndAdd(QSharedPointer<AbstractDownloadBuildAndAdd> engineBuildAndAdd,
                                                       QSharedPointer<DmAppUserActionsManager> userActions,
                                                       QSharedPointer<AbstractDownloadsNonDlThreadTools> nonDlTools,
                                                       QObject* parent)
    : AbstractUiDownloadBuildAndAdd(parent),
      m_engineBuildAndAdd(std::move(engineBuildAndAdd)),
      m_userActions(std::move(userActions)),
      m_nonDlTools(std::move(nonDlTools))
{
    const AbstractDownloadBuildAndAdd* engine = m_engineBuildAndAdd.data();
    connect(engine, &AbstractDownloadBuildAndAdd::built, this, &LocalUiDownloadBuildAndAdd::onDownloadBuilt);
    connect(engine, &AbstractDownloadBuildAndAdd::failed, this, &LocalUiDownloadBuildAndAdd::onDownloadFailed);
    connect(engine, &AbstractDownloadBuildAndAdd::added, this, &LocalUiDownloadBuildAndAdd::onDownloadAdded);
    connect(engine, &AbstractDownloadBuildAndAdd::aborted, this, &LocalUiDownloadBuildAndAdd::onDownloadAborted);
    connect(engine, &AbstractDownloadBuildAndAdd::addedBuildEnded, this, &AbstractUiDownloadBuildAndAdd::addedBuildEnded);
    connect(engine, &AbstractDownloadBuildAndAdd::finishedRetrievingMoreDownloads, this,
            &LocalUiDownloadBuildAndAdd::onFinishedRetrievingMoreDownloads);
    connect(engine, &AbstractDownloadBuildAndAdd::tagIdChanged, this, &AbstractUiDownloadBuildAndAdd::tagIdChanged);
    // The tools are optional; without them the acceptability checks do nothing and no answer
    // signal follows.
    if (m_nonDlTools) {
        connect(m_nonDlTools.data(), &AbstractDownloadsNonDlThreadTools::acceptableUrl, this,
                &LocalUiDownloadBuildAndAdd::onAcceptableUrl);
        connect(m_nonDlTools.data(), &AbstractDownloadsNonDlThreadTools::acceptableUrls, this,
                &AbstractUiDownloadBuildAndAdd::acceptableUrls);
    }
}

LocalUiDownloadBuildAndAdd::~LocalUiDownloadBuildAndAdd()
{
    // The selectors' destroyed handlers would take the mutex of a dying object.
    QMutexLocker lock(&m_statesMutex);
    for (auto it = m_selectorsRequests.cbegin(); it != m_selectorsRequests.cend(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
}

bool LocalUiDownloadBuildAndAdd::isInObjectThread() const
{
    return QThread::currentThread() == thread();
}

// The job is taken in the caller's thread, before the hop to the engine's. The lambda holds a
// shared reference, so the engine object outlasts a queued call.
void LocalUiDownloadBuildAndAdd::create(AbstractUiNewDownloadsRequest* request)
{
    if (!request)
        return;
    const AbstractNewDownloadsRequestJob job = engineJob(request);
    QMetaObject::invokeMethod(m_engineBuildAndAdd.data(), [engine = m_engineBuildAndAdd, job] { engine->create(job); },
                              engineCallType());
}

// The id is noted as an early add, so onDownloadBuilt stores no state for it and no user changes
// are looked for; -1 stands for no request and is ignored.
void LocalUiDownloadBuildAndAdd::createAndAdd(AbstractUiNewDownloadsRequest* request, qlonglong id,
                                              bool dontAllowAutoStart)
{
    if (!request || id == -1)
        return;
    const AbstractNewDownloadsRequestJob job = engineJob(request);
    {
        // Noted before the engine is called: in the engine's own thread the call below is direct,
        // and a build could end before this function returns.
        QMutexLocker lock(&m_statesMutex);
        m_addedBeforeBuilt.insert(id);
    }
    // One call in the engine's thread: its add is asked before anything of
    // the build can end there.
    QMetaObject::invokeMethod(
        m_engineBuildAndAdd.data(),
        [engine = m_engineBuildAndAdd, job, id, dontAllowAutoStart] {
            engine->create(job);
            engine->add(id, dontAllowAutoStart);
        },
        engineCallType());
}

Qt::ConnectionType LocalUiDownloadBuildAndAdd::engineCallType() const
{
    return m_engineBuildAndAdd->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection;
}

AbstractNewDownloadsRequestJob LocalUiDownloadBuildAndAdd::engineJob(AbstractUiNewDownloadsRequest* request)
{
    // The engine works on the records in its own thread while QML may still
    // change the request's: it gets records of its own.
    AbstractNewDownloadsRequestJob job = request->job();
    // Copying the job copied only shared pointers, so each record is cloned here; null entries
    // stay null and keep their places.
    for (QSharedPointer<AbstractDownloadPersistentInfo>& record : job.request.downloads) {
        if (record)
            record = QSharedPointer<AbstractDownloadPersistentInfo>::create(*record);
    }
    return job;
}

int LocalUiDownloadBuildAndAdd::downloadCount(qlonglong id)
{
    return m_engineBuildAndAdd->downloadCount(id);
}

// Makes a new object on each call, over the engine's own manager and not over the snapshot; null
// when the engine gives no manager. Nothing here keeps the result.
AbstractUiDownloadInfo* LocalUiDownloadBuildAndAdd::downloadInfo(qlonglong id, int index)
{
    QSharedPointer<AbstractDownloadPersistentInfoManager> manager = m_engineBuildAndAdd->infoManager(id, index);
    if (!manager)
        return nullptr;
    return new AbstractUiDownloadInfo(manager, nullptr, nullptr, nullptr);
}

// Looks for a stored selector under the mutex, builds one without it, then locks again to store
// it, since the request may have gone or another caller may have stored its own meanwhile. A
// parent is given only in this object's thread: Qt allows none across threads and won't move an
// object that has one. The caller gets a bare pointer; the entry owns the selector until its state
// is dropped, as by add or abort.
AbstractUiDownloadResourceVersionSelector* LocalUiDownloadBuildAndAdd::resourceVersionSelector(qlonglong id,
                                                                                               int index)
{
    if (index < 0)
        return nullptr;
    {
        QMutexLocker lock(&m_statesMutex);
        const auto it = m_requestStates.constFind(id);
        if (it == m_requestStates.cend() || index >= it->entries.size())
            return nullptr;
        if (const auto& selector = it->entries.at(index).versionSelector)
            return selector.data();
    }

    // Built without the mutex: the proxy may wait for the engine's thread,
    // where code that takes the mutex can run.
    auto* built = new LocalUiDownloadResourceVersionSelector(m_engineBuildAndAdd->resourceVersionSelector(id, index),
                                                             isInObjectThread() ? this : nullptr);
    trackQObject(built);
    // A caller's thread may end before this object does: a selector left
    // there would never get its deferred delete, nor its proxy's signals.
    if (!isInObjectThread())
        built->moveToThread(thread());
    QSharedPointer<LocalUiDownloadResourceVersionSelector> selector(built, &deleteSelectorLater);

    QMutexLocker lock(&m_statesMutex);
    const auto it = m_requestStates.find(id);
    if (it == m_requestStates.end() || index >= it->entries.size())
        return nullptr;
    BuiltDownloadEntry& entry = it->entries[index];
    if (entry.versionSelector)
        return entry.versionSelector.data();
    entry.versionSelector = selector;
    // Only the first download's version is reported at the add, so only its selector is tracked.
    // The direct connections set the flag before the version change returns to its caller, and
    // take a dying selector's address out of the map before it can be reused.
    if (index == 0) {
        m_selectorsRequests.insert(built, id);
        connect(built, &AbstractUiDownloadResourceVersionSelector::selectedVersionChanged, this,
                &LocalUiDownloadBuildAndAdd::onResourceSelectedVersionChanged, Qt::DirectConnection);
        connect(built, &QObject::destroyed, this, &LocalUiDownloadBuildAndAdd::onResourceVersionSelectorDestroyed,
                Qt::DirectConnection);
    }
    return built;
}

void LocalUiDownloadBuildAndAdd::markDownloadAsExcluded(qlonglong id, int index, bool mark)
{
    m_engineBuildAndAdd->markDownloadAsExcluded(id, index, mark);
}

bool LocalUiDownloadBuildAndAdd::isDownloadMarkedAsExcluded(qlonglong id, int index)
{
    return m_engineBuildAndAdd->isDownloadMarkedAsExcluded(id, index);
}

// Reduces values to fewer types, so that the engine and the user-change report get the same form.
// A Short 5 becomes an Int 5 and a 16-bit float 1.5 a Float 1.5; unlisted types pass unchanged.
QVariant LocalUiDownloadBuildAndAdd::normalizedOptionValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::ULong:
        return value.toUInt();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Float:
        return value.toFloat();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime();
    default:
        // Qt 6.4 names no 16-bit float type id.
        if (value.metaType() == QMetaType::fromType<qfloat16>())
            return value.toFloat();
        return value;
    }
}

// Only the first download's options are remembered for the report at the add, the last value per
// option winning. For index 0, a request with no state stops here and the engine isn't told; other
// indexes go to the engine unchecked.
void LocalUiDownloadBuildAndAdd::setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value)
{
    const QVariant normalized = normalizedOptionValue(value);
    if (index == 0) {
        QMutexLocker lock(&m_statesMutex);
        const auto it = m_requestStates.find(id);
        if (it == m_requestStates.end())
            return;
        it->dialogOptions.insert(int(option), normalized);
    }
    m_engineBuildAndAdd->setDownloadOption(id, index, option, normalized);
}

bool LocalUiDownloadBuildAndAdd::canRetrieveMoreDownloads(qlonglong id) const
{
    return m_engineBuildAndAdd->canRetrieveMoreDownloads(id);
}

int LocalUiDownloadBuildAndAdd::tagId(qlonglong id) const
{
    return m_engineBuildAndAdd->tagId(id);
}

// The engine returns one tuple: place 0 counts duplicate, 1 invalid and 2 unsupported downloads.
// Each getter asks anew, so the three need not come from the same moment.
int LocalUiDownloadBuildAndAdd::ignoredDuplicateDownloadsCount(qlonglong id) const
{
    return std::get<0>(m_engineBuildAndAdd->ignoredCounts(id));
}

int LocalUiDownloadBuildAndAdd::ignoredInvalidDownloadsCount(qlonglong id) const
{
    return std::get<1>(m_engineBuildAndAdd->ignoredCounts(id));
}

int LocalUiDownloadBuildAndAdd::ignoredUnsupportedDownloadsCount(qlonglong id) const
{
    return std::get<2>(m_engineBuildAndAdd->ignoredCounts(id));
}

void LocalUiDownloadBuildAndAdd::checkIfAcceptableUrl(QString text)
{
    if (m_nonDlTools)
        m_nonDlTools->checkIfAcceptableUrl(text);
}

void LocalUiDownloadBuildAndAdd::checkIfAcceptableUrls(QStringList urls)
{
    if (m_nonDlTools)
        m_nonDlTools->checkIfAcceptableUrls(urls);
}

// Moves itself to this object's thread first. The state is then taken out of the map, so later
// selector calls, or option calls for index 0, find nothing under this id.
void LocalUiDownloadBuildAndAdd::add(qlonglong id, bool dontAllowAutoStart)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, [this, id, dontAllowAutoStart] { add(id, dontAllowAutoStart); },
                                  Qt::QueuedConnection);
        return;
    }
    if (id == -1)
        return;
    BuiltRequestState state;
    bool hasState = false;
    {
        QMutexLocker lock(&m_statesMutex);
        const auto it = m_requestStates.find(id);
        if (it != m_requestStates.end()) {
            state = *it;
            m_requestStates.erase(it);
            hasState = true;
        } else {
            // Not built yet, so there is nothing to compare; the id tells onDownloadBuilt to store
            // no state when the build ends.
            m_addedBeforeBuilt.insert(id);
        }
    }
    // Has to come before the engine's add: the report reads the request's record by id, and an
    // added request has none left.
    if (hasState)
        reportUserChanges(id, state);
    m_engineBuildAndAdd->add(id, dontAllowAutoStart);
}

void LocalUiDownloadBuildAndAdd::reportUserChanges(qint64 id, const BuiltRequestState& state)
{
    if (!m_userActions || state.entries.isEmpty())
        return;
    const QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo = m_engineBuildAndAdd->accInfo(id, 0);

    const QSharedPointer<AbstractDownloadPersistentInfoManager> manager = m_engineBuildAndAdd->infoManager(id, 0);
    if (manager && !manager->infoRef().isNull()) {
        AbstractDownloadPersistentInfo current;
        {
            const auto lock = manager->infoRef().readLocker();
            current = *manager->infoRef().info();
        }
        const AbstractDownloadPersistentInfo& snapshot = state.entries.first().snapshot;
        // One bit per changed property: a new title alone gives just EffectiveTitleChanged, a new
        // path as well gives both bits, and 0 means no report.
        qulonglong mask = 0;
        if (current.destination.path != snapshot.destination.path)
            mask |= DmAppUserActionsManager::DestinationPathChanged;
        if (current.effectiveTitle() != snapshot.effectiveTitle())
            mask |= DmAppUserActionsManager::EffectiveTitleChanged;
        if (mask != 0)
            m_userActions->onUserChangedDownloadSettings(id, current, accInfo, mask, true);
    }

    // Starts from the options set in the dialog; those of a newly chosen version are laid over
    // them, so for the same key the version's value wins.
    QHash<int, QVariant> options = state.dialogOptions;
    const auto& selector = state.entries.first().versionSelector;
    if (state.versionChanged && selector) {
        const QHash<int, QVariant> versionOptions = selector->versionOptions(selector->selectedVersion());
        for (auto it = versionOptions.cbegin(); it != versionOptions.cend(); ++it)
            options.insert(it.key(), it.value());
    }
    if (options.isEmpty())
        return;
    AbstractDownloadTuner::Options pairs;
    // The key was stored as int; going through uint undoes the sign. Option 0x80000000 is kept as
    // -2147483648 and comes back as 2147483648, where a direct cast to quint64 would fill the
    // upper 32 bits with ones.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        pairs.append({AbstractDownloadOption::Option(quint64(uint(it.key()))), it.value()});
    m_userActions->onUserChangedDownloadOptions(id, pairs, accInfo, true);
}

void LocalUiDownloadBuildAndAdd::abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason)
{
    if (!isInObjectThread()) {
        // Unlike in add, the queued call names the method as text, so the Q_ARG type names must
        // match the declaration; a mismatch shows only at run time.
        QMetaObject::invokeMethod(this, "abort", Qt::QueuedConnection, Q_ARG(qlonglong, id),
                                  Q_ARG(AbstractDownloadsUi::DownloadAbortReason, reason));
        return;
    }
    {
        QMutexLocker lock(&m_statesMutex);
        m_requestStates.remove(id);
        m_addedBeforeBuilt.remove(id);
    }
    // Cast by number, here and in onDownloadAborted: the two reason enumerations must keep equal
    // values.
    m_engineBuildAndAdd->abort(id, AbstractDownloadAbortReason(int(reason)));
}

void LocalUiDownloadBuildAndAdd::retrieveMoreDownloads(qlonglong id)
{
    m_engineBuildAndAdd->retrieveMoreDownloads(id);
}

void LocalUiDownloadBuildAndAdd::ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id)
{
    if (!isInObjectThread()) {
        QMetaObject::invokeMethod(this, [this, id] { ignoreUnwantedBehErrorAndContinueToBuild(id); },
                                  Qt::QueuedConnection);
        return;
    }
    m_engineBuildAndAdd->ignoreUnwantedBehErrorAndContinueToBuild(id);
}

// Appends entries for the downloads from index `first` on. False means that a record can't be
// read; the list may then be partly filled, and both callers leave theirs unused.
bool LocalUiDownloadBuildAndAdd::appendSnapshots(qint64 id, int first,
                                                 QList<BuiltDownloadEntry>& entries) const
{
    // A request added meanwhile has none left: nothing to read, no failure.
    // Only the first download's record is compared at the add: the others'
    // objects are not made for it (a silent list makes them when read).
    QList<QSharedPointer<AbstractDownloadPersistentInfoManager>> managers;
    qsizetype count = 0;
    // For a fresh build just one manager is fetched. With 5 downloads, one snapshot is appended
    // and the resize at the end adds four empty entries, so the list size still equals the
    // download count.
    if (first == 0) {
        const auto [manager, n] = m_engineBuildAndAdd->firstInfoManagerAndCount(id);
        if (n == 0)
            return true;
        managers.append(manager);
        count = n;
    } else {
        managers = m_engineBuildAndAdd->infoManagers(id, first);
        count = managers.size();
    }
    const qsizetype start = entries.size();
    for (const QSharedPointer<AbstractDownloadPersistentInfoManager>& manager : std::as_const(managers)) {
        if (!manager || manager->infoRef().isNull())
            return false;
        BuiltDownloadEntry entry;
        {
            const auto lock = manager->infoRef().readLocker();
            entry.snapshot = *manager->infoRef().info();
        }
        entries.append(entry);
    }
    entries.resize(start + count);
    return true;
}

// Stores a fresh state, replacing one from an earlier build together with its options and
// selectors, unless the id was added early.
void LocalUiDownloadBuildAndAdd::onDownloadBuilt(qlonglong id)
{
    BuiltRequestState state;
    if (!appendSnapshots(id, 0, state.entries)) {
        // A dialog waiting for this request would wait for ever: it fails, and
        // a rebuilt request keeps the state it had.
        OMX_LOG_DEFAULT << "[LocalUiDownloadBuildAndAdd]: request " << id
                        << " was built but its downloads can't be read";
        emitFailed(id, genericError(11, OMX_SOURCE, "Not found"), false);
        return;
    }
    {
        QMutexLocker lock(&m_statesMutex);
        if (!m_addedBeforeBuilt.remove(id))
            m_requestStates.insert(id, state);
    }
    emit built(id);
}

// Called when a request fails, is added or is aborted, so that ids don't pile up and a later build
// under the same id isn't taken for an early add. An absent id does no harm.
void LocalUiDownloadBuildAndAdd::forgetEarlyAdd(qlonglong id)
{
    QMutexLocker lock(&m_statesMutex);
    m_addedBeforeBuilt.remove(id);
}

void LocalUiDownloadBuildAndAdd::onDownloadFailed(qlonglong id, AbstractError err)
{
    forgetEarlyAdd(id);
    // Exact text match: an error of category "UrlChecker" goes out with false, and renaming that
    // category at its source would turn the flag to true.
    const bool allowedToReport = err.category != "UrlChecker" && err.category != "AbstractDownloadsCreateHelperError";
    emitFailed(id, err, allowedToReport);
}

void LocalUiDownloadBuildAndAdd::onDownloadAdded(qlonglong id, bool silentMode)
{
    // Nothing is built after its add is announced.
    forgetEarlyAdd(id);
    emit added(id, silentMode);
}

void LocalUiDownloadBuildAndAdd::onDownloadAborted(qlonglong id, AbstractDownloadAbortReason reason)
{
    forgetEarlyAdd(id);
    emit aborted(id, AbstractDownloadsUi::DownloadAbortReason(int(reason)));
}

void LocalUiDownloadBuildAndAdd::onFinishedRetrievingMoreDownloads(qlonglong id)
{
    // The mutex is free while the engine is read, so the size is checked again before appending.
    // With 5 entries known and 3 more read, the list grows to 8 if it still has 5; otherwise the
    // new ones are dropped. A request with no state left gets no signal.
    int known = 0;
    {
        QMutexLocker lock(&m_statesMutex);
        const auto it = m_requestStates.constFind(id);
        if (it == m_requestStates.cend())
            return;
        known = int(it->entries.size());
    }
    QList<BuiltDownloadEntry> more;
    // Entries that can't be read are left out; the dialog still hears that
    // the retrieval ended.
    if (appendSnapshots(id, known, more)) {
        QMutexLocker lock(&m_statesMutex);
        const auto it = m_requestStates.find(id);
        if (it == m_requestStates.end())
            return;
        // Options, the version flag and selectors set meanwhile stay.
        if (it->entries.size() == known)
            it->entries.append(more);
    } else {
        OMX_LOG_DEFAULT << "[LocalUiDownloadBuildAndAdd]: more downloads of request " << id
                        << " can't be read";
    }
    emit finishedRetrievingMoreDownloads(id);
}

void LocalUiDownloadBuildAndAdd::onAcceptableUrl(QString text, bool acceptable, QStringList modulesUids,
                                                 QStringList urlDesciptions, QList<AbstractDownloadType> downloadsTypes,
                                                 bool requiresAddon)
{
    QList<int> types;
    types.reserve(downloadsTypes.size());
    for (AbstractDownloadType type : std::as_const(downloadsTypes))
        types.append(int(type));
    emit acceptableUrl(text, acceptable, modulesUids, urlDesciptions, types, requiresAddon);
}

// The flag stays set even if the user goes back to the first version; the add then reports the
// options of whichever version is selected. A sender no longer in the map is ignored.
void LocalUiDownloadBuildAndAdd::onResourceSelectedVersionChanged()
{
    QMutexLocker lock(&m_statesMutex);
    const auto it = m_selectorsRequests.constFind(sender());
    if (it == m_selectorsRequests.cend())
        return;
    const auto state = m_requestStates.find(it.value());
    if (state != m_requestStates.end())
        state->versionChanged = true;
}

// The object is past its derived destructors by now, so its address serves only as a key. Removing
// it keeps this class's destructor from disconnecting a dead pointer.
void LocalUiDownloadBuildAndAdd::onResourceVersionSelectorDestroyed(QObject* o)
{
    QMutexLocker lock(&m_statesMutex);
    m_selectorsRequests.remove(o);
}
