/*
 * Answers hasPreview() directly from the keeper, but hands out the preview itself by signal from
 * this object's event loop.
 */
#include "qt/preview/localitemspreviewsasyncprovider.h"

#include "qt/preview/abstractitemspreviewskeeper.h"

LocalItemsPreviewsAsyncProvider::LocalItemsPreviewsAsyncProvider(QSharedPointer<AbstractItemsPreviewsKeeper> keeper,
                                                                 QObject* parent)
    : AbstractItemsPreviewsAsyncProvider(parent), m_keeper(std::move(keeper))
{
}

bool LocalItemsPreviewsAsyncProvider::hasPreview(qint64 id)
{
    return m_keeper->hasPreview(id);
}

// The keeper is read when the queued call runs, so the signal carries the preview as it is then.
void LocalItemsPreviewsAsyncProvider::getPreview(qint64 id)
{
    // Always queued, also from this thread: callers connect to preview() after calling.
    QMetaObject::invokeMethod(
        this, [this, id] { emit preview(id, m_keeper->preview(id)); }, Qt::QueuedConnection);
}
