#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

#include <QSharedPointer>

class AbstractDownloadsSqlTable2;

// The records of converted files in the table "downloads2", read and written
// on the connection of the keeper's thread. From another thread nothing is
// available at once and query answers from the keeper's thread. A write that
// fails is logged and the stored row is announced with `info` before
// `updated`, so that a cache over this keeper holds what the table holds.
class AbstractDownloadsInfos3KeeperInSql : public AbstractDownloadsInfos3Keeper
{
    Q_OBJECT
public:
    explicit AbstractDownloadsInfos3KeeperInSql(QSharedPointer<AbstractDownloadsSqlTable2> table,
                                                QObject* parent = nullptr);
    ~AbstractDownloadsInfos3KeeperInSql() override;

    bool isInfoAvailable(qint64 id) const override;
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override;

    using AbstractDownloadsInfos3Keeper::update;
    void query(qint64 id) override;
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override;
    void remove(QList<qint64> ids) override;

private:
    bool isInOwnThread() const;

    QSharedPointer<AbstractDownloadsSqlTable2> m_table;
};
