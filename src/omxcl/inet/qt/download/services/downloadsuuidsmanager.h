#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>

#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

class AbstractDownloadsInfosKeeper;

// The uuid of every download and the download of every uuid, as they were
// when the download was added or the keeper last reset. The lookups may come
// from any thread. A reset's pass runs beside the keeper's other listeners;
// lookups and later changes wait for it.
class DownloadsUuidsManager : public QObject
{
    Q_OBJECT
public:
    explicit DownloadsUuidsManager(QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr);

    bool hasUuid(const QUuid& uuid) const;
    // -1 when no indexed download carries it.
    qint64 idByUuid(const QUuid& uuid) const;
    // The null uuid for an id that is not indexed.
    QUuid uuidById(qint64 id) const;

private slots:
    void onReset();
    void onAdded(QList<qint64> ids);
    void onRemoved(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    mutable QMutex m_mutex;
    void unindexNoLock(qint64 id, const QUuid& uuid);

    void indexNoLock(qint64 id, const QUuid& uuid);

    // The last indexed download of each uuid: the one a lookup names. The
    // others that carry it, earliest first, are apart, since nearly every
    // uuid has one download and a list each cost every download a block.
    QHash<QUuid, qint64> m_idByUuid;
    QHash<QUuid, QList<qint64>> m_earlierIdsByUuid;
    QHash<qint64, QUuid> m_uuidById;
    // Last: gone first, after waiting for the pass that fills the tables.
    DownloadsRecordsPassBeside m_resetPass;
};
