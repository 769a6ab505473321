/*
 * Builds a text of HTTP GET parameters about downloads, memory, plugins and errors, in two halves.
 * One half is computed only in the object's own thread and cached, so a caller in another thread
 * gets the last cached text; the other is computed in the calling thread, and only when there is
 * an engine. m_mutex guards both cached texts. After a request has been submitted,
 * requestSubmitted() advances the stored report id and tells the report keepers, provided that the
 * last built text held reports.
 */
#include "statstosendwithautoupdate.h"

#include <QFile>
#include <QMutexLocker>
#include <QReadLocker>
#include <QThread>
#include <QUrl>

#include "appabstractpluginsinfoshelper.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appusersgroupsmanager.h"
#include "commonappcorehelper.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qtapplogstream.h"
#include "stats/downloadserrorsautomaticreportkeeper.h"
#include "stats/downloadsfilesystemsautomaticreportkeeper.h"

namespace {

const QString BackendReportIdKey = QStringLiteral("auBackendReportId");
constexpr qint64 OneDaySecs = 86400;
constexpr int CreatedByNewDownloadRequest = 1;

// Private_Clean plus Private_Dirty in bytes; -1 when unreadable.
qint64 privateMemoryBytes()
{
    const QByteArray text = readSystemFile(QStringLiteral("/proc/self/smaps_rollup"));
    // An unreadable file gives -1, which the caller's integer division by 1048576 turns into
    // ram=0.
    if (text.isEmpty())
        return -1;
    const QList<QByteArray> lines = text.split('\n');
    qint64 kib = 0;
    bool found = false;
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Private_Clean:") && !line.startsWith("Private_Dirty:"))
            continue;
        // A line such as "Private_Dirty:   24 kB" is reduced to three parts, the second being the
        // number. With 1000 kB clean and 24 kB dirty the sum is 1024, so the result is 1048576
        // bytes and the parameter ram=1.
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool ok = false;
        const qint64 value = parts.size() >= 2 ? parts.at(1).toLongLong(&ok) : 0;
        if (!ok)
            return -1;
        kib += value;
        found = true;
    }
    return found ? kib * 1024 : -1;
}

// Joins the counts in the order total, finished, failed: 10, 8 and 2 give "10_8_2".
QString kpiText(const AbstractDownloadManagerKpi::Value& v)
{
    return QStringLiteral("%1_%2_%3").arg(v.total).arg(v.finished).arg(v.failed);
}

} // namespace

StatsToSendWithAutoUpdate::StatsToSendWithAutoUpdate(QObject* parent) : QObject(parent)
{
}

StatsToSendWithAutoUpdate::StatsToSendWithAutoUpdate(Sources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources))
{
    // The own-thread half cannot be counted before the load manager is ready. Refreshing on this
    // signal fills the cache even if later callers all come from other threads.
    if (m_sources.loadManager)
        connect(m_sources.loadManager.data(), &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
                &StatsToSendWithAutoUpdate::refreshOwnThreadPart);
}

StatsToSendWithAutoUpdate::~StatsToSendWithAutoUpdate()
{
}

// Collects what the two halves read. A null frontend or engine leaves its members unset, and the
// code that uses them checks for that. The kpi source comes from the frontend but is used only in
// the engine's half, so without an engine it is not sent.
StatsToSendWithAutoUpdate::Sources StatsToSendWithAutoUpdate::sourcesOf(const CommonAppCoreHelper& core,
                                                                          DmCoreModule* dmCore, PluginsInfos plugins,
                                                                          AppAbstractUiFrontendModule* frontend)
{
    Sources s;
    s.miscData = core.miscData();
    s.miscDataTable = core.miscDataTable();
    s.qsettings = core.qsettings();
    s.startTime = core.startTime();
    // The lambda keeps its own copy of the manager's pointer and asks for the ids at each build,
    // so a later change of groups is seen.
    if (const auto groups = core.usersGroupsManager())
        s.usersGroupsIds = [groups] { return groups->usersGroupsIds(); };
    s.plugins = std::move(plugins);
    if (frontend) {
        s.loadManager = frontend->m_asyncLoadManager;
        s.infosKeeper = frontend->m_infosKeeper;
        s.runTimeInfosKeeper = frontend->m_runTimeInfosKeeper;
        s.summInfoSource = frontend->m_parentsSummInfoManager;
        s.scheduleRecordsKeeper = frontend->m_scheduleRecordsKeeper;
        s.downloadsTracker = frontend->m_downloadsTracker;
        s.kpi = frontend->m_downloadManagerKpi;
    }
    const DmCoreDownloadsModule* engine = dmCore ? dmCore->m_downloadsModule.data() : nullptr;
    if (engine) {
        s.hasEngine = true;
        s.errorsReportKeeper = engine->m_errorsAutomaticReportKeeper;
        s.fileSystemsReportKeeper = engine->m_fileSystemsAutomaticReportKeeper;
        s.engineTracker = engine->m_downloadsTracker;
        s.engineInfosKeeper = engine->m_infosKeeper;
    }
    return s;
}

