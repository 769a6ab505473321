/*
 * Presents a group of downloads as a single download. The inner m_pack holds the members and its
 * signals are relayed as this object's own, while commands and settings are passed on to each
 * member. Progress, tasks and state are computed on request from the members running at that
 * moment. Members should come and go through the add and remove methods here, which also connect
 * and disconnect their changed signal.
 */
#include "abstractdownloadspack.h"

#include <QMetaType>

Q_DECLARE_METATYPE(AbstractDownloadsPack::DownloadPtr)

namespace {

// Registers the pointer types under the names written here, by which Qt can look them up at run
// time. Every constructor calls this; the name check makes the later calls do nothing.
void registerTypes()
{
    if (!QMetaType::fromName("AbstractDownloadsPack::DownloadPtr").isValid())
        qRegisterMetaType<AbstractDownloadsPack::DownloadPtr>("AbstractDownloadsPack::DownloadPtr");
    if (!QMetaType::fromName("QVector<AbstractDownloadsPack::DownloadPtr>").isValid())
        qRegisterMetaType<QList<AbstractDownloadsPack::DownloadPtr>>("QVector<AbstractDownloadsPack::DownloadPtr>");
}

} // namespace

AbstractDownloadsPack::AbstractDownloadsPack(qint64 id, QObject* parent)
    : AbstractDownload(id, parent)
    , m_pack(this)
{
    registerTypes();
    using P = AbstractNetworkConsumersWithExtraTasksPack;
    connect(&m_pack, &P::connectionsMapChangedDelta, this, &AbstractDownloadsPack::connectionsMapChangedDelta);
    connect(&m_pack, &P::running, this, &AbstractDownloadsPack::running);
    connect(&m_pack, &P::itemsAdded, this, &AbstractDownloadsPack::downloadsAdded);
    connect(&m_pack, &P::beforeItemsRemoved, this, &AbstractDownloadsPack::beforeDownloadsRemoved);
    connect(&m_pack, &P::itemsRemoved, this, &AbstractDownloadsPack::downloadsRemoved);
    connect(&m_pack, &P::itemRunning, this, &AbstractDownloadsPack::downloadRunning);
    connect(&m_pack, &P::authenticationRequired, this, &AbstractDownloadsPack::authenticationRequired);
    connect(&m_pack, &P::sslAcceptUnknownHostRequired, this, &AbstractDownloadsPack::sslAcceptUnknownHostRequired);
}

AbstractDownloadsPack::~AbstractDownloadsPack() = default;

const AbstractDownloadPersistentInfo& AbstractDownloadsPack::info() const
{
    // A pack has no persistent info of its own, so all packs return a reference to this one
    // default object.
    static const AbstractDownloadPersistentInfo shared;
    return shared;
}

AbstractDownloadsPack::DownloadPtr AbstractDownloadsPack::download(qint64 id) const
{
    // The cast is unchecked: whatever is put into m_pack must be an AbstractDownload, as
    // addDownload and addDownloads ensure. A null item stays null.
    return m_pack.item(id).staticCast<AbstractDownload>();
}

QList<AbstractDownloadsPack::DownloadPtr> AbstractDownloadsPack::downloads() const
{
    QList<DownloadPtr> result;
    const auto items = m_pack.items();
    result.reserve(items.size());
    for (const auto& item : items)
        result.append(item.staticCast<AbstractDownload>());
    return result;
}

void AbstractDownloadsPack::registerDownload(const DownloadPtr& download, bool doRegister)
{
    // Each call adds another connection, so a download registered twice would have its changes
    // relayed twice.
    if (doRegister)
        connect(download.data(), &AbstractDownload::changed, this, &AbstractDownload::changed);
    else
        disconnect(download.data(), nullptr, this, nullptr);
}

void AbstractDownloadsPack::addDownload(DownloadPtr download)
{
    // Until setSettings has been called, a new member keeps the settings it came with. Otherwise
    // it gets the pack's before it joins.
    if (m_settingsSet)
        download->setSettings(m_settings);
    registerDownload(download, true);
    m_pack.addItem(download);
}

