#pragma once

#include "qt/preview/abstractitempreview.h"

#include <QImage>
#include <QQuickImageResponse>
#include <QSharedPointer>

class AbstractItemsPreviewsAsyncProvider;

// One pending "item_preview" answer: finishes on the provider's answer for its
// own id, with a null image when the preview is empty or does not decode.
class ItemPreviewImageResponse : public QQuickImageResponse
{
    Q_OBJECT
public:
    ItemPreviewImageResponse(qint64 id, QSharedPointer<AbstractItemsPreviewsAsyncProvider> provider);

    QQuickTextureFactory* textureFactory() const override;
    qint64 id() const { return m_id; }
    QImage image() const { return m_img; }

public slots:
    void onPreview(qint64 id, AbstractItemPreview preview);

private:
    qint64 m_id;
    QSharedPointer<AbstractItemsPreviewsAsyncProvider> m_provider;
    QImage m_img;
    bool m_finished = false;
};
