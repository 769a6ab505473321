/*
 * Lets tests run parent and child downloads through the services that manage them. A test stores a
 * parent record and its children, calls startEngine(), then looks at the resulting child managers
 * and recorded removals. The services share the infos keeper and manager of the base rig, so the
 * manager has to exist before they are created.
 */
#pragma once

// The engine around child-downloads managers: the downloads manager of the
// manager rig, the engine's infos changer, uuids manager and topmost logics,
// the chief, and a module "testmedia" of media downloads (parents that
// require a manager).

#include "../../../../tests/mediadownloads/testmediadownload.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/services/childdownloadsmanager.h"
#include "inet/qt/download/services/childdownloadsmanagerschief.h"
#include "inet/qt/download/services/downloadsuuidsmanager.h"
#include "managerrig.h"

// Claims no URL, so its downloads are reached through the uid "testmedia" in a record. The parser
// and factory are read at creation; changing them later does not affect existing downloads.
class ChildTestMediaModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    QString uniqueId() override { return QStringLiteral("testmedia"); }
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override
    {
        auto d = std::make_unique<TestMediaDownload>(id, uniqueId(), factory, QWeakPointer<QtFfmpegAvMerger>(), parent);
        d->parser = parser;
        return d;
    }

    QWeakPointer<AbstractDownloadsSimpleFactory> factory;
    TestMediaDownload::Parser parser;
};

// Records what reaches the topmost logics before they act.
class ChildRecordingTopmost : public AbstractDownloadsTopmostLogics
{
    Q_OBJECT
public:
    using AbstractDownloadsTopmostLogics::AbstractDownloadsTopmostLogics;
    // One list per call, noted before the base class carries out the removal.
    QList<QList<qint64>> removals;
    void removeDownloads(QList<qint64> ids, bool removeFiles, bool moveFilesToTrash, QString reason) override
    {
        removals.append(ids);
        AbstractDownloadsTopmostLogics::removeDownloads(ids, removeFiles, moveFilesToTrash, reason);
    }
};

struct ChildDownloadsRig : ManagerRig
{
    ChildDownloadsRig()
    {
        // The base rig has already finished its own round of adding modules, so the finishing call
        // is repeated once this one has joined.
        modules->addModule(mediaModule);
        modules->onFinishedAddingModules();
    }
    ~ChildDownloadsRig()
    {
        // The chief was created with the manager, so it is released first.
        chief.reset();
        manager.reset();
    }

    // Writes only the parent's half of the link; storeChild() writes the other. For parent 1 with
    // child 2, use store(1, mediaRecord({2})) and storeChild(1, 2).
    static AbstractDownloadPersistentInfo mediaRecord(const QList<qint64>& children)
    {
        AbstractDownloadPersistentInfo info = record(0x1, QStringLiteral("testmedia"));
        info.rarelySet.edit().childrenDownloadsIds = children;
        return info;
    }
    // The default record is made anew for each call, so children do not share a uuid.
    void storeChild(qint64 parent, qint64 child, AbstractDownloadPersistentInfo info = record())
    {
        info.parentDownloadId = parent;
        store(child, info);
    }
    void startEngine()
    {
        // Creates the manager, which is null until then and is passed to the services below.
        start();
        uuids = QSharedPointer<DownloadsUuidsManager>::create(infos);
        changer = QSharedPointer<DownloadsManagerDownloadsInfosChanger>::create(infos, manager);
        topmost = QSharedPointer<ChildRecordingTopmost>::create(infos, manager, nullptr, nullptr);
        chief = QSharedPointer<ChildDownloadsManagersChief>::create(manager, infos, changer, topmost, tuner, uuids);
    }
    QSharedPointer<ChildDownloadsManager> childManager(qint64 parent) const { return chief->manager(parent); }
    QList<qint64> packIds(qint64 parent) const
    {
        const auto m = childManager(parent);
        // An empty list can mean either that the parent has no child manager or that its pack is
        // empty.
        QList<qint64> ids = m ? m->downloads()->downloadsIds() : QList<qint64>();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    QSharedPointer<ChildTestMediaModule> mediaModule = QSharedPointer<ChildTestMediaModule>::create();
    QSharedPointer<BuildingRecordingInfoTuner> tuner = QSharedPointer<BuildingRecordingInfoTuner>::create();
    QSharedPointer<DownloadsUuidsManager> uuids;
    QSharedPointer<DownloadsManagerDownloadsInfosChanger> changer;
    QSharedPointer<ChildRecordingTopmost> topmost;
    QSharedPointer<ChildDownloadsManagersChief> chief;
};