void AbstractDownloadsPack::addDownloads(QList<DownloadPtr> downloads)
{
    QList<AbstractNetworkConsumersWithExtraTasksPack::ItemPtr> items;
    items.reserve(downloads.size());
    for (const auto& d : downloads) {
        if (m_settingsSet)
            d->setSettings(m_settings);
        registerDownload(d, true);
        items.append(d);
    }
    // The members are handed over in one call, after all of them have been set up and connected.
    m_pack.addItems(items);
}

void AbstractDownloadsPack::removeDownload(qint64 id)
{
    // The lookup has to come before removeItem, while the id still leads to the download.
    if (const auto d = download(id))
        registerDownload(d, false);
    m_pack.removeItem(id);
}

void AbstractDownloadsPack::removeDownloads(QList<qint64> ids)
{
    for (qint64 id : ids) {
        if (const auto d = download(id))
            registerDownload(d, false);
    }
    m_pack.removeItems(ids);
}

void AbstractDownloadsPack::doCommand(AbstractDownloadCommand cmd)
{
    // A snapshot: members added or removed by a callee do not disturb the walk.
    const auto snapshot = downloads();
    // The snapshot holds shared pointers, so a member removed during the walk stays alive and
    // still gets the command.
    for (const auto& d : snapshot)
        d->doCommand(cmd);
}

void AbstractDownloadsPack::setSettings(const AbstractDownloadSettings& settings)
{
    // Stored before the walk: a download added by a callee is not in the snapshot, but addDownload
    // gives it the new settings.
    m_settings = settings;
    m_settingsSet = true;
    const auto snapshot = downloads();
    for (const auto& d : snapshot)
        d->setSettings(settings);
}

bool AbstractDownloadsPack::setWritersThread(QThread* thread)
{
    bool taken = false;
    const auto snapshot = downloads();
    // The call stands left of || so that every member is asked. The other way round, the first one
    // to accept would keep the rest from being called.
    for (const auto& d : snapshot)
        taken = d->setWritersThread(thread) || taken;
    return taken;
}

quint64 AbstractDownloadsPack::currentTasks() const
{
    quint64 tasks = 0;
    const auto ids = runningDownloadsIds();
    for (qint64 id : ids) {
        // Tasks are bits, so the union counts a shared one once: 1 and 5 give 5. An id whose
        // download has gone is skipped.
        if (const auto d = download(id))
            tasks |= d->currentTasks();
    }
    return tasks;
}

AbstractDownload::TasksProgress AbstractDownloadsPack::tasksProgress()
{
    TasksProgress sum;
    const auto ids = runningDownloadsIds();
    for (qint64 id : ids) {
        const auto d = download(id);
        if (!d)
            continue;
        const auto progress = d->tasksProgress();
        for (auto it = progress.cbegin(); it != progress.cend(); ++it) {
            auto& entry = sum[it.key()]; // (0, 0) when new
            entry.first += it->first;
            // One -1 makes the sum -1 for good, while first keeps adding up: (10, 100) and (5, -1)
            // give (15, -1), and a further (1, 50) gives (16, -1).
            if (entry.second == -1 || it->second == -1)
                entry.second = -1;
            else
                entry.second += it->second;
        }
    }
    return sum;
}

// True when at least one running download was tested and all those tested pass; the first failure
// ends the walk. A pack with nothing running gives false, which a plain "all of them" test would
// not. Ids without a download count neither way.
template <class F>
bool AbstractDownloadsPack::allRunning(F test) const
{
    bool any = false;
    const auto ids = runningDownloadsIds();
    for (qint64 id : ids) {
        const auto d = download(id);
        if (!d)
            continue;
        if (!test(*d))
            return false;
        any = true;
    }
    return any;
}

bool AbstractDownloadsPack::isQueryingInfo() const
{
    // With two members running, one querying and one already past it, the pack is not querying.
    return allRunning([](const AbstractDownload& d) { return d.isQueryingInfo(); });
}

bool AbstractDownloadsPack::isStopping() const
{
    // One member that is not yet stopping keeps this false, and so does a pack in which nothing
    // runs.
    return allRunning([](const AbstractDownload& d) { return d.isStopping(); });
}
