/*
 * Declares the asynchronous provider, whose requests return a pending response at once instead of
 * a picture.
 */
#pragma once

#include <QQuickAsyncImageProvider>
#include <QSharedPointer>

class AbstractItemsPreviewsAsyncProvider;

// "image://item_preview/<id>": the stored preview of a download, answered later.
class ItemPreviewImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit ItemPreviewImageProvider(QSharedPointer<AbstractItemsPreviewsAsyncProvider> previews);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    // Shared with each response, so a pending one keeps the source alive even if this provider
    // goes first.
    QSharedPointer<AbstractItemsPreviewsAsyncProvider> m_previews;
};
