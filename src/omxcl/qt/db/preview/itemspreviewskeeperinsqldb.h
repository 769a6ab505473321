#pragma once

#include "qt/preview/abstractitemspreviewskeeper.h"

#include <QMutex>
#include <QSharedPointer>
#include <memory>

class AbstractItemsPreviewsSqlTable;
class AbstractSqlDatabaseManager;

// Preview images in the table "previews". One mutex guards the held ids, the
// next id and every statement, so the keeper can be called from any thread;
// each statement runs on the calling thread's own connection.
class ItemsPreviewsKeeperInSqlDb : public AbstractItemsPreviewsKeeper
{
    Q_OBJECT

public:
    explicit ItemsPreviewsKeeperInSqlDb(QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent = nullptr);
    ~ItemsPreviewsKeeperInSqlDb() override;

    QSet<qint64> ids() const override;
    // A write that fails is logged and changes nothing: the id is not held
    // and no signal is emitted.
    void setPreview(qint64 id, const AbstractItemPreview& preview) override;
    AbstractItemPreview preview(qint64 id) const override;
    void removePreview(qint64 id) override;
    bool hasPreview(qint64 id) const override;
    qint64 newPreviewId() override;

private:
    std::unique_ptr<AbstractItemsPreviewsSqlTable> m_table;
    QSet<qint64> m_ids;
    qint64 m_nextId = 1;
    mutable QMutex m_mutex;
};
