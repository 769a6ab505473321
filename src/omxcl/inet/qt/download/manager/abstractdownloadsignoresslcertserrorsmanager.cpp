/*
 * Ties downloads to two kinds of open question, one about a certificate with errors and one about
 * an unknown host. Each kind has its own static test against the download's last error.
 * hasPendingRequest() runs both tests over what the requestor still has pending, and the two
 * answer slots pass the matching test to processAnswer(), whose result leaves as
 * ignoreErrorsRequestProcessed().
 */
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"

#include "inet/qt/download/abstractdownload.h"
#include "qt/network/qtabstractignoresslcertificateerrorsrequestor.h"

AbstractDownloadsIgnoreSslCertsErrorsManager::AbstractDownloadsIgnoreSslCertsErrorsManager(QObject* parent)
    : AbstractDownloadsQuestionHolder(parent)
{
}

AbstractDownloadsIgnoreSslCertsErrorsManager::AbstractDownloadsIgnoreSslCertsErrorsManager(
    QSharedPointer<QtAbstractIgnoreSslCertificateErrorsRequestor> requestor, QObject* parent)
    : AbstractDownloadsQuestionHolder(parent), m_requestor(std::move(requestor))
{
    // Set before the early return, so it applies with a null requestor too; the constructor that
    // takes only a parent does not set it.
    setResetDecisionOnRepeatedStop(true);
    if (!m_requestor)
        return;
    connect(m_requestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::ignoreErrorsRequestFinished, this,
            &AbstractDownloadsIgnoreSslCertsErrorsManager::onIgnoreErrorsRequestFinished);
    connect(m_requestor.data(), &QtAbstractIgnoreSslCertificateErrorsRequestor::addKnownHostRequestFinished, this,
            &AbstractDownloadsIgnoreSslCertsErrorsManager::onAddKnownHostRequestFinished);
}

AbstractDownloadsIgnoreSslCertsErrorsManager::~AbstractDownloadsIgnoreSslCertsErrorsManager() = default;

bool AbstractDownloadsIgnoreSslCertsErrorsManager::certificateConcernsDownload(const QSslCertificate& cert,
                                                                               const AbstractDownload* d)
{
    // A null certificate is turned away first, since an SSL error can carry a null one as well and
    // the two could compare equal.
    if (!d || cert.isNull())
        return false;
    const AbstractError e = d->lastError();
    if (e.code != 6 || e.category != "QtNetworkError")
        return false;
    const QList<QSslError> errors = d->lastSslErrors();
    // Only the first error counts: if the errors name certificate A and then B, a question about A
    // concerns this download and one about B does not.
    return !errors.isEmpty() && errors.first().certificate() == cert;
}

bool AbstractDownloadsIgnoreSslCertsErrorsManager::hostConcernsDownload(const QtSslHost& host,
                                                                        const AbstractDownload* d)
{
    if (!d)
        return false;
    const AbstractError e = d->lastError();
    // The code is 6 here as in the certificate test, so the category alone tells the two cases
    // apart. The host is compared only under this error.
    return e.code == 6 && e.category == "AbstractDownloadError" && d->lastUnknownSslHost() == host;
}

bool AbstractDownloadsIgnoreSslCertsErrorsManager::hasPendingRequest(AbstractDownload* d) const
{
    if (!m_requestor)
        return false;
    // Asked at every start and end of a run, mostly with nothing pending: a
    // walk of a set's copy detached it and stepped over its empty slots.
    const QSet<QSslCertificate> certificates = m_requestor->pendingCertificates();
    if (!certificates.isEmpty()) {
        for (const QSslCertificate& cert : certificates) {
            if (certificateConcernsDownload(cert, d))
                return true;
        }
    }
    // Reached when no certificate matched. The last error has a single category, so a download can
    // match in one of the two loops at most.
    const QSet<QtSslHost> hosts = m_requestor->pendingHosts();
    if (!hosts.isEmpty()) {
        for (const QtSslHost& host : hosts) {
            if (hostConcernsDownload(host, d))
                return true;
        }
    }
    return false;
}

void AbstractDownloadsIgnoreSslCertsErrorsManager::reportProcessed(const AbstractDownload* d, bool retryDownload)
{
    emit ignoreErrorsRequestProcessed(d, retryDownload);
}

void AbstractDownloadsIgnoreSslCertsErrorsManager::onIgnoreErrorsRequestFinished(QSslCertificate cert,
                                                                                 bool ignoreAllErrors)
{
    // A refusal is passed on as well, as false, so that it also settles the question for the
    // downloads it concerns.
    processAnswer(ignoreAllErrors, [&cert](AbstractDownload* d) { return certificateConcernsDownload(cert, d); });
}

void AbstractDownloadsIgnoreSslCertsErrorsManager::onAddKnownHostRequestFinished(QtSslHost host, bool accepted)
{
    processAnswer(accepted, [&host](AbstractDownload* d) { return hostConcernsDownload(host, d); });
}
