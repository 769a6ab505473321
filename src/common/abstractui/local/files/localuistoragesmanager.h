#pragma once

#include "files/abstractuistoragesmanager.h"

#include <QSharedPointer>

class AbstractDownloadsStoragesAvailableSpaceManager;

// Storages and path questions on this machine: free space from the engine's
// space manager (every answer it gives is passed on), write access and path
// validity answered at once. The storage list comes from an infos manager
// when one is given; none is given here, so there are no storages. Main
// thread.
class LocalUiStoragesManager : public AbstractUiStoragesManager
{
    Q_OBJECT

public:
    LocalUiStoragesManager(QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> spaceManager,
                           QSharedPointer<AbstractUiStoragesInfosManager> infosManager, QObject* parent = nullptr);
    ~LocalUiStoragesManager() override;

    int storagesCount() const override;
    AbstractUiStorageInfo* storageInfo(int index) const override;
    QList<AbstractUiStoragesInfosManager::Info> storagesInfos() const override;

    // Answered with the path in forward slashes.
    void queryBytesAvailable(QString path) override;
    // Answered before it returns, with the path in forward slashes.
    void queryIfHasWriteAccess(QString path) override;
    // Answered before it returns, with the path as given.
    void isValidAbsoluteFilePath(QString path) override;

    // Whether files can be created in the folder, or, for a folder not made
    // yet, in a new folder made in its nearest existing ancestor ("/" at
    // worst). Probes and leaves nothing behind; a relative path is false.
    static bool hasWriteAccess(const QString& folderPath);

private:
    QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> m_spaceManager;
    QSharedPointer<AbstractUiStoragesInfosManager> m_infosManager;
};
