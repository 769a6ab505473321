#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class RemoteItemsPreviewsProvider;

// The user-interface end of "itemsPreviews": owns the provider the views
// take their images from; ready once the engine's set of ids has arrived.
class LxIpcItemsPreviewsClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcItemsPreviewsClient(QObject* parent = nullptr);

    QSharedPointer<RemoteItemsPreviewsProvider> provider() const { return m_provider; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onNeedPreview(qint64 id);

private:
    QSharedPointer<RemoteItemsPreviewsProvider> m_provider;
};
