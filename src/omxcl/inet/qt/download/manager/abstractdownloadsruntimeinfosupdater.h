#pragma once

#include "inet/qt/download/manager/abstractdownloadlivestate.h"
#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <memory>

class AbstractDownload;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class QTimer;

// Copies the state of the live downloads into their run-time records,
// refreshes the running ones every second and keeps "allFilesTypes" in step
// with the persistent records.
class AbstractDownloadsRunTimeInfosUpdater : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsRunTimeInfosUpdater(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                         QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                         QObject* parent = nullptr);
    ~AbstractDownloadsRunTimeInfosUpdater() override;

    // Running: speeds, tasks and connections; details always.
    static AbstractDownloadLiveState snapshot(AbstractDownload& download);

    // Ticks only while a download runs. Tests tick it by hand, through its
    // timeout(): it then never starts on its own.
    QTimer* timer() const { return m_timer; }
    void setTicksByHand(bool byHand);
    bool isRegistered(qint64 id) const { return m_downloads.contains(id); }
    bool isTrackedRunning(qint64 id) const { return m_runningIds.contains(id); }

public slots:
    void registerDownload(AbstractDownload* d, bool doRegister);

private slots:
    void onDownloadRunning(AbstractDownload* d, bool running);
    void onDownloadPerformingFilesOperations(AbstractDownload* d, bool performing);
    void refresh();
    void onDownloadStopping(AbstractDownload* d);
    void onInfosChanged(QList<qint64> ids);
    void onInfosReseted();

private:
    void storeSnapshot(AbstractDownload& download);
    void updateFilesTypes(const QList<qint64>& ids);
    void writeFilesTypes(QList<std::pair<qint64, qint64>> masks);
    // The reset's masks taken beside, written once the pass is over.
    void writeResetMasks();
    void followRunning();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QHash<qint64, AbstractDownload*> m_downloads;
    QSet<qint64> m_runningIds;
    QTimer* m_timer = nullptr;
    bool m_ticksByHand = false;
    std::shared_ptr<QList<std::pair<qint64, qint64>>> m_resetMasks;
    // Last: it waits before the masks it fills go.
    DownloadsRecordsPassBeside m_resetPass;
};
