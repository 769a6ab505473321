#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;

// Makes downloads run by themselves and carries out the user's explicit
// start, stop, restart and finalize requests. This form sends each request
// straight to the downloads manager; the passes over the queue come later
// in processDownloads. Engine thread.
class AbstractDownloadsAutoStartManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsAutoStartManager(QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                      QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QObject* parent = nullptr);
    ~AbstractDownloadsAutoStartManager() override;

public slots:
    // A pass over the queue; nothing yet.
    virtual void processDownloads();
    virtual void startDownloads(QList<qint64> ids, bool byUser, bool forceStartImmediately,
                                bool forceAllowPostFinishedTasks);
    virtual void forceRestartDownload(qint64 id, bool byUser);
    virtual void forceStopDownloads(QList<qint64> ids, bool byUser, bool forceDisablePostFinishedTasks,
                                    bool finalizeInsteadOfStopIfPossible);
    virtual void forceFinalizeDownloads(QList<qint64> ids, bool byUser);
    // A live download is stopped when it runs, loses its last error, is
    // allowed to start automatically and gets a pass at once.
    virtual void resetDownloading(qint64 id);

protected:
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
};
