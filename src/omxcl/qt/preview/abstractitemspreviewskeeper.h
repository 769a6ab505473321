#pragma once

#include <QObject>
#include <QSet>
#include "qt/preview/abstractitempreview.h"

// Preview images by 64-bit id. Implementations may be called from any thread
// and emit their signals after releasing their own lock.
class AbstractItemsPreviewsKeeper : public QObject
{
    Q_OBJECT

public:
    explicit AbstractItemsPreviewsKeeper(QObject* parent = nullptr);

    virtual QSet<qint64> ids() const = 0;
    // Emits added for a new id, changed for one that had a preview.
    virtual void setPreview(qint64 id, const AbstractItemPreview& preview) = 0;
    // The empty preview when the id has none.
    virtual AbstractItemPreview preview(qint64 id) const = 0;
    // Does nothing, and emits nothing, for an id without a preview.
    virtual void removePreview(qint64 id) = 0;
    virtual bool hasPreview(qint64 id) const = 0;
    // Above every stored id and every id handed out before in this run; never below 1.
    virtual qint64 newPreviewId() = 0;

signals:
    void added(qint64 id);
    void changed(qint64 id);
    void removed(qint64 id);
};
