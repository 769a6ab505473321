/*
 * Holds the state that tests of web downloads build their engines on, made ready by member
 * initializers alone. A test makes a record with webRecord, hands it to the serializer, and later
 * reads the outcome through recordOf and isRunning, which both ask the pack. A derived engine adds
 * the managers that work on these shared parts.
 */
#pragma once

#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "managerrig.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"

#include <QUuid>

// The engine parts the tests over the real web module share: keepers, pack,
// a recording serializer, locks and file threads.
struct ServicesWebEngineParts
{
    // A web download into `folder` that the user allowed to start.
    static AbstractDownloadPersistentInfo webRecord(const QUrl& url, const QString& folder)
    {
        AbstractDownloadPersistentInfo info;
        info.moduleUid = QStringLiteral("downloadsweb");
        info.uuid = QUuid::createUuid();
        info.createdBy = 1;
        info.flags = 0x4;
        info.source.url = url;
        info.destination = {DdtFolder, folder, {}};
        return info;
    }
    AbstractDownloadPersistentInfo recordOf(qint64 id) const
    {
        // A live download's own record is preferred, as it may be ahead of the keeper's copy; the
        // keeper answers for downloads that are not in the pack.
        const auto live = pack->download(id);
        return live ? live->info() : infos->info(id);
    }
    bool isRunning(qint64 id) const { return pack->runningDownloadsIds().contains(id); }

    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    // Takes infos while the members are being initialized, so infos must stay declared above it;
    // otherwise an unconstructed pointer would be copied.
    QSharedPointer<ManagerRigSerializer> serializer = QSharedPointer<ManagerRigSerializer>::create(infos);
    QSharedPointer<DownloadsLocksManager> locks = QSharedPointer<DownloadsLocksManager>::create();
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
};
