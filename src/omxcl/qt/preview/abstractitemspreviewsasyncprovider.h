#pragma once

#include "qt/preview/abstractitempreview.h"

#include <QObject>

// Preview images of items (downloads) for a user interface that must not
// block: served locally from the previews keeper or remotely over LxIpc.
class AbstractItemsPreviewsAsyncProvider : public QObject
{
    Q_OBJECT

public:
    explicit AbstractItemsPreviewsAsyncProvider(QObject* parent = nullptr);
    ~AbstractItemsPreviewsAsyncProvider() override;

    // Whether a preview of the item is available now; answered at once.
    virtual bool hasPreview(qint64 id) = 0;

signals:
    void added(qint64 id);
    void changed(qint64 id);
    void removed(qint64 id);
    void preview(qint64 id, AbstractItemPreview preview);

public slots:
    // Returns at once; the answer comes later as preview(id, ...), never from
    // inside this call, even when the provider lives in the caller's thread.
    virtual void getPreview(qint64 id) = 0;
};
