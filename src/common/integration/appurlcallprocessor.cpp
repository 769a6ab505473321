/*
 * Turns an accepted link into a pending id and password, then signals; the receiver collects both
 * with takePendingCall, which empties them.
 */
#include "appurlcallprocessor.h"

#include <QMutexLocker>
#include <QUrlQuery>

AppUrlCallProcessor::AppUrlCallProcessor(QObject* parent) : AppUrlCallHandler(parent) {}

bool AppUrlCallProcessor::canProcess(const QUrl& url) const
{
    return isRemoteControlUrl(url);
}

void AppUrlCallProcessor::process(const QUrl& url)
{
    if (!canProcess(url))
        return;
    const QUrlQuery query(url);
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    // A link without an id is dropped and leaves an earlier pending call in place.
    if (id.isEmpty())
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_remoteId = id;
        m_password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    }
    // Emitted after the lock is released: a directly connected slot may call takePendingCall, and
    // QMutex is not recursive.
    emit remoteControl();
}

bool AppUrlCallProcessor::hasPendingCall() const
{
    QMutexLocker lock(&m_mutex);
    return !m_remoteId.isEmpty();
}

QPair<QString, QString> AppUrlCallProcessor::takePendingCall()
{
    QMutexLocker lock(&m_mutex);
    QPair<QString, QString> call{m_remoteId, m_password};
    m_remoteId.clear();
    m_password.clear();
    return call;
}
