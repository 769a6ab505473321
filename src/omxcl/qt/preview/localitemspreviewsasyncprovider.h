#pragma once

#include "qt/preview/abstractitemspreviewsasyncprovider.h"

#include <QSharedPointer>

class AbstractItemsPreviewsKeeper;

// The previews of the engine in this process, read from its keeper. Emits only
// preview(); the keeper itself reports additions and removals.
class LocalItemsPreviewsAsyncProvider : public AbstractItemsPreviewsAsyncProvider
{
    Q_OBJECT

public:
    explicit LocalItemsPreviewsAsyncProvider(QSharedPointer<AbstractItemsPreviewsKeeper> keeper,
                                             QObject* parent = nullptr);

    bool hasPreview(qint64 id) override;

public slots:
    void getPreview(qint64 id) override;

private:
    QSharedPointer<AbstractItemsPreviewsKeeper> m_keeper;
};