// Holds the helper weakly, so the statistics do not keep it alive. Once it is gone the function
// returns no value, which drops the addons parameter, whereas an empty plugin list still sends it
// with an empty value.
StatsToSendWithAutoUpdate::PluginsInfos
StatsToSendWithAutoUpdate::pluginsInfosOf(QWeakPointer<AppAbstractPluginsInfosHelper> helper)
{
    return [helper]() -> std::optional<QList<std::pair<QString, QString>>> {
        const auto strong = helper.toStrongRef();
        if (!strong)
            return std::nullopt;
        QList<std::pair<QString, QString>> plugins;
        for (const QString& uuid : strong->pluginsUuids())
            plugins.append({uuid, strong->pluginVersion(uuid)});
        return plugins;
    };
}

QDateTime StatsToSendWithAutoUpdate::now() const
{
    // In UTC, as the stored records' times are: a local time against each of
    // them was a mktime per download, a third of a second over 100,000.
    return m_sources.clock ? m_sources.clock().toUTC() : QDateTime::currentDateTimeUtc();
}

// Callable from any thread. Outside the object's own thread the first half is not rebuilt, since
// its sources are read only there. The lock is taken after both builds, as each of them takes it
// to store its text.
QString StatsToSendWithAutoUpdate::buildHttpGetParameters()
{
    if (QThread::currentThread() == thread())
        buildHttpGetParametersFromMyThread();
    if (m_sources.hasEngine)
        buildHttpGetParametersFromAnyThread();
    QMutexLocker lock(&m_mutex);
    QString result = m_ownThreadPart;
    if (!m_anyThreadPart.isEmpty())
        result += QLatin1Char('&') + m_anyThreadPart;
    return result;
}

// Can be called from any thread: a call from elsewhere is queued to the object's thread and
// returns before the refresh has happened.
void StatsToSendWithAutoUpdate::refreshOwnThreadPart()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &StatsToSendWithAutoUpdate::refreshOwnThreadPart, Qt::QueuedConnection);
        return;
    }
    buildHttpGetParametersFromMyThread();
}

// Also loads the report id, and has to run in the object's thread. Once it has returned true it
// keeps doing so without looking at the load manager again, and from then on the stored id is not
// read any more.
bool StatsToSendWithAutoUpdate::canCountDownloads()
{
    if (m_reportIdLoaded)
        return true;
    if (m_sources.hasEngine && m_sources.miscDataTable) {
        bool ok = false;
        const qint64 stored = m_sources.miscDataTable->read(BackendReportIdKey).toLongLong(&ok);
        // Nothing stored, or a text that is not a number, starts the id at 0.
        m_backendReportId = ok ? stored : 0;
    }
    if (!m_sources.loadManager || !m_sources.loadManager->ready() || !m_sources.infosKeeper)
        return false;
    // Read until the downloads can be counted: later the in-memory id leads.
    m_reportIdLoaded = true;
    return true;
}

