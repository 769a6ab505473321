#pragma once

#include "downloadsflagsmemory.h"
#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;

// Reports real changes of the persistent flags word of every download, the
// previous and the new word side by side, one signal per keeper notification
// that changed any. A reset that nobody hears (the engine's load: its
// listeners come later) fills the memory on a thread of its own; what comes
// next waits for it.
class AbstractDownloadsInfosFlagsTracker : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsInfosFlagsTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                QObject* parent = nullptr);

signals:
    void flagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);

private slots:
    void onInfosReseted();
    void onInfosAdded(QList<qint64> ids);
    void onInfosChanged(QList<qint64> ids);
    void onInfosRemoved(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    void emitChanges(const DownloadsFlagsMemory::Changes& changes);

    DownloadsFlagsMemory m_flags;
    // Declared after the memory it fills: it waits before the memory goes.
    DownloadsRecordsPassBeside m_resetPass;
};
