/*
 * Turns the engine's added, finished and failed signals into analytics events. Each slot passes
 * download ids to logEvent, which has eventParams read the record under the keeper's lock, adds
 * the event's name and hands the result to the sink. An id without a record produces no event.
 */
#include "dmcoredownloadsanalytics.h"

#include "app/qt/qtabstractanalytics.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/smartdownloadstracker.h"

#include <QString>

namespace {
constexpr qint64 analyticsBytesPerMiB = 1024 * 1024;
}

DmCoreDownloadsAnalytics::DmCoreDownloadsAnalytics(QWeakPointer<QtAbstractAnalytics> analytics,
                                                   QWeakPointer<AbstractDownloadBuildAndAdd> buildAndAdd,
                                                   QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                   QWeakPointer<SmartDownloadsTracker> smartTracker, QObject* parent)
    : QObject(parent), m_analytics(std::move(analytics)), m_infos(std::move(infos))
{
    // With no sink now there never is one: nothing would be logged.
    if (!m_analytics.toStrongRef())
        return;
    // The strong reference lasts only for the connect, so this object does not prolong the life of
    // its signal sources. Qt drops the connections when either end is destroyed.
    if (const auto b = buildAndAdd.toStrongRef())
        connect(b.data(), &AbstractDownloadBuildAndAdd::added, this, &DmCoreDownloadsAnalytics::onDownloadAdded);
    if (const auto t = smartTracker.toStrongRef()) {
        connect(t.data(), &SmartDownloadsTracker::downloadsFinished, this,
                &DmCoreDownloadsAnalytics::onDownloadsFinished);
        connect(t.data(), &SmartDownloadsTracker::downloadsFailed, this, &DmCoreDownloadsAnalytics::onDownloadsFailed);
    }
}

DmCoreDownloadsAnalytics::~DmCoreDownloadsAnalytics() = default;

// The silent flag is ignored: silent and interactive additions are logged alike.
void DmCoreDownloadsAnalytics::onDownloadAdded(qint64 id, bool)
{
    logEvent(id, QStringLiteral("download_added"), false);
}

void DmCoreDownloadsAnalytics::onDownloadsFinished(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids))
        logEvent(id, QStringLiteral("download_finished"), false);
}

void DmCoreDownloadsAnalytics::onDownloadsFailed(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids))
        logEvent(id, QStringLiteral("download_failed"), true);
}

// An empty result means there is no record. A record that is found always yields at least
// module_uid and file_size_mb, so logEvent can rely on isEmpty().
QVariantHash DmCoreDownloadsAnalytics::eventParams(qint64 id, bool withError) const
{
    QVariantHash params;
    if (!m_infos)
        return params;
    // Held until the return, because info and error point into the keeper's record; what is needed
    // is put into params before the lock goes.
    const auto lock = m_infos->readLock();
    const auto ref = m_infos->infoRefNoLock(id);
    if (ref.isNull())
        return params;
    const auto* info = ref.info();
    params.insert(QStringLiteral("module_uid"), info->moduleUid);
    // Only the first file counts, and -1 stands for no files or an unknown size. It is passed on
    // undivided, since -1 / 1048576 would give 0. Whole MiB are reported: 5767168 bytes give 5,
    // and anything below 1 MiB gives 0.
    const qint64 firstSize = info->files.isEmpty() ? -1 : info->files.first().size;
    params.insert(QStringLiteral("file_size_mb"), firstSize == -1 ? qint64(-1) : firstSize / analyticsBytesPerMiB);
    if (withError) {
        const AbstractError& error = info->lastError;
        // A failed download whose record holds code 0 reports has_error as false and carries no
        // error details.
        params.insert(QStringLiteral("has_error"), error.code != 0);
        if (error.code != 0) {
            params.insert(QStringLiteral("error_code"), error.code);
            params.insert(QStringLiteral("error_category"), QString::fromStdString(error.category));
            params.insert(QStringLiteral("error_source"), QString::fromStdString(error.source));
            params.insert(QStringLiteral("error_description"), QString::fromStdString(error.description));
        }
    }
    return params;
}

// The keeper's lock is already released when the sink is called, so the sink's work does not hold
// up the keeper.
void DmCoreDownloadsAnalytics::logEvent(qint64 id, const QString& event, bool withError)
{
    QVariantHash params = eventParams(id, withError);
    if (params.isEmpty())
        return;
    params.insert(QStringLiteral("download_event"), event);
    if (const auto sink = m_analytics.toStrongRef())
        sink->logEvent(QStringLiteral("download"), params);
}
