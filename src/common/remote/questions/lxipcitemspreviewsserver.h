#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractItemsPreviewsKeeper;

// The engine end of "itemsPreviews": answers which ids have a preview and
// sends a stored image on request, as the keeper's encoded bytes.
class LxIpcItemsPreviewsServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcItemsPreviewsServer(QSharedPointer<AbstractItemsPreviewsKeeper> keeper, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onAdded(qint64 id);
    void onChanged(qint64 id);
    void onRemoved(qint64 id);

private:
    void sendEvent(const QString& reason, qint64 id);

    QSharedPointer<AbstractItemsPreviewsKeeper> m_keeper;
};
