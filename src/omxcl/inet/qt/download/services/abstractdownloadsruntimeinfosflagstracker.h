#pragma once

#include "downloadsflagsmemory.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsRunTimeInfosKeeper;

// Reports real changes of the run-time flags word of every download, the
// previous and the new word side by side, one signal per keeper notification
// that changed any.
class AbstractDownloadsRunTimeInfosFlagsTracker : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsRunTimeInfosFlagsTracker(QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> infos,
                                                       QObject* parent = nullptr);

signals:
    void flagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);

private slots:
    void onInfos2Reseted();
    void onInfos2Added(QList<qint64> ids);
    void onInfos2Changed(QList<qint64> ids);
    void onInfos2Removed(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_infos;
    void emitChanges(const DownloadsFlagsMemory::Changes& changes);

    DownloadsFlagsMemory m_flags;
};
