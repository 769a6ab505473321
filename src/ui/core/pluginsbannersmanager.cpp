/*
 * Picks the moment for an add-on's banner and remembers when banners were shown. A download that
 * starts running, or gets assigned to an add-on, goes through considerDownload to considerPlugin,
 * which applies the limits and emits needToShowBanner. The uuid then stays pending and blocks
 * further requests until the receiver answers with bannerIsShown or bannerIsClosed. The states are
 * read once at construction and written back when a banner is closed.
 */
#include "core/pluginsbannersmanager.h"

#include "appmiscdata.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "pluginsdownloadstracker.h"

#include <QVariantMap>

namespace {
const QString LastTimeShownKey = QStringLiteral("lastTimeShown");
const QString NeverShowAgainKey = QStringLiteral("neverShowAgain");
} // namespace

PluginsBannersManager::PluginsBannersManager(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                             QSharedPointer<PluginsDownloadsTracker> pluginsDownloadsTracker,
                                             QSharedPointer<AppMiscData> miscData, QObject* parent, Clock clock)
    : QObject(parent),
      m_downloadsTracker(std::move(downloadsTracker)),
      m_pluginsDownloadsTracker(std::move(pluginsDownloadsTracker)),
      m_miscData(std::move(miscData)),
      m_clock(std::move(clock))
{
    // Before the connections, so that the first signal is already judged by the stored states.
    load();
    if (m_downloadsTracker)
        connect(m_downloadsTracker.data(), &AbstractDownloadsTracker::downloadRunning, this,
                &PluginsBannersManager::onDownloadRunning);
    if (m_pluginsDownloadsTracker)
        connect(m_pluginsDownloadsTracker.data(), &PluginsDownloadsTracker::belongsToPluginChanged, this,
                &PluginsBannersManager::onBelongsToPluginChanged);
}

PluginsBannersManager::~PluginsBannersManager() = default;

QDateTime PluginsBannersManager::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void PluginsBannersManager::load()
{
    if (!m_miscData)
        return;
    // Anything but a map of maps reads as no states.
    const QVariant stored = m_miscData->pluginsBannersState();
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap states = stored.toMap();
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        // A value that is not a map gives an empty one here, hence a state with no time and no
        // refusal.
        const QVariantMap state = it.value().toMap();
        const QVariant time = state.value(LastTimeShownKey);
        m_states.insert(it.key(), {time.typeId() == QMetaType::QDateTime ? time.toDateTime() : QDateTime(),
                                   state.value(NeverShowAgainKey).toBool()});
    }
}

void PluginsBannersManager::save() const
{
    if (!m_miscData)
        return;
    QVariantMap states;
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it)
        states.insert(it.key(), QVariantMap{{LastTimeShownKey, it.value().lastTimeShown},
                                            {NeverShowAgainKey, it.value().neverShowAgain}});
    m_miscData->setPluginsBannersState(states);
}

void PluginsBannersManager::considerPlugin(const QString& uuid)
{
    // One request at a time, for whichever add-on it was.
    if (!m_pendingUuid.isEmpty())
        return;
    // The lookup adds an empty state for an add-on not met before; its invalid time is left out of
    // the search below.
    if (m_states[uuid].neverShowAgain)
        return;
    // The latest time over all add-ons, so one add-on's banner holds back the others too.
    QDateTime latest;
    for (const State& state : std::as_const(m_states))
        if (state.lastTimeShown.isValid() && (!latest.isValid() || state.lastTimeShown > latest))
            latest = state.lastTimeShown;
    // Days are date changes: shown late on a Monday, the next comes on Thursday.
    if (latest.isValid() && latest.date().daysTo(now().date()) < MinDaysBetweenBanners)
        return;
    const QSet<qint64> finished = m_downloadsTracker ? m_downloadsTracker->finishedIds() : QSet<qint64>();
    // Not checked for null here: considerDownload, the one caller, has done it.
    const QSet<qint64> ofPlugin = m_pluginsDownloadsTracker->downloadsOfPlugins().value(uuid);
    int count = 0;
    // Only downloads that are both finished and this add-on's count: with finished 1 to 6 and the
    // add-on owning 2 to 7, five match and the banner is due.
    for (qint64 id : ofPlugin)
        count += finished.contains(id) ? 1 : 0;
    if (count < MinFinishedDownloads)
        return;
    // Set before the signal, since a directly connected receiver may answer inside emit, and its
    // answer must find the uuid to clear it.
    m_pendingUuid = uuid;
    emit needToShowBanner(uuid);
}

void PluginsBannersManager::considerDownload(qint64 id)
{
    if (!m_downloadsTracker || !m_pluginsDownloadsTracker || !m_downloadsTracker->isRunningDownload(id))
        return;
    // A download that belongs to no add-on gives an empty uuid and is passed over.
    const QString uuid = m_pluginsDownloadsTracker->pluginOfDownloads().value(id);
    if (!uuid.isEmpty())
        considerPlugin(uuid);
}

void PluginsBannersManager::onDownloadRunning(qlonglong id, bool isRunning)
{
    if (isRunning)
        considerDownload(id);
}

void PluginsBannersManager::onBelongsToPluginChanged(QList<qint64> ids)
{
    // Covers a download that was running before its add-on became known. Once one add-on is
    // pending, the remaining ids could not change anything.
    for (qint64 id : std::as_const(ids)) {
        if (!m_pendingUuid.isEmpty())
            return;
        considerDownload(id);
    }
}

void PluginsBannersManager::bannerIsShown(QString pluginUuid)
{
    // Kept in memory here; bannerIsClosed is what writes the states out.
    m_states[pluginUuid].lastTimeShown = now();
    m_pendingUuid.clear();
}

void PluginsBannersManager::bannerIsClosed(QString pluginUuid, bool neverShowAgain)
{
    State& state = m_states[pluginUuid];
    state.lastTimeShown = now();
    // Only ever raised: a later close without the tick does not take back an earlier refusal.
    if (neverShowAgain)
        state.neverShowAgain = true;
    m_pendingUuid.clear();
    save();
}
