/*
 * Assembles a downloads manager whose storage, locks and fake module are under the test's control,
 * while the keepers and pack stay open to inspection. A test fills the serializer with records,
 * calls start(), and then follows downloads through the pack, the infos and the run-time infos.
 * The serializer copies records into the infos keeper on loading and back into its hash on saving.
 * Downloads created by the fake module are also listed by the rig and passed to its configure
 * callback.
 */
#pragma once

#include "buildingfakes.h"
#include "inet/qt/download/abstractdownloadscreatehelper.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsforcedsaver.h"
#include "inet/qt/download/manager/abstractdownloadsignoresslcertserrorsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfosupdater.h"
#include "inet/qt/download/manager/abstractdownloadsserializer.h"
#include "qt/file/qtfileopsthreadsmanager.h"

#include <QSet>
#include <QTimer>
#include <memory>

// A serializer over a hash: what it loads is the test's, what it writes is recorded.
class ManagerRigSerializer : public AbstractDownloadsSerializer
{
    Q_OBJECT
public:
    using AbstractDownloadsSerializer::AbstractDownloadsSerializer;

    // Plays the part of the disk: changes in the infos keeper show up here only after a save.
    QHash<qint64, AbstractDownloadPersistentInfo> stored;
    QList<QList<qint64>> saves;
    QList<QList<qint64>> removals;

    void loadAll() override
    {
        AbstractDownloadsInfosKeeper::InfosHash hash;
        // Each record gets a shared object of its own, so later edits in the keeper leave the
        // stored one alone.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            hash.insert(it.key(), AbstractDownloadsInfosKeeper::InfoPtr::create(it.value()));
        // The keeper is filled before the signal, so listeners find the records in place.
        m_infos->reset(hash);
        emit loadedAll(false);
    }

protected:
    void saveInfos(QList<qint64> ids) override
    {
        // Noted as requested, before the check below: an id already gone from the keeper appears
        // in this list but is not stored.
        saves.append(ids);
        for (qint64 id : std::as_const(ids)) {
            if (m_infos->contains(id))
                stored.insert(id, m_infos->info(id));
        }
    }
    void removeInfos(QList<qint64> ids) override
    {
        removals.append(ids);
        for (qint64 id : std::as_const(ids))
            stored.remove(id);
    }
};

// Answers from a set that the test fills by hand. Calls to lock() and unlock() leave the set as it
// is, and the reason given to lockedIds() is ignored.
class ManagerRigLocks : public AbstractDownloadsLocksManager
{
    Q_OBJECT
public:
    QSet<qint64> locked;
    bool isLocked(qint64 id) override { return locked.contains(id); }
    QString lockReason(qint64 id) override { return locked.contains(id) ? QStringLiteral("test") : QString(); }
    QList<qint64> lockedIds(const QString&) override { return lockedIds(); }
    QList<qint64> lockedIds() override { return QList<qint64>(locked.cbegin(), locked.cend()); }
    qint64 lock(qint64, const QString&, bool) override { return -1; }
    bool unlock(qint64, qint64) override { return true; }
    bool checkLock(qint64, qint64, const QString&) override { return false; }
    bool confirmLock(qint64, qint64, const QString&) override { return false; }
};

// The downloads manager over real keepers, builder, pack and modules tools,
// with the fake module "fake" after the real modules (the test-downloads module
// unless the test names others).
struct ManagerRig
{
    // Members are built in the order of their declaration, not of this list. The serializer needs
    // infos, and the builder needs tools, auth and ssl, so those must stay declared ahead of them.
    explicit ManagerRig(const QStringList& libraries = {"downloadsprobe"})
        : fakeModule(new BuildingFakeModule("fake")),
          modules(buildingKeeper(libraries, {fakeModule})),
          tools(QSharedPointer<AbstractDownloadsModulesTools>::create(modules)),
          auth(QSharedPointer<BuildingFakeAuthManager>::create()),
          ssl(QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager>::create()),
          builder(QSharedPointer<AbstractFinalDownloadBuilder>::create(tools, auth, ssl, nullptr)),
          serializer(QSharedPointer<ManagerRigSerializer>::create(infos))
    {
        // Captures the rig's address, so the rig must stay where it was built. The rig's own
        // configure is looked up at each creation, so a test can set or change it after
        // construction.
        fakeModule->configure = [this](BuildingFakeDownload& d) {
            created.append(&d);
            if (configure)
                configure(d);
        };
    }
    // The members created and configure are declared after the manager and would be destroyed
    // before it; releasing it here keeps them alive for the module callback meanwhile.
    ~ManagerRig() { manager.reset(); }

    // A record of the fake module; final unless told otherwise.
    static AbstractDownloadPersistentInfo record(quint64 flags = 0x1, const QString& uid = "fake")
    {
        AbstractDownloadPersistentInfo info;
        info.moduleUid = uid;
        info.flags = flags;
        // A fresh uuid each time, so two records made with the same arguments still differ.
        info.uuid = QUuid::createUuid();
        info.title = QStringLiteral("t");
        return info;
    }
    void store(qint64 id, AbstractDownloadPersistentInfo info) { serializer->stored.insert(id, std::move(info)); }
    void parentOf(qint64 parent, const QList<qint64>& children)
    {
        // Store the records first: indexing the hash with an unknown id would create a blank
        // record without a module uid. A later store() of the same id overwrites the link. For
        // example, store 1, 2 and 3, then call parentOf(1, {2, 3}).
        serializer->stored[parent].rarelySet.edit().childrenDownloadsIds = children;
        for (qint64 child : children)
            serializer->stored[child].parentDownloadId = parent;
    }

    AbstractDownloadsManager& start()
    {
        // Takes the members as they are now, so a test that wants a create helper must set it
        // before this call.
        manager = QSharedPointer<AbstractDownloadsManager>::create(
            pack, tools, serializer, infos, runTime, builder, fileThreads, auth, ssl, locks, createHelper, nullptr,
            nullptr);
        // Ticks are the test's.
        manager->forcedSaver()->setTicksByHand(true);
        manager->runTimeInfosUpdater()->setTicksByHand(true);
        return *manager;
    }
    BuildingFakeDownload* live(qint64 id) const
    {
        // Null when the pack has no such download and also when the download is of another class,
        // such as one from a real module.
        return qobject_cast<BuildingFakeDownload*>(pack->download(id).data());
    }
    quint64 runTimeFlags(qint64 id) const { return runTime->info(id).flags; }

    // The order of these declarations matters to the constructor, which builds later members from
    // earlier ones.
    BuildingFakeModule* fakeModule;
    QSharedPointer<AbstractDownloadsModulesKeeper> modules;
    QSharedPointer<AbstractDownloadsModulesTools> tools;
    QSharedPointer<BuildingFakeAuthManager> auth;
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> ssl;
    QSharedPointer<AbstractFinalDownloadBuilder> builder;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<ManagerRigSerializer> serializer;
    QSharedPointer<ManagerRigLocks> locks = QSharedPointer<ManagerRigLocks>::create();
    QSharedPointer<QtFileOpsThreadsManager> fileThreads =
        QSharedPointer<QtFileOpsThreadsManager>::create(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
    QSharedPointer<AbstractDownloadsCreateHelper> createHelper;
    QSharedPointer<AbstractDownloadsManager> manager;
    std::function<void(BuildingFakeDownload&)> configure;
    // In order of creation. Entries are not owned and are not removed when a download is
    // destroyed, so use a pointer only while its download is known to live.
    QList<BuildingFakeDownload*> created;
};
