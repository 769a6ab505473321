#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsRunTimeInfosKeeper;

// Marks the downloads whose current run the user asked for (run-time flag
// 0x800) until the user stops them or they run again by themselves after
// that run. Network thread; the public slots re-post themselves there.
class DownloadsStartedByUserManager : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 StartedByUserFlag = 0x800;

    explicit DownloadsStartedByUserManager(QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                           QObject* parent = nullptr);

    // -1 when the download carries no stage.
    int stage(qint64 id) const { return m_stages.value(id, -1); }

public slots:
    void onUserWantsToStartDownload(qlonglong id);
    void onUserWantsToStopDownload(qlonglong id);

private slots:
    void onInfos2Changed(QList<qint64> ids);
    void onInfos2Removed(QList<qint64> ids);

private:
    enum Stage { AskedToStart = 0, SeenRunning = 1, RunEnded = 2 };

    bool isRunning(qint64 id) const;
    void setMark(qint64 id, bool set);

    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QHash<qint64, int> m_stages;
};