// Has to run in the object's thread. Until the downloads can be counted it returns the cached text
// unchanged, so the cache is never replaced by a text with counts missing.
QString StatsToSendWithAutoUpdate::computeOwnThreadPart()
{
    if (!canCountDownloads()) {
        QMutexLocker lock(&m_mutex);
        return m_ownThreadPart;
    }
    // Two counts in one walk: a view of every download sorted by creation
    // time cost a check a sixth of a second over 100,000 of them, and then
    // followed every change for as long as vlt ran.
    int created = 0;
    int recent = 0;
    {
        // The clock is read once, before the walk, so each record is measured against the same
        // moment.
        const QDateTime current = now();
        const auto& infos = m_sources.infosKeeper;
        const auto lock = infos->readLock();
        infos->forEachInfoNoLock([&](qint64, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                     const QSharedPointer<QReadWriteLock>&) {
            // Empty records and downloads of another origin count neither for ca nor for cd.
            if (!info || info->createdBy != CreatedByNewDownloadRequest)
                return;
            ++created;
            if (info->creationTime.isValid() && info->creationTime.secsTo(current) < OneDaySecs)
                ++recent;
        });
    }
    QString text = QStringLiteral("ca=") + QString::number(created);
    text += QStringLiteral("&cd=") + QString::number(recent);
    QSet<qint64> web, torrent, active;
    int moving = 0;
    if (const auto& tracker = m_sources.downloadsTracker) {
        // Active means running, or unfinished and set to start by itself. With 1 and 2 running, 2
        // and 3 waiting, and web downloads 1, 3 and 4, the text has tdc=3 and adc=2. The set is
        // copied before each intersect() below, because that call changes the set it is made on.
        active = tracker->runningIds() | tracker->nonFinishedIdsWithAutoStart();
        const auto byModule = tracker->moduleUidIds();
        web = byModule.value(QStringLiteral("downloadsweb"));
        torrent = byModule.value(QStringLiteral("downloadstorrent"));
        moving = int(tracker->runningTasksIds().value(QStringLiteral("moveFiles")).size());
    }
    text += QStringLiteral("&tdc=%1&adc=%2&ttc=%3&atc=%4&mdc=%5")
                .arg(web.size())
                .arg(QSet<qint64>(active).intersect(web).size())
                .arg(torrent.size())
                .arg(QSet<qint64>(active).intersect(torrent).size())
                .arg(moving);
    // Whole mebibytes, rounded down.
    text += QStringLiteral("&ram=") + QString::number(privateMemoryBytes() / 1048576);
    const QDateTime current = now();
    text += QStringLiteral("&tr=") + QString::number(m_sources.startTime.isValid() ? m_sources.startTime.secsTo(current) : 0);
    const QDateTime shown = m_sources.miscData ? m_sources.miscData->mainWindowLastTimeShown() : QDateTime();
    text += QStringLiteral("&mainWindowLastTime=") + QString::number(shown.isValid() ? shown.toSecsSinceEpoch() : 0);
    if (m_sources.plugins) {
        if (const auto plugins = m_sources.plugins()) {
            QStringList entries;
            for (const auto& [uuid, version] : *plugins)
                entries.append(uuid + QStringLiteral("_v") + version);
            // The encoding covers the commas too: plugins a 1.0 and b 2.0 give
            // addons=a_v1.0%2Cb_v2.0.
            text += QStringLiteral("&addons=") + QString::fromLatin1(QUrl::toPercentEncoding(entries.join(',')));
        }
    }
    // Starts at 2, and a missing or unreadable setting keeps that, so uiver=2 is sent then. Only a
    // stored 1 leaves the parameter out.
    int uiVersion = 2;
    if (m_sources.qsettings) {
        bool ok = false;
        const int stored = m_sources.qsettings->value(QStringLiteral("uiVersion")).toString().trimmed().toInt(&ok);
        if (ok)
            uiVersion = stored;
    }
    if (uiVersion != 1)
        text += QStringLiteral("&uiver=") + QString::number(uiVersion);
    const QList<int> ids = m_sources.usersGroupsIds ? m_sources.usersGroupsIds() : QList<int>();
    // No group, or the single group 0, sends nothing. The list 5 gives ugg=5, and 0 with 3 gives
    // ugg=0,3, so the 0 is kept when it is not alone.
    if (ids.size() >= 2 || (ids.size() == 1 && ids.first() != 0)) {
        QStringList texts;
        for (int id : ids)
            texts.append(QString::number(id));
        text += QStringLiteral("&ugg=") + texts.join(',');
    }
    return text;
}

void StatsToSendWithAutoUpdate::buildHttpGetParametersFromMyThread()
{
    // Computed before the lock is taken, because computeOwnThreadPart() may lock m_mutex itself.
    const QString text = computeOwnThreadPart();
    QMutexLocker lock(&m_mutex);
    m_ownThreadPart = text;
}

