/*
 * Finds out whether the network is reachable by starting a small web download and reading how it
 * ends. check() builds the request and starts it; onDownloadRunning() takes the stop signal, turns
 * it into a result and disposes of the download. The result is 1 for a finished download, 0 for a
 * failed one and -1 when none could be started. The helpers are held weakly and locked for each
 * use, so they may go away between checks.
 */
#include "appnetworkonlinestateforcedchecker.h"

#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qtapplogstream.h"
#include "updates/statstosendwithautoupdate.h"

#include <QThread>
#include <QUrlQuery>

const char* const AppNetworkOnlineStateForcedChecker::CheckPath = "vlt6/checkupdate/";

AppNetworkOnlineStateForcedChecker::AppNetworkOnlineStateForcedChecker(
    QWeakPointer<AbstractDownloadsModulesTools> modulesTools, QWeakPointer<AppServerQueryHelper> serverQueryHelper,
    QObject* parent)
    : QtNetworkOnlineStateForcedChecker(parent),
      m_modulesTools(std::move(modulesTools)),
      m_serverQueryHelper(std::move(serverQueryHelper))
{
}

AppNetworkOnlineStateForcedChecker::~AppNetworkOnlineStateForcedChecker() = default;

void AppNetworkOnlineStateForcedChecker::setUpdateStatistics(QWeakPointer<StatsToSendWithAutoUpdate> statistics)
{
    m_updateStatistics = std::move(statistics);
}

bool AppNetworkOnlineStateForcedChecker::lastFailureWasHttpError() const
{
    return m_lastErrorIsHttpError.load();
}

void AppNetworkOnlineStateForcedChecker::check()
{
    // A call from another thread is queued to this object's own thread, where the download is
    // created and its signals are handled.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "check", Qt::QueuedConnection);
        return;
    }
    const auto tools = m_modulesTools.lock();
    if (!tools) {
        emit result(-1);
        return;
    }
    // release() gives up the smart pointer's ownership, so from here the download lives until
    // onDownloadRunning() calls deleteLater().
    AbstractDownload* d = tools->createDownload(0, QStringLiteral("downloadsweb"), this).release();
    if (!d) {
        emit result(-1);
        return;
    }

    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = QStringList{QStringLiteral("AppNetworkOnlineStateForcedChecker")};
    QUrl url = AppServicesAddress::url(QString::fromLatin1(CheckPath));
    if (const auto helper = m_serverQueryHelper.lock())
        AppServicesAddress::appendQuery(url, helper->commonQuery(AppServerQueryHelper::QueryPartAll));
    // The statistics travel as extra query parameters of the same request; without them the probe
    // still runs.
    if (const auto statistics = m_updateStatistics.lock())
        AppServicesAddress::appendQuery(url, statistics->buildHttpGetParameters());
    info.source.url = url;
    OMX_ASSERT(d->setInfo(info));

    // Connected before the start command, so that a download which stops at once is still noticed.
    connect(d, &AbstractDownload::running, this, &AppNetworkOnlineStateForcedChecker::onDownloadRunning);
    d->doCommand(AdcStart);
}

void AppNetworkOnlineStateForcedChecker::onDownloadRunning(bool isRunning)
{
    if (isRunning)
        return;
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (!d)
        return;
    // A probe answers once: a later stop of the same download says nothing.
    disconnect(d, &AbstractDownload::running, this, &AppNetworkOnlineStateForcedChecker::onDownloadRunning);
    if (d->info().isFinished()) {
        m_lastErrorIsHttpError.exchange(false);
        // The statistics are told of the submission only after a finished download; after a
        // failure they get no such call.
        if (const auto statistics = m_updateStatistics.lock())
            QMetaObject::invokeMethod(statistics.data(), "requestSubmitted", Qt::AutoConnection);
        emit result(1);
    } else {
        // Stored before the signal, so a listener that calls lastFailureWasHttpError() from its
        // slot sees the cause of this failure and not of an earlier one.
        m_lastErrorIsHttpError.exchange(d->info().lastError->category == "HttpError");
        emit result(0);
    }
    // The download is the sender of the signal being handled, so it must not be deleted before
    // control returns to the event loop.
    d->deleteLater();
}
