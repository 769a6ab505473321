#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsAutoStartManager;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsRemoveHelper;

// The user-level operations on a download as a whole: widened to its child
// downloads and sent through the auto-start manager when the engine has one,
// else straight to the downloads manager. Engine thread.
class AbstractDownloadsTopmostLogics : public QObject
{
    Q_OBJECT
public:
    // The auto-start manager may be null.
    AbstractDownloadsTopmostLogics(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                   QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                   QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
                                   QSharedPointer<AbstractDownloadsRemoveHelper> removeHelper,
                                   QObject* parent = nullptr);
    ~AbstractDownloadsTopmostLogics() override;

    QSharedPointer<AbstractDownloadsManager> downloadsManager() const { return m_downloadsManager; }

public slots:
    virtual void startDownload(qint64 id, bool byUser, bool includingChildren, bool forceStartImmediately,
                               bool forceAllowPostFinishedTasks);
    virtual void restartDownload(qint64 id, bool byUser, bool includingChildren = true);
    virtual void finalizeDownload(qint64 id, bool byUser);
    virtual void stopDownload(qint64 id, bool byUser, bool forceDisablePostFinishedTasks);
    virtual void checkIfRemoteResourceChanged(qint64 id);
    // The reason goes to the log.
    virtual void removeDownloads(QList<qint64> ids, bool removeFiles, bool moveFilesToTrash, QString reason);

private:
    // Depth first, each child before its own; a finished child's subtree is skipped.
    void appendUnfinishedDescendants(qint64 id, QList<qint64>& ids) const;

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<AbstractDownloadsRemoveHelper> m_removeHelper;
};
