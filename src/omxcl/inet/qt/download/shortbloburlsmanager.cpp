/*
 * Stores byte arrays under generated URLs and finds or drops them by that text, holding the mutex
 * for the whole of each call. The byte total rises on insert and falls on removal, so removing
 * entries makes room for new ones.
 */
#include "inet/qt/download/shortbloburlsmanager.h"

#include <QDateTime>
#include <QUrl>

QString ShortBlobUrlsManager::makeBlobUrl(const QString& name, const QByteArray& data, const QString& mimeType)
{
    QMutexLocker locker(&m_mutex);
    if (data.size() > MaxEntryBytes || m_bytes + data.size() > MaxTotalBytes)
        return {};
    QString url = QStringLiteral("blob:");
    if (!name.isEmpty())
        url += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('/');
    // Name "a b" may give "blob:a%20b/1700000000/1"; the counter separates URLs made within one
    // second.
    url += QString::number(QDateTime::currentSecsSinceEpoch()) + QLatin1Char('/') + QString::number(m_counter++);
    m_entries.insert(url, {data, mimeType});
    m_bytes += data.size();
    return url;
}

bool ShortBlobUrlsManager::entry(const QString& url, Entry& result) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_entries.constFind(url);
    if (it == m_entries.cend())
        return false;
    // Copied under the lock, as a later change could invalidate the iterator.
    result = *it;
    return true;
}

bool ShortBlobUrlsManager::removeEntry(const QString& url)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_entries.find(url);
    if (it == m_entries.end())
        return false;
    m_bytes -= it->data.size();
    m_entries.erase(it);
    return true;
}
