/*
 * Keeps the set of ids that have a preview and relays requests and images as signals. The mutex
 * guards only the set, so hasPreview() can be asked from other threads. getPreview() and
 * gotPreview() called from another thread are queued, so their signals are emitted in this
 * object's own thread.
 */
#include "remoteitemspreviewsprovider.h"

#include <QMutexLocker>
#include <QThread>

RemoteItemsPreviewsProvider::RemoteItemsPreviewsProvider(QObject* parent) : AbstractItemsPreviewsAsyncProvider(parent)
{
    // Previews travel through queued calls.
    qRegisterMetaType<AbstractItemPreview>("AbstractItemPreview");
}

bool RemoteItemsPreviewsProvider::hasPreview(qint64 id)
{
    QMutexLocker lock(&m_mutex);
    return m_ids.contains(id);
}

void RemoteItemsPreviewsProvider::setIds(const QSet<qint64>& ids)
{
    QMutexLocker lock(&m_mutex);
    m_ids = ids;
}

void RemoteItemsPreviewsProvider::getPreview(qint64 id)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, id] { emit needPreview(id); }, Qt::QueuedConnection);
        return;
    }
    emit needPreview(id);
}

void RemoteItemsPreviewsProvider::gotPreview(qint64 id, AbstractItemPreview preview)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, id, preview] { emit this->preview(id, preview); }, Qt::QueuedConnection);
        return;
    }
    emit this->preview(id, preview);
}

void RemoteItemsPreviewsProvider::previewAdded(qint64 id)
{
    {
        // The set changes before the signal, so a slot that calls hasPreview() sees the new state.
        // The lock ends first, because QMutex is not recursive and such a direct slot would
        // deadlock.
        QMutexLocker lock(&m_mutex);
        m_ids.insert(id);
    }
    emit added(id);
}

void RemoteItemsPreviewsProvider::previewChanged(qint64 id)
{
    emit changed(id);
}

void RemoteItemsPreviewsProvider::previewRemoved(qint64 id)
{
    {
        QMutexLocker lock(&m_mutex);
        m_ids.remove(id);
    }
    emit removed(id);
}
