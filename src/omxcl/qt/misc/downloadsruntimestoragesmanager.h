#pragma once

#include "data/qt/qtidorderedtable.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <utility>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class QtStoragesMonitor;

// Keeps in each download's run-time record the id of the storage that holds its
// destination, as downloads come, move and storages are mounted or unmounted.
class DownloadsRuntimeStoragesManager : public QObject
{
    Q_OBJECT
public:
    DownloadsRuntimeStoragesManager(QSharedPointer<QtStoragesMonitor> storages,
                                    QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                    QObject* parent = nullptr);

public slots:
    void enableMorePreciseAlg();
    void reset();
    void onInfosAdded(QList<qint64> ids);
    void onInfosChanged(QList<qint64> ids);
    void onInfosRemoved(const QList<qint64>& ids);

private:
    using Pairs = QList<std::pair<qint64, QString>>;
    Pairs collect(const QList<qint64>& ids) const;
    Pairs collectAll() const;
    void apply(const Pairs& pairs);

    QSharedPointer<QtStoragesMonitor> m_storages;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    // The destination each download's storage was looked up for: a change of
    // its files' names keeps the folder, and a mount or an unmount resets.
    // Flat: the start's pass appends every download in id order.
    QtIdOrderedTable<QString> m_lookedUpPaths;
    bool m_inReset = false;
    bool m_resetQueued = false;
    bool m_morePreciseAlg = false;
};
