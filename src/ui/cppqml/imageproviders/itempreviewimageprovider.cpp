/*
 * Answers each request with a new response object, which does the asking and waiting itself; the
 * provider only hands it the id and the source of the previews.
 */
#include "itempreviewimageprovider.h"

#include "itempreviewimageresponse.h"
#include "qt/preview/abstractitemspreviewsasyncprovider.h"

ItemPreviewImageProvider::ItemPreviewImageProvider(QSharedPointer<AbstractItemsPreviewsAsyncProvider> previews)
    : m_previews(std::move(previews))
{
    // The preview travels through a queued signal.
    if (!QMetaType::fromName("AbstractItemPreview").isValid())
        qRegisterMetaType<AbstractItemPreview>("AbstractItemPreview");
}

// Returns before the preview is there. The engine disposes of the response, so nothing here keeps
// the pointer.
QQuickImageResponse* ItemPreviewImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    Q_UNUSED(requestedSize);
    // An unreadable id reads as 0.
    return new ItemPreviewImageResponse(id.toLongLong(), m_previews);
}
