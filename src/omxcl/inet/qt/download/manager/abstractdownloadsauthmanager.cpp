/*
 * Matches a download's last error against credentials scopes. scopeConcernsDownload() is the one
 * test for both directions: hasPendingAuthRequest() runs it over the scopes still open, and
 * onAuthRequestFinished() passes it to processAnswer() for the scope just answered. The overrides
 * turn a hold into a change of the retry count and a result into authProcessed().
 */
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"

#include "app/qt/qtabstractnetworkauthrequestor.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/network/qtnetworkauthmanager.h"

AbstractDownloadsAuthManager::AbstractDownloadsAuthManager(QObject* parent) : AbstractDownloadsQuestionHolder(parent)
{
}

AbstractDownloadsAuthManager::AbstractDownloadsAuthManager(
    QSharedPointer<QtAbstractNetworkAuthRequestor> requestor,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : AbstractDownloadsQuestionHolder(parent), m_requestor(std::move(requestor)),
      m_runTimeInfos(std::move(runTimeInfos))
{
    if (m_requestor)
        connect(m_requestor.data(), &QtAbstractNetworkAuthRequestor::authRequestFinished, this,
                &AbstractDownloadsAuthManager::onAuthRequestFinished);
}

AbstractDownloadsAuthManager::~AbstractDownloadsAuthManager() = default;

bool AbstractDownloadsAuthManager::scopeConcernsDownload(const QtNetworkAuthScope& scope, const AbstractDownload* d)
{
    if (!d)
        return false;
    const AbstractError e = d->lastError();
    if (e.code == 0)
        return false;
    bool byProxy = false;
    // The error has to be a request for credentials: HTTP 407 comes from a proxy and 401 from the
    // server. An error outside these pairs of category and code concerns no scope.
    if (e.category == "QtNetworkError" && e.code == 105)
        byProxy = true;
    else if (e.category == "HttpError" && e.code == 407)
        byProxy = true;
    else if (!((e.category == "QtNetworkError" && e.code == 204) || (e.category == "HttpError" && e.code == 401) ||
               (e.category == "libcurl" && e.code == 67)))
        return false;
    // No URL is compared here: a proxy scope concerns every download stopped by a proxy error,
    // whatever its source.
    if (byProxy)
        return scope.proxy;
    const AbstractDownloadPersistentInfo info = d->info();
    if (scope.rootUrl == QtNetworkAuthManager::rootUrlOf(info.source.url))
        return true;
    // The source the download was redirected to.
    const QUrl redirected = QtNetworkAuthManager::rootUrlOf(info.alternativeSource->url);
    // An empty root is ruled out, or a scope with an empty rootUrl would match it.
    return !redirected.isEmpty() && scope.rootUrl == redirected;
}

bool AbstractDownloadsAuthManager::hasPendingAuthRequest(AbstractDownload* d) const
{
    if (!m_requestor)
        return false;
    for (const QtNetworkAuthScope& scope : m_requestor->pendingRequests()) {
        if (scopeConcernsDownload(scope, d))
            return true;
    }
    return false;
}

void AbstractDownloadsAuthManager::onHeld(AbstractDownload* d, bool held)
{
    // This is a count and not a flag, so each hold needs its release, or the count stays raised.
    if (m_runTimeInfos && d)
        m_runTimeInfos->changeForbidAutoRetryCount(d->id(), held);
}

void AbstractDownloadsAuthManager::reportProcessed(const AbstractDownload* d, bool retryDownload)
{
    emit authProcessed(d, retryDownload);
}

void AbstractDownloadsAuthManager::onAuthRequestFinished(QtNetworkAuthScope scope, QtNetworkAuthRecord record,
                                                         bool remember)
{
    Q_UNUSED(remember);
    // An empty record counts as a refusal. The lambda refers to this slot's own parameter, so it
    // must not be kept after the slot returns.
    processAnswer(!record.isEmpty(), [&scope](AbstractDownload* d) { return scopeConcernsDownload(scope, d); });
}
