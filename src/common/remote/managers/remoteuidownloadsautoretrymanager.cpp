/*
 * Answers questions about automatic retries from local copies of the engine's state and turns a
 * user's change into a request. A setter only emits sendRequest, and the copies change when
 * processResponse takes the engine's message, so a new setting cannot be read back right after the
 * call. The engine is asked for a handshake in onConnected.
 */
#include "remoteuidownloadsautoretrymanager.h"

#include <QThread>

#include "abstractuierror.h"
#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "remoteeventids.h"

RemoteUiDownloadsAutoRetryManager::RemoteUiDownloadsAutoRetryManager(QObject* parent)
    : AbstractUiDownloadsAutoRetryManager(parent)
{
}

bool RemoteUiDownloadsAutoRetryManager::isErrorAutoRetryAllowedByUser(AbstractUiError* error) const
{
    // A null error counts as not allowed and is never dereferenced.
    return error && m_allowedErrors.contains(entryOf(*error));
}

void RemoteUiDownloadsAutoRetryManager::setErrorAllowAutoRetryByUser(AbstractUiError* error, bool allow)
{
    if (!error)
        return;
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("setErrorAllowAutoRetryByUser")},
                      {QStringLiteral("error"), toVariantHash(error->error())},
                      {QStringLiteral("allow"), allow}});
}

bool RemoteUiDownloadsAutoRetryManager::isErrorAutoRetryAllowedByCore(AbstractUiError* error) const
{
    return isAllowedByCoreRule(error);
}

bool RemoteUiDownloadsAutoRetryManager::isDownloadSetToAutoRetry(qint64 downloadId) const
{
    return m_downloadsIds.contains(downloadId);
}

void RemoteUiDownloadsAutoRetryManager::onConnected()
{
    emit sendRequest({{QStringLiteral("name"), name()}, {QStringLiteral("reason"), QStringLiteral("handshake")}});
}

void RemoteUiDownloadsAutoRetryManager::processResponse(const QVariantHash& hash)
{
    // The copies are changed and the signals emitted on this object's own thread. A call from
    // another thread is queued by method name, which needs processResponse to stay a slot.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // The caches are replaced first, so that a listener reads the new values.
    if (reason == QLatin1String("allowedErrorsChanged")) {
        // The message holds the full set, so a kind missing from it stops being allowed.
        QSet<DownloadErrorAllowedToAutoRetry> kinds;
        for (const auto& kind : errorKindsFromVariant(hash.value(QStringLiteral("errors")))) {
            if (kind.isValid())
                kinds.insert(kind);
        }
        m_allowedErrors = kinds;
        emit allowedErrorsChanged();
    } else if (reason == QLatin1String("downloadsIdsChanged")) {
        m_downloadsIds = readEventDownloadIds(hash.value(QStringLiteral("ids")), "RemoteUiDownloadsAutoRetryManager");
        emit downloadsIdsChanged();
    }
}
