#pragma once

#include "app/qt/qtabstractnetworkpasswordskeeper.h"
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

    // The saved logins: listed without their passwords, removed one by one,
    // and the site logins only removed downloads used go with them.
    void setPasswordsKeeper(QSharedPointer<QtAbstractNetworkPasswordsKeeper> keeper) { m_passwordsKeeper = std::move(keeper); }
    QList<QtNetworkAuthScope> savedLogins() const;

public slots:
    virtual void startDownload(qint64 id, bool byUser, bool includingChildren, bool forceStartImmediately,
                               bool forceAllowPostFinishedTasks);
    virtual void restartDownload(qint64 id, bool byUser, bool includingChildren = true);
    virtual void finalizeDownload(qint64 id, bool byUser);
    virtual void stopDownload(qint64 id, bool byUser, bool forceDisablePostFinishedTasks);
    virtual void checkIfRemoteResourceChanged(qint64 id);
    // The reason goes to the log.
    // With removeFiles, everything saved for them goes: their files and the
    // site logins no other download uses.
    virtual void removeDownloads(QList<qint64> ids, bool removeFiles, bool moveFilesToTrash, QString reason);
    void removeSavedLogin(QtNetworkAuthScope scope);

private:
    // Depth first, each child before its own; a finished child's subtree is skipped.
    void appendUnfinishedDescendants(qint64 id, QList<qint64>& ids) const;
    void removeLoginsOnlyUsedBy(const QList<qint64>& ids);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<AbstractDownloadsRemoveHelper> m_removeHelper;
    QSharedPointer<QtAbstractNetworkPasswordsKeeper> m_passwordsKeeper;
};
