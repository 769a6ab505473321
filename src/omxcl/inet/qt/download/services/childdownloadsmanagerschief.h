#pragma once

#include "inet/qt/download/abstractchilddownloadsmanagerschief.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadPersistentInfoTuner;
class AbstractDownloadsInfosChanger;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsTopmostLogics;
class ChildDownloadsManager;
class DownloadsUuidsManager;

// Follows the downloads manager's live downloads: a download that requires a
// child-downloads manager gets a new one when it becomes live, and every live
// child joins its live parent's pack. Children that were live before their
// parent stay out of its pack. Engine thread.
class ChildDownloadsManagersChief : public AbstractChildDownloadsManagersChief
{
    Q_OBJECT
public:
    ChildDownloadsManagersChief(QWeakPointer<AbstractDownloadsManager> downloadsManager,
                                QWeakPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                QWeakPointer<AbstractDownloadsInfosChanger> infosChanger,
                                QWeakPointer<AbstractDownloadsTopmostLogics> topmostLogics,
                                QWeakPointer<AbstractDownloadPersistentInfoTuner> preBuildTuner,
                                QWeakPointer<DownloadsUuidsManager> uuidsManager, QObject* parent = nullptr);
    ~ChildDownloadsManagersChief() override;

    void registerLiveDownload(const QSharedPointer<AbstractDownload>& download, bool isAdded) override;

    // Null when the download has none.
    QSharedPointer<ChildDownloadsManager> manager(qint64 parentId) const { return m_managers.value(parentId); }

private slots:
    void onLiveDownloadsAdded(QList<qint64> ids);
    void onBeforeLiveDownloadsRemoved(QList<qint64> ids);

private:
    void registerLiveDownloads(const QList<qint64>& ids, bool isAdded);

    QWeakPointer<AbstractDownloadsManager> m_downloadsManager;
    QWeakPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QWeakPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    QWeakPointer<AbstractDownloadsTopmostLogics> m_topmostLogics;
    QWeakPointer<AbstractDownloadPersistentInfoTuner> m_preBuildTuner;
    QWeakPointer<DownloadsUuidsManager> m_uuidsManager;
    QHash<qint64, QSharedPointer<ChildDownloadsManager>> m_managers;
};
