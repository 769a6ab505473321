#pragma once

#include <QMutex>
#include <QSet>

#include "qt/preview/abstractitemspreviewsasyncprovider.h"

// Previews of a remote engine's items: knows which ids have one and asks its
// part for an image; the part feeds the answers back through the slots.
class RemoteItemsPreviewsProvider : public AbstractItemsPreviewsAsyncProvider
{
    Q_OBJECT

public:
    explicit RemoteItemsPreviewsProvider(QObject* parent = nullptr);

    bool hasPreview(qint64 id) override;
    // Replaces the whole set and tells nobody.
    void setIds(const QSet<qint64>& ids);

signals:
    void needPreview(qint64 id);

public slots:
    void getPreview(qint64 id) override;
    void gotPreview(qint64 id, AbstractItemPreview preview);
    void previewAdded(qint64 id);
    void previewChanged(qint64 id);
    void previewRemoved(qint64 id);

private:
    QMutex m_mutex;
    QSet<qint64> m_ids;
};
