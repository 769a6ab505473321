/*
 * Waits for one preview: the constructor subscribes and asks, onPreview() picks out and decodes
 * the answer, and textureFactory() then hands the image to the scene.
 */
#include "itempreviewimageresponse.h"

#include "qt/preview/abstractitemspreviewsasyncprovider.h"
#include "qtapplogstream.h"

ItemPreviewImageResponse::ItemPreviewImageResponse(qint64 id,
                                                   QSharedPointer<AbstractItemsPreviewsAsyncProvider> provider)
    : m_id(id), m_provider(std::move(provider))
{
    if (!m_provider)
        return;
    // Connected before asking, since an answer given during a direct call would otherwise be
    // missed.
    connect(m_provider.data(), &AbstractItemsPreviewsAsyncProvider::preview, this,
            &ItemPreviewImageResponse::onPreview);
    // The provider lives in another thread: ask in its thread.
    QMetaObject::invokeMethod(m_provider.data(), "getPreview", Qt::AutoConnection, Q_ARG(qint64, m_id));
}

void ItemPreviewImageResponse::onPreview(qint64 id, AbstractItemPreview preview)
{
    // The signal carries answers for other ids too, and a second one for this id may already be
    // queued when disconnect() runs.
    if (id != m_id || m_finished)
        return;
    m_finished = true;
    disconnect(m_provider.data(), nullptr, this, nullptr);
    if (!preview.data.isEmpty() && !m_img.loadFromData(preview.data)) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_img.loadFromData(preview.imageData), " << OMX_SOURCE;
        m_img = QImage();
    }
    // Also emitted for an empty or undecodable preview, or the QML image would stay in its loading
    // state.
    emit finished();
}

QQuickTextureFactory* ItemPreviewImageResponse::textureFactory() const
{
    return QQuickTextureFactory::textureFactoryForImage(m_img);
}