// Runs in the caller's thread and works on local variables, taking m_mutex only to store the
// result. Reports "a=1" and "b=2" with id 5 give "a=1&b=2&brepid=5", followed by the kpi values
// and ytdr.
void StatsToSendWithAutoUpdate::buildHttpGetParametersFromAnyThread()
{
    QString text;
    bool reports = false;
    const QByteArray items[] = {
        m_sources.errorsReportKeeper ? m_sources.errorsReportKeeper->statsQuery() : QByteArray(),
        m_sources.fileSystemsReportKeeper ? m_sources.fileSystemsReportKeeper->statsQuery() : QByteArray()};
    for (const QByteArray& q : items) {
        if (!q.isEmpty()) {
            text += QString::fromLatin1(q) + QLatin1Char('&');
            reports = true;
        }
    }
    // The id goes along only with at least one report. Each report has left an "&" behind it, so
    // none is added here.
    if (reports)
        text += QStringLiteral("brepid=") + QString::number(m_backendReportId.load());
    if (const auto& kpi = m_sources.kpi) {
        // Needed after brepid, which ends without a separator; with no reports the text is still
        // empty and must not begin with one.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('&')))
            text += QLatin1Char('&');
        text += QStringLiteral("kpi=") + kpiText(kpi->kpi(-1)) + QStringLiteral("&kpi7=") + kpiText(kpi->kpi(7));
    }
    if (!text.isEmpty())
        text += QLatin1Char('&');
    int total = 0, created = 0, failed = 0;
    if (m_sources.engineTracker && m_sources.engineInfosKeeper) {
        // The engine's tracker leaves none out: its downloads are the
        // records, walked once in place. A copy of its set of ids, read here
        // outside its lock, was a hash to look each record up in, and
        // shared storage the engine's thread writes to.
        const qint64 nowMs = now().toMSecsSinceEpoch();
        // As QDateTime::secsTo counts, with the clock read once.
        const auto withinADay = [nowMs](const QDateTime& t) {
            // Milliseconds are cut to whole seconds before the comparison. An error 3600 seconds
            // old counts and one 90000 seconds old does not; an unset time never counts.
            return t.isValid() && (nowMs - t.toMSecsSinceEpoch()) / 1000 <= OneDaySecs;
        };
        const auto& infos = m_sources.engineInfosKeeper;
        const auto lock = infos->readLock();
        infos->forEachInfoNoLock([&](qint64, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                     const QSharedPointer<QReadWriteLock>&) {
            if (!info)
                return;
            ++total;
            if (withinADay(info->creationTime))
                ++created;
            if (info->lastError->code != 0 && withinADay(info->lastErrorTime))
                ++failed;
        });
    }
    // Sent even when nothing could be counted, then as ytdr=0-0-0.
    text += QStringLiteral("ytdr=%1-%2-%3").arg(total).arg(created).arg(failed);
    QMutexLocker lock(&m_mutex);
    m_anyThreadPart = text;
    // Stored together with the text, so that onRequestSubmitted() knows whether the last built
    // text carried reports.
    m_hasBackendReports = reports;
}

// Can be called from any thread; the counting and the write of the id happen in the object's own
// thread.
void StatsToSendWithAutoUpdate::requestSubmitted()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &StatsToSendWithAutoUpdate::onRequestSubmitted, Qt::QueuedConnection);
        return;
    }
    onRequestSubmitted();
}

void StatsToSendWithAutoUpdate::onRequestSubmitted()
{
    ++m_submittedRequests;
    // Without reports in the last text the id stays as it is and the keepers are not told to
    // forget anything.
    if (!m_hasBackendReports)
        return;
    // The id in memory moves on even if the write fails, which is only logged. After a submission
    // with brepid=4, the next text with reports carries brepid=5.
    const qint64 next = ++m_backendReportId;
    if (!m_sources.miscDataTable || !m_sources.miscDataTable->write(BackendReportIdKey, next))
        OMX_LOG_DEFAULT << "[StatsToSendWithAutoUpdate]: ASSERTION FAILED: "
                           "m_core->m_helper->m_miscDataTable->write( BACKEND_REPORT_ID, ++m_backendReportId) "
                           "(statstosendwithautoupdate,321)";
    // The keepers forget in their own threads.
    if (const auto& errors = m_sources.errorsReportKeeper)
        QMetaObject::invokeMethod(errors.data(), &DownloadsErrorsAutomaticReportKeeper::reportSubmitted);
    if (const auto& fileSystems = m_sources.fileSystemsReportKeeper)
        QMetaObject::invokeMethod(fileSystems.data(), &DownloadsFileSystemsAutomaticReportKeeper::reportSubmitted);
}
