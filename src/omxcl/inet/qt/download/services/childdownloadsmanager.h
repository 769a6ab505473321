#pragma once

#include "inet/qt/download/abstractchilddownloadsmanager.h"

#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadPersistentInfoTuner;
class AbstractDownloadsInfosChanger;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsTopmostLogics;
class DownloadsUuidsManager;

// The engine's child-downloads manager of one parent: children are ordinary
// downloads of the engine, added through the downloads manager and removed
// through the topmost logics; only direct children of the parent are served.
// Each service is held weakly and a step whose service is gone does nothing,
// so the manager may outlive the engine at shutdown. Engine thread.
class ChildDownloadsManager : public AbstractChildDownloadsManager
{
    Q_OBJECT
public:
    ChildDownloadsManager(qint64 parentId, QWeakPointer<AbstractDownloadsManager> downloadsManager,
                          QWeakPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                          QWeakPointer<AbstractDownloadsInfosChanger> infosChanger,
                          QWeakPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                          QWeakPointer<AbstractDownloadPersistentInfoTuner> preBuildTuner,
                          QWeakPointer<DownloadsUuidsManager> uuidsManager, QObject* parent = nullptr);
    ~ChildDownloadsManager() override;

    qint64 parentId() const { return m_parentId; }

    QSharedPointer<AbstractDownloadsPack> downloads() override { return m_pack; }
    void animateDownloads(QList<qint64> ids) override;
    bool addDownload(std::unique_ptr<AbstractDownload> download) override;
    void removeDownloads(QList<qint64> ids, bool removeFiles, QString reason) override;
    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) override;
    void clearDownloadsErrors() override;
    qint64 downloadId(const QUuid& uuid) override;
    QUuid downloadUuid(qint64 id) override;

    // From the chief: a child of this parent became live, or is about to be released.
    void onLiveChildDownload(const QSharedPointer<AbstractDownload>& download, bool isAdded);

private:
    bool isDirectChild(const AbstractDownloadsInfosKeeper& keeper, qint64 id) const;
    // Why the record can't be a child of this parent; empty when it can.
    QString refusalReason(const AbstractDownload& download) const;

    qint64 m_parentId;
    QWeakPointer<AbstractDownloadsManager> m_downloadsManager;
    QWeakPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QWeakPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    QWeakPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    QWeakPointer<AbstractDownloadPersistentInfoTuner> m_preBuildTuner;
    QWeakPointer<DownloadsUuidsManager> m_uuidsManager;
    QSharedPointer<AbstractDownloadsPack> m_pack;
};
