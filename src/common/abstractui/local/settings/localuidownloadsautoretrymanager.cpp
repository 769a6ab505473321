/*
 * Shows the engine's automatic retries to the user interface, holding nothing but a shared pointer
 * to the engine's manager. Each read of the allowed errors or the download ids asks that manager
 * again, and its two change signals are re-emitted as this class's own. Errors are turned by
 * entryOf() into the entries that the allowed set is made of, for lookup and for change alike.
 */
#include "settings/localuidownloadsautoretrymanager.h"

#include "abstractuierror.h"
#include "inet/qt/download/services/abstractdownloadsautoretrymanager.h"

LocalUiDownloadsAutoRetryManager::LocalUiDownloadsAutoRetryManager(
    QSharedPointer<AbstractDownloadsAutoRetryManager> engine, QObject* parent)
    : AbstractUiDownloadsAutoRetryManager(parent), m_engine(std::move(engine))
{
    connect(m_engine.data(), &AbstractDownloadsAutoRetryManager::userDefinedAllowedErrorsChanged, this,
            &AbstractUiDownloadsAutoRetryManager::allowedErrorsChanged);
    connect(m_engine.data(), &AbstractDownloadsAutoRetryManager::downloadsIdsToAutoRetryChanged, this,
            &AbstractUiDownloadsAutoRetryManager::downloadsIdsChanged);
}

LocalUiDownloadsAutoRetryManager::~LocalUiDownloadsAutoRetryManager() = default;

bool LocalUiDownloadsAutoRetryManager::isErrorAutoRetryAllowedByUser(AbstractUiError* error) const
{
    // A null error counts as not allowed, and the setter below ignores it.
    return error && allowedErrors().contains(entryOf(*error));
}

void LocalUiDownloadsAutoRetryManager::setErrorAllowAutoRetryByUser(AbstractUiError* error, bool allow)
{
    if (error)
        m_engine->allowError(entryOf(*error), allow);
}

bool LocalUiDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(AbstractUiError* error) const
{
    return isAllowedByCoreRule(error);
}

bool LocalUiDownloadsAutoRetryManager::isDownloadSetToAutoRetry(qint64 downloadId) const
{
    // Fetches the whole list and searches it, so the cost grows with the number of downloads
    // waiting for a retry.
    return downloadsIds().contains(downloadId);
}

QDateTime LocalUiDownloadsAutoRetryManager::retryTime(qint64 downloadId) const
{
    const DownloadAutoRetryState state = m_engine->autoRetryRecord(downloadId);
    // The stored time counts only while a retry is scheduled; otherwise the caller gets a null
    // QDateTime, for which isValid() is false.
    return state.scheduled ? state.retryTime : QDateTime();
}

QList<qint64> LocalUiDownloadsAutoRetryManager::downloadsIds() const
{
    return m_engine->downloadsIdsToAutoRetry();
}

QSet<DownloadErrorAllowedToAutoRetry> LocalUiDownloadsAutoRetryManager::allowedErrors() const
{
    return m_engine->userDefinedAllowedErrors();
}
