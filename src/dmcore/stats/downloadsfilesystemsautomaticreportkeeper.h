#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class QtAppMiscDataKeeper;

// Collects the kinds of file system that downloads were saved on until the
// update check sends them ("fss="), kept in misc data across restarts. A
// download counts once it is final; one added before that waits. Engine
// thread; the item may be asked for from any thread. A reset's look at the
// downloads not yet finished runs on a thread of its own, waited for by every
// query and change after it. Lock order: the records keeper's read lock, then
// the mutex.
class DownloadsFileSystemsAutomaticReportKeeper : public QObject
{
    Q_OBJECT
public:
    static const QString REPORT;

    DownloadsFileSystemsAutomaticReportKeeper(QSharedPointer<QtAppMiscDataKeeper> miscData,
                                              QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                              QSharedPointer<AbstractDownloadsTracker> tracker,
                                              QObject* parent = nullptr);
    ~DownloadsFileSystemsAutomaticReportKeeper() override;

    // "fss=" and the codes; empty while none is known.
    QByteArray statsQuery();

public slots:
    void reportSubmitted();
    void onWasReset();
    void onInfosAdded(QList<qint64> ids);
    void onInfosChanged(QList<qint64> ids);

private:
    // Callers hold the mutex.
    void loadReport();
    QByteArray serializeReport() const;
    // The caller holds the keeper's read lock and the mutex.
    void considerDownload(qint64 id);

    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QMutex m_mutex;
    bool m_loaded = false;
    QSet<int> m_codes;
    QSet<qint64> m_pending;
    // Last: destroyed first, it waits for a pass that fills the members above.
    DownloadsRecordsPassBeside m_resetPass;
};
